// Dates below are local times of a zone with daylight saving, so that a day of 23 or 25 hours is met.
process.env.TZ = 'Europe/Berlin';

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  compareText,
  dateBucket,
  filterEntries,
  groupEntries,
  groupLabel,
  layoutIconView,
  sortEntries,
  sortEntriesSteps,
  visibleCells,
  visibleGroupHeaders,
} from '../../../frontend/src/files/model/listModel.js';

const file = (name, extra = {}) => ({
  name,
  path: `/d/${name}`,
  is_dir: false,
  is_file: true,
  size: 0,
  modified_ms: 0,
  ext: name.includes('.', 1) ? name.slice(name.lastIndexOf('.') + 1).toLowerCase() : '',
  ...extra,
});
const folder = (name, extra = {}) => file(name, { is_dir: true, is_file: false, ext: '', ...extra });
const names = (list) => list.map((entry) => entry.name);

// A small deterministic generator, so a failure can be replayed.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

describe('sorting', () => {
  const list = [
    file('b.txt', { size: 10, modified_ms: 3 }),
    folder('Zeta'),
    file('a.txt', { size: 10, modified_ms: 1 }),
    file('C.pdf', { size: 99, modified_ms: 2 }),
    folder('alpha'),
    file('d', { size: 5, modified_ms: 4 }),
  ];

  test('folders first in either direction; equal keys fall back to ascending names', () => {
    const rows = [
      [{ sortKey: 'name', asc: true }, ['alpha', 'Zeta', 'a.txt', 'b.txt', 'C.pdf', 'd']],
      [{ sortKey: 'name', asc: false }, ['Zeta', 'alpha', 'd', 'C.pdf', 'b.txt', 'a.txt']],
      [{ sortKey: 'size', asc: false }, ['alpha', 'Zeta', 'C.pdf', 'a.txt', 'b.txt', 'd']],
      [{ sortKey: 'size', asc: true }, ['alpha', 'Zeta', 'd', 'a.txt', 'b.txt', 'C.pdf']],
      [{ sortKey: 'modified', asc: false }, ['alpha', 'Zeta', 'd', 'b.txt', 'C.pdf', 'a.txt']],
      [{ sortKey: 'type', asc: true }, ['alpha', 'Zeta', 'd', 'C.pdf', 'a.txt', 'b.txt']],
      [{ sortKey: 'name', asc: true, filter: 'A' }, ['alpha', 'Zeta', 'a.txt']],
    ];
    for (const [options, expected] of rows) {
      assert.deepEqual(names(sortEntries(list, options)), expected, JSON.stringify(options));
    }
    assert.deepEqual(names(list).length, 6, 'the input is left alone');
  });

  test('the quick path for plain ASCII names orders exactly as the Chinese collation', () => {
    const collator = new Intl.Collator('zh');
    const next = random(7);
    const alphabet = ' _-.,;!()[]{}@&#%+=~$0123456789abcdefghijklmnopqrstuvwxyzABCXYZ';
    const word = () => {
      let text = '';
      const length = 1 + Math.floor(next() * 6);
      for (let i = 0; i < length; i += 1) text += alphabet[Math.floor(next() * alphabet.length)];
      return text;
    };
    for (let i = 0; i < 20000; i += 1) {
      const a = word();
      const b = next() < 0.2 ? a.slice(0, -1) : word();
      const expected = Math.sign(collator.compare(a.toLowerCase(), b.toLowerCase()));
      assert.equal(Math.sign(compareText(a, b)), expected, `${a} / ${b}`);
    }
    // Mixed scripts go through the collator itself.
    assert.equal(Math.sign(compareText('报告', 'zebra')), Math.sign(collator.compare('报告', 'zebra')));
  });

  test('the stepped sort gives what one stable Array.sort gives, on a list large enough to merge', () => {
    const next = random(11);
    const big = [];
    for (let i = 0; i < 9000; i += 1) {
      const n = Math.floor(next() * 3000);
      const entry = next() < 0.1 ? folder(`dir${n}`) : file(`f${n}.${['txt', 'md', 'Png', ''][n % 4]}`);
      entry.size = Math.floor(next() * 50);
      entry.modified_ms = Math.floor(next() * 20);
      entry.path = `/d/${i}`;
      big.push(entry);
    }
    const collator = new Intl.Collator('zh');
    const lower = (e) => e.name.toLowerCase();
    const inOrder = big.slice().sort((a, b) => collator.compare(a.name.toLowerCase(), b.name.toLowerCase()));
    const cases = [
      [big, 'name', true],
      [big, 'size', false],
      [big, 'modified', true],
      [big, 'type', false],
      [inOrder, 'name', true],
      [inOrder, 'name', false],
      [inOrder.slice().reverse(), 'name', true],
    ];
    for (const [input, sortKey, asc] of cases) {
      const key = {
        name: (a, b) => collator.compare(lower(a), lower(b)),
        size: (a, b) => a.size - b.size,
        modified: (a, b) => a.modified_ms - b.modified_ms,
        type: (a, b) => collator.compare(a.ext, b.ext),
      }[sortKey];
      const expected = input.slice().sort((a, b) => {
        if (a.is_dir !== b.is_dir) return a.is_dir ? -1 : 1;
        const c = key(a, b);
        if (c === 0) return sortKey === 'name' ? 0 : collator.compare(lower(a), lower(b));
        return asc ? c : -c;
      });
      const steps = sortEntriesSteps(input, { sortKey, asc });
      let yields = 0;
      let result;
      for (;;) {
        const step = steps.next();
        if (step.done) {
          result = step.value;
          break;
        }
        yields += 1;
      }
      assert.ok(yields > 1, 'the work comes in pieces');
      assert.deepEqual(result.map((e) => e.path), expected.map((e) => e.path), `${sortKey} ${asc}`);
    }
  });

  test('filterEntries keeps the given order and matches case-insensitively', () => {
    const list = [file('Zed.TXT'), file('a.txt'), file('b.md')];
    assert.deepEqual(names(filterEntries(list, 'TXT')), ['Zed.TXT', 'a.txt']);
    assert.deepEqual(names(filterEntries(list)), ['Zed.TXT', 'a.txt', 'b.md']);
    assert.notEqual(filterEntries(list), list);
  });
});

