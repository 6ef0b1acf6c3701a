// Taking a board saved elsewhere without losing what this window changed and has not stored yet. Three copies
// meet: the base (the board as this window last knew it to be stored), the local copy (what the window shows
// now) and the remote board (newer, saved by another window or the host). Whatever the local copy changed
// from the base is applied again on top of the remote board, field by field of each tile; everything else
// comes from the remote board. A field changed on both sides keeps the local value: the remote save reached
// the file first, so the local edit is the later one. A tile removed on either side stays removed, so that a
// tile moved to another board is never brought back by an edit made to it here meanwhile.

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

/** Deep equality of JSON values, whatever the order of object keys. */
export function sameJson(a, b) {
  if (a === b) return true;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    return a.every((item, i) => sameJson(item, b[i]));
  }
  if (!isObject(a) || !isObject(b)) return false;
  const keys = Object.keys(a).filter((key) => a[key] !== undefined);
  if (keys.length !== Object.keys(b).filter((key) => b[key] !== undefined).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && sameJson(a[key], b[key]));
}

const copy = (value) => (value === undefined ? undefined : structuredClone(value));

function mergeField(base, local, remote) {
  return sameJson(local, base) ? remote : local;
}

/** One tile present in all three copies: each of its fields from the side that changed it. */
export function mergeTile(base, local, remote) {
  const merged = {};
  for (const key of new Set([...Object.keys(remote), ...Object.keys(local), ...Object.keys(base)])) {
    const value = mergeField(base[key], local[key], remote[key]);
    if (value !== undefined) merged[key] = copy(value);
  }
  return merged;
}

const byId = (tiles) => new Map((Array.isArray(tiles) ? tiles : []).map((tile) => [tile.id, tile]));

/**
 * The content (name, tiles, active tile) of the remote board with the local edits applied again.
 * Answers {name, tiles, activeTileId, kept}: kept says whether any local edit survived over the remote
 * content, that is whether the window still has something to send.
 */
export function mergeBoardContent(base, local, remote) {
  const baseTiles = byId(base?.tiles);
  const localTiles = byId(local?.tiles);
  const tiles = [];
  for (const theirs of remote?.tiles ?? []) {
    const before = baseTiles.get(theirs.id);
    const mine = localTiles.get(theirs.id);
    if (!before) tiles.push(copy(mine ?? theirs));
    else if (mine) tiles.push(mergeTile(before, mine, theirs));
    // Removed here: stays removed.
  }
  const present = new Set(tiles.map((tile) => tile.id));
  // Tiles made here; one the remote board removed after this window had seen it stays removed.
  for (const mine of local?.tiles ?? []) {
    if (!present.has(mine.id) && !baseTiles.has(mine.id)) {
      tiles.push(copy(mine));
      present.add(mine.id);
    }
  }
  const name = mergeField(base?.name, local?.name, remote?.name);
  let activeTileId = mergeField(base?.activeTileId ?? null, local?.activeTileId ?? null, remote?.activeTileId ?? null);
  if (activeTileId !== null && !present.has(activeTileId)) activeTileId = remote?.activeTileId ?? null;
  if (activeTileId !== null && !present.has(activeTileId)) activeTileId = tiles[0]?.id ?? null;
  const kept = name !== remote?.name || !sameJson(tiles, remote?.tiles ?? []);
  return { name, tiles, activeTileId, kept };
}
