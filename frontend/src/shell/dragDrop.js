// Moving files between the places of a page. Places that take files register drop zones; drags of files
// started in the page (with the pointer, not the browser's own drag and drop) and drops from other programs
// go to the accepting zone of highest priority under the pointer. A drag that reaches the window's edge is
// handed to the host's system drag. Tabs are dragged here too: reordered in their strip, merged into another
// tile's strip or docked beside a tile.
//
// One registry per page: the zones live as long as the components that registered them.
import { bindNativeDragDrop } from '../host/ipcClient.js';
import { el } from '../kit/domKit.js';
import { addDisposableListener, DisposableStore, toDisposable } from '../kit/lifecycle.js';
import {
  caretLeft,
  crossTileTarget,
  dockOverlayBox,
  reorderIndex,
  tabSlotAt as slotAmong,
} from './model/dragGeometry.js';
import {
  atWindowEdge,
  boxContains,
  chooseDropZone,
  externalPayload,
  ghostText,
  passedThreshold,
} from './model/dropZones.js';
import { keyName } from '../kit/keyNames.js';

export {
  DESKTOP_MARKER,
  DRAG_THRESHOLD,
  EXTERNAL_MARKER,
  FENCE_MARKER,
  NEW_TAB_MARKER,
  hasRealPaths,
  newTabDest,
  parseNewTabDest,
} from './model/dropZones.js';
export { DOCK_EDGE_FRACTION } from './model/dragGeometry.js';

const zones = [];
// The gesture in progress, file or tab: a new press ends it first, so two never run at once.
let activeGesture = null;

