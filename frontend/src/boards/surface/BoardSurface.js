// One board on a canvas: a floating frame per tile with the tile's pane inside, the working layout of the
// frames for the page's layout view, and the save and adopt cycle. The surface owns its copy of the board;
// every edit marks what kind of change it was and restarts one 500 ms timer, and when the timer fires the
// page gets one snapshot with the kinds that changed. Newer versions saved elsewhere come back in through
// adoptBoard, adoptLayouts and adoptRevision.
//
// This class is the surface's face: it holds the board, the panes and the active tile, and hands the rest to
// the parts of this folder, one concern each: where the frames stand (canvasLayout), the frames drawn and in
// view (canvasFrames), the pointer on them (framePointer) and the gesture in progress (frameGestures), the
// aids painted over the canvas (BoardOverlay), the saves (saveCycle) and adoptions (adoption), and the drops
// on fences (fenceDrops).
//
// host (BoardSurfaceHost): {view, desktopRoots, watch (required), onActiveChange, onBoardChange (may answer
// a promise: flushSave hands it back), onSelectionChange, onEditSmartRule, openInWindow, onMoveToDesktop,
// fromStoredRect, toStoredRect, keepClear, onRendered, onTileClosing, onFenceItemsAdded, onFenceItemsRemoved}.
// options: {board: the raw board, paneOptions: options for every TilePane (api, createActions, and
// createDrops: the pane drops unless given), createPane(id, paneHost): a pane for a tile, TilePane by default}.
import { confirmDialog, promptDialog, showToast } from '../../kit/dialogs.js';
import { el } from '../../kit/domKit.js';
import { DisposableStore } from '../../kit/lifecycle.js';
import { ipc } from '../../host/ipcClient.js';
import { createPaneDrops } from '../../files/drops/paneDrops.js';
import { TilePane } from '../../files/pane/TilePane.js';
import {
  makeBlankTile,
  makeFenceTile,
  makeFolderTile,
  makeSmartTile,
  makeTileId,
  normalizeBoard,
} from '../model/boardModel.js';
import { cascadeRect } from '../model/boardGeometry.js';
import {
  addFenceItems,
  fenceAt,
  fenceSnapshots,
  fenceTargets,
  rememberOrigin,
  removeFenceItems,
  removeMovedMembers,
  reorderFenceItems,
} from '../model/fenceMembership.js';
import { BoardOverlay } from './BoardOverlay.js';
import { adoptInPlace, adoptLayouts, adoptRevision, currentContent, replaceBoard } from './adoption.js';
import { CanvasFrames } from './canvasFrames.js';
import { CanvasLayout } from './canvasLayout.js';
import { dropOnDesktop, dropOnFence, restoreFenceOrigins } from './fenceDrops.js';
import { FrameGestures } from './frameGestures.js';
import { FramePointer } from './framePointer.js';
import { SaveCycle, boardSnapshot } from './saveCycle.js';
import {
  activeAfterRemoval,
  closeQuestion,
  normalizeTileTitle,
  removeTileFromBoard,
} from './model/surfaceModel.js';
import { paneHostFor, restorePane } from './tileKinds.js';
import { applyFrameFlags, frameBox, placeBox, setFrameTitle } from './tileFrame.js';
import { beginTitleEdit } from './titleEditor.js';
import { openTileMenu } from './tileMenu.js';

export { FRAME_HANDLES } from './model/surfaceModel.js';
export { LAYOUT_PANEL_HIDE_Y } from './frameGestures.js';
export { SAVE_DEBOUNCE_MS } from './saveCycle.js';
export { CONTAINER_RESIZE_DEBOUNCE_MS, DEFAULT_CANVAS_H, DEFAULT_CANVAS_W } from './canvasLayout.js';

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

