// One board on a canvas: a floating frame per tile with the tile's pane inside, the working layout of the
// frames for the page's layout view, and the save and adopt cycle. The surface owns its copy of the board;
// every edit marks what kind of change it was and restarts one 500 ms timer, and when the timer fires the
// page gets one snapshot with the kinds that changed. Newer versions saved elsewhere come back in through
// adoptBoard, adoptLayouts and adoptRevision.
//
// host (BoardSurfaceHost): {view, desktopRoots, watch (required), onActiveChange, onBoardChange (may answer
// a promise: flushSave hands it back), onSelectionChange, onEditSmartRule, openInWindow, onMoveToDesktop,
// fromStoredRect, toStoredRect, onRendered, onTileClosing, onFenceItemsAdded, onFenceItemsRemoved}.
// options: {board: the raw board, paneOptions: options for every TilePane (api, createActions, and
// createDrops: the pane drops unless given), createPane(id, paneHost): a pane for a tile, TilePane by default}.
import { confirmDialog, promptDialog, showToast } from '../../kit/dialogs.js';
import { el } from '../../kit/domKit.js';
import { addDisposableListener, DisposableStore, MutableDisposable, toDisposable } from '../../kit/lifecycle.js';
import { ipc } from '../../host/ipcClient.js';
import { createPaneDrops } from './paneDrops.js';
import { TilePane } from '../../files/pane/TilePane.js';
import {
  makeBlankTile,
  makeFenceTile,
  makeFolderTile,
  makeSmartTile,
  makeTileId,
  normalizeBoard,
  normalizeLayouts,
  normalizeViewSizes,
} from '../model/boardModel.js';
import {
  cascadeRect,
  clampRect,
  desktopInitialLayout,
  initialLayout,
  rescaleRect,
  templateRects,
} from '../model/boardGeometry.js';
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
import { adoptInPlace, currentContent, renderKeepingFocus } from './adoption.js';
import { dropOnDesktop, dropOnFence, restoreFenceOrigins } from './fenceDrops.js';
import { startMove, startResize } from './frameGestures.js';
import {
  activeAfterRemoval,
  closeQuestion,
  normalizeTileTitle,
  removeTileFromBoard,
  toggledViewMode,
} from './model/surfaceModel.js';
import { paneHostFor, restorePane } from './tileKinds.js';
import { tileVisibility } from './model/tileVisibility.js';
import {
  FRAME_BAR_HEIGHT,
  applyFrameFlags,
  buildTileFrame,
  frameBox,
  placeBox,
  setFrameActive,
  setFrameTitle,
  setFrameInView,
} from './tileFrame.js';
import { beginTitleEdit } from './titleEditor.js';
import { openTileMenu } from './tileMenu.js';

export { FRAME_HANDLES } from './model/surfaceModel.js';
export { LAYOUT_PANEL_HIDE_Y } from './frameGestures.js';

export const SAVE_DEBOUNCE_MS = 500;
export const CONTAINER_RESIZE_DEBOUNCE_MS = 160;
export const DEFAULT_CANVAS_W = 1200;
export const DEFAULT_CANVAS_H = 800;
// Below this a canvas side counts as unchanged: layout engines report sub-pixel jitter.
const RESCALE_EPSILON = 0.5;

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));
const copyRect = (rect) => ({ x: rect.x, y: rect.y, w: rect.w, h: rect.h });

