// The board document as every page holds it in memory, and the normaliser that turns whatever a stored
// document holds, forms of earlier versions included, into a well-formed board. Every loaded board passes
// through normalizeBoard before anything else touches it, so the rest of the front end can trust its shape.

export const LAYOUT_VIEWS = Object.freeze(['main', 'board', 'desktop']);
export const DESKTOP_BOARD_ID = 'desktop';
export const DEFAULT_DESKTOP_KEY = '';
export const MAX_FENCE_ITEMS = 2000;
export const VIEW_MODES = Object.freeze(['details', 'large', 'small', 'list']);
export const SMART_CATEGORIES = Object.freeze([
  'image',
  'document',
  'video',
  'audio',
  'archive',
  'program',
  'shortcut',
  'folder',
]);
export const DEFAULT_BOARD_NAME = '画板';
export const MAX_TAB_PATHS = 64;
// A stored rectangle this small or smaller is a leftover, not a tile anyone could use.
const MIN_STORED_SIDE = 20;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isText = (value) => typeof value === 'string';
const isNonEmptyText = (value) => typeof value === 'string' && value !== '';
const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

function randomChars() {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return uuid.replaceAll('-', '').slice(0, 10);
  let chars = '';
  while (chars.length < 10) chars += Math.random().toString(36).slice(2, 12);
  return chars.slice(0, 10);
}

/** prefix_<time in base 36><10 random characters>: always within the host's id rule. */
export function makeId(prefix) {
  return `${prefix}_${Date.now().toString(36)}${randomChars()}`;
}

export const makeBoardId = () => makeId('b');
export const makeTileId = () => makeId('t');

export function emptyLayouts() {
  return { main: {}, board: {}, desktop: {} };
}

function clampIndex(value, count) {
  const index = Math.trunc(Number(value));
  if (!Number.isFinite(index)) return 0;
  return Math.min(Math.max(index, 0), count - 1);
}

function tileShell(id, data, title = null) {
  return { id, data, title, rolledUp: false, locked: false };
}

export function makeFolderTile(id, paths = [''], active = 0) {
  const list = Array.from(Array.isArray(paths) ? paths : [], (path) => (path == null ? '' : String(path)));
  if (list.length === 0) list.push('');
  return tileShell(id, { kind: 'folder', tabs: { paths: list, active: clampIndex(active, list.length) } });
}

export function makeSmartTile(id, rule, title) {
  return tileShell(id, { kind: 'smart', rule }, title ?? null);
}

export function makeFenceTile(id, items = []) {
  return tileShell(id, { kind: 'fence', items: normalizeFenceItems(items) });
}

export function makeBlankTile(id) {
  return tileShell(id, { kind: 'blank' });
}

export function makeBoard(name, tiles = [], options = {}) {
  const now = Date.now();
  return {
    id: options.id ?? makeBoardId(),
    name,
    tiles,
    layouts: options.layouts ?? emptyLayouts(),
    viewSizes: options.viewSizes ?? {},
    activeTileId: options.activeTileId ?? tiles[0]?.id ?? null,
    createdMs: now,
    updatedMs: now,
  };
}

/**
 * A board of one folder tile per tab set ({paths, active}); sets without a non-empty path are left out unless
 * includeEmpty. Null when no tile remains.
 */
export function boardFromPaneTabs({ id, name, paneTabs, includeEmpty = false } = {}) {
  const tiles = [];
  for (const set of Array.isArray(paneTabs) ? paneTabs : []) {
    const paths = (Array.isArray(set?.paths) ? set.paths : []).filter(isText);
    if (!includeEmpty && !paths.some((path) => path !== '')) continue;
    tiles.push(makeFolderTile(makeTileId(), paths, set?.active ?? 0));
  }
  if (tiles.length === 0) return null;
  return makeBoard(name, tiles, { id, activeTileId: tiles[0].id });
}

/** A favourite of earlier versions ({name, paths}: one path per pane) as a board of four folder tiles. */
export function boardFromFavorite(favorite, id, ms) {
  const paths = favorite?.paths;
  const board = Array.isArray(paths)
    ? boardFromPaneTabs({
        id,
        name: favorite.name,
        paneTabs: [0, 1, 2, 3].map((index) => ({ paths: [isText(paths[index]) ? paths[index] : ''], active: 0 })),
        includeEmpty: true,
      })
    : null;
  if (!board) throw new Error('favorite migration produced no tiles');
  board.createdMs = ms;
  board.updatedMs = ms;
  return board;
}

