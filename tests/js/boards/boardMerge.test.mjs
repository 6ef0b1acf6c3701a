// Taking a board saved elsewhere while this window has edits of its own: what each side changed survives.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { mergeBoardContent, sameJson } from '../../../frontend/src/boards/model/boardMerge.js';

const tile = (id, extra = {}) => ({
  id,
  data: { kind: 'folder', tabs: { paths: [`/home/u/${id}`], active: 0 } },
  title: null,
  rolledUp: false,
  locked: false,
  ...extra,
});
const content = (tiles, extra = {}) => ({ name: 'N', activeTileId: tiles[0]?.id ?? null, tiles, ...extra });
const ids = (merged) => merged.tiles.map((t) => t.id);
const byId = (merged, id) => merged.tiles.find((t) => t.id === id);

describe('merging a newer board with this window\'s own edits', () => {
  const base = content([tile('a'), tile('b'), tile('c')]);
  const cases = [
    {
      name: 'each side locked a different tile: both locks are kept',
      local: content([tile('a', { locked: true }), tile('b'), tile('c')]),
      remote: content([tile('a'), tile('b', { locked: true }), tile('c')]),
      check: (m) => {
        assert.equal(byId(m, 'a').locked, true);
        assert.equal(byId(m, 'b').locked, true);
        assert.equal(m.kept, true);
      },
    },
    {
      name: 'different fields of one tile: both are kept',
      local: content([tile('a', { title: '工作' }), tile('b'), tile('c')]),
      remote: content([tile('a', { rolledUp: true }), tile('b'), tile('c')]),
      check: (m) => assert.deepEqual([byId(m, 'a').title, byId(m, 'a').rolledUp], ['工作', true]),
    },
    {
      name: 'the same field on both sides: the local edit, made after the remote save reached the file, wins',
      local: content([tile('a', { title: 'here' }), tile('b'), tile('c')]),
      remote: content([tile('a', { title: 'there' }), tile('b'), tile('c')]),
      check: (m) => assert.equal(byId(m, 'a').title, 'here'),
    },
    {
      name: 'a navigation here and a new tile there',
      local: content([
        tile('a', { data: { kind: 'folder', tabs: { paths: ['/srv'], active: 0 } } }),
        tile('b'),
        tile('c'),
      ]),
      remote: content([tile('a'), tile('b'), tile('c'), tile('d')]),
      check: (m) => {
        assert.deepEqual(ids(m), ['a', 'b', 'c', 'd']);
        assert.deepEqual(byId(m, 'a').data.tabs.paths, ['/srv']);
      },
    },
    {
      name: 'a tile added here is appended; one removed there while edited here stays removed',
      local: content([tile('a'), tile('b', { locked: true }), tile('c'), tile('n')]),
      remote: content([tile('a'), tile('c')]),
      check: (m) => assert.deepEqual(ids(m), ['a', 'c', 'n']),
    },
    {
      name: 'a tile closed here stays closed though it changed there',
      local: content([tile('a'), tile('c')]),
      remote: content([tile('a'), tile('b', { title: 'x' }), tile('c')]),
      check: (m) => assert.deepEqual(ids(m), ['a', 'c']),
    },
    {
      name: 'no edit here: the remote board as it is, nothing kept',
      local: content([tile('a'), tile('b'), tile('c')]),
      remote: content([tile('c'), tile('a', { opacity: 40 })], { name: 'M', activeTileId: 'c' }),
      check: (m) => {
        assert.deepEqual(ids(m), ['c', 'a']);
        assert.equal(byId(m, 'a').opacity, 40);
        assert.equal(m.name, 'M');
        assert.equal(m.activeTileId, 'c');
        assert.equal(m.kept, false);
      },
    },
    {
      name: 'a field removed here (opacity cleared) stays removed',
      local: content([tile('a'), tile('b'), tile('c')]),
      remote: content([tile('a', { opacity: 40 }), tile('b'), tile('c')]),
      base: content([tile('a', { opacity: 70 }), tile('b'), tile('c')]),
      check: (m) => assert.equal(byId(m, 'a').opacity, undefined),
    },
    {
      name: 'an active tile that went away falls back to the remote one',
      local: content([tile('a'), tile('b'), tile('c')], { activeTileId: 'b' }),
      remote: content([tile('a'), tile('c')], { activeTileId: 'c' }),
      check: (m) => assert.equal(m.activeTileId, 'c'),
    },
    {
      name: 'a rename here is kept over the remote content',
      local: content([tile('a'), tile('b'), tile('c')], { name: '新名字' }),
      remote: content([tile('a', { locked: true }), tile('b'), tile('c')]),
      check: (m) => {
        assert.equal(m.name, '新名字');
        assert.equal(byId(m, 'a').locked, true);
        assert.equal(m.kept, true);
      },
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const before = structuredClone(c.remote);
      const merged = mergeBoardContent(c.base ?? base, c.local, c.remote);
      c.check(merged);
      assert.deepEqual(c.remote, before, 'the remote board is not changed');
    });
  }

  test('equality ignores the order of keys, never of array items', () => {
    assert.equal(sameJson({ paths: ['/a'], active: 0 }, { active: 0, paths: ['/a'] }), true);
    assert.equal(sameJson(['/a', '/b'], ['/b', '/a']), false);
    assert.equal(sameJson({ a: 1 }, { a: 1, b: undefined }), true);
    assert.equal(sameJson({ a: null }, {}), false);
  });
});
