// Patching a held sorted listing with a new listing of the same folder gives what a full reload gives.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { runSteps, sortEntries } from '../../../frontend/src/files/model/listModel.js';
import { patchListing, patchSortedSteps } from '../../../frontend/src/files/model/listPatch.js';
import { selectedOf, selectionAfterReload } from '../../../frontend/src/files/model/paneSelection.js';

let nextId = 0;
function entry(name, { dir = false, size = 0, modified = 1000, folder = '/f' } = {}) {
  const dot = name.lastIndexOf('.');
  return {
    id: nextId++,
    name,
    path: `${folder}/${name}`,
    is_dir: dir,
    is_file: !dir,
    is_symlink: false,
    size: dir ? 0 : size,
    modified_ms: modified,
    ext: !dir && dot > 0 ? name.slice(dot + 1).toLowerCase() : '',
    hidden: name.startsWith('.'),
  };
}

// The host's order: folders first, then the lower-cased names byte by byte, equal keys as enumerated. A lone
// surrogate U+DC80..U+DCFF is the byte of a name that is not UTF-8.
const utf8 = new TextEncoder();
function hostOrder(entries) {
  const key = (e) =>
    e.name
      .toLowerCase()
      .split(/([\uDC80-\uDCFF])/u)
      .flatMap((part, i) => (i % 2 ? [part.charCodeAt(0) - 0xdc00] : [...utf8.encode(part)]));
  const bytes = (a, b) => {
    const x = key(a);
    const y = key(b);
    for (let i = 0; i < Math.min(x.length, y.length); i += 1) if (x[i] !== y[i]) return x[i] - y[i];
    return x.length - y.length;
  };
  return [...entries].sort((a, b) => a.id - b.id).sort((a, b) => (a.is_dir !== b.is_dir ? (a.is_dir ? -1 : 1) : bytes(a, b)));
}

const ORDERS = [
  { sortKey: 'name', asc: true },
  { sortKey: 'name', asc: false },
  { sortKey: 'size', asc: false },
  { sortKey: 'size', asc: true },
  { sortKey: 'modified', asc: false },
  { sortKey: 'type', asc: true },
];

function assertPatchIsReload(before, after, label) {
  for (const order of ORDERS) {
    const held = sortEntries(hostOrder(before), order);
    // A new answer: new records, equal or not.
    const next = hostOrder(after).map((e) => ({ ...e }));
    const full = sortEntries(next, order);
    const patched = runSteps(patchSortedSteps(held, next, order));
    assert.deepEqual(
      patched.map((e) => e.path),
      full.map((e) => e.path),
      `${label} ${order.sortKey} ${order.asc ? 'asc' : 'desc'}`,
    );
    // The rows carry the new records, and the selection kept is the same.
    assert.ok(patched.every((e, i) => e === full[i]));
    const previous = { selection: new Set(held.slice(0, 3).map((e) => e.path)), anchor: held[0]?.path ?? null };
    const listed = new Set(next.map((e) => e.path));
    const kept = selectionAfterReload(previous, listed, null);
    assert.deepEqual(selectedOf(patched, kept.selection), selectedOf(full, kept.selection));
  }
}

test('additions, removals, renames and changed sizes and times, in every order', () => {
  const base = [
    entry('Zeta', { dir: true }),
    entry('alpha', { dir: true }),
    entry('b.txt', { size: 10 }),
    entry('B.TXT', { size: 10 }), // equal lower-cased names keep the listing's order
    entry('c.pdf', { size: 300, modified: 5 }),
    entry('报告.docx', { size: 20 }),
    entry('_under', { size: 1 }),
    entry('d10.log', { size: 7 }),
    entry('d9.log', { size: 7 }),
  ];
  const [zeta, alpha, b, bUpper, c, report, under, d10, d9] = base;
  const cases = [
    ['nothing changed', base],
    ['a file added', [...base, entry('aa.txt', { size: 5 })]],
    ['a folder added', [...base, entry('Mid', { dir: true })]],
    ['files removed', [zeta, alpha, bUpper, report, d9]],
    ['a rename', [...base.filter((e) => e !== c), entry('zz.pdf', { size: 300, modified: 5 })]],
    ['a size that grew', base.map((e) => (e === d10 ? { ...e, size: 9999 } : e))],
    ['a newer time', base.map((e) => (e === under ? { ...e, modified_ms: 99999 } : e))],
    ['the second of two equal names changed', base.map((e) => (e === bUpper ? { ...e, size: 11 } : e))],
    ['everything at once', [alpha, { ...b, size: 1 }, bUpper, entry('new', { dir: true }), entry('e.txt'), { ...report, modified_ms: 2 }]],
    ['emptied', []],
  ];
  for (const [label, after] of cases) assertPatchIsReload(base, after, label);
  assertPatchIsReload([], base, 'from empty');
});