export class BoardSurface {
  constructor(host, options = {}) {
    this.host = host ?? {};
    this.view = this.host.view ?? 'main';
    this.desktopRoots = Array.isArray(this.host.desktopRoots) ? [...this.host.desktopRoots] : [];
    // Every pane of the surface takes drops and starts drags unless the page says otherwise.
    this.paneOptions = { createDrops: createPaneDrops(), ...(options.paneOptions ?? {}) };
    this.createPane = options.createPane ?? ((id, paneHost) => new TilePane(paneHost, { ...this.paneOptions, id }));
    this.disposables = new DisposableStore();
    this.disposed = false;

    this.board = normalizeBoard(options.board);
    this.panes = new Map();
    this.activeId = '';
    // One close question at a time; one folder picker per blank tile.
    this.closeDialogOpen = false;
    this.blankConfiguring = new Set();

    this.root = el('div.board-surface');
    this.overlays = new BoardOverlay(this.root, placeBox);
    const d = this.disposables;
    this.gestures = d.add(new FrameGestures(this));
    this.layout = new CanvasLayout(this);
    this.canvas = d.add(new CanvasFrames(this));
    this.saves = d.add(
      new SaveCycle({
        isBusy: () => this.busy,
        send: (kinds) => this.host.onBoardChange?.(this.snapshot(), kinds),
      }),
    );

    this.layout.reset();
    this.createPanes();
    this.activeId = this.initialActiveId();
    this.layout.fillIfNew();
    this.render();
    this.markActive();
    d.add(new FramePointer(this));
    d.add(this.layout.watchContainer());
  }

  // ---- reading ----

  get id() {
    return this.board.id;
  }
  get name() {
    return this.board.name;
  }
  get updatedMs() {
    return this.board.updatedMs;
  }
  get activeTileId() {
    return this.activeId;
  }
  get activePane() {
    return this.panes.get(this.activeId) ?? this.visiblePanes[0] ?? null;
  }
  pane(id) {
    return this.panes.get(id) ?? null;
  }
  get visiblePanes() {
    return this.board.tiles.map((tile) => this.panes.get(tile.id)).filter(Boolean);
  }
  forEachPane(callback) {
    for (const pane of this.visiblePanes) callback(pane);
  }
  tileById(id) {
    return this.board.tiles.find((tile) => tile.id === id) ?? null;
  }
  frameOf(id) {
    return this.canvas.get(id);
  }
  get frames() {
    return this.canvas.frames;
  }
  /** The tiles' working rectangles, tile id → {x, y, w, h} in canvas pixels; edits go straight in. */
  get working() {
    return this.layout.rects;
  }
  get storedLayout() {
    return this.layout.stored();
  }
  /** The kinds of change waiting for the next save: {content, layout}. */
  get pending() {
    return this.saves.pending;
  }

  /** The canvas's size when laid out, else the default size; `measured` says which. */
  canvasSize(box) {
    return this.layout.canvasSize(box);
  }
  drawnRect(id, size) {
    return this.layout.drawnRect(id, size);
  }

  // ---- the working layout ----

  layoutInitial() {
    this.layout.layoutInitial();
  }
  layoutDesktop() {
    this.layout.layoutDesktop();
  }
  refreshViewport() {
    this.layout.refreshViewport();
  }
  useViewLayout(rects) {
    this.layout.useViewLayout(rects);
  }

  // ---- panes ----

  createPanes() {
    for (const tile of this.board.tiles) this.createPaneFor(tile);
  }

  createPaneFor(tile) {
    const pane = this.createPane(tile.id, paneHostFor(this, tile.id));
    this.panes.set(tile.id, pane);
    restorePane(pane, tile);
    return pane;
  }

  destroyPane(id) {
    const pane = this.panes.get(id);
    if (!pane) return;
    this.panes.delete(id);
    this.canvas.forget(id);
    pane.destroy();
  }

  destroyPanes() {
    for (const id of [...this.panes.keys()]) this.destroyPane(id);
  }

  initialActiveId() {
    const wanted = this.board.activeTileId;
    if (wanted && this.panes.has(wanted)) return wanted;
    return this.board.tiles[0]?.id ?? '';
  }

