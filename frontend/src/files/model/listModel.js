// From a listing to what a pane draws: filtered and sorted entries, groups with their labels, and the geometry
// of the icon views. Pure functions over FsEntry records ({name, path, is_dir, size, modified_ms, ext, ...}).

export const GROUP_HEADER_HEIGHT = 26;

export const ICON_VIEW_METRICS = Object.freeze({
  large: Object.freeze({ itemW: 118, itemH: 112, flow: 'row' }),
  small: Object.freeze({ itemW: 132, itemH: 20, flow: 'row' }),
  list: Object.freeze({ itemW: 150, itemH: 20, flow: 'column' }),
});

const KB = 1024;
const MB = 1024 * KB;

export const SIZE_BUCKETS = Object.freeze([
  { key: 'empty', label: '空 (0 KB)', test: (a) => a === 0 },
  { key: 'tiny', label: '微小 (0–10 KB)', test: (a) => a > 0 && a < 10 * KB },
  { key: 'small', label: '小 (10–100 KB)', test: (a) => a >= 10 * KB && a < 100 * KB },
  { key: 'medium', label: '中 (100 KB – 1 MB)', test: (a) => a >= 100 * KB && a < MB },
  { key: 'large', label: '大 (1–16 MB)', test: (a) => a >= MB && a < 16 * MB },
  { key: 'huge', label: '巨大 (16–128 MB)', test: (a) => a >= 16 * MB && a < 128 * MB },
  { key: 'gigantic', label: '超大 (>128 MB)', test: (a) => a >= 128 * MB },
]);

export const DATE_BUCKETS = Object.freeze([
  { key: 'today', label: '今天' },
  { key: 'yesterday', label: '昨天' },
  { key: 'this-week', label: '本周早些时候' },
  { key: 'last-week', label: '上周早些时候' },
  { key: 'this-month', label: '本月早些时候' },
  { key: 'last-month', label: '上月早些时候' },
  { key: 'this-year', label: '今年早些时候' },
  { key: 'older', label: '更早' },
]);

// Comparing through the collator costs about a microsecond a pair, far too much for a folder of 100,000
// names. Names made of printable ASCII alone compare under the collator character by character, each
// (lower-cased) character having a weight of its own; so two such names compare through a table of those
// weights, taken from the collator itself, without making a lower-cased copy of either. Any other name goes
// through the collator.
function asciiRanks(collator) {
  const rank = new Int16Array(128).fill(-1);
  const chars = [];
  for (let code = 0x20; code < 0x7f; code += 1) chars.push(String.fromCharCode(code).toLowerCase());
  const unique = [...new Set(chars)].sort(collator.compare);
  const weight = new Map();
  let level = 0;
  unique.forEach((ch, i) => {
    if (i > 0 && collator.compare(unique[i - 1], ch) !== 0) level += 1;
    weight.set(ch, level);
  });
  for (let code = 0x20; code < 0x7f; code += 1) rank[code] = weight.get(String.fromCharCode(code).toLowerCase());
  return rank;
}

// Making the collator loads the collation's data, which takes tens of milliseconds: a page makes it on first
// use, or ahead of it, in a task of its own, through prepareTextOrder().
let collator = null;
let ASCII_RANK = null;

/** Makes the collation that names are compared under, once. */
export function prepareTextOrder() {
  if (collator) return;
  collator = new Intl.Collator('zh');
  ASCII_RANK = asciiRanks(collator);
}

function isPlainAscii(text) {
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 0x20 || code > 0x7e) return false;
  }
  return true;
}

function compareAscii(a, b, rank) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i += 1) {
    const d = rank[a.charCodeAt(i)] - rank[b.charCodeAt(i)];
    if (d !== 0) return d;
  }
  return a.length - b.length;
}

/** Compares two texts as the Chinese collation compares their lower-cased forms. */
export function compareText(a, b) {
  const x = String(a ?? '');
  const y = String(b ?? '');
  prepareTextOrder();
  if (isPlainAscii(x) && isPlainAscii(y)) return compareAscii(x, y, ASCII_RANK);
  return collator.compare(x.toLowerCase(), y.toLowerCase());
}

const PREPARE_STEP = 8192;
const MIN_RUN = 32;
const COMPARE_STEP = 8192;

// The listing as parallel arrays, so that sorting 100,000 entries allocates next to nothing.
function prepareColumns(list, sortKey) {
  const n = list.length;
  const names = new Array(n);
  const ascii = new Uint8Array(n);
  const dir = new Uint8Array(n);
  const numbers = sortKey === 'size' || sortKey === 'modified' ? new Float64Array(n) : null;
  const exts = sortKey === 'type' ? new Array(n) : null;
  return { n, names, ascii, dir, numbers, exts, lowers: new Array(n), extLowers: null };
}