export class BoardSurface {
  constructor(host, options = {}) {
    this.host = host ?? {};
    this.view = this.host.view ?? 'main';
    this.desktopRoots = Array.isArray(this.host.desktopRoots) ? [...this.host.desktopRoots] : [];
    // Every pane of the surface takes drops and starts drags unless the page says otherwise.
    this.paneOptions = { createDrops: createPaneDrops(), ...(options.paneOptions ?? {}) };
    this.createPane = options.createPane ?? ((id, paneHost) => new TilePane(paneHost, { ...this.paneOptions, id }));
    this.disposables = new DisposableStore();
    this.gesture = this.disposables.add(new MutableDisposable());
    this.disposed = false;

    this.board = normalizeBoard(options.board);
    this.working = {};
    this.panes = new Map();
    this.frames = new Map();
    this.activeId = '';
    this.saveTimer = null;
    this.pending = { content: false, layout: false };
    this.pendingSnap = null;
    this.layoutArmed = false;
    this.activeTemplate = null;
    this.placement = 'grid';
    this.needsInitial = false;
    this.savedLayout = false;
    this.lastContainer = null;
    this.containerObserver = null;
    this.containerTimer = null;
    this.closeDialogOpen = false;
    this.blankConfiguring = new Set();
    this.renderFrame = 0;
    this.idleWaiters = [];
    // Tiles whose panes have not listed their folders yet: they do once they come into view.
    this.waiting = new Set();
    this.wakeFrame = 0;

    this.root = el('div.board-surface');
    this.overlays = new BoardOverlay(this.root, placeBox);
    this.disposables.add(toDisposable(() => this.cancelRenderFrame()));
    this.disposables.add(toDisposable(() => this.cancelWake()));
    this.disposables.add(toDisposable(() => this.stopSaveTimer()));

    this.loadWorking();
    this.createPanes();
    this.needsInitial = Object.keys(this.working).length === 0;
    this.activeId = this.initialActiveId();
    if (this.needsInitial) this.fill(this.canvasSize(), true);
    this.render();
    this.markActive();
    this.bindPointer();
    this.watchContainer();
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
    return this.frames.get(id) ?? null;
  }
  get storedLayout() {
    const toStored = this.host.toStoredRect;
    const rects = {};
    for (const [id, rect] of Object.entries(this.working)) rects[id] = toStored ? toStored(copyRect(rect)) : copyRect(rect);
    return rects;
  }

  /** The canvas's size when laid out, else the default size; `measured` says which. */
  canvasSize(box = this.root.getBoundingClientRect()) {
    if (box.width > 0 && box.height > 0) return { w: box.width, h: box.height, measured: true };
    return { w: DEFAULT_CANVAS_W, h: DEFAULT_CANVAS_H, measured: false };
  }

  drawnRect(id, size = this.canvasSize()) {
    const rect = this.working[id];
    if (!rect) return null;
    return size.measured ? clampRect(rect, size.w, size.h) : copyRect(rect);
  }

  /** Tile ids from the bottom of the stack to its top: board order, the active tile last. */
  stackingOrder() {
    const order = [];
    for (const tile of this.board.tiles) if (tile.id !== this.activeId && this.frames.has(tile.id)) order.push(tile.id);
    if (this.frames.has(this.activeId)) order.push(this.activeId);
    return order;
  }

  // The part of the canvas inside the page's window, in canvas pixels; null before the canvas is measured.
  visibleArea(box, size) {
    if (!size.measured) return null;
    const left = Math.max(0, -box.left);
    const top = Math.max(0, -box.top);
    const right = Math.min(box.width, (window.innerWidth || box.right) - box.left);
    const bottom = Math.min(box.height, (window.innerHeight || box.bottom) - box.top);
    return { x: left, y: top, w: Math.max(0, right - left), h: Math.max(0, bottom - top) };
  }

  /** What of the drawn tiles a user can see now: {panes, frames}, sets of ids (see tileVisibility). */
  visibility(box = this.root.getBoundingClientRect()) {
    const size = this.canvasSize(box);
    const boxes = new Map();
    const rolledUp = new Set();
    const seeThrough = new Set();
    for (const tile of this.board.tiles) {
      const drawn = this.frames.has(tile.id) ? this.drawnRect(tile.id, size) : null;
      if (!drawn) continue;
      boxes.set(tile.id, frameBox(tile, drawn));
      if (tile.rolledUp) rolledUp.add(tile.id);
      if (Number.isFinite(tile.opacity) && tile.opacity < 100) seeThrough.add(tile.id);
    }
    return tileVisibility({
      order: this.stackingOrder(),
      boxes,
      bar: FRAME_BAR_HEIGHT,
      rolledUp,
      seeThrough,
      area: this.visibleArea(box, size),
      // The desktop's frames are glass: what lies under one still shows.
      occlusion: this.view !== 'desktop',
    });
  }

  // ---- the working layout ----

  loadWorking() {
    const stored = this.board.layouts?.[this.view] ?? {};
    const fromStored = this.host.fromStoredRect;
    this.working = {};
    for (const [id, rect] of Object.entries(stored)) this.working[id] = fromStored ? fromStored(copyRect(rect)) : copyRect(rect);
    this.savedLayout = Object.keys(this.working).length > 0;
  }

  storeWorking() {
    this.board.layouts ??= {};
    this.board.layouts[this.view] = this.storedLayout;
  }

