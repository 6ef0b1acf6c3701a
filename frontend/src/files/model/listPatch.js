// A new listing of the folder a pane already holds, taken in by patching the held sorted list with what
// changed instead of sorting the whole listing again: a folder of 100,000 entries in which one file changes
// costs a pass over the entries and a few comparisons. Pure: a step generator like sortEntriesSteps.
import { compareText, sortEntriesSteps } from './listModel.js';

const STEP = 4096;
// Past this share of changed entries a full sort costs no more than the patch.
const PATCH_SHARE = 8;
const PATCH_MIN = 64;

const ENTRY_FIELDS = ['name', 'path', 'is_dir', 'is_file', 'is_symlink', 'size', 'modified_ms', 'ext', 'hidden'];

export function sameEntry(a, b) {
  for (const field of ENTRY_FIELDS) if (a[field] !== b[field]) return false;
  return true;
}

// The order of sortEntries, entry by entry: folders first, then the key, then the name (always ascending).
function entryComparator(sortKey, asc) {
  const byName = (a, b) => compareText(String(a.name ?? ''), String(b.name ?? ''));
  let byKey = byName;
  if (sortKey === 'size') byKey = (a, b) => (Number(a.size) || 0) - (Number(b.size) || 0);
  else if (sortKey === 'modified') byKey = (a, b) => (Number(a.modified_ms) || 0) - (Number(b.modified_ms) || 0);
  else if (sortKey === 'type') byKey = (a, b) => compareText(String(a.ext ?? ''), String(b.ext ?? ''));
  return (a, b) => {
    if (Boolean(a.is_dir) !== Boolean(b.is_dir)) return a.is_dir ? -1 : 1;
    const c = byKey(a, b);
    if (c === 0) return byKey === byName ? 0 : byName(a, b);
    return asc ? c : -c;
  };
}

/**
 * The steps that turn `sorted` (the held listing in the order of `options`) into the sorted form of `next`,
 * the new listing of the same folder: entries that are gone leave, entries that are new or changed go in
 * where the order puts them, and equal ones keep the order of `next`, as a full sort would. The answer is
 * the list sortEntries(next, options) gives; many changes make it sort `next` whole.
 */
export function* patchSortedSteps(sorted, next, { sortKey = 'name', asc = true } = {}) {
  const list = next ?? [];
  const held = sorted ?? [];
  const many = Math.max(PATCH_MIN, list.length / PATCH_SHARE);
  // Every entry beyond the held ones is new: a listing that grew this much is sorted whole at once.
  if (list.length - held.length > many) return yield* sortEntriesSteps(list, { sortKey, asc });
  const position = new Map();
  for (let i = 0; i < list.length; i += 1) {
    position.set(list[i].path, i);
    if (i % STEP === STEP - 1) yield;
  }
  const kept = [];
  const inserts = [];
  const heldPaths = new Set();
  for (let k = 0; k < held.length; k += 1) {
    const old = held[k];
    heldPaths.add(old.path);
    const at = position.get(old.path);
    if (at !== undefined) {
      const fresh = list[at];
      if (sameEntry(old, fresh)) kept.push(fresh);
      else inserts.push(fresh);
    }
    if (k % STEP === STEP - 1) yield;
  }
  for (let i = 0; i < list.length; i += 1) {
    if (!heldPaths.has(list[i].path)) inserts.push(list[i]);
    if (i % STEP === STEP - 1) yield;
  }
  if (inserts.length > many) {
    return yield* sortEntriesSteps(list, { sortKey, asc });
  }
  const byKey = entryComparator(sortKey, asc);
  const compare = (a, b) => byKey(a, b) || position.get(a.path) - position.get(b.path);
  inserts.sort(compare);
  const out = new Array(kept.length + inserts.length);
  let from = 0;
  let w = 0;
  for (const entry of inserts) {
    let lo = from;
    let hi = kept.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (compare(kept[mid], entry) < 0) lo = mid + 1;
      else hi = mid;
    }
    while (from < lo) out[w++] = kept[from++];
    out[w++] = entry;
  }
  while (from < kept.length) {
    out[w++] = kept[from++];
    if (from % STEP === 0) yield;
  }
  return out;
}

// A lone surrogate U+DC80..U+DCFF is a byte of a name that is not UTF-8 (0xDC00 plus the byte).
const BYTE_ESCAPE = /[\uDC80-\uDCFF]/u;

/** A name's bytes as the host holds them: its UTF-8, each byte escape its byte again. */
export function nameBytes(text) {
  const bytes = [];
  for (const ch of text) {
    const cp = ch.codePointAt(0);
    if (cp >= 0xdc80 && cp <= 0xdcff) bytes.push(cp - 0xdc00);
    else if (cp >= 0xd800 && cp <= 0xdfff) bytes.push(0xef, 0xbf, 0xbd);
    else if (cp < 0x80) bytes.push(cp);
    else if (cp < 0x800) bytes.push(0xc0 | (cp >> 6), 0x80 | (cp & 63));
    else if (cp < 0x10000) bytes.push(0xe0 | (cp >> 12), 0x80 | ((cp >> 6) & 63), 0x80 | (cp & 63));
    else bytes.push(0xf0 | (cp >> 18), 0x80 | ((cp >> 12) & 63), 0x80 | ((cp >> 6) & 63), 0x80 | (cp & 63));
  }
  return bytes;
}

function compareBytes(a, b) {
  const x = nameBytes(a);
  const y = nameBytes(b);
  const n = Math.min(x.length, y.length);
  for (let i = 0; i < n; i += 1) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}

// Code point order, which is the order of the names' UTF-8 bytes: a surrogate (half of a code point above
// U+FFFF) comes after every other code unit. A name with byte escapes is compared by its bytes, where such a
// byte falls among the lead bytes of the characters.
function compareCodePoints(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i += 1) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x === y) continue;
    if (BYTE_ESCAPE.test(a) || BYTE_ESCAPE.test(b)) return compareBytes(a, b);
    const sx = x >= 0xd800 && x <= 0xdfff;
    const sy = y >= 0xd800 && y <= 0xdfff;
    if (sx !== sy) return sx ? 1 : -1;
    return x - y;
  }
  return a.length - b.length;
}

/** The host's listing order: folders first, then the lower-cased names byte by byte. */
export function compareListingOrder(a, b) {
  if (Boolean(a.is_dir) !== Boolean(b.is_dir)) return a.is_dir ? -1 : 1;
  return compareCodePoints(String(a.name ?? '').toLowerCase(), String(b.name ?? '').toLowerCase());
}

// A name just parsed has no hash yet: the first lookups of a listing's 100,000 names in a set cost tens of
// milliseconds, against a few for comparing each with a few names.
const FEW_NAMES = 4;

function isOneOf(name, names) {
  for (const other of names) if (other === name) return true;
  return false;
}

/**
 * A folder's listing (in the host's order) after some of its entries changed: the entries named `names`
 * leave, and `fresh` (their records now; a name without one is gone) go in where the host's order puts them,
 * after the entries they are equal to.
 */
export function patchListing(raw, names, fresh) {
  const gone = new Set(names);
  const kept = gone.size <= FEW_NAMES ? (entry) => !isOneOf(entry.name, gone) : (entry) => !gone.has(entry.name);
  const out = (raw ?? []).filter(kept);
  for (const entry of [...(fresh ?? [])].sort(compareListingOrder)) {
    let lo = 0;
    let hi = out.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (compareListingOrder(out[mid], entry) <= 0) lo = mid + 1;
      else hi = mid;
    }
    out.splice(lo, 0, entry);
  }
  return out;
}