  /** A folder tile's tabs follow its pane. */
  takeTabsOf(id) {
    const tile = this.tileById(id);
    const pane = this.panes.get(id);
    if (!tile || !pane || tile.data.kind !== 'folder') return;
    tile.data.tabs = pane.tabsState;
    this.scheduleSave('content');
  }

  /**
   * Reloads the panes in view; the others list their folders once they come into view. Resolves when the
   * panes in view are done.
   */
  reloadAll() {
    return this.canvas.reloadAll();
  }
  /** Whether the tile's pane waits to list its folder until it comes into view. */
  isWaiting(id) {
    return this.canvas.isWaiting(id);
  }
  resizeAll() {
    this.canvas.resizeAll();
  }

  // ---- drawing ----

  render() {
    this.canvas.render();
  }
  updateFrameBox(id) {
    this.canvas.updateFrameBox(id);
  }
  applyStacking() {
    this.canvas.applyStacking();
  }
  refreshTitle(id) {
    this.canvas.refreshTitle(id);
  }
  refreshTitles() {
    this.canvas.refreshTitles();
  }
  markActive() {
    this.canvas.applyStacking();
    for (const [id, pane] of this.panes) pane.root.classList.toggle('active', id === this.activeId);
  }

  // ---- activation ----

  setActive(id) {
    if (!this.panes.has(id)) return;
    if (id === this.activeId) {
      this.board.activeTileId = id;
      this.host.onActiveChange?.(id);
      return;
    }
    this.activeId = id;
    this.board.activeTileId = id;
    this.markActive();
    this.host.onActiveChange?.(id);
  }

  setName(name, save = true) {
    this.board.name = name;
    if (save) this.scheduleSave('content');
  }

  // ---- gestures ----

  /** True while the user moves or resizes a frame or edits a tile's title. */
  get busy() {
    return this.gestures.busy;
  }
  /** Resolves once no gesture and no title editor is open (at once when none is). */
  whenIdle() {
    return this.gestures.whenIdle();
  }
  notifyIdle() {
    this.gestures.notifyIdle();
  }

  // ---- saving ----

  scheduleSave(...kinds) {
    this.saves.schedule(...kinds);
  }
  /**
   * Emits a waiting save now, from the board as it is at this moment. Answers what onBoardChange answered
   * (so a caller can wait for the save to land), or a resolved promise when nothing was waiting.
   */
  flushSave() {
    return this.saves.flush();
  }
  dropPending(kind) {
    this.saves.drop(kind);
  }
  settleBeforeLeaving() {
    return this.saves.settle();
  }
  snapshot() {
    return boardSnapshot(this);
  }

  // ---- adopting versions saved elsewhere ----

  replaceBoard(raw) {
    return replaceBoard(this, raw);
  }
  /**
   * A newer version of the board saved elsewhere, into which the page has already merged this surface's
   * own edits (boardMerge), taken in place; `keep` ({content, layout}) names the kinds still to send.
   */
  adoptBoard(raw, keep = {}) {
    return adoptInPlace(this, raw, keep);
  }
  currentContent() {
    return currentContent(this);
  }
  adoptLayouts(document) {
    adoptLayouts(this, document);
  }
  adoptRevision(document) {
    adoptRevision(this, document);
  }
  markSaved(revision) {
    if (Number.isFinite(revision)) this.board.updatedMs = revision;
  }

  // ---- adding tiles ----

  addTileRecord(tile) {
    this.board.tiles.push(tile);
    const pane = this.createPaneFor(tile);
    const size = this.canvasSize();
    this.layout.rects[tile.id] = cascadeRect(this.board.tiles.length, size.w, size.h);
    this.render();
    this.setActive(tile.id);
    this.markActive();
    pane.reload();
    this.scheduleSave('content', 'layout');
    return tile.id;
  }
  addTile(path = '') {
    return this.addTileRecord(makeFolderTile(makeTileId(), [path]));
  }
  addSmartTile(rule, title) {
    return this.addTileRecord(makeSmartTile(makeTileId(), rule, title));
  }
  addFenceTile(items = []) {
    return this.addTileRecord(makeFenceTile(makeTileId(), items));
  }
  addBlankTile() {
    return this.addTileRecord(makeBlankTile(makeTileId()));
  }