  fill(size, fresh) {
    const desktop = this.placement === 'desktop';
    const place = desktop ? desktopInitialLayout : initialLayout;
    const ids = this.board.tiles.map((tile) => tile.id);
    const existing = {};
    if (!fresh) for (const id of ids) if (this.working[id]) existing[id] = this.working[id];
    const rects = place(ids, size.w, size.h, existing, desktop ? (this.host.keepClear?.() ?? []) : undefined);
    for (const [id, rect] of Object.entries(rects)) this.working[id] = rect;
  }

  fillMissing() {
    if (this.board.tiles.some((tile) => !this.working[tile.id])) this.fill(this.canvasSize(), false);
  }

  previousSize() {
    return this.lastContainer ?? this.board.viewSizes?.[this.view] ?? null;
  }

  // Answers whether anything was rescaled.
  rescale(from, to) {
    if (this.view === 'desktop' || !from || !(from.w > 0) || !(from.h > 0)) return false;
    if (Math.abs(from.w - to.w) < RESCALE_EPSILON && Math.abs(from.h - to.h) < RESCALE_EPSILON) return false;
    for (const [id, rect] of Object.entries(this.working)) this.working[id] = rescaleRect(rect, from.w, from.h, to.w, to.h);
    return true;
  }

  layoutInitial() {
    const size = this.canvasSize();
    if (size.measured) {
      if (this.rescale(this.previousSize(), size)) this.scheduleSave('layout');
      this.lastContainer = { w: size.w, h: size.h };
    }
    this.fill(size, this.needsInitial);
    this.needsInitial = false;
    this.render();
    this.markActive();
  }

  layoutDesktop() {
    if (this.placement !== 'desktop') {
      this.placement = 'desktop';
      this.needsInitial = !this.savedLayout;
    }
    this.fill(this.canvasSize(), this.needsInitial);
    this.needsInitial = false;
    this.render();
    this.markActive();
  }

  refreshViewport() {
    this.loadWorking();
    this.fillMissing();
    this.render();
  }

  useViewLayout(rects) {
    const ids = new Set(this.board.tiles.map((tile) => tile.id));
    const kept = {};
    for (const [id, rect] of Object.entries(rects ?? {})) if (ids.has(id) && rect) kept[id] = copyRect(rect);
    this.board.layouts[this.view] = kept;
    this.dropPending('layout');
    this.loadWorking();
    this.fillMissing();
    this.render();
  }

  applyTemplate(template, size) {
    const rects = templateRects(template, size.w, size.h);
    this.board.tiles.forEach((tile, i) => {
      if (!rects[i]) return;
      this.working[tile.id] = rects[i];
      this.updateFrameBox(tile.id);
    });
    this.pendingSnap = null;
    this.overlays.hideSnapPreview();
    this.applyStacking();
    this.resizeAll();
    this.scheduleSave('layout');
  }

  watchContainer() {
    if (this.view === 'desktop' || typeof ResizeObserver !== 'function') return;
    this.containerObserver = new ResizeObserver(() => {
      clearTimeout(this.containerTimer);
      this.containerTimer = setTimeout(() => this.containerResized(), CONTAINER_RESIZE_DEBOUNCE_MS);
    });
    this.containerObserver.observe(this.root);
    this.disposables.add(
      toDisposable(() => {
        this.containerObserver?.disconnect();
        this.containerObserver = null;
        clearTimeout(this.containerTimer);
      }),
    );
  }