describe('grouping', () => {
  const groups = (list, key, asc = true, now) =>
    groupEntries(list, key, asc, now).map((g) => [g.label, names(g.entries)]);

  test('none gives no groups', () => {
    assert.deepEqual(groupEntries([file('a')], 'none'), []);
  });

  test('by name: letters in order, digits, Chinese and punctuation under "#", last or first', () => {
    const list = [file('beta'), file('1st'), file(' alpha'), file('报告'), file('_x'), file('Apple'), file('ßig')];
    assert.deepEqual(groups(list, 'name'), [
      ['A', [' alpha', 'Apple']],
      ['B', ['beta']],
      ['#', ['1st', '报告', '_x', 'ßig']],
    ]);
    assert.deepEqual(groups(list, 'name', false).map(([label]) => label), ['#', 'B', 'A']);
  });

  test('by type: folders, extension groups by label, then files without extension', () => {
    const list = [file('x.txt'), file('README'), folder('src'), file('b.pdf'), file('a.PDF', { ext: 'pdf' })];
    assert.deepEqual(groups(list, 'type'), [
      ['文件夹', ['src']],
      ['PDF 文件', ['b.pdf', 'a.PDF']],
      ['TXT 文件', ['x.txt']],
      ['无扩展名文件', ['README']],
    ]);
  });

  test('by size: the bucket edges, folders first', () => {
    const list = [
      file('small', { size: 10240 }),
      file('tiny', { size: 10239 }),
      folder('dir'),
      file('zero', { size: 0 }),
      file('big', { size: 128 * 1024 * 1024 }),
      file('mb', { size: 1024 * 1024 }),
    ];
    assert.deepEqual(groups(list, 'size'), [
      ['文件夹', ['dir']],
      ['空 (0 KB)', ['zero']],
      ['微小 (0–10 KB)', ['tiny']],
      ['小 (10–100 KB)', ['small']],
      ['大 (1–16 MB)', ['mb']],
      ['超大 (>128 MB)', ['big']],
    ]);
  });

  test('labels of unknown buckets are the bucket itself', () => {
    assert.equal(groupLabel('type', 'ext:md'), 'MD 文件');
    assert.equal(groupLabel('size', 'nope'), 'nope');
    assert.equal(groupLabel('modified', 'older'), '更早');
  });
});

