// The frames on the canvas, drawn from the board and the working layout: a full render keeps the frames that
// still hold their tiles' panes where they stand and builds the others, and in between they are patched in
// place (box, stacking, titles). Only the tiles a user can see lay out, draw and list their
// folders: the others are marked out of view, and those that have not listed yet wait until they come into
// view (the waiting set), which every move, restacking or rolling out looks at again once per frame.
import { el } from '../../kit/domKit.js';
import { tileVisibility } from './model/tileVisibility.js';
import {
  FRAME_BAR_HEIGHT,
  applyFrameFlags,
  buildTileFrame,
  frameBox,
  placeBox,
  setFrameActive,
  setFrameInView,
  setFrameTitle,
} from './tileFrame.js';

export class CanvasFrames {
  /** @param {object} surface  the BoardSurface whose canvas this is */
  constructor(surface) {
    this.surface = surface;
    this.frames = new Map();
    // The tile record each frame was built from; the frames placed on a measured canvas; frames set aside
    // (setAside) for the render that follows.
    this.builtFrom = new WeakMap();
    this.placed = new WeakSet();
    this.aside = null;
    // Tiles whose panes have not listed their folders yet: they do once they come into view.
    this.waiting = new Set();
    this.renderFrame = 0;
    this.wakeFrame = 0;
  }

  get(id) {
    return this.frames.get(id) ?? null;
  }

  // ---- drawing ----

  render() {
    const surface = this.surface;
    const { root, board, panes } = surface;
    const drawn = this.aside ?? this.frames;
    this.aside = null;
    surface.overlays.forget();
    surface.gestures.reset();
    surface.layout.fillMissing();
    // Measured once: the canvas's size does not follow its frames, and measuring after each append would
    // lay the whole canvas out again for every frame.
    const box = root.getBoundingClientRect();
    const size = surface.layout.canvasSize(box);
    this.frames = new Map();
    const order = [];
    for (const tile of board.tiles) {
      const pane = panes.get(tile.id);
      if (!pane) continue;
      const frame = this.frameFor(tile, pane, drawn.get(tile.id));
      placeBox(frame, frameBox(tile, surface.layout.drawnRect(tile.id, size)));
      setFrameTitle(frame, pane.displayTitle);
      this.frames.set(tile.id, frame);
      order.push(frame);
    }
    // Before the frames are laid out for the first time: those out of view never are.
    this.markInView(this.visibility(box));
    this.putInOrder(order);
    if (size.measured) for (const frame of order) this.placed.add(frame);
    if (board.tiles.length === 0 && surface.view !== 'desktop') root.append(this.emptyState());
    this.applyStacking();
    surface.host.onRendered?.();
    this.cancelRenderFrame();
    this.renderFrame = requestAnimationFrame(() => {
      this.renderFrame = 0;
      if (surface.disposed) return;
      this.resizeAll();
      this.refreshTitles();
      this.wakeInView();
      surface.host.onRendered?.();
    });
  }

  // A frame drawn before stays while it holds the tile's pane: a new record of the same tile (an edit, a
  // version adopted from elsewhere) only patches its flags. Only a frame of another make (a smart tile's has
  // its rule button) is built anew.
  frameFor(tile, pane, kept) {
    if (kept && kept.contains(pane.root)) {
      if (this.builtFrom.get(kept) === tile) return kept;
      if (Boolean(kept.querySelector('.rule-btn')) === (tile.data.kind === 'smart')) {
        applyFrameFlags(kept, tile);
        this.builtFrom.set(kept, tile);
        return kept;
      }
    }
    const frame = buildTileFrame(tile, pane.root, this.surface.view);
    this.builtFrom.set(frame, tile);
    return frame;
  }