test('random changes to a large folder, and so many that it sorts anew', () => {
  let seed = 7;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const syllables = ['ka', 'Lo', 'mi', '文', '件', 'x', 'Y', '0', '9', '-', '.txt', '.PNG'];
  const name = () => Array.from({ length: 1 + Math.floor(random() * 4) }, () => syllables[Math.floor(random() * syllables.length)]).join('');
  const make = () => entry(`${name()}-${nextId}`, { dir: random() < 0.1, size: Math.floor(random() * 50), modified: Math.floor(random() * 20) });
  const base = Array.from({ length: 2000 }, make);
  for (const changes of [1, 5, 40, 900]) {
    let after = base.slice();
    for (let k = 0; k < changes; k += 1) {
      const roll = random();
      const at = Math.floor(random() * after.length);
      if (roll < 0.3) after.splice(at, 1);
      else if (roll < 0.6) after.push(make());
      else after[at] = { ...after[at], size: after[at].is_dir ? 0 : Math.floor(random() * 50), modified_ms: Math.floor(random() * 20) };
    }
    assertPatchIsReload(base, after, `${changes} changes`);
  }
});

test('a few named entries that changed patch the listing into the order the host gives the new one', () => {
  const base = hostOrder([
    entry('Zeta', { dir: true }),
    entry('b.txt', { size: 1 }),
    entry('报告.docx'),
    entry('𝒳-astral.txt'),
    entry('\uE000-private.txt'),
    entry('a.txt'),
    entry('x\uFFFD.txt'),
    entry('x\uDCFF.txt'),
    entry('caf\uDCE9.txt'),
  ]);
  const byName = (name) => base.find((e) => e.name === name);
  const cases = [
    ['a file rewritten', ['b.txt'], [{ ...byName('b.txt'), size: 99 }]],
    ['a file made', ['c.txt'], [entry('c.txt')]],
    ['a folder made', ['Mid'], [entry('Mid', { dir: true })]],
    ['a file removed', ['a.txt'], []],
    ['a name beside an astral one', ['𝒴.txt', '\uE001.txt'], [entry('𝒴.txt'), entry('\uE001.txt')]],
    ['a file made and one removed', ['B.TXT', 'a.txt'], [entry('B.TXT')]],
    // Such a byte sorts among the lead bytes: after "é" (C3 A9) for E9, before "中" (E4) for 80.
    [
      'names that are not UTF-8',
      ['café.txt', 'x\uDC80.txt', '中.txt', 'x\uDCFF.txt'],
      [entry('café.txt'), entry('x\uDC80.txt'), entry('中.txt')],
    ],
    [
      'many at once',
      ['a.txt', 'b.txt', 'Zeta', '报告.docx', 'c.txt', 'Mid'],
      [{ ...byName('b.txt'), size: 7 }, entry('c.txt'), entry('Mid', { dir: true }), entry('Zeta')],
    ],
  ];
  for (const [label, names, fresh] of cases) {
    const gone = new Set(names);
    const after = hostOrder([...base.filter((e) => !gone.has(e.name)), ...fresh]);
    assert.deepEqual(
      patchListing(base, names, fresh).map((e) => e.name),
      after.map((e) => e.name),
      label,
    );
  }
});
