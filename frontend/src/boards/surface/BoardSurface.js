// One board on a canvas: a floating frame per tile with the tile's pane inside, the working layout of the
// frames for the page's layout view, and the save and adopt cycle. The surface owns its copy of the board;
// every edit marks what kind of change it was and restarts one 500 ms timer, and when the timer fires the
// page gets one snapshot with the kinds that changed. Newer versions saved elsewhere come back in through
// adoptBoard, adoptLayouts and adoptRevision.
//
// This class is the surface's face: it holds the board, the panes and the active tile, and hands the rest to
// the parts of this folder, one concern each: where the frames stand (canvasLayout), the frames drawn and in
// view (canvasFrames), the pointer on them (framePointer) and the gesture in progress (frameGestures), the
// aids painted over the canvas (BoardOverlay), the saves (saveCycle) and adoptions (adoption), fences
// (fenceItems, fenceDrops), one tile's edits (tileEdits), tiles leaving (tileClosing) and tabs moving
// between tiles (tabMoves).
//
// host (BoardSurfaceHost): {view, desktopRoots, watch (required), onActiveChange, onBoardChange (may answer
// a promise: flushSave hands it back), onSelectionChange, onEditSmartRule, openInWindow, onMoveToDesktop,
// fromStoredRect, toStoredRect, keepClear, onRendered, onTileClosing, onFenceItemsAdded, onFenceItemsRemoved}.
// options: {board: the raw board, paneOptions: options for every TilePane (api, createActions, and
// createDrops: the pane drops unless given), createPane(id, paneHost): a pane for a tile, TilePane by default}.
// A board's panes are made as their tiles come into view or something asks for them (builtPane); until
// then a PaneStandIn holds each one's place.
import { el } from '../../kit/domKit.js';
import { DisposableStore } from '../../kit/lifecycle.js';
import { createPaneDrops } from './paneDrops.js';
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
import { fenceAt, fenceSnapshots, fenceTargets, rememberOrigin } from '../model/fenceMembership.js';
import { BoardOverlay } from './BoardOverlay.js';
import { adoptInPlace, adoptLayouts, adoptRevision, currentContent, replaceBoard } from './adoption.js';
import { CanvasFrames } from './canvasFrames.js';
import { CanvasLayout } from './canvasLayout.js';
import { addItems, removeItems, removeMovedItems, reorderItems } from './fenceItems.js';
import { dropOnDesktop, dropOnFence, restoreFenceOrigins } from './fenceDrops.js';
import { FrameGestures } from './frameGestures.js';
import { FramePointer } from './framePointer.js';
import { PaneStandIn } from './paneStandIn.js';
import { SaveCycle, boardSnapshot } from './saveCycle.js';
import { commitTabDrag } from './tabMoves.js';
import { closeTile, moveTileToDesktop, openBoardInWindow, requestCloseTile } from './tileClosing.js';
import * as edits from './tileEdits.js';
import { paneHostFor, restorePane } from './tileKinds.js';
import { placeBox } from './tileFrame.js';
import { beginTitleEdit } from './titleEditor.js';
import { openTileMenu } from './tileMenu.js';