  // The canvas holds the frames in board order and nothing else (the overlays and the empty board's notice
  // are made again when needed). A frame already in its place is not touched: one taken out of the page and
  // put back loses the scroll offsets of its pane's list, crumbs and tabs, and the focus of a field in it.
  // So a new order moves the fewest frames (all but the longest run already in order), and those it moves
  // take their offsets and focus along.
  putInOrder(order) {
    const root = this.surface.root;
    const wanted = new Set(order);
    for (const node of [...root.childNodes]) if (!wanted.has(node)) node.remove();
    const kept = framesInOrder(order, [...root.childNodes]);
    let next = null;
    for (let i = order.length - 1; i >= 0; i -= 1) {
      const frame = order[i];
      if (!kept.has(frame)) moveKeepingPlace(frame, () => root.insertBefore(frame, next));
      next = frame;
    }
  }

  /**
   * Before the canvas is laid out anew: the frames never yet placed on a measured canvas leave it, so that
   * measuring it lays none of them out for nothing (a board that opens is built once, unmeasured); the
   * others stay where they are, for the reason putInOrder gives. The render that follows takes all back.
   */
  setAside() {
    for (const frame of this.frames.values()) if (!this.placed.has(frame)) frame.remove();
    this.aside = new Map(this.frames);
  }

  cancelRenderFrame() {
    if (this.renderFrame) cancelAnimationFrame(this.renderFrame);
    this.renderFrame = 0;
  }

  emptyState() {
    return el('div.board-empty', {}, [
      el('div.board-empty-title', {}, '空画板'),
      el('div.board-empty-hint', {}, '还没有格子。新建一个文件夹格开始使用。'),
      el('button.board-empty-btn', { type: 'button', onclick: () => this.surface.addTile('') }, '新建文件夹格'),
    ]);
  }

  updateFrameBox(id) {
    const frame = this.frames.get(id);
    const tile = this.surface.tileById(id);
    const drawn = this.surface.layout.drawnRect(id);
    if (frame && tile && drawn) placeBox(frame, frameBox(tile, drawn));
    this.scheduleWake();
  }

  applyStacking() {
    const { activeId } = this.surface;
    for (const [id, frame] of this.frames) setFrameActive(frame, id === activeId);
    this.scheduleWake();
  }

  refreshTitle(id) {
    const frame = this.frames.get(id);
    const pane = this.surface.panes.get(id);
    if (frame && pane) setFrameTitle(frame, pane.displayTitle);
  }

  refreshTitles() {
    for (const [id, frame] of this.frames) {
      const pane = this.surface.panes.get(id);
      if (pane) setFrameTitle(frame, pane.displayTitle);
    }
  }

  // A pane out of view is resized when it comes into view: measuring each of a thousand would lay out the
  // board a thousand times.
  resizeAll() {
    const { board, panes } = this.surface;
    for (const tile of board.tiles) {
      if (this.frames.get(tile.id)?.classList.contains('out-of-view')) continue;
      panes.get(tile.id)?.onResize?.();
    }
  }

  // ---- what is in view ----

  /** Tile ids from the bottom of the stack to its top: board order, the active tile last. */
  stackingOrder() {
    const { board, activeId } = this.surface;
    const order = [];
    for (const tile of board.tiles) if (tile.id !== activeId && this.frames.has(tile.id)) order.push(tile.id);
    if (this.frames.has(activeId)) order.push(activeId);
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
  visibility(box = this.surface.root.getBoundingClientRect()) {
    const { board, layout, view } = this.surface;
    const size = layout.canvasSize(box);
    const boxes = new Map();
    const rolledUp = new Set();
    const seeThrough = new Set();
    for (const tile of board.tiles) {
      const drawn = this.frames.has(tile.id) ? layout.drawnRect(tile.id, size) : null;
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
      occlusion: view !== 'desktop',
    });
  }

  // A pane out of view (or a whole frame that does not show) keeps its box but is neither styled, laid out
  // nor painted; one in view is built if it was not yet. Answers the ids whose panes have just come into view.
  markInView({ panes, frames }) {
    const shown = [];
    for (const [id, frame] of this.frames) if (setFrameInView(frame, panes.has(id), frames.has(id))) shown.push(id);
    for (const id of panes) this.surface.builtPane(id);
    return shown;
  }

