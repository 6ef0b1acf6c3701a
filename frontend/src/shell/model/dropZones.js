// Which drop zone takes a drag, and the markers that destinations and payloads carry. Pure: boxes come in
// as plain {left, top, width, height} records, so the choice can be checked without a page.

/** A drag starts once the pointer has moved this far along either axis from the press. */
export const DRAG_THRESHOLD = 5;

// The markers begin with NUL so that no real path can ever be mistaken for one.
export const NEW_TAB_MARKER = '\u0000newtab';
export const EXTERNAL_MARKER = '\u0000external';
export const FENCE_MARKER = '\u0000fence';
export const DESKTOP_MARKER = '\u0000desktop';

/** The destination "open as a new tab at slot". */
export function newTabDest(slot) {
  return `${NEW_TAB_MARKER}${slot}`;
}

/** The slot of a new-tab destination, or null for any other text. */
export function parseNewTabDest(text) {
  if (typeof text !== 'string' || !text.startsWith(NEW_TAB_MARKER)) return null;
  const rest = text.slice(NEW_TAB_MARKER.length);
  if (!/^\d+$/.test(rest)) return null;
  const slot = Number(rest);
  return Number.isSafeInteger(slot) ? slot : null;
}

export function passedThreshold(dx, dy) {
  return Math.abs(dx) >= DRAG_THRESHOLD || Math.abs(dy) >= DRAG_THRESHOLD;
}

/** Empty boxes (hidden or collapsed elements) take nothing; edges count as inside. */
export function boxContains(box, x, y) {
  if (!box || !(box.width > 0) || !(box.height > 0)) return false;
  return x >= box.left && x <= box.left + box.width && y >= box.top && y <= box.top + box.height;
}

/**
 * zones in registration order, each with a priority and accept(payload, event); boxOf(zone) gives its box.
 * The highest priority that accepts wins; on a tie the zone registered first keeps it, and a zone is asked
 * only when it could beat the best so far. Answers {zone, destination} or null.
 */
export function chooseDropZone(zones, boxOf, x, y, payload, event) {
  let best = null;
  for (const zone of zones) {
    if (best && !(zone.priority > best.zone.priority)) continue;
    if (!boxContains(boxOf(zone), x, y)) continue;
    const destination = zone.accept(payload, event);
    if (destination == null) continue;
    best = { zone, destination };
  }
  return best;
}

/** The pointer has reached the window's edge, where a drag leaves for other programs. */
export function atWindowEdge(x, y, width, height) {
  return x <= 0 || y <= 0 || x >= width - 1 || y >= height - 1;
}

export function ghostText(label, count) {
  return count === 1 ? String(label) : `${label} 等 ${count} 项`;
}

/** What a drag from another program carries; while it hovers the files may not be known yet. */
export function externalPayload(paths) {
  return {
    paths: Array.isArray(paths) && paths.length ? [...paths] : [EXTERNAL_MARKER],
    sourceDir: EXTERNAL_MARKER,
    sourceTile: '',
    sourceKind: 'external',
  };
}

/** Only paths the system has named: no placeholder. */
export function hasRealPaths(payload) {
  const paths = payload?.paths;
  return Array.isArray(paths) && paths.length > 0 && paths.every((p) => typeof p === 'string' && p && p !== EXTERNAL_MARKER);
}