export { FRAME_HANDLES } from './model/surfaceModel.js';
export { LAYOUT_PANEL_HIDE_Y } from './frameGestures.js';
export { SAVE_DEBOUNCE_MS } from './saveCycle.js';
export { CONTAINER_RESIZE_DEBOUNCE_MS, DEFAULT_CANVAS_H, DEFAULT_CANVAS_W } from './canvasLayout.js';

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
    this.tileIndex = new Map();
    this.panes = new Map();
    this.activeId = '';
    // One close question at a time; one folder picker per blank tile.
    this.closeDialogOpen = false;
    this.blankConfiguring = new Set();

    this.root = el('div.board-surface');
    this.overlays = new BoardOverlay(this.root, placeBox);
    const d = this.disposables;
    this.gestures = d.add(new FrameGestures(this));
    this.layout = d.add(new CanvasLayout(this));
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
    this.layout.watchContainer();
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
    if (this.panes.has(this.activeId)) return this.builtPane(this.activeId);
    const first = this.board.tiles.find((tile) => this.panes.has(tile.id));
    return first ? this.builtPane(first.id) : null;
  }
  pane(id) {
    return this.builtPane(id);
  }
  /**
   * The tiles' panes in board order. A tile out of view whose pane was never needed has its stand-in there
   * (PaneStandIn): what every pane is asked for (title, tabs, folders, a reload) it answers; for the rest
   * ask builtPane.
   */
  get visiblePanes() {
    return this.board.tiles.map((tile) => this.panes.get(tile.id)).filter(Boolean);
  }
  forEachPane(callback) {
    for (const pane of this.visiblePanes) callback(pane);
  }
  // Tiles are looked up by id for every frame and pane: an index (id → the record and its place in the board)
  // answers, checked against the board, and is made again once it no longer matches (tiles added, gone, or
  // another board).
  tileById(id) {
    const known = this.tileIndex.get(id);
    if (known && this.board.tiles[known.at] === known.tile && known.tile.id === id) return known.tile;
    this.tileIndex = new Map();
    this.board.tiles.forEach((tile, at) => {
      if (!this.tileIndex.has(tile.id)) this.tileIndex.set(tile.id, { tile, at });
    });
    return this.tileIndex.get(id)?.tile ?? null;
  }
  frameOf(id) {
    return this.canvas.get(id);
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
    for (const { id } of this.board.tiles) this.panes.set(id, new PaneStandIn(id, () => this.tileById(id)));
  }

  createPaneFor(tile) {
    const pane = this.createPane(tile.id, paneHostFor(this, tile.id));
    this.panes.set(tile.id, pane);
    restorePane(pane, tile);
    return pane;
  }

  /** The tile's pane, built now from the tile as it is when a stand-in held its place; null without one. */
  builtPane(id) {
    const pane = this.panes.get(id);
    if (!pane?.standIn) return pane ?? null;
    const built = this.createPaneFor(this.tileById(id));
    pane.root.replaceWith(built.root);
    built.root.classList.toggle('active', id === this.activeId);
    pane.destroy();
    return built;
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

  /** Adds the paths the fence does not hold yet; fences that held them let them go. */
  addFenceItems(id, paths) {
    return addItems(this, id, paths);
  }
  removeFenceItems(id, paths) {
    return removeItems(this, id, paths);
  }
  reorderFenceItems(id, paths, index) {
    return reorderItems(this, id, paths, index);
  }
  /** A move that a drop on a pane started took its sources away: no fence keeps them. */
  removeMovedFenceMembers(op, results) {
    return removeMovedItems(this, op, results);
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
    return fenceAt(this.board.tiles, this.layout.rects, x, y);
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
  restoreFenceOrigins(id) {
    return restoreFenceOrigins(this, id);
  }

  // ---- blank, smart and titles ----

  configureBlankTile(id, choice) {
    return edits.configureBlankTile(this, id, choice);
  }
  setTileFolder(id, path) {
    return edits.replaceTileData(this, id, { kind: 'folder', tabs: { paths: [path], active: 0 } });
  }
  setTileFence(id) {
    return edits.replaceTileData(this, id, { kind: 'fence', items: [] });
  }
  smartRuleOf(id) {
    const tile = this.tileById(id);
    return tile?.data.kind === 'smart' ? tile.data.rule : null;
  }
  tileTitle(id) {
    return this.tileById(id)?.title ?? null;
  }
  updateSmartRule(id, rule, title) {
    return edits.updateSmartRule(this, id, rule, title);
  }
  setTileTitle(id, text) {
    return edits.setTileTitle(this, id, text);
  }
  beginTitleEdit(id) {
    return beginTitleEdit(this, id);
  }

  // ---- flags ----

  toggleLocked(id) {
    edits.toggleLocked(this, id);
  }
  toggleRolledUp(id) {
    edits.toggleRolledUp(this, id);
  }
  setTileOpacity(id, value) {
    edits.setTileOpacity(this, id, value);
  }
  setTileViewMode(id, mode) {
    edits.setTileViewMode(this, id, mode);
  }
  setTileChromePinned(id, pinned) {
    edits.setTileChromePinned(this, id, pinned);
  }

  // ---- menu, leaving and closing ----

  openTileMenu(id, button) {
    return openTileMenu(this, id, button);
  }
  openBoardInWindow() {
    return openBoardInWindow(this);
  }
  moveTileToDesktop(id) {
    return moveTileToDesktop(this, id);
  }
  /** Asks first; answers true when the tile was closed. */
  requestCloseTile(id) {
    return requestCloseTile(this, id);
  }
  closeTile(id) {
    return closeTile(this, id);
  }
  /** A tab dropped on another tile's strip (merge) or beside a tile (dock). */
  commitTabDrag(sourceId, tabIndex, target) {
    return commitTabDrag(this, sourceId, tabIndex, target);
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