function fillColumn(columns, i, entry, sortKey) {
  const name = String(entry.name ?? '');
  columns.names[i] = name;
  columns.ascii[i] = isPlainAscii(name) ? 1 : 0;
  columns.dir[i] = entry.is_dir ? 1 : 0;
  if (sortKey === 'size') columns.numbers[i] = Number(entry.size) || 0;
  else if (sortKey === 'modified') columns.numbers[i] = Number(entry.modified_ms) || 0;
  else if (sortKey === 'type') columns.exts[i] = String(entry.ext ?? '');
}

function indexComparator(columns, sortKey, asc) {
  const { names, ascii, dir, numbers, exts, lowers } = columns;
  prepareTextOrder();
  const { compare: byCollation } = collator;
  const rank = ASCII_RANK;
  const lowerOf = (i) => (lowers[i] ??= names[i].toLowerCase());
  const byName = (i, j) =>
    ascii[i] & ascii[j] ? compareAscii(names[i], names[j], rank) : byCollation(lowerOf(i), lowerOf(j));
  let byKey = byName;
  if (numbers) byKey = (i, j) => numbers[i] - numbers[j];
  else if (exts) byKey = (i, j) => compareText(exts[i], exts[j]);
  return (i, j) => {
    if (dir[i] !== dir[j]) return dir[i] ? -1 : 1;
    const c = byKey(i, j);
    if (c === 0) return byKey === byName ? 0 : byName(i, j);
    return asc ? c : -c;
  };
}

/**
 * The steps of `sortEntries`: a generator that yields between bounded pieces of work and returns the sorted
 * list. Driven to its end at once it is `sortEntries`; a page drives it a few milliseconds at a time, so that a
 * huge folder never holds the page for long. A stable natural merge sort over indices: a listing that comes
 * (nearly) in order, as the host sends it, costs little more than one pass.
 */
export function* sortEntriesSteps(entries, { filter = '', sortKey = 'name', asc = true } = {}) {
  const needle = String(filter ?? '').toLowerCase();
  const list = entries ?? [];
  const columns = prepareColumns(list, sortKey);
  const kept = new Uint32Array(list.length);
  let m = 0;
  for (let i = 0; i < list.length; i += 1) {
    fillColumn(columns, i, list[i], sortKey);
    if (needle) {
      const lower = columns.names[i].toLowerCase();
      columns.lowers[i] = lower;
      if (!lower.includes(needle)) continue;
    }
    kept[m++] = i;
    if (i % PREPARE_STEP === PREPARE_STEP - 1) yield;
  }
  const compare = indexComparator(columns, sortKey, asc);
  let items = kept.subarray(0, m);
  let budget = COMPARE_STEP;
  const spend = () => --budget === 0;

  // Runs already in order, each made at least MIN_RUN long by inserting what follows it.
  const runs = [0];
  let start = 0;
  while (start < m) {
    let end = start + 1;
    while (end < m && compare(items[end - 1], items[end]) <= 0) {
      end += 1;
      if (spend()) {
        budget = COMPARE_STEP;
        yield;
      }
    }
    const stop = Math.min(m, Math.max(end, start + MIN_RUN));
    for (let k = end; k < stop; k += 1) {
      const x = items[k];
      let at = k;
      while (at > start && compare(items[at - 1], x) > 0) {
        items[at] = items[at - 1];
        at -= 1;
      }
      items[at] = x;
    }
    runs.push(stop);
    start = stop;
    if (spend()) {
      budget = COMPARE_STEP;
      yield;
    }
  }

  let spare = new Uint32Array(m);
  let bounds = runs;
  while (bounds.length > 2) {
    const next = [0];
    let r = 0;
    for (; r + 2 < bounds.length; r += 2) {
      const lo = bounds[r];
      const mid = bounds[r + 1];
      const hi = bounds[r + 2];
      let i = lo;
      let j = mid;
      let k = lo;
      while (i < mid && j < hi) {
        spare[k++] = compare(items[j], items[i]) < 0 ? items[j++] : items[i++];
        if (spend()) {
          budget = COMPARE_STEP;
          yield;
        }
      }
      while (i < mid) spare[k++] = items[i++];
      while (j < hi) spare[k++] = items[j++];
      next.push(hi);
    }
    if (r + 1 < bounds.length) {
      // An odd run at the end goes over as it is.
      spare.set(items.subarray(bounds[r], bounds[r + 1]), bounds[r]);
      if (next[next.length - 1] !== bounds[r + 1]) next.push(bounds[r + 1]);
    }
    [items, spare] = [spare, items];
    bounds = next;
    yield;
  }
  const out = new Array(m);
  for (let k = 0; k < m; k += 1) out[k] = list[items[k]];
  return out;
}

