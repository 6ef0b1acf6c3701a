// Selection rules of the desktop icon layer, over position keys. A selection state is
// {selection: Set of keys (insertion order kept, the newest last), anchor, focusKey, showFocusRing}; every
// function answers a new state and leaves its input alone. `visible` is the list of visible keys in drawing
// order.

export const MARQUEE_THRESHOLD = 3;

export function emptyState() {
  return { selection: new Set(), anchor: null, focusKey: null, showFocusRing: false };
}

export function selectOnly(state, key) {
  return { ...state, selection: new Set([key]), anchor: key, focusKey: key };
}

export function toggleSelection(state, key) {
  const selection = new Set(state.selection);
  if (selection.has(key)) selection.delete(key);
  else selection.add(key);
  return { ...state, selection, anchor: key, focusKey: key };
}

/** Everything between the anchor and `key`, both included, in visible order; the anchor stays. */
export function selectRange(state, key, visible) {
  const from = state.anchor == null ? -1 : visible.indexOf(state.anchor);
  const to = visible.indexOf(key);
  if (from < 0 || to < 0) return selectOnly(state, key);
  const [lo, hi] = from <= to ? [from, to] : [to, from];
  return { ...state, selection: new Set(visible.slice(lo, hi + 1)) };
}

export function clearSelection(state) {
  return { ...state, selection: new Set(), anchor: null, focusKey: null, showFocusRing: false };
}

export function selectAll(state, visible) {
  return { ...state, selection: new Set(visible), anchor: state.anchor ?? visible[0] ?? null };
}

/** Drawing keeps only what is visible: selection, anchor and focus lose every other key. */
export function pruneToVisible(state, visible) {
  const shown = new Set(visible);
  const keep = (key) => (key != null && shown.has(key) ? key : null);
  return {
    ...state,
    selection: new Set([...state.selection].filter((key) => shown.has(key))),
    anchor: keep(state.anchor),
    focusKey: keep(state.focusKey),
  };
}

/**
 * What a left press on an icon does to the selection: Shift with an anchor extends, Ctrl or Meta toggles,
 * a plain press selects the icon alone unless it is already selected (so the whole selection can be dragged).
 */
export function pressOnIcon(state, key, { shift = false, ctrl = false } = {}, visible = []) {
  const base = { ...state, showFocusRing: false };
  if (shift && state.anchor != null) return selectRange(base, key, visible);
  if (ctrl) return toggleSelection(base, key);
  if (state.selection.has(key)) return base;
  return selectOnly(base, key);
}

/** The most recently added selected key, or null. */
export function newestSelected(selection) {
  let last = null;
  for (const key of selection) last = key;
  return last;
}

// ---- marquee ----

/** Whether the pointer has left the press point far enough for the rectangle to show. */
export const marqueeMoved = (start, point) =>
  Math.abs(point.x - start.x) >= MARQUEE_THRESHOLD || Math.abs(point.y - start.y) >= MARQUEE_THRESHOLD;

/** The rectangle spanned by two points: {left, top, right, bottom, width, height}. */
export function spanRect(a, b) {
  const left = Math.min(a.x, b.x);
  const top = Math.min(a.y, b.y);
  const right = Math.max(a.x, b.x);
  const bottom = Math.max(a.y, b.y);
  return { left, top, right, bottom, width: right - left, height: bottom - top };
}

/** Touching edges do not overlap. */
export const rectsOverlap = (a, b) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;

/**
 * The selection while the marquee spans `rect`: the base it started from plus every icon whose rectangle is
 * not empty and overlaps it. `icons` is a list of {key, rect}.
 */
export function marqueeSelection(base, icons, rect) {
  const selection = new Set(base);
  for (const { key, rect: box } of icons) {
    if (box.right - box.left > 0 && box.bottom - box.top > 0 && rectsOverlap(box, rect)) selection.add(key);
  }
  return selection;
}