  // ---- fences ----

  reloadFencePane(id) {
    const tile = this.tileById(id);
    const pane = this.panes.get(id);
    if (tile?.data.kind === 'fence' && pane) pane.reloadFence(tile.data.items);
  }

  /** Adds the paths the fence does not hold yet; fences that held them let them go. */
  addFenceItems(id, paths) {
    const change = addFenceItems(this.board.tiles, id, paths);
    if (!change) return false;
    for (const other of change.touched) this.reloadFencePane(other);
    this.reloadFencePane(id);
    this.scheduleSave('content');
    this.host.onFenceItemsAdded?.(id, change.added.slice());
    return true;
  }

  removeFenceItems(id, paths) {
    if (!removeFenceItems(this.board.tiles, id, paths)) return false;
    this.reloadFencePane(id);
    this.scheduleSave('content');
    this.host.onFenceItemsRemoved?.(id, [...paths]);
    return true;
  }

  reorderFenceItems(id, paths, index) {
    if (!reorderFenceItems(this.board.tiles, id, paths, index)) return false;
    this.reloadFencePane(id);
    this.scheduleSave('content');
    return true;
  }

  rememberFenceOrigin(id, item, source) {
    return rememberOrigin(this.board.tiles, id, item, source);
  }

  fenceTargets() {
    return fenceTargets(this.board.tiles);
  }

  fenceSnapshots() {
    return fenceSnapshots(this.board.tiles);
  }

  /** The fence under a canvas point, below its title band, the first in board order; else null. */
  fenceAt(x, y) {
    return fenceAt(this.board.tiles, this.working, x, y);
  }

  dropOnFence(id, paths, copy, payload) {
    return dropOnFence(this, id, paths, copy, payload);
  }

  dropOnFenceAt(id, paths, copy, payload) {
    return dropOnFence(this, id, paths, copy, payload);
  }

  dropOnDesktop(paths, copy, payload) {
    return dropOnDesktop(this, paths, copy, payload);
  }

  /** A move that a drop on a pane started took its sources away: no fence keeps them. */
  removeMovedFenceMembers(op, results) {
    const changed = removeMovedMembers(this.board.tiles, op, results);
    for (const id of changed) this.reloadFencePane(id);
    if (changed.length) this.scheduleSave('content');
    return changed.length > 0;
  }

  restoreFenceOrigins(id) {
    return restoreFenceOrigins(this, id);
  }

  // ---- blank, smart and titles ----

  async configureBlankTile(id, choice) {
    const tile = this.tileById(id);
    if (!tile || tile.data.kind !== 'blank') return;
    if (choice === 'fence') {
      this.setTileFence(id);
      return;
    }
    if (choice !== 'folder' || this.blankConfiguring.has(id)) return;
    this.blankConfiguring.add(id);
    const api = this.paneOptions.api ?? ipc;
    try {
      let path;
      try {
        path = await api.pickFolder('选择要映射到格子的文件夹');
      } catch {
        console.warn('native folder picker unavailable');
        path = await promptDialog({
          title: '映射到文件夹',
          label: '输入目录路径',
          initial: this.desktopRoots[0] ?? '',
          confirmText: '映射',
        });
      }
      if (!path) return;
      const canonical = await api.canonicalize(path);
      if (this.tileById(id)?.data.kind === 'blank') this.setTileFolder(id, canonical);
    } catch (error) {
      showToast(`无法映射到文件夹：${errorText(error)}`, 'error');
    } finally {
      this.blankConfiguring.delete(id);
    }
  }