/** Runs a step generator to its end and answers its result. */
export function runSteps(steps) {
  for (;;) {
    const { done, value } = steps.next();
    if (done) return value;
  }
}

export function sortEntries(entries, options = {}) {
  return runSteps(sortEntriesSteps(entries, options));
}

export function filterEntries(entries, filter = '') {
  const needle = String(filter ?? '').toLowerCase();
  const list = entries ?? [];
  if (!needle) return list.slice();
  return list.filter((entry) => String(entry.name ?? '').toLowerCase().includes(needle));
}

function startOfDay(year, month, day) {
  return new Date(year, month, day).getTime();
}

// Calendar arithmetic in local time (never "minus 86,400,000 ms"), so that a day that is 23 or 25 hours long
// across a daylight-saving change still starts at its own midnight.
export function dateThresholds(now) {
  const d = new Date(now);
  const y = d.getFullYear();
  const m = d.getMonth();
  const day = d.getDate();
  const sinceMonday = (d.getDay() + 6) % 7;
  return [
    ['today', startOfDay(y, m, day)],
    ['yesterday', startOfDay(y, m, day - 1)],
    ['this-week', startOfDay(y, m, day - sinceMonday)],
    ['last-week', startOfDay(y, m, day - sinceMonday - 7)],
    ['this-month', startOfDay(y, m, 1)],
    ['last-month', startOfDay(y, m - 1, 1)],
    ['this-year', startOfDay(y, 0, 1)],
  ];
}

function bucketByThresholds(t, thresholds) {
  const time = Number(t) || 0;
  for (const [key, start] of thresholds) if (time >= start) return key;
  return 'older';
}

export function dateBucket(t, now = Date.now()) {
  return bucketByThresholds(t, dateThresholds(now));
}

const SIZE_BUCKET_BY_KEY = new Map(SIZE_BUCKETS.map((bucket) => [bucket.key, bucket]));
const DATE_BUCKET_BY_KEY = new Map(DATE_BUCKETS.map((bucket) => [bucket.key, bucket]));

export function groupLabel(key, bucket) {
  if (key === 'name') return bucket;
  if (key === 'type') {
    if (bucket === 'folder') return '文件夹';
    if (bucket === 'no-ext') return '无扩展名文件';
    if (String(bucket).startsWith('ext:')) return `${bucket.slice(4).toUpperCase()} 文件`;
    return bucket;
  }
  if (key === 'size') {
    if (bucket === 'folder') return '文件夹';
    return SIZE_BUCKET_BY_KEY.get(bucket)?.label ?? bucket;
  }
  return DATE_BUCKET_BY_KEY.get(bucket)?.label ?? bucket;
}

function sizeBucket(size) {
  const a = Number(size) || 0;
  return SIZE_BUCKETS.find((bucket) => bucket.test(a))?.key ?? 'gigantic';
}

function nameBucket(name) {
  const first = String(name ?? '').trim().charAt(0).toUpperCase();
  return first >= 'A' && first <= 'Z' && first.length === 1 ? first : '#';
}

function typeBucket(entry) {
  if (entry.is_dir) return 'folder';
  const ext = String(entry.ext ?? '').toLowerCase();
  return ext ? `ext:${ext}` : 'no-ext';
}

function bucketFunction(key, now) {
  if (key === 'name') return (entry) => nameBucket(entry.name);
  if (key === 'type') return typeBucket;
  if (key === 'size') return (entry) => (entry.is_dir ? 'folder' : sizeBucket(entry.size));
  const thresholds = dateThresholds(now);
  return (entry) => bucketByThresholds(entry.modified_ms, thresholds);
}

function orderBuckets(key, buckets) {
  if (key === 'name') {
    return buckets.sort((a, b) => {
      if (a === '#' || b === '#') return a === b ? 0 : a === '#' ? 1 : -1;
      return compareText(a, b);
    });
  }
  if (key === 'type') {
    const rank = (bucket) => (bucket === 'folder' ? 0 : bucket === 'no-ext' ? 2 : 1);
    prepareTextOrder();
    return buckets.sort(
      (a, b) => rank(a) - rank(b) || collator.compare(groupLabel('type', a), groupLabel('type', b)),
    );
  }
  const order = key === 'size' ? ['folder', ...SIZE_BUCKETS.map((b) => b.key)] : DATE_BUCKETS.map((b) => b.key);
  return order.filter((bucket) => buckets.includes(bucket));
}