describe('date buckets in local time', () => {
  const at = (...parts) => new Date(...parts).getTime();

  test('a Monday after the spring change (Sunday had 23 hours)', () => {
    const now = at(2024, 3, 1, 10, 0); // Monday 1 April 2024
    const rows = [
      [at(2024, 3, 2, 9, 0), 'today'], // in the future
      [at(2024, 3, 1, 0, 0), 'today'],
      [at(2024, 2, 31, 23, 59), 'yesterday'],
      [at(2024, 2, 31, 0, 30), 'yesterday'],
      [at(2024, 2, 30, 23, 30), 'last-week'], // Saturday: 24 hours back would call it yesterday
      [at(2024, 2, 25, 0, 0), 'last-week'],
      [at(2024, 2, 24, 23, 30), 'last-month'], // 7 × 24 hours back would call it last week
      [at(2024, 1, 29, 12, 0), 'this-year'],
      [at(2023, 11, 31, 23, 59), 'older'],
      [0, 'older'],
    ];
    for (const [t, expected] of rows) assert.equal(dateBucket(t, now), expected, new Date(t).toString());
  });

  test('a Monday after the autumn change (Sunday had 25 hours)', () => {
    const now = at(2024, 9, 28, 10, 0); // Monday 28 October 2024
    assert.equal(dateBucket(at(2024, 9, 27, 0, 30), now), 'yesterday');
    assert.equal(dateBucket(at(2024, 9, 26, 23, 30), now), 'last-week');
    assert.equal(dateBucket(at(2024, 9, 21, 0, 0), now), 'last-week');
    assert.equal(dateBucket(at(2024, 9, 20, 23, 59), now), 'this-month');
  });

  test('thresholds overlap at the start of a month and the order decides; January looks back to December', () => {
    const wednesday = at(2024, 4, 1, 12, 0); // Wednesday 1 May 2024: Monday was in April
    assert.equal(dateBucket(at(2024, 3, 29, 8, 0), wednesday), 'this-week');
    assert.equal(dateBucket(at(2024, 3, 28, 8, 0), wednesday), 'last-week');
    assert.equal(dateBucket(at(2024, 3, 2, 8, 0), wednesday), 'last-month');
    const january = at(2025, 0, 15, 12, 0);
    assert.equal(dateBucket(at(2024, 11, 2, 8, 0), january), 'last-month');
    assert.equal(dateBucket(at(2024, 10, 30, 8, 0), january), 'older');
  });

  test('grouping by date follows the bucket order, reversed when descending', () => {
    const now = at(2024, 3, 1, 10, 0);
    const list = [
      file('old', { modified_ms: 1 }),
      file('today', { modified_ms: at(2024, 3, 1, 9, 0) }),
      file('sun', { modified_ms: at(2024, 2, 31, 9, 0) }),
    ];
    const labels = (asc) => groupEntries(list, 'modified', asc, now).map((g) => g.label);
    assert.deepEqual(labels(true), ['今天', '昨天', '更早']);
    assert.deepEqual(labels(false), ['更早', '昨天', '今天']);
  });
});

describe('icon layout', () => {
  const entries = (n) => Array.from({ length: n }, (_, i) => file(`f${i}`));

  test('columns and rows of the three views', () => {
    const large = layoutIconView('large', [{ label: null, entries: entries(5) }], 117, 300);
    assert.equal(large.blocks[0].cols, 1, 'a view narrower than one item still has a column');
    assert.equal(large.totalH, 5 * 112);

    const list = layoutIconView('list', [{ label: 'A', entries: entries(7) }], 400, 100);
    const block = list.blocks[0];
    assert.deepEqual([block.rows, block.cols, block.headerH, block.height], [3, 3, 26, 26 + 60]);
    assert.deepEqual(
      list.cells.slice(0, 4).map((c) => [c.top, c.left]),
      [[26, 0], [46, 0], [66, 0], [26, 150]],
      'column flow fills a column, then the next one to the right',
    );
    assert.equal(list.totalW, 450);

    const cramped = layoutIconView('list', [{ label: 'A', entries: entries(2) }], 0, 10);
    assert.equal(cramped.blocks[0].rows, 1, 'no room at all still holds one row');

    const small = layoutIconView('small', [{ label: 'A', entries: entries(3) }, { label: 'B', entries: entries(2) }], 270, 0);
    assert.deepEqual(small.blocks.map((b) => [b.top, b.cols, b.rows]), [[0, 2, 2], [66, 2, 1]]);
    assert.deepEqual([small.cells[2].top, small.cells[2].left, small.cells[3].top], [46, 0, 92]);
  });

  test('visible cells are exactly those meeting the grown viewport, in layout order', () => {
    const next = random(3);
    const groupsOf = () =>
      Array.from({ length: 1 + Math.floor(next() * 4) }, (_, g) => ({
        label: next() < 0.3 ? null : `G${g}`,
        entries: entries(Math.floor(next() * 400)),
      }));
    for (let round = 0; round < 300; round += 1) {
      const view = ['large', 'small', 'list'][round % 3];
      const width = Math.floor(next() * 900);
      const height = Math.floor(next() * 600);
      const layout = layoutIconView(view, groupsOf(), width, height);
      const rect = {
        top: next() * layout.totalH,
        left: next() * layout.totalW,
        width,
        height,
      };
      const margin = [0, 40, 120][round % 3];
      const expected = layout.cells.filter(
        (c) =>
          c.top < rect.top + rect.height + margin &&
          c.top + c.height > rect.top - margin &&
          c.left < rect.left + rect.width + margin &&
          c.left + c.width > rect.left - margin,
      );
      assert.deepEqual(visibleCells(layout, rect, margin), expected, `round ${round}`);
    }
  });

  test('group headers within the band', () => {
    const layout = layoutIconView(
      'small',
      [{ label: 'A', entries: entries(100) }, { label: 'B', entries: entries(3) }],
      132,
      200,
    );
    const labels = (top) => visibleGroupHeaders(layout, { top, height: 200 }).map((b) => b.label);
    assert.deepEqual(labels(0), ['A']);
    assert.deepEqual(labels(1900), ['B']);
    assert.deepEqual(labels(1000), []);
  });
});