  replaceTileData(id, data) {
    const tile = this.tileById(id);
    if (!tile) return null;
    tile.data = data;
    tile.title = null;
    this.destroyPane(id);
    const pane = this.createPaneFor(tile);
    this.render();
    this.markActive();
    pane.reload();
    this.scheduleSave('content');
    return pane;
  }

  setTileFolder(id, path) {
    return this.replaceTileData(id, { kind: 'folder', tabs: { paths: [path], active: 0 } });
  }

  setTileFence(id) {
    return this.replaceTileData(id, { kind: 'fence', items: [] });
  }

  smartRuleOf(id) {
    const tile = this.tileById(id);
    return tile?.data.kind === 'smart' ? tile.data.rule : null;
  }

  tileTitle(id) {
    return this.tileById(id)?.title ?? null;
  }

  updateSmartRule(id, rule, title) {
    const tile = this.tileById(id);
    const pane = this.panes.get(id);
    if (!tile || tile.data.kind !== 'smart') return false;
    tile.data.rule = structuredClone(rule);
    tile.title = title;
    if (pane) {
      pane.restoreSmart(tile.data.rule, title);
      pane.setUserTitle(title || null);
      pane.reload();
    }
    const frame = this.frames.get(id);
    if (frame) setFrameTitle(frame, pane?.displayTitle ?? String(title ?? ''));
    this.scheduleSave('content');
    return true;
  }

  setTileTitle(id, text) {
    const tile = this.tileById(id);
    if (!tile) return false;
    const title = normalizeTileTitle(text);
    if (title !== tile.title) {
      tile.title = title;
      this.panes.get(id)?.setUserTitle(title);
      this.refreshTitles();
      this.scheduleSave('content');
    }
    return true;
  }

  beginTitleEdit(id) {
    return beginTitleEdit(this, id);
  }

  // ---- flags ----

  changeFlag(id, change) {
    const tile = this.tileById(id);
    if (!tile) return null;
    change(tile);
    const frame = this.frames.get(id);
    if (frame) applyFrameFlags(frame, tile);
    this.scheduleSave('content');
    return tile;
  }

  toggleLocked(id) {
    this.changeFlag(id, (tile) => (tile.locked = !tile.locked));
  }

  toggleRolledUp(id) {
    if (!this.changeFlag(id, (tile) => (tile.rolledUp = !tile.rolledUp))) return;
    this.updateFrameBox(id);
    this.panes.get(id)?.onResize?.();
  }

  setTileOpacity(id, value) {
    this.changeFlag(id, (tile) => {
      if (value === null || value === undefined || !Number.isFinite(Number(value))) delete tile.opacity;
      else tile.opacity = Math.min(100, Math.max(0, Math.round(Number(value))));
    });
  }

  setTileViewMode(id, mode) {
    if (!this.changeFlag(id, (tile) => (tile.viewMode = mode))) return;
    this.panes.get(id)?.setFixedViewMode?.(mode);
  }

  setTileChromePinned(id, pinned) {
    if (!this.changeFlag(id, (tile) => (tile.chromePinned = Boolean(pinned)))) return;
    this.panes.get(id)?.onResize?.();
  }

  // ---- menu, leaving and closing ----

  openTileMenu(id, button) {
    return openTileMenu(this, id, button);
  }

  async openBoardInWindow() {
    if (typeof this.host.openInWindow !== 'function') return;
    // The window loads the board from its file: what was edited in the last 500 ms must be there.
    await this.settleBeforeLeaving();
    if (!this.disposed) this.host.openInWindow(this.board);
  }

  async moveTileToDesktop(id) {
    if (typeof this.host.onMoveToDesktop !== 'function' || !this.tileById(id)) return;
    await this.settleBeforeLeaving();
    if (!this.disposed && this.tileById(id)) await this.host.onMoveToDesktop(id);
  }

