// Moving a frame by its title bar and resizing it by a handle. During a gesture only the tile's working
// rectangle changes on each pointer event; the frame box, guides and pane size follow at most once per
// animation frame, and the full work (stacking, pane sizes, the save) is done once, on release. The
// surface's FrameGestures holds the gesture in progress and what a move shows besides its frame.
import { addDisposableListener, DisposableStore, MutableDisposable, toDisposable } from '../../kit/lifecycle.js';
import {
  LAYOUT_ARM_DISTANCE,
  EDGE_SNAP_TOP,
  edgeSnapZoneAt,
  fitRect,
  layoutTemplatesFor,
  layoutTriggerArea,
  resizeRect,
  resizeToContentGrid,
  resolveOverlaps,
  snapMoveToGuides,
  snapResizeToGuides,
} from '../model/boardGeometry.js';
import { handleEdges } from './model/surfaceModel.js';

export const LAYOUT_PANEL_HIDE_Y = 150;

const hasLines = (guides) => guides.v.length > 0 || guides.h.length > 0;

/**
 * What a move shows besides its frame: whether the layout-template panel is up (layoutArmed), the template
 * under the pointer in it (activeTemplate), and the edge-snap zone the frame would take (pendingSnap).
 */
export const idleGestureState = () => ({ layoutArmed: false, activeTemplate: null, pendingSnap: null });

/**
 * The surface's gesture in progress (a new one, or disposing, ends it) and its state; and whether the user
 * has a frame in hand, a title editor counting too: saves and adoptions wait until neither is.
 */
export class FrameGestures {
  /** @param {object} surface  the BoardSurface whose frames are moved */
  constructor(surface) {
    this.surface = surface;
    this.current = new MutableDisposable();
    this.state = idleGestureState();
    this.idleWaiters = [];
  }

  /** A full render took the aids away: nothing is armed or pending any more. */
  reset() {
    this.state = idleGestureState();
  }

  track(disposable) {
    this.current.value = disposable;
    // The release handler runs right after the gesture's listeners go; what waited for it comes after that.
    disposable?.add?.(toDisposable(() => queueMicrotask(() => this.notifyIdle())));
    return disposable;
  }

  get busy() {
    const gesture = this.current.value;
    if (gesture && !gesture.isDisposed) return true;
    return Boolean(this.surface.root.querySelector('.float-bar-title-input'));
  }

