// The frames on the canvas, drawn from the board and the working layout: afresh on a full render, patched in
// place in between (box, stacking, titles). Only the tiles a user can see lay out, draw and list their
// folders: the others are marked out of view, and those that have not listed yet wait until they come into
// view (the waiting set), which every move, restacking or rolling out looks at again once per frame.
import { el } from '../../kit/domKit.js';
import { tileVisibility } from './model/tileVisibility.js';
import {
  FRAME_BAR_HEIGHT,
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
    // The tile record each frame was built from; frames set aside (setAside) for the render that follows.
    this.builtFrom = new WeakMap();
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
    const aside = this.aside ?? new Map();
    this.aside = null;
    this.clear();
    surface.overlays.forget();
    surface.gestures.reset();
    surface.layout.fillMissing();
    // Measured once: the canvas's size does not follow its frames, and measuring after each append would
    // lay the whole canvas out again for every frame.
    const box = root.getBoundingClientRect();
    const size = surface.layout.canvasSize(box);
    const frames = document.createDocumentFragment();
    for (const tile of board.tiles) {
      const pane = panes.get(tile.id);
      if (!pane) continue;
      const frame = this.frameFor(tile, pane, aside.get(tile.id));
      placeBox(frame, frameBox(tile, surface.layout.drawnRect(tile.id, size)));
      setFrameTitle(frame, pane.displayTitle);
      this.frames.set(tile.id, frame);
      frames.append(frame);
    }
    // Before the frames are laid out for the first time: those out of view never are.
    this.markInView(this.visibility(box));
    root.append(frames);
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

  // A frame set aside comes back while it holds the tile's pane and was built from the tile's record (edits
  // since patched it in place): a board that opens is built once, unmeasured, and only placed again once
  // the canvas is measured.
  frameFor(tile, pane, kept) {
    if (kept && this.builtFrom.get(kept) === tile && kept.contains(pane.root)) return kept;
    const frame = buildTileFrame(tile, pane.root, this.surface.view);
    this.builtFrom.set(frame, tile);
    return frame;
  }

  /** The frames leave the canvas, as a full render begins. */
  clear() {
    this.surface.root.replaceChildren();
    this.frames.clear();
  }

  /** The frames leave the canvas, kept for the full render that follows. */
  setAside() {
    this.aside = new Map(this.frames);
    this.clear();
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