  /**
   * Reloads the panes in view; the others list their folders once they come into view (a board of a
   * thousand tiles would otherwise ask for a thousand folders and draw them all before it answers).
   * Resolves when the panes in view are done.
   */
  reloadAll() {
    const { board, panes } = this.surface;
    const seen = this.visibility();
    this.markInView(seen);
    const inView = seen.panes;
    const loads = [];
    for (const tile of board.tiles) {
      if (!panes.has(tile.id)) continue;
      if (inView.has(tile.id)) {
        this.waiting.delete(tile.id);
        loads.push(this.surface.builtPane(tile.id).reload());
      } else {
        this.waiting.add(tile.id);
      }
    }
    return Promise.all(loads);
  }

  isWaiting(id) {
    return this.waiting.has(id);
  }

  /** The tile's pane went: it no longer waits. */
  forget(id) {
    this.waiting.delete(id);
  }

  // Frames moved, restacked, rolled out or the canvas changed: the tiles now in view draw again, and those
  // waiting list their folders.
  scheduleWake() {
    if (this.wakeFrame || this.surface.disposed) return;
    this.wakeFrame = requestAnimationFrame(() => {
      this.wakeFrame = 0;
      if (!this.surface.disposed) this.wakeInView();
    });
  }

  cancelWake() {
    if (this.wakeFrame) cancelAnimationFrame(this.wakeFrame);
    this.wakeFrame = 0;
  }

  wakeInView() {
    const { panes } = this.surface;
    const seen = this.visibility();
    const inView = seen.panes;
    for (const id of this.markInView(seen)) {
      const pane = panes.get(id);
      if (!this.waiting.has(id)) pane?.onResize?.();
    }
    for (const id of [...this.waiting]) {
      if (!inView.has(id)) continue;
      this.waiting.delete(id);
      this.surface.builtPane(id)?.reload();
    }
  }

  dispose() {
    this.cancelRenderFrame();
    this.cancelWake();
  }
}

/** The longest run of `order` that already stands in that order among `present`: those frames stay put. */
export function framesInOrder(order, present) {
  const at = new Map(present.map((node, i) => [node, i]));
  const seq = order.filter((frame) => at.has(frame));
  // Patience sorting over the frames' present places: tails[k] ends the best run of length k + 1.
  const tails = [];
  const before = new Map();
  for (const frame of seq) {
    const place = at.get(frame);
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (at.get(tails[mid]) < place) lo = mid + 1;
      else hi = mid;
    }
    before.set(frame, lo > 0 ? tails[lo - 1] : null);
    tails[lo] = frame;
  }
  const kept = new Set();
  for (let frame = tails[tails.length - 1] ?? null; frame; frame = before.get(frame)) kept.add(frame);
  return kept;
}

// Moves a frame already on the page with the scroll offsets inside it and the focus of a field in it, which
// taking it out of the page would clear.
function moveKeepingPlace(frame, move) {
  if (!frame.isConnected) {
    move();
    return;
  }
  const scrolled = [];
  for (const node of frame.querySelectorAll('*')) {
    if (node.scrollTop || node.scrollLeft) scrolled.push([node, node.scrollTop, node.scrollLeft]);
  }
  const active = frame.ownerDocument.activeElement;
  const focused = active && active !== frame && frame.contains(active) ? active : null;
  const field = focused && typeof focused.selectionStart === 'number' ? [focused.selectionStart, focused.selectionEnd] : null;
  move();
  for (const [node, top, left] of scrolled) {
    node.scrollTop = top;
    node.scrollLeft = left;
  }
  if (focused) {
    focused.focus({ preventScroll: true });
    if (field) focused.setSelectionRange(...field);
  }
}