  containerResized() {
    this.containerTimer = null;
    const size = this.canvasSize();
    if (!size.measured) return;
    const rescaled = this.rescale(this.previousSize(), size);
    this.lastContainer = { w: size.w, h: size.h };
    if (!rescaled) return;
    this.render();
    this.markActive();
    this.resizeAll();
    this.scheduleSave('layout');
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
    this.waiting.delete(id);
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

  // A pane out of view is resized when it comes into view: measuring each of a thousand would lay out the
  // board a thousand times.
  resizeAll() {
    for (const tile of this.board.tiles) {
      if (this.frames.get(tile.id)?.classList.contains('out-of-view')) continue;
      this.panes.get(tile.id)?.onResize?.();
    }
  }

  /**
   * Reloads the panes in view; the others list their folders once they come into view (a board of a
   * thousand tiles would otherwise ask for a thousand folders and draw them all before it answers).
   * Resolves when the panes in view are done.
   */
  reloadAll() {
    const seen = this.visibility();
    this.markInView(seen);
    const inView = seen.panes;
    const loads = [];
    for (const tile of this.board.tiles) {
      const pane = this.panes.get(tile.id);
      if (!pane) continue;
      if (inView.has(tile.id)) {
        this.waiting.delete(tile.id);
        loads.push(pane.reload());
      } else {
        this.waiting.add(tile.id);
      }
    }
    return Promise.all(loads);
  }

  /** Whether the tile's pane waits to list its folder until it comes into view. */
  isWaiting(id) {
    return this.waiting.has(id);
  }

  // Frames moved, restacked, rolled out or the canvas changed: the tiles now in view draw again, and those
  // waiting list their folders.
  scheduleWake() {
    if (this.wakeFrame || this.disposed) return;
    this.wakeFrame = requestAnimationFrame(() => {
      this.wakeFrame = 0;
      if (!this.disposed) this.wakeInView();
    });
  }

  cancelWake() {
    if (this.wakeFrame) cancelAnimationFrame(this.wakeFrame);
    this.wakeFrame = 0;
  }

  wakeInView() {
    const seen = this.visibility();
    const inView = seen.panes;
    for (const id of this.markInView(seen)) {
      const pane = this.panes.get(id);
      if (!this.waiting.has(id)) pane?.onResize?.();
    }
    for (const id of [...this.waiting]) {
      if (!inView.has(id)) continue;
      this.waiting.delete(id);
      this.panes.get(id)?.reload();
    }
  }

  // A pane out of view (or a whole frame that does not show) keeps its box but is neither styled, laid out
  // nor painted. Answers the ids whose panes have just come into view.
  markInView({ panes, frames }) {
    const shown = [];
    for (const [id, frame] of this.frames) if (setFrameInView(frame, panes.has(id), frames.has(id))) shown.push(id);
    return shown;
  }

  /** A folder tile's tabs follow its pane. */
  takeTabsOf(id) {
    const tile = this.tileById(id);
    const pane = this.panes.get(id);
    if (!tile || !pane || tile.data.kind !== 'folder') return;
    tile.data.tabs = pane.tabsState;
    this.scheduleSave('content');
  }

  // ---- drawing ----

  render() {
    this.root.replaceChildren();
    this.frames.clear();
    this.overlays.forget();
    this.pendingSnap = null;
    this.layoutArmed = false;
    this.activeTemplate = null;
    this.fillMissing();
    // Measured once: the canvas's size does not follow its frames, and measuring after each append would
    // lay the whole canvas out again for every frame.
    const box = this.root.getBoundingClientRect();
    const size = this.canvasSize(box);
    const frames = document.createDocumentFragment();
    for (const tile of this.board.tiles) {
      const pane = this.panes.get(tile.id);
      if (!pane) continue;
      const frame = buildTileFrame(tile, pane.root, this.view);
      placeBox(frame, frameBox(tile, this.drawnRect(tile.id, size)));
      setFrameTitle(frame, pane.displayTitle);
      this.frames.set(tile.id, frame);
      frames.append(frame);
    }
    // Before the frames are laid out for the first time: those out of view never are.
    this.markInView(this.visibility(box));
    this.root.append(frames);
    if (this.board.tiles.length === 0 && this.view !== 'desktop') this.root.append(this.emptyState());
    this.applyStacking();
    this.host.onRendered?.();
    this.cancelRenderFrame();
    this.renderFrame = requestAnimationFrame(() => {
      this.renderFrame = 0;
      if (this.disposed) return;
      this.resizeAll();
      this.refreshTitles();
      this.wakeInView();
      this.host.onRendered?.();
    });
  }

  cancelRenderFrame() {
    if (this.renderFrame) cancelAnimationFrame(this.renderFrame);
    this.renderFrame = 0;
  }

  emptyState() {
    return el('div.board-empty', {}, [
      el('div.board-empty-title', {}, '空画板'),
      el('div.board-empty-hint', {}, '还没有格子。新建一个文件夹格开始使用。'),
      el('button.board-empty-btn', { type: 'button', onclick: () => this.addTile('') }, '新建文件夹格'),
    ]);
  }

  updateFrameBox(id) {
    const frame = this.frames.get(id);
    const tile = this.tileById(id);
    const drawn = this.drawnRect(id);
    if (frame && tile && drawn) placeBox(frame, frameBox(tile, drawn));
    this.scheduleWake();
  }

  applyStacking() {
    for (const [id, frame] of this.frames) setFrameActive(frame, id === this.activeId);
    this.scheduleWake();
  }

  refreshTitle(id) {
    const frame = this.frames.get(id);
    const pane = this.panes.get(id);
    if (frame && pane) setFrameTitle(frame, pane.displayTitle);
  }

  markActive() {
    this.applyStacking();
    for (const [id, pane] of this.panes) pane.root.classList.toggle('active', id === this.activeId);
  }

  refreshTitles() {
    for (const [id, frame] of this.frames) {
      const pane = this.panes.get(id);
      if (pane) setFrameTitle(frame, pane.displayTitle);
    }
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

  // ---- pointer ----

  bindPointer() {
    this.disposables.add(addDisposableListener(this.root, 'mousedown', (event) => this.onMouseDown(event)));
    this.disposables.add(addDisposableListener(this.root, 'click', (event) => this.onClick(event)));
    this.disposables.add(addDisposableListener(this.root, 'dblclick', (event) => this.onDoubleClick(event)));
  }

  frameTileOf(target) {
    const frame = target?.closest?.('.float-tile');
    if (!frame || frame.parentNode !== this.root) return null;
    const id = frame.dataset.tile;
    return this.panes.has(id) ? { frame, id } : null;
  }

  onMouseDown(event) {
    if (event.button !== 0 || event.target.closest?.('.float-bar-title-input')) return;
    const hit = this.frameTileOf(event.target);
    if (!hit) return;
    const { frame, id } = hit;
    this.setActive(id);
    if (event.target.closest('.float-bar-btn')) return;
    if (this.tileById(id)?.locked) return;
    const handle = event.target.closest('.float-resize');
    if (handle && handle.parentNode === frame) {
      event.preventDefault();
      startResize(this, event, id, handle.dataset.edges);
    } else if (event.target.closest('.float-bar')) {
      event.preventDefault();
      startMove(this, event, id);
    }
  }

  onClick(event) {
    const button = event.target.closest?.('.float-bar-btn');
    const hit = button && this.frameTileOf(button);
    if (!hit) return;
    event.stopPropagation();
    const { id } = hit;
    switch (button.dataset.act) {
      case 'view':
        this.setTileViewMode(id, toggledViewMode(this.tileById(id)?.viewMode));
        break;
      case 'roll':
        this.toggleRolledUp(id);
        break;
      case 'rule':
        this.host.onEditSmartRule?.(id);
        break;
      case 'more':
        this.openTileMenu(id, button);
        break;
      default:
        this.toggleLocked(id);
    }
  }

  onDoubleClick(event) {
    const bar = event.target.closest?.('.float-bar');
    if (!bar || event.target.closest('.float-bar-btn') || event.target.closest('.float-bar-title-input')) return;
    const hit = this.frameTileOf(bar);
    if (!hit) return;
    if (event.target.closest('.float-bar-title')) this.beginTitleEdit(hit.id);
    else this.toggleRolledUp(hit.id);
  }

  /** Holds the gesture in progress; a new one, or disposing the surface, ends it. */
  trackGesture(disposable) {
    this.gesture.value = disposable;
    // The release handler runs right after the gesture's listeners go; what waited for it comes after that.
    disposable?.add?.(toDisposable(() => queueMicrotask(() => this.notifyIdle())));
    return disposable;
  }

  // ---- saving ----

  scheduleSave(...kinds) {
    if (kinds.includes('content')) this.pending.content = true;
    if (kinds.includes('layout')) this.pending.layout = true;
    this.stopSaveTimer();
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      // Not while a frame is moved or a title edited: a board saved elsewhere waits for the same moment,
      // and must find this window's unsent kinds still marked when it is merged in.
      if (this.busy) this.scheduleSave();
      else this.emitSave();
    }, SAVE_DEBOUNCE_MS);
  }