export function normalizeFenceItems(raw) {
  if (!Array.isArray(raw)) return [];
  const kept = [];
  const seen = new Set();
  for (const item of raw) {
    if (!isText(item)) continue;
    const path = item.trim();
    if (path === '' || seen.has(path)) continue;
    seen.add(path);
    kept.push(path);
    if (kept.length >= MAX_FENCE_ITEMS) break;
  }
  return kept;
}

export function normalizeSmartRule(raw) {
  if (!isObject(raw)) return null;
  // The recent source reads what the system lists as recently used and ignores the roots, so such a rule
  // needs no folder; every other rule scans its roots and is nothing without one.
  const recent = raw.source === 'recent';
  if (!Array.isArray(raw.roots) && !recent) return null;
  const roots = Array.isArray(raw.roots) ? raw.roots.filter(isText) : [];
  if (roots.length === 0 && !recent) return null;
  const rule = { roots };
  if (Array.isArray(raw.categories)) rule.categories = raw.categories.filter((c) => SMART_CATEGORIES.includes(c));
  if (typeof raw.modifiedWithinDays === 'number' && Number.isFinite(raw.modifiedWithinDays)) {
    rule.modifiedWithinDays = Math.max(0, raw.modifiedWithinDays);
  }
  if (isText(raw.nameContains)) rule.nameContains = raw.nameContains;
  if (typeof raw.recursive === 'boolean') rule.recursive = raw.recursive;
  if (raw.source === 'folders' || raw.source === 'recent') rule.source = raw.source;
  return rule;
}

function normalizeTabs(raw) {
  if (isObject(raw) && Array.isArray(raw.paths)) {
    const paths = raw.paths.filter(isText).slice(0, MAX_TAB_PATHS);
    if (paths.length > 0) return { paths, active: clampIndex(raw.active, paths.length) };
  }
  return { paths: [''], active: 0 };
}

function keptEntries(raw, items, accept) {
  if (!isObject(raw)) return null;
  const members = new Set(items);
  const kept = {};
  let any = false;
  for (const [key, value] of Object.entries(raw)) {
    if (!members.has(key)) continue;
    const entry = accept(value);
    if (entry === undefined) continue;
    kept[key] = entry;
    any = true;
  }
  return any ? kept : null;
}

function normalizeFenceData(source) {
  const data = { kind: 'fence', items: normalizeFenceItems(source.items) };
  const origins = keptEntries(source.origins, data.items, (value) => (isNonEmptyText(value) ? value : undefined));
  if (origins) data.origins = origins;
  const iconOrigins = keptEntries(source.iconOrigins, data.items, (value) =>
    isObject(value) && Number.isFinite(value.x) && Number.isFinite(value.y)
      ? { x: Math.round(value.x), y: Math.round(value.y) }
      : undefined,
  );
  if (iconOrigins) data.iconOrigins = iconOrigins;
  return data;
}

function normalizeTileData(raw) {
  // Earlier versions kept the kind and its keys at the top level of the tile.
  const source = isObject(raw.data) ? raw.data : raw;
  const kind = source.kind;
  if (kind === 'smart') {
    const rule = normalizeSmartRule(source.rule);
    return rule ? { kind: 'smart', rule } : null;
  }
  if (kind === 'fence') return normalizeFenceData(source);
  if (kind === 'blank') return { kind: 'blank' };
  if (kind !== 'folder' && kind !== undefined && kind !== null) return null;
  return { kind: 'folder', tabs: normalizeTabs(source.tabs) };
}

export function normalizeTile(raw) {
  if (!isObject(raw) || !isNonEmptyText(raw.id)) return null;
  const data = normalizeTileData(raw);
  if (!data) return null;
  const tile = {
    id: raw.id,
    data,
    title: isText(raw.title) ? raw.title : null,
    rolledUp: typeof raw.rolledUp === 'boolean' ? raw.rolledUp : false,
    locked: typeof raw.locked === 'boolean' ? raw.locked : false,
  };
  if (typeof raw.opacity === 'number' && Number.isFinite(raw.opacity)) {
    tile.opacity = Math.min(100, Math.max(0, Math.round(raw.opacity)));
  }
  if (VIEW_MODES.includes(raw.viewMode)) tile.viewMode = raw.viewMode;
  if (typeof raw.chromePinned === 'boolean') tile.chromePinned = raw.chromePinned;
  return tile;
}

export function normalizeRects(raw, tiles) {
  const rects = {};
  if (!isObject(raw)) return rects;
  const ids = new Set(tiles.map((tile) => tile.id));
  for (const [id, value] of Object.entries(raw)) {
    if (!ids.has(id) || !isObject(value)) continue;
    const [x, y, w, h] = [value.x, value.y, value.w, value.h].map(Number);
    if (![x, y, w, h].every(Number.isFinite) || w <= MIN_STORED_SIDE || h <= MIN_STORED_SIDE) continue;
    rects[id] = { x, y, w, h };
  }
  return rects;
}

