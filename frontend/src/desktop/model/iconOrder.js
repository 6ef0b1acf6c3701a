// The desktop's items as the icon layer knows them: which entries there are (the user's desktop first, then
// the public one, then the shell's own items), in which order a sort lays them out, what the shell's view
// state says about its grid, and the loose layout document in which the icons' places are kept.
import { iconKey } from '../../boards/model/iconKey.js';
import { gridPhase, layerToScreen, screenToLayer } from './lattice.js';

export const RECYCLE_BIN_CLSID = '645ff040-5081-101b-9f08-00aa002f954e';
// The emulated shell names its trash by a key of its own.
const TRASH_KEY = '::trash';
export const LOOSE_VERSION = 2;
export const SORT_KINDS = Object.freeze(['none', 'name', 'modified', 'type', 'size']);

export const isVirtualKey = (key) => typeof key === 'string' && key.startsWith('::');

export function isRecycleBinKey(key) {
  const lower = String(key ?? '').toLowerCase();
  return lower.includes(RECYCLE_BIN_CLSID) || lower === TRASH_KEY;
}

/** An entry for a shell item that no folder listing gave. */
export function madeUpEntry(item, recycleBinNonEmpty) {
  const key = String(item?.key ?? '');
  const virtual = Boolean(item?.is_virtual) || isVirtualKey(key);
  return {
    name: String(item?.name ?? ''),
    path: key,
    is_dir: virtual,
    is_file: !virtual,
    is_symlink: false,
    size: 0,
    // The bin's image is fetched again when it fills or empties: its signature changes with this.
    modified_ms: virtual && isRecycleBinKey(key) && recycleBinNonEmpty ? 1 : 0,
    ext: '',
    hidden: false,
  };
}

/**
 * The entries in layer order (listings in the order given, the first listing of a key wins, then the shell's
 * items that no listing holds, in the shell's order) and the keys of the shell's virtual items.
 */
export function collectEntries(listings, shellItems, recycleBinNonEmpty) {
  const seen = new Set();
  const entries = [];
  for (const listing of listings) {
    for (const entry of listing ?? []) {
      const key = iconKey(entry?.path);
      if (!key || entry.hidden || seen.has(key)) continue;
      seen.add(key);
      entries.push(entry);
    }
  }
  const virtualKeys = new Set();
  for (const item of shellItems ?? []) {
    const key = iconKey(item?.key);
    if (!key) continue;
    if (item.is_virtual || isVirtualKey(key)) virtualKeys.add(key);
    if (seen.has(key)) continue;
    seen.add(key);
    entries.push(madeUpEntry(item, recycleBinNonEmpty));
  }
  return { entries, virtualKeys };
}

/** The name under an icon: a shortcut shows without its extension. */
export function displayName(entry, virtual) {
  if (virtual) return String(entry?.name ?? '');
  const path = String(entry?.path ?? '');
  const name = entry?.name || path.split('/').filter(Boolean).pop() || path;
  return name.replace(/\.(lnk|url)$/i, '');
}

// Made on first use: making a collator loads the collation's data, tens of milliseconds a page need not
// spend while it boots.
let collator = null;
function compareNames(a, b) {
  collator ??= new Intl.Collator('zh-CN', { numeric: true, sensitivity: 'base' });
  return collator.compare(a, b);
}

function typeOf(entry) {
  if (entry.is_dir) return '{folder}';
  return String(entry.ext ?? '');
}

const byName = (a, b) => compareNames(String(a.name ?? ''), String(b.name ?? ''));

const COMPARISONS = {
  name: byName,
  modified: (a, b) => (Number(b.modified_ms) || 0) - (Number(a.modified_ms) || 0) || byName(a, b),
  type: (a, b) => compareNames(typeOf(a), typeOf(b)) || byName(a, b),
  size: (a, b) => (Number(b.size) || 0) - (Number(a.size) || 0) || byName(a, b),
};

/** The entries in the order of sortBy (not "none"); descending reverses the whole comparison. */
export function sortEntries(entries, sortBy, descending) {
  const compare = COMPARISONS[sortBy] ?? byName;
  return [...entries].sort((a, b) => (descending ? -compare(a, b) : compare(a, b)));
}

/** Points in reading order for the shell's columns: by x, then y. */
export const byColumn = (a, b) => a.point.x - b.point.x || a.point.y - b.point.y;