export function groupEntries(entries, key, ascending = true, now = Date.now()) {
  if (key === 'none' || !key) return [];
  const groupKey = ['name', 'type', 'size'].includes(key) ? key : 'modified';
  const bucketOf = bucketFunction(groupKey, now);
  const members = new Map();
  for (const entry of entries ?? []) {
    const bucket = bucketOf(entry);
    let list = members.get(bucket);
    if (!list) members.set(bucket, (list = []));
    list.push(entry);
  }
  const order = orderBuckets(groupKey, [...members.keys()]);
  if (!ascending) order.reverse();
  return order.map((bucket) => ({ key: bucket, label: groupLabel(groupKey, bucket), entries: members.get(bucket) }));
}

export function layoutIconView(view, groups, width, height) {
  const metrics = ICON_VIEW_METRICS[view] ?? ICON_VIEW_METRICS.large;
  const { itemW, itemH, flow } = metrics;
  const viewW = Math.max(0, Number(width) || 0);
  const viewH = Math.max(0, Number(height) || 0);
  const blocks = [];
  const cells = [];
  let top = 0;
  let totalW = viewW;
  (groups ?? []).forEach((group, blockIndex) => {
    const list = group.entries ?? [];
    const n = list.length;
    const headerH = group.label === null || group.label === undefined ? 0 : GROUP_HEADER_HEIGHT;
    let cols;
    let rows;
    let contentH;
    if (flow === 'row') {
      cols = Math.max(1, Math.floor(viewW / itemW));
      rows = Math.ceil(n / cols);
      contentH = rows * itemH;
    } else {
      rows = Math.max(1, Math.floor((viewH - headerH) / itemH));
      cols = Math.ceil(n / rows);
      contentH = Math.min(n, rows) * itemH;
    }
    const blockW = cols * itemW;
    const block = {
      label: headerH ? group.label : null,
      entries: list,
      top,
      height: headerH + contentH,
      headerH,
      cols,
      rows,
      itemW,
      itemH,
      flow,
      width: blockW,
      firstCell: cells.length,
    };
    blocks.push(block);
    totalW = Math.max(totalW, blockW);
    for (let i = 0; i < n; i += 1) {
      const col = flow === 'row' ? i % cols : Math.floor(i / rows);
      const row = flow === 'row' ? Math.floor(i / cols) : i % rows;
      cells.push({
        entry: list[i],
        blockIndex,
        top: top + headerH + row * itemH,
        left: col * itemW,
        width: itemW,
        height: itemH,
      });
    }
    top += block.height;
  });
  return { blocks, cells, totalH: top, totalW };
}

function meets(cell, rect, margin) {
  return (
    cell.top < rect.top + rect.height + margin &&
    cell.top + cell.height > rect.top - margin &&
    cell.left < rect.left + rect.width + margin &&
    cell.left + cell.width > rect.left - margin
  );
}

function indexRange(from, to, size, count) {
  // One step wider than the arithmetic says, so that rounding never loses a cell; `meets` then decides.
  const first = Math.max(0, Math.floor(from / size) - 1);
  const last = Math.min(count - 1, Math.ceil(to / size) + 1);
  return [first, last];
}

/**
 * The cells that meet the viewport grown by `margin` on every side, in layout order. Only the rows (or
 * columns) that can reach the viewport are looked at, so a scroll costs the same on 100 or 100,000 cells.
 */
export function visibleCells(layout, rect, margin = 120) {
  const view = { top: 0, left: 0, width: 0, height: 0, ...rect };
  const out = [];
  for (const block of layout?.blocks ?? []) {
    if (block.top >= view.top + view.height + margin || block.top + block.height <= view.top - margin) continue;
    const n = block.entries.length;
    if (n === 0) continue;
    const base = block.top + block.headerH;
    const [r0, r1] = indexRange(view.top - margin - base, view.top + view.height + margin - base, block.itemH, block.rows);
    const [c0, c1] = indexRange(view.left - margin, view.left + view.width + margin, block.itemW, block.cols);
    const first = block.firstCell;
    if (block.flow === 'row') {
      for (let r = r0; r <= r1; r += 1) {
        for (let c = c0; c <= c1; c += 1) {
          const i = r * block.cols + c;
          if (i >= n) break;
          const cell = layout.cells[first + i];
          if (meets(cell, view, margin)) out.push(cell);
        }
      }
    } else {
      for (let c = c0; c <= c1; c += 1) {
        for (let r = r0; r <= r1; r += 1) {
          const i = c * block.rows + r;
          if (i >= n) break;
          const cell = layout.cells[first + i];
          if (meets(cell, view, margin)) out.push(cell);
        }
      }
    }
  }
  return out;
}

export function visibleGroupHeaders(layout, rect, margin = 40) {
  const view = { top: 0, height: 0, ...rect };
  return (layout?.blocks ?? []).filter(
    (block) =>
      block.headerH > 0 &&
      block.top < view.top + view.height + margin &&
      block.top + block.headerH > view.top - margin,
  );
}
