// Which items the fence tiles of a board hold: adding (an item is in one fence at a time), removing,
// reordering, dropping the items a move took away, and reading the fences for the drop planner and the
// desktop. These change the tile records they are given in place (the surface owns its board) and answer
// what changed; no DOM, no host.
import { parentPath } from '../../files/model/pathUtils.js';
import { FENCE_TITLE_HEIGHT } from '../../shell/model/fenceDropGeometry.js';
import { pathKey } from './iconKey.js';

const isFence = (tile) => tile?.data?.kind === 'fence';
const isPath = (path) => typeof path === 'string' && path !== '';

export function fenceTiles(tiles) {
  return (Array.isArray(tiles) ? tiles : []).filter(isFence);
}

export function fenceById(tiles, id) {
  return fenceTiles(tiles).find((tile) => tile.id === id) ?? null;
}

// Deletes the entries of `paths` from a map of the fence's data, and the map itself once it is empty.
function dropEntries(data, name, paths) {
  const map = data[name];
  if (!map) return;
  for (const path of paths) delete map[path];
  if (Object.keys(map).length === 0) delete data[name];
}

/**
 * Adds the paths that the fence does not hold yet (by key), in the given order. A fence elsewhere on the
 * board that held one of them lets it go, and the icon position it kept for it comes along. Answers null
 * when nothing was added, else {added, touched: ids of the other fences that changed}.
 */
export function addFenceItems(tiles, fenceId, paths) {
  const target = fenceById(tiles, fenceId);
  if (!target) return null;
  const held = new Set(target.data.items.map(pathKey));
  const added = [];
  for (const path of Array.isArray(paths) ? paths : []) {
    if (!isPath(path)) continue;
    const key = pathKey(path);
    if (held.has(key)) continue;
    held.add(key);
    added.push(path);
  }
  if (!added.length) return null;

  const addedKeys = new Set(added.map(pathKey));
  const carried = {};
  const touched = [];
  for (const other of fenceTiles(tiles)) {
    if (other === target) continue;
    const leaving = other.data.items.filter((item) => addedKeys.has(pathKey(item)));
    if (!leaving.length) continue;
    other.data.items = other.data.items.filter((item) => !addedKeys.has(pathKey(item)));
    const icons = other.data.iconOrigins;
    for (const path of added) if (icons && Object.hasOwn(icons, path)) carried[path] = { ...icons[path] };
    const gone = [...new Set([...added, ...leaving])];
    dropEntries(other.data, 'origins', gone);
    dropEntries(other.data, 'iconOrigins', gone);
    touched.push(other.id);
  }
  target.data.items = [...target.data.items, ...added];
  if (Object.keys(carried).length) target.data.iconOrigins = { ...(target.data.iconOrigins ?? {}), ...carried };
  return { added, touched };
}

/**
 * Removes the items equal to the given paths, with where they were moved from; their icon positions stay
 * for the desktop to put the icons back. Answers whether anything went.
 */
export function removeFenceItems(tiles, fenceId, paths) {
  const fence = fenceById(tiles, fenceId);
  if (!fence) return false;
  const gone = new Set((Array.isArray(paths) ? paths : []).filter(isPath));
  const kept = fence.data.items.filter((item) => !gone.has(item));
  if (kept.length === fence.data.items.length) return false;
  const removed = fence.data.items.filter((item) => gone.has(item));
  fence.data.items = kept;
  dropEntries(fence.data, 'origins', removed);
  return true;
}

/**
 * Moves the fence's items named by the paths (by key) as one block, in their own order, to `index` among
 * the other items. Answers whether the order changed.
 */
export function reorderFenceItems(tiles, fenceId, paths, index) {
  const fence = fenceById(tiles, fenceId);
  if (!fence) return false;
  const keys = new Set((Array.isArray(paths) ? paths : []).filter(isPath).map(pathKey));
  const items = fence.data.items;
  const block = items.filter((item) => keys.has(pathKey(item)));
  if (!block.length) return false;
  const others = items.filter((item) => !keys.has(pathKey(item)));
  const at = Math.min(others.length, Math.max(0, Number.isFinite(index) ? Math.trunc(index) : others.length));
  const next = [...others.slice(0, at), ...block, ...others.slice(at)];
  if (next.every((item, i) => item === items[i])) return false;
  fence.data.items = next;
  return true;
}

/**
 * Where among the items that are not dragged a dragged block goes in, given the insertion index among the
 * drawn cells (which still show the dragged items, and may leave out items that are filtered or missing):
 * before the first undragged cell at or after that index, or at the end.
 */
export function reorderSlot(cellPaths, cellIndex, draggedPaths, items) {
  const dragged = new Set((draggedPaths ?? []).map(pathKey));
  const others = (items ?? []).filter((item) => !dragged.has(pathKey(item)));
  const next = (cellPaths ?? []).slice(Math.max(0, cellIndex)).find((path) => !dragged.has(pathKey(path)));
  if (next === undefined) return others.length;
  const at = others.findIndex((item) => pathKey(item) === pathKey(next));
  return at < 0 ? others.length : at;
}

/**
 * A finished move took its sources away: every fence lets go of the items equal to one of them. Answers
 * the ids of the fences that changed.
 */
export function removeMovedMembers(tiles, op, results) {
  if (op !== 'move' || !Array.isArray(results) || !results.length) return [];
  const sources = results.map((result) => result?.source).filter(isPath);
  const changed = [];
  for (const fence of fenceTiles(tiles)) {
    if (removeFenceItems(tiles, fence.id, sources)) changed.push(fence.id);
  }
  return changed;
}

/** The fence remembers that `item` was moved in from `source`, so that closing it can move it back. */
export function rememberOrigin(tiles, fenceId, item, source) {
  const fence = fenceById(tiles, fenceId);
  if (!fence || !fence.data.items.includes(item) || !isPath(source)) return false;
  fence.data.origins = { ...(fence.data.origins ?? {}), [item]: source };
  return true;
}

/** The moves that put a fence's items back where they came from, in item order: {item, from, folder}. */
export function originMoves(tile) {
  if (!isFence(tile) || !tile.data.origins) return [];
  const moves = [];
  for (const item of tile.data.items) {
    const from = tile.data.origins[item];
    if (!isPath(from)) continue;
    const folder = parentPath(from);
    if (folder) moves.push({ item, from, folder });
  }
  return moves;
}

/** Every fence for the desktop: {id, members, active: not rolled up, iconOrigins}. */
export function fenceTargets(tiles) {
  return fenceTiles(tiles).map((tile) => ({
    id: tile.id,
    members: tile.data.items.slice(),
    active: !tile.rolledUp,
    iconOrigins: structuredClone(tile.data.iconOrigins ?? {}),
  }));
}

/** Every fence as the drop planner sees it: {id, items}. */
export function fenceSnapshots(tiles) {
  return fenceTiles(tiles).map((tile) => ({ id: tile.id, items: tile.data.items.slice() }));
}

/**
 * The first fence in board order whose rectangle holds the canvas point, edges included, below its title
 * band; else null. rects: tile id → {x, y, w, h}.
 */
export function fenceAt(tiles, rects, x, y) {
  for (const tile of fenceTiles(tiles)) {
    const r = rects?.[tile.id];
    if (!r) continue;
    if (x < r.x || x > r.x + r.w || y > r.y + r.h) continue;
    if (y < r.y + FENCE_TITLE_HEIGHT) continue;
    return tile.id;
  }
  return null;
}