/** What the shell's view state tells about its grid: {snapToGrid, spacing, origin} in screen pixels. */
export function shellGrid(state, shellItems) {
  const raw = Array.isArray(state?.spacing) ? state.spacing.map(Number) : null;
  const spacing = raw && raw[0] > 0 && raw[1] > 0 ? [Math.round(raw[0]), Math.round(raw[1])] : null;
  let origin = null;
  if (spacing) {
    const placed = (shellItems ?? []).filter((item) => !(item.is_virtual || isVirtualKey(item.key)));
    const x = gridPhase(placed.map((item) => Number(item.x)).filter(Number.isFinite), spacing[0]);
    const y = gridPhase(placed.map((item) => Number(item.y)).filter(Number.isFinite), spacing[1]);
    if (x !== null && y !== null) origin = { x, y };
  }
  return { snapToGrid: Boolean(state?.snap_to_grid), spacing, origin };
}

/** The positions a loose layout document holds, as layer points keyed by position key. */
export function readLooseDocument(doc, bounds) {
  const positions = new Map();
  const stored = doc && typeof doc === 'object' && !Array.isArray(doc) ? doc.positions : null;
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return positions;
  const current = doc.version === LOOSE_VERSION;
  for (const [key, point] of Object.entries(stored)) {
    const x = point?.x;
    const y = point?.y;
    if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) continue;
    if (current) positions.set(iconKey(key), screenToLayer({ x, y }, bounds));
    // The earlier form kept layer points, and only on the screen.
    else if (x >= 0 && y >= 0) positions.set(iconKey(key), { x: Math.round(x), y: Math.round(y) });
  }
  return positions;
}

// Earlier builds folded case in their keys. A document of this build lists, in this member, the keys it still
// holds from such a build that no item has claimed yet (usually none); one without the member comes from an
// earlier build, and every key in it may be folded.
const LOWER_CASED_KEYS = 'lowerCasedKeys';

export function looseDocument(positions, bounds, lowerCased = new Set()) {
  const stored = {};
  for (const [key, point] of positions) stored[key] = layerToScreen(point, bounds);
  const waiting = [...lowerCased].filter((key) => positions.has(key));
  return { version: LOOSE_VERSION, positions: stored, [LOWER_CASED_KEYS]: waiting };
}

/** The keys of a loose layout document that an earlier build may have written lower-cased. */
export function lowerCasedKeys(doc) {
  const stored = doc && typeof doc === 'object' && !Array.isArray(doc) ? doc.positions : null;
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return new Set();
  const listed = doc[LOWER_CASED_KEYS];
  const keys = Array.isArray(listed) ? listed.filter((key) => typeof key === 'string') : Object.keys(stored);
  return new Set(keys.map(iconKey).filter(Boolean));
}

/**
 * Gives the positions stored under lower-cased keys to their items, once: a key that some entry has exactly
 * was right all along; one that none has goes to the first entry (in layer order) whose key differs from it
 * only in case and which has no position of its own, and is written back under that entry's key. Either way
 * the key leaves `lowerCased`; a key that matches nothing stays there, with its position, for an item that
 * appears later. `keys` are the entries' keys in layer order. Answers whether a position changed its key.
 */
export function adoptLowerCasedKeys(positions, lowerCased, keys) {
  if (!lowerCased.size) return false;
  const current = new Set(keys);
  const byFolded = new Map();
  for (const key of keys) {
    const folded = key.toLowerCase();
    if (!byFolded.has(folded)) byFolded.set(folded, []);
    byFolded.get(folded).push(key);
  }
  let moved = false;
  for (const old of [...lowerCased]) {
    if (!positions.has(old) || current.has(old)) {
      lowerCased.delete(old);
      continue;
    }
    const heir = (byFolded.get(old.toLowerCase()) ?? []).find((key) => !positions.has(key));
    if (heir === undefined) continue;
    positions.set(heir, positions.get(old));
    positions.delete(old);
    lowerCased.delete(old);
    moved = true;
  }
  return moved;
}

/** Carries every point from the old bounds' frame to the new one, so that icons keep their screen places. */
export function remapPositions(positions, from, to) {
  const moved = new Map();
  for (const [key, point] of positions) moved.set(key, screenToLayer(layerToScreen(point, from), to));
  return moved;
}

/** What is drawn, as one text: drawing is skipped while it stays the same. */
export function renderSignature(pixelSize, inset, visible) {
  const lines = visible.map(({ entry, point, key }) => `${key}|${entry.modified_ms}|${point.x},${point.y}`);
  return [`p${pixelSize}|i${inset}`, ...lines].join('\n');
}

export const imageSignature = (key, modifiedMs, pixelSize) => `${key}|${modifiedMs}|${pixelSize}`;
