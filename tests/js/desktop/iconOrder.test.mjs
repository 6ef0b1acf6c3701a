// The desktop's entries, their sort orders, the shell's grid and the loose layout document.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  collectEntries,
  displayName,
  isRecycleBinKey,
  adoptLowerCasedKeys,
  looseDocument,
  lowerCasedKeys,
  readLooseDocument,
  remapPositions,
  shellGrid,
  sortEntries,
} from '../../../frontend/src/desktop/model/iconOrder.js';

const file = (path, extra = {}) => ({ name: path.split('/').pop(), path, is_dir: false, is_file: true, size: 0, modified_ms: 0, ext: '', hidden: false, ...extra });

test('the user desktop wins over the public one, shell-only items follow in the shell order as made-up entries', () => {
  // Inside one folder every entry counts, names that differ only in case too; an item listed on both
  // desktops (here in another spelling of its path) is drawn once.
  const { entries, virtualKeys } = collectEntries(
    [
      [file('/home/u/Desktop/A.txt'), file('/home/u/Desktop/.hidden', { hidden: true }), file('/home/u/Desktop/a.txt')],
      [file('/pub/a.txt'), file('/home/u/Desktop//A.txt')],
    ],
    [
      { key: '::trash', name: '回收站', is_virtual: true, x: 0, y: 0 },
      { key: '/home/u/Desktop/A.txt', name: 'A.txt', is_virtual: false, x: 0, y: 96 },
      { key: '/elsewhere/x.bin', name: 'x.bin', is_virtual: false, x: 0, y: 192 },
    ],
    true,
  );
  assert.deepEqual(entries.map((e) => e.path), ['/home/u/Desktop/A.txt', '/home/u/Desktop/a.txt', '/pub/a.txt', '::trash', '/elsewhere/x.bin']);
  assert.deepEqual([...virtualKeys], ['::trash']);
  assert.deepEqual(
    [entries[3].is_dir, entries[3].modified_ms, entries[4].is_file, entries[4].modified_ms],
    [true, 1, true, 0],
  );
  assert.equal(collectEntries([], [{ key: '::trash', name: 'b', is_virtual: true }], false).entries[0].modified_ms, 0);
  assert.ok(isRecycleBinKey('::{645FF040-5081-101B-9F08-00AA002F954E}'));
  assert.equal(isRecycleBinKey('::home'), false);
});

test('names drop a shortcut extension; virtual items keep their display name', () => {
  assert.equal(displayName(file('/d/程序.LNK'), false), '程序');
  assert.equal(displayName(file('/d/site.url'), false), 'site');
  assert.equal(displayName({ name: '', path: '/d/x.txt' }, false), 'x.txt');
  assert.equal(displayName({ name: 'a.lnk', path: '::x' }, true), 'a.lnk');
});

test('each sort order, its name tie-break and the reversed comparison', () => {
  const entries = [
    file('/d/b10.txt', { ext: 'txt', size: 5, modified_ms: 3 }),
    file('/d/b9.txt', { ext: 'txt', size: 5, modified_ms: 9 }),
    { ...file('/d/dir'), is_dir: true, is_file: false },
    file('/d/a.PNG', { ext: 'png', size: 50, modified_ms: 3 }),
    file('/d/noext', { size: 1 }),
  ];
  const names = (sortBy, descending = false) => sortEntries(entries, sortBy, descending).map((e) => e.name);
  // Numbers inside names compare as numbers; folders sort by "{folder}", files without extension by "".
  assert.deepEqual(names('name'), ['a.PNG', 'b9.txt', 'b10.txt', 'dir', 'noext']);
  assert.deepEqual(names('modified'), ['b9.txt', 'a.PNG', 'b10.txt', 'dir', 'noext']);
  assert.deepEqual(names('type'), ['noext', 'dir', 'a.PNG', 'b9.txt', 'b10.txt']);
  assert.deepEqual(names('size'), ['a.PNG', 'b9.txt', 'b10.txt', 'noext', 'dir']);
  assert.deepEqual(names('name', true), [...names('name')].reverse());
});

test('the shell grid: spacing when both sides are positive, the phase of the file items only', () => {
  const items = [
    { key: '::trash', is_virtual: true, x: 3, y: 3 },
    { key: '/d/a', x: 20, y: 10 },
    { key: '/d/b', x: 20, y: 106 },
  ];
  assert.deepEqual(shellGrid({ spacing: [96, 96], snap_to_grid: true }, items), { snapToGrid: true, spacing: [96, 96], origin: { x: 20, y: 10 } });
  assert.deepEqual(shellGrid({ spacing: [0, 96] }, items), { snapToGrid: false, spacing: null, origin: null });
  assert.deepEqual(shellGrid({ spacing: [95.6, 96] }, [items[0]]).origin, null);
});

