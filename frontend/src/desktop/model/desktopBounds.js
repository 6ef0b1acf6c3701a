// The desktop window's frame as the host page holds it: the host's bounds with the page's own pixel ratio
// as their scale, where toasts stand, and which stored rectangles the tiles start from.

export const EMPTY_BOUNDS = Object.freeze({ origin_x: 0, origin_y: 0, width: 0, height: 0, scale: 1 });
export const TOAST_GAP = 26;

const usable = (value) => Number.isFinite(value) && value > 0;

/**
 * The bounds with `scale` replaced by the page's pixel ratio: the page lays out in CSS pixels of its own
 * ratio, whatever the host read from the window.
 */
export function withPageScale(bounds, ratio) {
  const scale = usable(Number(ratio)) ? Number(ratio) : 1;
  return { ...EMPTY_BOUNDS, ...(bounds ?? {}), scale };
}

export const fingerprintOf = (bounds) => (typeof bounds?.fingerprint === 'string' ? bounds.fingerprint : '');

/** The toast's centre and its distance from the window's bottom, on the primary work area; else null. */
export function toastAnchor(bounds) {
  const work = bounds?.primary_work_area;
  const scale = Number(bounds?.scale);
  if (!work || !usable(work.width) || !usable(work.height) || !usable(scale)) return null;
  const ox = Number(bounds.origin_x) || 0;
  const oy = Number(bounds.origin_y) || 0;
  const height = Number(bounds.height) || 0;
  const left = (work.x + work.width / 2 - ox) / scale;
  const bottom = (oy + height - (work.y + work.height)) / scale + TOAST_GAP;
  if (!Number.isFinite(left) || !Number.isFinite(bottom)) return null;
  return { left, bottom };
}

/**
 * The desktop layout a start builds from: the profile's rectangle for every tile of the board that the
 * profile names, the board's own for the rest (a tile added while the layer was closed, at the cursor, keeps
 * that place).
 */
export function startLayout(boardRects, profileRects, tileIds) {
  const rects = { ...(boardRects ?? {}) };
  const ids = new Set(tileIds);
  for (const [id, rect] of Object.entries(profileRects ?? {})) {
    if (ids.has(id) && rect && typeof rect === 'object') rects[id] = { ...rect };
  }
  return rects;
}