  /** Asks first; answers true when the tile was closed. */
  async requestCloseTile(id) {
    const pane = this.panes.get(id);
    if (!pane || this.closeDialogOpen) return false;
    this.closeDialogOpen = true;
    let confirmed = false;
    try {
      confirmed = await confirmDialog({
        title: '关闭格子',
        message: closeQuestion(pane.displayTitle, pane.tabCount),
        confirmText: '关闭格子',
        danger: true,
        anchor: this.pageCentreOf(id),
      });
    } finally {
      this.closeDialogOpen = false;
    }
    if (!confirmed || this.disposed || !this.panes.has(id)) return false;
    await this.settleBeforeLeaving();
    const tile = this.tileById(id);
    if (!tile) return false;
    try {
      await this.host.onTileClosing?.(tile);
    } catch (error) {
      console.error('failed to release native icons before closing', error);
    }
    await this.restoreFenceOrigins(id);
    return this.closeTile(id);
  }

  // The dialog sits in the page, the frames in the canvas: the canvas's own place in the page is added.
  pageCentreOf(id) {
    const tile = this.tileById(id);
    const drawn = this.drawnRect(id);
    if (!tile || !drawn) return undefined;
    const box = frameBox(tile, drawn);
    const canvas = this.root.getBoundingClientRect();
    return { x: canvas.left + box.x + box.w / 2, y: canvas.top + box.y + box.h / 2 };
  }

  // Takes the tile out of the board, the layouts and the panes, and gives the active mark to another tile.
  removeTile(id) {
    if (!removeTileFromBoard(this.board, id)) return false;
    delete this.working[id];
    this.destroyPane(id);
    const next = activeAfterRemoval(this.board.tiles, this.activeId);
    if (next !== this.activeId) {
      this.activeId = next;
      this.board.activeTileId = next || null;
      if (next) this.host.onActiveChange?.(next);
      else {
        this.host.watch?.('');
        this.host.onActiveChange?.('');
      }
    }
    return true;
  }

  closeTile(id) {
    if (!this.panes.has(id)) return false;
    this.removeTile(id);
    this.render();
    this.markActive();
    this.scheduleSave('content', 'layout');
    return true;
  }

  /** A tab dropped on another tile's strip (merge) or beside a tile (dock). */
  commitTabDrag(sourceId, tabIndex, target) {
    const source = this.panes.get(sourceId);
    if (!source || !target) return false;
    if (target.kind === 'merge' && target.tileId === sourceId) return false;
    const path = source.tabPaths?.[tabIndex];
    if (typeof path !== 'string') return false;
    const single = source.tabCount === 1;
    if (target.kind === 'merge') {
      const into = this.panes.get(target.tileId);
      if (!into) return false;
      const slot = Number.isInteger(target.slot) ? target.slot : into.tabCount;
      if (single) {
        into.newTab(path, Math.min(slot, into.tabCount));
        this.removeTile(sourceId);
      } else {
        source.detachTabForDrag(tabIndex);
        into.newTab(path, slot);
      }
      this.render();
      this.setActive(target.tileId);
      this.markActive();
    } else if (target.kind === 'dock') {
      const tile = makeFolderTile(makeTileId(), [path]);
      this.board.tiles.push(tile);
      const pane = this.createPaneFor(tile);
      const size = this.canvasSize();
      this.working[tile.id] = cascadeRect(this.board.tiles.length, size.w, size.h);
      if (single) this.removeTile(sourceId);
      else source.detachTabForDrag(tabIndex);
      this.render();
      this.setActive(tile.id);
      this.markActive();
      pane.reload();
    } else {
      return false;
    }
    this.scheduleSave('content', 'layout');
    return true;
  }

  // ---- end ----

  dispose() {
    if (this.disposed) return;
    this.flushSave().catch((error) => console.error('failed to save the board', error));
    this.disposed = true;
    this.notifyIdle();
    this.overlays.clear();
    this.disposables.dispose();
    this.destroyPanes();
    this.root.remove();
  }
}
