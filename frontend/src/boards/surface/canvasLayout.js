// Where the frames stand on the canvas: the working rectangle of each tile for the page's layout view, read
// from the board's stored layout, filled in for tiles that have none (a grid, or the desktop's placement
// around what must stay clear), rescaled when the canvas changes size, and written back into the board for a
// save. Its state is one plain record (see emptyLayout); the rectangles are canvas pixels, which the page may
// store in another space (host.fromStoredRect, host.toStoredRect).
import {
  clampRect,
  desktopInitialLayout,
  initialLayout,
  rescaleRect,
  templateRects,
} from '../model/boardGeometry.js';

export const CONTAINER_RESIZE_DEBOUNCE_MS = 160;
export const DEFAULT_CANVAS_W = 1200;
export const DEFAULT_CANVAS_H = 800;
// Below this a canvas side counts as unchanged: layout engines report sub-pixel jitter.
const RESCALE_EPSILON = 0.5;

export const copyRect = (rect) => ({ x: rect.x, y: rect.y, w: rect.w, h: rect.h });

/**
 * - rects: tile id → its working rectangle;
 * - placement: 'grid', or 'desktop' once the desktop lays the board out;
 * - needsInitial: the next layout places every tile afresh;
 * - saved: the board held a stored layout for this view when it was read;
 * - lastContainer: the canvas size the rectangles were last laid out for ({w, h}), else null.
 */
export const emptyLayout = () => ({
  rects: {},
  placement: 'grid',
  needsInitial: false,
  saved: false,
  lastContainer: null,
});

export class CanvasLayout {
  /** @param {object} surface  the BoardSurface whose frames these are */
  constructor(surface) {
    this.surface = surface;
    this.state = emptyLayout();
    this.observer = null;
    this.timer = null;
  }

  get rects() {
    return this.state.rects;
  }

  set rects(rects) {
    this.state.rects = rects;
  }

  /** The canvas's size when laid out, else the default size; `measured` says which. */
  canvasSize(box = this.surface.root.getBoundingClientRect()) {
    if (box.width > 0 && box.height > 0) return { w: box.width, h: box.height, measured: true };
    return { w: DEFAULT_CANVAS_W, h: DEFAULT_CANVAS_H, measured: false };
  }

  drawnRect(id, size = this.canvasSize()) {
    const rect = this.state.rects[id];
    if (!rect) return null;
    return size.measured ? clampRect(rect, size.w, size.h) : copyRect(rect);
  }

  /** The working rectangles as the page stores them; a copy. */
  stored() {
    const toStored = this.surface.host.toStoredRect;
    const rects = {};
    for (const [id, rect] of Object.entries(this.state.rects)) {
      rects[id] = toStored ? toStored(copyRect(rect)) : copyRect(rect);
    }
    return rects;
  }

  /** The board's stored layout for this view becomes the working one. */
  load() {
    const { board, view, host } = this.surface;
    const stored = board.layouts?.[view] ?? {};
    const fromStored = host.fromStoredRect;
    const rects = {};
    for (const [id, rect] of Object.entries(stored)) {
      rects[id] = fromStored ? fromStored(copyRect(rect)) : copyRect(rect);
    }
    this.state.rects = rects;
    this.state.saved = Object.keys(rects).length > 0;
  }

  /** The working layout goes into the board, for a save. */
  store() {
    const { board, view } = this.surface;
    board.layouts ??= {};
    board.layouts[view] = this.stored();
  }

  /** The state of a board just read: its stored layout, laid out afresh when it has none. */
  reset() {
    this.state.lastContainer = null;
    this.load();
    this.state.needsInitial = Object.keys(this.state.rects).length === 0;
  }

  fill(size, fresh) {
    const { board, host } = this.surface;
    const desktop = this.state.placement === 'desktop';
    const place = desktop ? desktopInitialLayout : initialLayout;
    const ids = board.tiles.map((tile) => tile.id);
    const existing = {};
    if (!fresh) for (const id of ids) if (this.state.rects[id]) existing[id] = this.state.rects[id];
    const rects = place(ids, size.w, size.h, existing, desktop ? (host.keepClear?.() ?? []) : undefined);
    for (const [id, rect] of Object.entries(rects)) this.state.rects[id] = rect;
  }