  whenIdle() {
    if (!this.busy || this.surface.disposed) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  notifyIdle() {
    if (this.busy && !this.surface.disposed) return;
    const waiters = this.idleWaiters.splice(0);
    for (const resolve of waiters) resolve();
  }

  dispose() {
    this.current.dispose();
  }
}

/**
 * The pointer from a press until its release. A move without the primary button pressed counts as the
 * release that the page never saw (it happened outside the window), so a gesture can never outlive it;
 * a move to the same place is the engine repeating the last position after a layout, not the user, and
 * its button state is not to be trusted.
 */
function trackPointer(press, { onMove, onRelease }) {
  const store = new DisposableStore();
  let frame = 0;
  let latest = null;
  let at = { x: press.clientX, y: press.clientY };
  const flush = () => {
    frame = 0;
    if (latest) onMove(latest, true);
  };
  const finish = (event) => {
    if (store.isDisposed) return;
    store.dispose();
    onRelease(event);
  };
  store.add(
    addDisposableListener(window, 'mousemove', (event) => {
      const still = event.clientX === at.x && event.clientY === at.y;
      if (still) return;
      at = { x: event.clientX, y: event.clientY };
      if ((event.buttons & 1) === 0) {
        finish(event);
        return;
      }
      latest = event;
      onMove(event, false);
      if (!frame) frame = requestAnimationFrame(flush);
    }),
  );
  store.add(addDisposableListener(window, 'mouseup', (event) => event.button === 0 && finish(event)));
  store.add(toDisposable(() => frame && cancelAnimationFrame(frame)));
  return store;
}

function otherRects(surface, id) {
  const { rects } = surface.layout;
  return surface.board.tiles.filter((tile) => tile.id !== id && rects[tile.id]).map((tile) => rects[tile.id]);
}

function beginGesture(surface, frame) {
  frame.classList.add('dragging');
  surface.root.classList.add('float-dragging');
}

function endGesture(surface, frame) {
  frame.classList.remove('dragging');
  surface.root.classList.remove('float-dragging');
  surface.overlays.hideGuides();
}

/** Moves the tile's frame with the pointer: guides, edge zones and the layout-template panel. */
export function startMove(surface, press, id) {
  const frame = surface.frameOf(id);
  if (!frame) return null;
  const { gestures } = surface;
  const R = surface.root.getBoundingClientRect();
  const { w: W, h: H } = surface.canvasSize();
  const D = surface.drawnRect(id);
  const allowed = surface.view !== 'desktop';
  const trigger = layoutTriggerArea(R.width);
  const others = otherRects(surface, id);
  let guides = { v: [], h: [] };
  beginGesture(surface, frame);

  const move = (event, drawn) => {
    if (drawn) {
      surface.updateFrameBox(id);
      const { layoutArmed, pendingSnap } = gestures.state;
      if (!layoutArmed && !pendingSnap && hasLines(guides)) surface.overlays.showGuides(guides);
      else surface.overlays.hideGuides();
      return;
    }
    const p = { x: event.clientX - R.left, y: event.clientY - R.top };
    const dx = event.clientX - press.clientX;
    const dy = event.clientY - press.clientY;
    const moved = Math.hypot(dx, dy) >= LAYOUT_ARM_DISTANCE;
    const inTrigger =
      allowed && moved && p.y <= EDGE_SNAP_TOP && p.x >= trigger.x && p.x <= trigger.x + trigger.width;
    if (inTrigger && !gestures.state.layoutArmed) {
      gestures.state.layoutArmed = true;
      surface.overlays.showLayouts(layoutTemplatesFor(surface.board.tiles.length), W, H, {
        onHover: (template) => (gestures.state.activeTemplate = template),
        onLeave: () => (gestures.state.activeTemplate = null),
      });
    } else if (gestures.state.layoutArmed && !inTrigger && p.y > LAYOUT_PANEL_HIDE_Y) {
      surface.overlays.hideLayouts();
      gestures.state.layoutArmed = false;
      gestures.state.activeTemplate = null;
    }
    const zone =
      allowed && !gestures.state.layoutArmed && moved ? edgeSnapZoneAt(p.x, p.y, W, H, { topReserved: trigger }) : null;
    gestures.state.pendingSnap = zone;
    const proposal = fitRect({ ...D, x: D.x + dx, y: D.y + dy }, W, H);
    if (gestures.state.layoutArmed) {
      surface.layout.rects[id] = proposal;
      guides = { v: [], h: [] };
      surface.overlays.hideSnapPreview();
    } else if (zone) {
      surface.layout.rects[id] = proposal;
      guides = { v: [], h: [] };
      surface.overlays.showSnapPreview(zone.rect);
    } else {
      const snapped = snapMoveToGuides(proposal, others, W, H);
      surface.layout.rects[id] = snapped.bounds;
      guides = snapped.guides;
      surface.overlays.hideSnapPreview();
    }
  };

  const release = () => {
    endGesture(surface, frame);
    const template = gestures.state.layoutArmed ? gestures.state.activeTemplate : null;
    surface.overlays.hideLayouts();
    gestures.state.layoutArmed = false;
    gestures.state.activeTemplate = null;
    if (template) {
      surface.layout.applyTemplate(template, { w: W, h: H });
      return;
    }
    const zone = gestures.state.pendingSnap;
    gestures.state.pendingSnap = null;
    if (zone) {
      surface.layout.rects[id] = { ...zone.rect };
      surface.overlays.hideSnapPreview();
      pushOthersAside(surface, id, W, H);
    }
    surface.updateFrameBox(id);
    surface.applyStacking();
    surface.resizeAll();
    surface.scheduleSave('layout');
  };

  return surface.gestures.track(trackPointer(press, { onMove: move, onRelease: release }));
}

function pushOthersAside(surface, id, W, H) {
  const placed = surface.layout.rects[id];
  const others = [];
  const locked = [];
  for (const tile of surface.board.tiles) {
    const bounds = surface.layout.rects[tile.id];
    if (tile.id === id || !bounds) continue;
    if (tile.locked) locked.push(bounds);
    else others.push({ id: tile.id, bounds });
  }
  const moved = resolveOverlaps(placed, others, locked, W, H);
  for (const [otherId, bounds] of Object.entries(moved)) {
    surface.layout.rects[otherId] = bounds;
    surface.updateFrameBox(otherId);
  }
}

/** Resizes the tile by one handle: the pane's icon grid first, then the other tiles' edges. */
export function startResize(surface, press, id, handle) {
  const frame = surface.frameOf(id);
  const pane = surface.builtPane(id);
  if (!frame || !pane) return null;
  const { w: W, h: H } = surface.canvasSize();
  const D = surface.drawnRect(id);
  const edges = handleEdges(handle);
  const others = otherRects(surface, id);
  const grid = pane.iconGridInfo?.() ?? null;
  const chromeW = grid ? Math.max(0, D.w - grid.width) : 0;
  const chromeH = grid ? Math.max(0, D.h - grid.height) : 0;
  let guides = { v: [], h: [] };
  beginGesture(surface, frame);

  const move = (event, drawn) => {
    if (drawn) {
      surface.updateFrameBox(id);
      pane.onResize?.();
      if (hasLines(guides)) surface.overlays.showGuides(guides);
      else surface.overlays.hideGuides();
      return;
    }
    const dx = event.clientX - press.clientX;
    const dy = event.clientY - press.clientY;
    const sized = resizeRect(D, dx, dy, edges, W, H);
    if (grid) {
      const content = resizeToContentGrid(sized, edges, grid.itemW, grid.itemH, chromeW, chromeH, W, H);
      const snapped = snapResizeToGuides(content.bounds, edges, others, W, H, {
        skipX: content.snappedW,
        skipY: content.snappedH,
      });
      surface.layout.rects[id] = snapped.bounds;
      guides = { v: [...content.guides.v, ...snapped.guides.v], h: [...content.guides.h, ...snapped.guides.h] };
    } else {
      const snapped = snapResizeToGuides(sized, edges, others, W, H);
      surface.layout.rects[id] = snapped.bounds;
      guides = snapped.guides;
    }
  };

  const release = () => {
    endGesture(surface, frame);
    surface.updateFrameBox(id);
    surface.applyStacking();
    surface.resizeAll();
    surface.scheduleSave('layout');
  };

  return surface.gestures.track(trackPointer(press, { onMove: move, onRelease: release }));
}
