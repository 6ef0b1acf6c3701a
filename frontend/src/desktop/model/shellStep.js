// Keeping the shell's hidden desktop icons in step with the layer's, as plain rules: when an icon drag has
// started, where dragged icons may go and where they land, which moves the shell is asked for, and how the
// auto-arrange flag travels between the shell and the settings.

export const ICON_DRAG_THRESHOLD = 4;

export const dragPassedThreshold = (dx, dy) => Math.sqrt(dx * dx + dy * dy) >= ICON_DRAG_THRESHOLD;

/** A dragged item's point: its start plus the pointer's way, with the whole cell kept inside the layer. */
export function draggedPoint(orig, dx, dy, layer, cell) {
  const maxX = Math.max(0, layer.width - cell.width);
  const maxY = Math.max(0, layer.height - cell.height);
  return {
    x: Math.max(0, Math.min(maxX, orig.x + dx)),
    y: Math.max(0, Math.min(maxY, orig.y + dy)),
  };
}

/**
 * Where the released items land, in their order. With the layer's auto-arrange or the shell's snap to grid
 * each takes the free cell nearest its drop point (its rounded drop point when none is free) and occupies
 * it; a virtual item keeps its rounded drop point while only auto-arrange is on. Otherwise every item keeps
 * its rounded drop point.
 *
 * @param {Array<{key, x, y, virtual}>} items
 * @param {{autoArrange: boolean, snapToGrid: boolean, occupied: object[], nearest: Function, cellRect: Function}} rules
 *   nearest(x, y, occupied) answers a free cell's point or null; cellRect(point) the cell rectangle there.
 * @returns {Map<string, {x, y}>}
 */
export function dropPoints(items, rules) {
  const landed = new Map();
  const rounded = (item) => ({ x: Math.round(item.x), y: Math.round(item.y) });
  const gridded = rules.autoArrange || rules.snapToGrid;
  const occupied = [...(rules.occupied ?? [])];
  for (const item of items) {
    if (!gridded || (item.virtual && !rules.snapToGrid)) {
      landed.set(item.key, rounded(item));
      continue;
    }
    const cell = rules.nearest(item.x, item.y, occupied);
    const point = cell ? { x: cell.x, y: cell.y } : rounded(item);
    occupied.push(rules.cellRect(point));
    landed.set(item.key, point);
  }
  return landed;
}

/** Whether the shell's icons follow the layer's: only on the shell's own lattice and with nobody arranging. */
export function syncAllowed({ iconSizeSetting, autoArrange, nativeAutoArrange }) {
  return iconSizeSetting === 'auto' && !autoArrange && nativeAutoArrange !== true;
}

/**
 * The moves to ask of the shell: every positioned file item whose screen point differs from what the shell's
 * icon is believed to have. `items` are {key, path, point} with the point already in screen pixels.
 * Answers the request [{path, x, y}] and the keys it covers, in the same order.
 */
export function syncRequest(items, nativePositions) {
  const request = [];
  const keys = [];
  for (const { key, path, point } of items) {
    const known = nativePositions.get(key);
    if (known && known.x === point.x && known.y === point.y) continue;
    request.push({ path, x: point.x, y: point.y });
    keys.push(key);
  }
  return { request, keys };
}

/** The keys of a request that the shell's answer did not name: they are asked for again next time. */
export function unmovedKeys(keys, movedNames, keyOf) {
  const moved = new Set((Array.isArray(movedNames) ? movedNames : []).map((name) => keyOf(String(name))));
  return keys.filter((key) => !moved.has(key));
}

/**
 * The shell reported its auto-arrange flag. Answers the new known flag and whether the layer adopts it:
 * only a change of the shell's flag counts, and never while a change of ours is on its way to the shell.
 */
export function nativeAutoArrangeStep({ nativeAutoArrange, pendingAutoArrange, autoArrange }, flag) {
  const value = Boolean(flag);
  if (value === nativeAutoArrange) return { nativeAutoArrange, adopt: false };
  const inFlight = pendingAutoArrange !== null && pendingAutoArrange !== undefined;
  return { nativeAutoArrange: value, adopt: !inFlight && value !== autoArrange };
}