  fillMissing() {
    if (this.surface.board.tiles.some((tile) => !this.state.rects[tile.id])) this.fill(this.canvasSize(), false);
  }

  /** Places the tiles afresh when the board has no layout yet. */
  fillIfNew() {
    if (this.state.needsInitial) this.fill(this.canvasSize(), true);
  }

  previousSize() {
    const { board, view } = this.surface;
    return this.state.lastContainer ?? board.viewSizes?.[view] ?? null;
  }

  // Answers whether anything was rescaled.
  rescale(from, to) {
    if (this.surface.view === 'desktop' || !from || !(from.w > 0) || !(from.h > 0)) return false;
    if (Math.abs(from.w - to.w) < RESCALE_EPSILON && Math.abs(from.h - to.h) < RESCALE_EPSILON) return false;
    const { rects } = this.state;
    for (const [id, rect] of Object.entries(rects)) rects[id] = rescaleRect(rect, from.w, from.h, to.w, to.h);
    return true;
  }

  /** The canvas as it now measures is the one the rectangles are for. */
  takeMeasure(size = this.canvasSize()) {
    if (size.measured) this.state.lastContainer = { w: size.w, h: size.h };
  }

  // ---- laying the canvas out ----

  // Both place the frames afresh: those never laid out leave the canvas first, or measuring the canvas would
  // lay them all out for nothing.
  layoutInitial() {
    const surface = this.surface;
    surface.canvas.setAside();
    const size = this.canvasSize();
    if (size.measured) {
      if (this.rescale(this.previousSize(), size)) surface.scheduleSave('layout');
      this.state.lastContainer = { w: size.w, h: size.h };
    }
    this.fill(size, this.state.needsInitial);
    this.state.needsInitial = false;
    surface.render();
    surface.markActive();
  }

  layoutDesktop() {
    this.surface.canvas.setAside();
    if (this.state.placement !== 'desktop') {
      this.state.placement = 'desktop';
      this.state.needsInitial = !this.state.saved;
    }
    this.fill(this.canvasSize(), this.state.needsInitial);
    this.state.needsInitial = false;
    this.surface.render();
    this.surface.markActive();
  }

  refreshViewport() {
    this.load();
    this.fillMissing();
    this.surface.render();
  }

  useViewLayout(rects) {
    const surface = this.surface;
    const ids = new Set(surface.board.tiles.map((tile) => tile.id));
    const kept = {};
    for (const [id, rect] of Object.entries(rects ?? {})) if (ids.has(id) && rect) kept[id] = copyRect(rect);
    surface.board.layouts[surface.view] = kept;
    surface.dropPending('layout');
    this.load();
    this.fillMissing();
    surface.render();
  }

  applyTemplate(template, size) {
    const surface = this.surface;
    const rects = templateRects(template, size.w, size.h);
    surface.board.tiles.forEach((tile, i) => {
      if (!rects[i]) return;
      this.state.rects[tile.id] = rects[i];
      surface.updateFrameBox(tile.id);
    });
    surface.gestures.state.pendingSnap = null;
    surface.overlays.hideSnapPreview();
    surface.applyStacking();
    surface.resizeAll();
    surface.scheduleSave('layout');
  }

  // ---- following the canvas's size ----

  /** Follows the canvas's size from now on; the desktop's canvas is the screen and never resizes. */
  watchContainer() {
    const surface = this.surface;
    if (surface.view === 'desktop' || typeof ResizeObserver !== 'function') return;
    this.observer = new ResizeObserver(() => {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.containerResized(), CONTAINER_RESIZE_DEBOUNCE_MS);
    });
    this.observer.observe(surface.root);
  }

  containerResized() {
    const surface = this.surface;
    this.timer = null;
    const size = this.canvasSize();
    if (!size.measured) return;
    const rescaled = this.rescale(this.previousSize(), size);
    this.state.lastContainer = { w: size.w, h: size.h };
    if (!rescaled) return;
    surface.render();
    surface.markActive();
    surface.resizeAll();
    surface.scheduleSave('layout');
  }

  dispose() {
    this.observer?.disconnect();
    this.observer = null;
    clearTimeout(this.timer);
  }
}