const rectCount = (rects) => Object.keys(rects).length;

function migrateDesktopBounds(map, tiles, desktopKey) {
  const flat = normalizeRects(map, tiles);
  if (rectCount(flat) > 0) return flat;
  const keys = isText(desktopKey) ? [desktopKey, DEFAULT_DESKTOP_KEY] : [DEFAULT_DESKTOP_KEY];
  for (const key of keys) {
    if (!own(map, key) || !isObject(map[key])) continue;
    const rects = normalizeRects(map[key], tiles);
    if (rectCount(rects) > 0) return rects;
  }
  let best = null;
  for (const value of Object.values(map)) {
    if (!isObject(value)) continue;
    const rects = normalizeRects(value, tiles);
    if (rectCount(rects) > 0 && (!best || rectCount(rects) > rectCount(best))) best = rects;
  }
  return best ?? {};
}

export function normalizeLayouts(raw, tiles, options = {}) {
  const layouts = emptyLayouts();
  if (isObject(raw.layouts)) {
    for (const view of LAYOUT_VIEWS) {
      if (!isObject(raw.layouts[view])) continue;
      const rects = normalizeRects(raw.layouts[view], tiles);
      if (rectCount(rects) > 0) layouts[view] = rects;
    }
  }
  // The earliest versions kept one flat map of rectangles for every window.
  if (rectCount(layouts.main) === 0 && isObject(raw.bounds)) {
    layouts.main = normalizeRects(raw.bounds, tiles);
    if (rectCount(layouts.board) === 0) layouts.board = structuredClone(layouts.main);
  }
  if (rectCount(layouts.desktop) === 0 && isObject(raw.desktopBounds)) {
    layouts.desktop = migrateDesktopBounds(raw.desktopBounds, tiles, options.desktopKey);
  }
  return layouts;
}

export function normalizeViewSizes(raw) {
  const sizes = {};
  if (!isObject(raw)) return sizes;
  for (const view of LAYOUT_VIEWS) {
    if (!isObject(raw[view])) continue;
    const w = Number(raw[view].w);
    const h = Number(raw[view].h);
    if (Number.isFinite(w) && Number.isFinite(h) && w > 0 && h > 0) {
      sizes[view] = { w: Math.round(w), h: Math.round(h) };
    }
  }
  return sizes;
}

// Migrations and save-as of earlier versions could leave two tiles under one id; every view keys its
// rectangles by id, so the later ones get ids of their own (and with them no rectangle yet).
function withUniqueIds(tiles) {
  const seen = new Set();
  for (const tile of tiles) {
    if (seen.has(tile.id)) {
      let id = makeTileId();
      while (seen.has(id)) id = makeTileId();
      tile.id = id;
    }
    seen.add(tile.id);
  }
  return tiles;
}

/** Whether a stored value can be a board at all: only a JSON object is one. */
export function isBoardDocument(raw) {
  return isObject(raw);
}

export function normalizeBoard(raw, options = {}) {
  const now = Date.now();
  const board = {
    id: makeBoardId(),
    name: DEFAULT_BOARD_NAME,
    tiles: [],
    layouts: emptyLayouts(),
    viewSizes: {},
    activeTileId: null,
    createdMs: now,
    updatedMs: now,
  };
  if (!isObject(raw)) return board;
  if (isNonEmptyText(raw.id)) board.id = raw.id;
  if (isNonEmptyText(raw.name)) board.name = raw.name;
  board.viewSizes = normalizeViewSizes(raw.viewSizes);
  if (Array.isArray(raw.tiles)) {
    const tiles = raw.tiles.map(normalizeTile).filter(Boolean);
    // Rectangles belong to the first tile of an id; the map must be read before the later ones are renamed.
    board.layouts = normalizeLayouts(raw, tiles, options);
    board.tiles = withUniqueIds(tiles);
  } else {
    board.layouts = normalizeLayouts(raw, [], options);
  }
  const active = raw.activeTileId;
  board.activeTileId = isNonEmptyText(active) && board.tiles.some((tile) => tile.id === active)
    ? active
    : (board.tiles[0]?.id ?? null);
  if (typeof raw.createdMs === 'number' && Number.isFinite(raw.createdMs)) board.createdMs = raw.createdMs;
  if (typeof raw.updatedMs === 'number' && Number.isFinite(raw.updatedMs)) board.updatedMs = raw.updatedMs;
  return board;
}