test('the loose document: screen points in version 2, layer points on the screen in the earlier form', () => {
  const b = { origin_x: -1000, origin_y: 0, scale: 2 };
  const v2 = readLooseDocument({ version: 2, positions: { 'C:/Users/A.txt': { x: -1000, y: 40 }, bad: { x: 'a', y: 1 }, inf: { x: 1, y: null } } }, b);
  assert.deepEqual([...v2], [['C:\\Users\\A.txt', { x: 0, y: 20 }]]);
  const old = readLooseDocument({ positions: { a: { x: 10.4, y: 20.6 }, off: { x: -5, y: 1 } } }, b);
  assert.deepEqual([...old], [['a', { x: 10, y: 21 }]]);
  assert.equal(readLooseDocument([1, 2], b).size, 0);
  assert.equal(readLooseDocument({ version: 2, positions: [] }, b).size, 0);
  assert.deepEqual(looseDocument(new Map([['a', { x: 0, y: 20 }]]), b), { version: 2, positions: { a: { x: -1000, y: 40 } }, lowerCasedKeys: [] });
  // A monitor added on the left: the icon keeps its screen place.
  const moved = remapPositions(new Map([['a', { x: 100, y: 50 }]]), { origin_x: 0, origin_y: 0, scale: 1 }, { origin_x: -1280, origin_y: 0, scale: 1 });
  assert.deepEqual(moved.get('a'), { x: 1380, y: 50 });
});

test('keys an earlier build folded: which a document holds, and which item each one goes to, once', () => {
  assert.deepEqual([...lowerCasedKeys({ version: 2, positions: { '\\d\\a': {}, '\\d\\b': {} } })], ['\\d\\a', '\\d\\b']);
  assert.deepEqual([...lowerCasedKeys({ positions: { '\\d\\a': {} } })], ['\\d\\a']);
  assert.deepEqual([...lowerCasedKeys({ version: 2, positions: { '\\d\\a': {}, '\\d\\b': {} }, lowerCasedKeys: ['\\d\\b', 7] })], ['\\d\\b']);
  assert.deepEqual([...lowerCasedKeys({ version: 2, positions: { '\\d\\a': {} }, lowerCasedKeys: [] })], []);
  assert.deepEqual([...lowerCasedKeys([1])], []);

  const p = (x) => ({ x, y: 0 });
  const cases = [
    // [stored positions, folded keys, entry keys in layer order, positions after, folded keys left, moved]
    ['an exact match was right all along', { '\\d\\a': p(1) }, ['\\d\\a'], ['\\d\\a', '\\d\\A'], { '\\d\\a': p(1) }, [], false],
    ['the one variant takes it', { '\\d\\readme': p(1) }, ['\\d\\readme'], ['\\D\\Readme'], { '\\D\\Readme': p(1) }, [], true],
    ['the first of two variants takes it', { '\\d\\r': p(1) }, ['\\d\\r'], ['\\d\\R', '\\D\\r'], { '\\d\\R': p(1) }, [], true],
    ['a variant with a place of its own keeps it', { '\\d\\r': p(1), '\\d\\R': p(2) }, ['\\d\\r'], ['\\d\\R', '\\D\\r'], { '\\d\\R': p(2), '\\D\\r': p(1) }, [], true],
    ['no free variant: it waits', { '\\d\\r': p(1), '\\d\\R': p(2) }, ['\\d\\r'], ['\\d\\R'], { '\\d\\r': p(1), '\\d\\R': p(2) }, ['\\d\\r'], false],
    ['no item: it waits', { '\\d\\gone': p(1) }, ['\\d\\gone'], ['\\d\\x'], { '\\d\\gone': p(1) }, ['\\d\\gone'], false],
    ['an exact key is never given away', { '\\d\\note': p(1) }, [], ['\\d\\Note'], { '\\d\\note': p(1) }, [], false],
  ];
  for (const [name, stored, folded, keys, after, left, moved] of cases) {
    const positions = new Map(Object.entries(stored));
    const pending = new Set(folded);
    assert.equal(adoptLowerCasedKeys(positions, pending, keys), moved, name);
    assert.deepEqual(Object.fromEntries(positions), after, name);
    assert.deepEqual([...pending], left, name);
  }
  // The folded keys still waiting are written with the document; a document of this build always says so.
  const b = { origin_x: 0, origin_y: 0, scale: 1 };
  assert.deepEqual(looseDocument(new Map([['\\d\\gone', p(1)]]), b, new Set(['\\d\\gone', '\\d\\left'])).lowerCasedKeys, ['\\d\\gone']);
});