  stopSaveTimer() {
    clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  /**
   * Emits a waiting save now, from the board as it is at this moment. Answers what onBoardChange answered
   * (so a caller can wait for the save to land), or a resolved promise when nothing was waiting.
   */
  flushSave() {
    const waiting = this.saveTimer !== null || this.pending.content || this.pending.layout;
    this.stopSaveTimer();
    return waiting ? this.emitSave() : Promise.resolve(null);
  }

  emitSave() {
    const kinds = this.pending;
    this.pending = { content: false, layout: false };
    if (!kinds.content && !kinds.layout) return Promise.resolve(null);
    try {
      return Promise.resolve(this.host.onBoardChange?.(this.snapshot(), kinds) ?? null);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // The edits of the last 500 ms must reach the board file before a tile leaves this board (closed or
  // moved elsewhere), or they would be lost with it or overwrite the move.
  async settleBeforeLeaving() {
    try {
      await this.flushSave();
    } catch (error) {
      console.error('failed to save the board before a tile left it', error);
    }
  }

  dropPending(kind) {
    this.pending[kind] = false;
    if (!this.pending.content && !this.pending.layout) this.stopSaveTimer();
  }

  snapshot() {
    for (const tile of this.board.tiles) {
      const pane = this.panes.get(tile.id);
      if (pane && tile.data.kind === 'folder') tile.data.tabs = pane.tabsState;
    }
    this.board.activeTileId = this.activeId || null;
    if (this.view !== 'desktop' && this.lastContainer) {
      this.board.viewSizes ??= {};
      this.board.viewSizes[this.view] = { w: Math.round(this.lastContainer.w), h: Math.round(this.lastContainer.h) };
    }
    this.board.updatedMs = Date.now();
    this.storeWorking();
    return JSON.parse(JSON.stringify(this.board));
  }

  // ---- adopting versions saved elsewhere ----

  replaceBoard(raw) {
    // The snapshot is taken here, of the old board, so its save can never name the new one.
    const flushed = this.flushSave();
    this.pending = { content: false, layout: false };
    this.destroyPanes();
    this.board = normalizeBoard(raw);
    this.lastContainer = null;
    this.loadWorking();
    this.needsInitial = Object.keys(this.working).length === 0;
    this.createPanes();
    this.activeId = this.initialActiveId();
    if (this.needsInitial) this.fill(this.canvasSize(), true);
    this.render();
    this.markActive();
    this.host.onActiveChange?.(this.activeId);
    if (this.board.tiles.length === 0) this.host.watch?.('');
    return flushed;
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

  /** True while the user moves or resizes a frame or edits a tile's title. */
  get busy() {
    const gesture = this.gesture.value;
    return Boolean(gesture && !gesture.isDisposed) || Boolean(this.root.querySelector('.float-bar-title-input'));
  }

  /** Resolves once no gesture and no title editor is open (at once when none is). */
  whenIdle() {
    if (!this.busy || this.disposed) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  notifyIdle() {
    if (this.busy && !this.disposed) return;
    const waiters = this.idleWaiters.splice(0);
    for (const resolve of waiters) resolve();
  }

  adoptLayouts(document) {
    if (this.pending.layout) {
      // This window's own view is waiting to be sent: it stays; the other views and the revision are taken.
      const own = this.board.layouts?.[this.view];
      const ownSize = this.board.viewSizes?.[this.view];
      this.board.layouts = normalizeLayouts(document ?? {}, this.board.tiles);
      this.board.layouts[this.view] = own ?? {};
      this.board.viewSizes = normalizeViewSizes(document?.viewSizes);
      if (ownSize) this.board.viewSizes[this.view] = ownSize;
      else delete this.board.viewSizes[this.view];
      this.adoptRevision(document);
      return;
    }
    this.dropPending('layout');
    this.board.layouts = normalizeLayouts(document ?? {}, this.board.tiles);
    this.board.viewSizes = normalizeViewSizes(document?.viewSizes);
    if (Number.isFinite(document?.updatedMs)) this.board.updatedMs = document.updatedMs;
    const size = this.canvasSize();
    if (size.measured) this.lastContainer = { w: size.w, h: size.h };
    this.loadWorking();
    renderKeepingFocus(this);
    this.markActive();
  }

  adoptRevision(document) {
    if (Number.isFinite(document?.updatedMs)) this.board.updatedMs = document.updatedMs;
  }

  markSaved(revision) {
    if (Number.isFinite(revision)) this.board.updatedMs = revision;
  }

  // ---- adding tiles ----

  addTileRecord(tile) {
    this.board.tiles.push(tile);
    const pane = this.createPaneFor(tile);
    const size = this.canvasSize();
    this.working[tile.id] = cascadeRect(this.board.tiles.length, size.w, size.h);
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