function boxOf(element) {
  if (!element?.getBoundingClientRect) return null;
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

// A zone's own failure must not leave the page stuck in a drag: the drag ends whatever its zones do.
function callZone(zone, name, ...args) {
  try {
    return zone[name]?.(...args);
  } catch (error) {
    console.error(`drop zone ${name} failed`, error);
    return undefined;
  }
}

/**
 * zone: {el, priority, accept(payload, event) → destination or null, drop(payload, destination, copy, event),
 * highlight(on, payload, event)}. Answers the disposable that takes it out again.
 */
export function registerDropZone(zone) {
  const entry = { ...zone, priority: Number(zone.priority) || 0 };
  zones.push(entry);
  return toDisposable(() => {
    const at = zones.indexOf(entry);
    if (at < 0) return;
    zones.splice(at, 1);
    callZone(entry, 'highlight', false);
  });
}

/** The accepting zone of highest priority under (x, y), the earlier registered on a tie: {zone, destination}. */
export function findDropZone(x, y, payload, event) {
  const accepting = zones.map((zone) => ({
    ...zone,
    accept: (p, e) => callZone(zone, 'accept', p, e) ?? null,
    source: zone,
  }));
  const found = chooseDropZone(accepting, (zone) => boxOf(zone.el), x, y, payload, event);
  return found ? { zone: found.zone.source, destination: found.destination } : null;
}

export function clearDropHighlights() {
  for (const zone of [...zones]) callZone(zone, 'highlight', false);
}

export function createDragGhost(label, count) {
  const ghost = el('div.drag-ghost', {}, [ghostText(label, count)]);
  document.body.append(ghost);
  return ghost;
}

/**
 * One pointer gesture from a press: nothing until the pointer has moved past the threshold, then moves
 * until a release. Escape, a cancelled or lost pointer, the window losing the focus, or a move without the
 * primary button (its release went elsewhere) cancel it: a drag that lost its pointer must never turn a
 * later click into a drop.
 */
class PointerGesture {
  constructor(press, { onStart, onMove, onRelease, onCancel, onEnd }) {
    this.startX = press.clientX;
    this.startY = press.clientY;
    this.pointerId = press.pointerId;
    this.started = false;
    this.handlers = { onStart, onMove, onRelease, onCancel, onEnd };
    this.store = new DisposableStore();
    const capture = { capture: true };
    const doc = document;
    this.store.add(addDisposableListener(doc, 'pointermove', (e) => this.move(e), capture));
    this.store.add(addDisposableListener(doc, 'pointerup', (e) => this.release(e), capture));
    this.store.add(addDisposableListener(doc, 'pointercancel', (e) => this.lost(e), capture));
    this.store.add(addDisposableListener(doc, 'lostpointercapture', (e) => this.lost(e), capture));
    this.store.add(addDisposableListener(doc, 'keydown', (e) => this.key(e), capture));
    this.store.add(addDisposableListener(window, 'blur', () => this.cancel()));
    activeGesture?.cancel();
    activeGesture = this;
  }

  ours(event) {
    return this.pointerId === undefined || event.pointerId === undefined || event.pointerId === this.pointerId;
  }

  move(event) {
    if (!this.ours(event)) return;
    if ((event.buttons & 1) === 0) {
      this.cancel();
      return;
    }
    if (!this.started) {
      if (!passedThreshold(event.clientX - this.startX, event.clientY - this.startY)) return;
      this.started = true;
      this.handlers.onStart?.(event);
    }
    if (!this.store.isDisposed) this.handlers.onMove?.(event);
  }

  release(event) {
    if (!this.ours(event)) return;
    const started = this.started;
    this.end();
    this.handlers.onRelease?.(event, started);
  }

  lost(event) {
    if (this.ours(event)) this.cancel();
  }

  key(event) {
    if (keyName(event) !== 'Escape') return;
    event.preventDefault();
    this.cancel();
  }

  cancel() {
    if (this.store.isDisposed) return;
    this.end();
    this.handlers.onCancel?.();
  }

  end() {
    if (this.store.isDisposed) return;
    this.store.dispose();
    if (activeGesture === this) activeGesture = null;
    this.handlers.onEnd?.();
  }
}

/**
 * A drag of files from a press: options {payload, label, toNative(paths) → promise of {started, effect},
 * onNativeMoved}. Dropped on the zone under the pointer; handed to toNative at the window's edge.
 */
export function startInternalDrag(press, { payload, label, toNative, onNativeMoved } = {}) {
  if (!payload?.paths?.length) return;
  let ghost = null;
  let current = null;
  const copyOf = (event) => Boolean(event.ctrlKey || payload.forceCopy);

  const gesture = new PointerGesture(press, {
    onStart: () => {
      document.body.classList.add('is-dragging');
      ghost = createDragGhost(label ?? '', payload.paths.length);
    },
    onMove: (event) => {
      const { clientX: x, clientY: y } = event;
      if (toNative && atWindowEdge(x, y, window.innerWidth, window.innerHeight)) {
        gesture.end();
        handOff(payload.paths, toNative, onNativeMoved);
        return;
      }
      ghost.style.left = `${x + 12}px`;
      ghost.style.top = `${y + 14}px`;
      ghost.classList.toggle('copy', copyOf(event));
      const found = findDropZone(x, y, payload, event);
      if (current && current.zone !== found?.zone) callZone(current.zone, 'highlight', false);
      if (found) callZone(found.zone, 'highlight', true, payload, event);
      current = found;
    },
    onRelease: (event, started) => {
      if (!started) return;
      const target = current ?? findDropZone(event.clientX, event.clientY, payload, event);
      if (target) callZone(target.zone, 'drop', payload, target.destination, copyOf(event), event);
    },
    onEnd: () => {
      ghost?.remove();
      ghost = null;
      clearDropHighlights();
      document.body.classList.remove('is-dragging');
    },
  });
}

// The page's drag has ended before the system's begins: the host holds the pointer until the drop.
function handOff(paths, toNative, onNativeMoved) {
  Promise.resolve()
    .then(() => toNative([...paths]))
    .then((result) => {
      if (result?.started && result.effect === 'move') onNativeMoved?.();
    })
    .catch(() => {});
}

/** Files dragged in from other programs, as the framework's native drag events report them (CSS pixels). */
export const externalDropTarget = Object.freeze({
  over(x, y, paths) {
    const payload = externalPayload(paths);
    const event = madeUpEvent(x, y);
    const found = findDropZone(x, y, payload, event);
    clearDropHighlights();
    if (found) callZone(found.zone, 'highlight', true, payload, event);
    return Boolean(found);
  },
  drop(x, y, paths) {
    if (!Array.isArray(paths) || !paths.length) {
      clearDropHighlights();
      return false;
    }
    const payload = externalPayload(paths);
    const event = madeUpEvent(x, y);
    const found = findDropZone(x, y, payload, event);
    clearDropHighlights();
    if (!found) return false;
    callZone(found.zone, 'drop', payload, found.destination, true, event);
    return true;
  },
  leave() {
    clearDropHighlights();
  },
});

function madeUpEvent(x, y) {
  return { clientX: x, clientY: y, ctrlKey: false, target: document.elementFromPoint?.(x, y) ?? null };
}

/**
 * Connects the page's native drag events to externalDropTarget; answers the disposable that ends it. A drop
 * that names no file still clears the highlight, since no leave follows a drop.
 */
export function connectNativeDragDrop() {
  const unbind = bindNativeDragDrop({
    over: (point) => externalDropTarget.over(point.x, point.y),
    drop: ({ paths, position }) => externalDropTarget.drop(position.x, position.y, paths),
    leave: () => externalDropTarget.leave(),
  });
  return toDisposable(unbind);
}

/** The slot under x among chip elements: the first whose horizontal middle lies right of x. */
export function tabSlotAt(chips, x) {
  return slotAmong([...chips].map(boxOf), x);
}

/**
 * A drag of a tab chip from a press: options {from, strip, chipSelector, onReorder(from, to), crossTile:
 * {sourceTile, tiles() → [{id, root, strip}], commit(target, from)}}.
 */
export function startTabDrag(press, { from, strip, chipSelector, onReorder, crossTile } = {}) {
  if (!strip) return;
  const chipsOf = (s) => (s ? [...s.querySelectorAll(chipSelector)] : []);
  let targetIndex = from;
  let cross = null;
  let caret = null;
  let overlay = null;
  let dragged = null;

  const showCaret = (inStrip, slot) => {
    if (caret.parentNode !== inStrip) inStrip.append(caret);
    caret.style.display = '';
    const s = boxOf(inStrip);
    const left = caretLeft(chipsOf(inStrip).map(boxOf), slot, s.left, inStrip.scrollLeft);
    if (left != null) caret.style.left = `${left}px`;
  };
  const hideOverlay = () => {
    if (overlay) overlay.style.display = 'none';
  };

  new PointerGesture(press, {
    onStart: () => {
      document.body.classList.add('is-dragging');
      strip.classList.add('reordering');
      dragged = chipsOf(strip)[from] ?? null;
      dragged?.classList.add('dragging');
      caret = el('div.tab-caret');
      strip.append(caret);
    },
    onMove: (event) => {
      const { clientX: x, clientY: y } = event;
      if (boxContains(boxOf(strip), x, y)) {
        cross = null;
        hideOverlay();
        const slot = tabSlotAt(chipsOf(strip), x);
        targetIndex = reorderIndex(slot, from);
        showCaret(strip, slot);
        return;
      }
      targetIndex = from;
      cross = findCrossTarget(crossTile, chipsOf, x, y);
      if (!cross) {
        hideOverlay();
        caret.style.display = 'none';
        return;
      }
      overlay ??= document.body.appendChild(el('div.tab-dock-overlay'));
      const box = dockOverlayBox(boxOf(cross.tile.root), cross.target);
      overlay.className = box.className;
      Object.assign(overlay.style, {
        display: 'block',
        left: `${box.left}px`,
        top: `${box.top}px`,
        width: `${box.width}px`,
        height: `${box.height}px`,
      });
      if (cross.target.kind === 'merge' && cross.tile.strip) showCaret(cross.tile.strip, cross.target.slot);
      else caret.style.display = 'none';
    },
    onCancel: () => {
      targetIndex = from;
      cross = null;
    },
    onRelease: (_event, started) => {
      if (!started) return;
      if (cross) crossTile.commit(cross.target, from);
      else if (targetIndex !== from) onReorder?.(from, targetIndex);
    },
    onEnd: () => {
      caret?.remove();
      overlay?.remove();
      strip.classList.remove('reordering');
      dragged?.classList.remove('dragging');
      document.body.classList.remove('is-dragging');
    },
  });
}

function findCrossTarget(crossTile, chipsOf, x, y) {
  if (!crossTile?.tiles) return null;
  const tiles = (crossTile.tiles() ?? []).map((tile) => ({ ...tile, box: boxOf(tile.root) }));
  const target = crossTileTarget(tiles, x, y, crossTile.sourceTile, (tile) => tabSlotAt(chipsOf(tile.strip), x));
  if (!target) return null;
  return { target, tile: tiles.find((tile) => tile.id === target.tileId) };
}
