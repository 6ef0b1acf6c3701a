// Which items the fences of a board hold: one fence per item, icon positions carried with a moved
// membership, block reordering (forward drags land where they were put down), items a move took away,
// where closing a fence puts items back, and which fence lies under a canvas point.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  addFenceItems,
  fenceAt,
  originMoves,
  removeFenceItems,
  removeMovedMembers,
  reorderFenceItems,
  reorderSlot,
} from '../../../frontend/src/boards/model/fenceMembership.js';

const D = '/home/u/Desktop';
const fence = (id, items, extra = {}) => ({ id, data: { kind: 'fence', items, ...extra } });
const itemsOf = (tiles) => Object.fromEntries(tiles.filter((t) => t.data.kind === 'fence').map((t) => [t.id, t.data.items]));

describe('adding and removing items', () => {
  test('an item lives in one fence: the other lets it go, its icon position comes along, its origin does not', () => {
    const tiles = [
      { id: 'folder', data: { kind: 'folder' } },
      fence('f1', [`${D}/a`, `${D}/b`], {
        origins: { [`${D}/a`]: '/elsewhere/a', [`${D}/b`]: '/elsewhere/b' },
        iconOrigins: { [`${D}/a`]: { x: 10, y: 20 } },
      }),
      fence('f2', [`${D}/c`]),
    ];
    const change = addFenceItems(tiles, 'f2', [`${D}/a`, `${D}/c`, `${D}/a`, '', `${D}/new`]);
    assert.deepEqual(change, { added: [`${D}/a`, `${D}/new`], touched: ['f1'] });
    assert.deepEqual(itemsOf(tiles), { f1: [`${D}/b`], f2: [`${D}/c`, `${D}/a`, `${D}/new`] });
    assert.deepEqual(tiles[1].data.origins, { [`${D}/b`]: '/elsewhere/b' });
    assert.equal(tiles[1].data.iconOrigins, undefined);
    assert.deepEqual(tiles[2].data.iconOrigins, { [`${D}/a`]: { x: 10, y: 20 } });
    assert.equal(tiles[2].data.origins, undefined);

    // Held already (by key: another spelling of the same path), or not a fence: nothing.
    assert.equal(addFenceItems(tiles, 'f2', [`${D}//a/`]), null);
    assert.equal(addFenceItems(tiles, 'folder', ['/x']), null);
  });

  test('names that differ only in case are two items: added, moved on and reordered apart', () => {
    const tiles = [fence('f1', [`${D}/A.txt`], { iconOrigins: { [`${D}/A.txt`]: { x: 1, y: 2 } } }), fence('f2', [])];
    assert.deepEqual(addFenceItems(tiles, 'f1', [`${D}/a.txt`]), { added: [`${D}/a.txt`], touched: [] });
    assert.deepEqual(itemsOf(tiles), { f1: [`${D}/A.txt`, `${D}/a.txt`], f2: [] });
    assert.equal(reorderFenceItems(tiles, 'f1', [`${D}/a.txt`], 0), true);
    assert.deepEqual(itemsOf(tiles), { f1: [`${D}/a.txt`, `${D}/A.txt`], f2: [] });
    // A second fence taking a.txt leaves A.txt, and the icon position kept for it, where they were.
    assert.deepEqual(addFenceItems(tiles, 'f2', [`${D}/a.txt`]), { added: [`${D}/a.txt`], touched: ['f1'] });
    assert.deepEqual(itemsOf(tiles), { f1: [`${D}/A.txt`], f2: [`${D}/a.txt`] });
    assert.deepEqual(tiles[0].data.iconOrigins, { [`${D}/A.txt`]: { x: 1, y: 2 } });
    assert.equal(tiles[1].data.iconOrigins, undefined);
  });

  test('removing compares exactly, takes the origin along and keeps the icon position', () => {
    const tiles = [fence('f1', ['/d/a', '/d/b'], { origins: { '/d/a': '/o/a' }, iconOrigins: { '/d/a': { x: 1, y: 2 } } })];
    assert.equal(removeFenceItems(tiles, 'f1', ['/d/A', '/d/c']), false);
    assert.equal(removeFenceItems(tiles, 'f1', ['/d/a']), true);
    assert.deepEqual(tiles[0].data, { kind: 'fence', items: ['/d/b'], iconOrigins: { '/d/a': { x: 1, y: 2 } } });
  });

  test('a finished move drops its sources from every fence, with their origins; a copy drops nothing', () => {
    const tiles = [fence('f1', ['/d/a', '/d/b'], { origins: { '/d/a': '/o/a' } }), fence('f2', ['/d/b']), fence('f3', ['/d/z'])];
    const results = [{ source: '/d/a', dest: '/x/a' }, { source: '/d/b', dest: '/x/b' }];
    assert.deepEqual(removeMovedMembers(tiles, 'copy', results), []);
    assert.deepEqual(removeMovedMembers(tiles, 'move', []), []);
    assert.deepEqual(removeMovedMembers(tiles, 'move', results), ['f1', 'f2']);
    assert.deepEqual(itemsOf(tiles), { f1: [], f2: [], f3: ['/d/z'] });
    assert.equal(tiles[0].data.origins, undefined, 'no restore may move a file the fence no longer holds');
  });

  test('closing puts items back into the folders they came from, in item order', () => {
    const tile = fence('f1', ['/d/b', '/d/a', '/d/root'], { origins: { '/d/a': '/o/a', '/d/b': '/p/q/b', '/d/root': '/' } });
    assert.deepEqual(originMoves(tile), [
      { item: '/d/b', from: '/p/q/b', folder: '/p/q' },
      { item: '/d/a', from: '/o/a', folder: '/o' },
    ]);
    assert.deepEqual(originMoves(fence('f2', ['/d/a'])), []);
  });
});

describe('reordering', () => {
  const items = ['a', 'b', 'c', 'd', 'e'].map((n) => `/d/${n}`);

  test('the block keeps its order and goes in at the index among the others', () => {
    const cases = [
      [['/d/b', '/d/d'], 0, ['b', 'd', 'a', 'c', 'e']],
      [['/d/d', '/d/b'], 2, ['a', 'c', 'b', 'd', 'e']],
      [['/d/a'], 99, ['b', 'c', 'd', 'e', 'a']],
      [['/d/e'], -3, ['e', 'a', 'b', 'c', 'd']],
    ];
    for (const [paths, index, order] of cases) {
      const tiles = [fence('f', items.slice())];
      assert.equal(reorderFenceItems(tiles, 'f', paths, index), true, `${paths} @ ${index}`);
      assert.deepEqual(tiles[0].data.items, order.map((n) => `/d/${n}`));
    }
    const tiles = [fence('f', items.slice())];
    assert.equal(reorderFenceItems(tiles, 'f', ['/d/a'], 0), false, 'unchanged');
    assert.equal(reorderFenceItems(tiles, 'f', ['/d/none'], 0), false, 'not held');
  });

  test('the slot among the others from the insertion index among the cells, which still show the dragged items', () => {
    const cells = items;
    // a put down between c and d (cell index 3) ends after c, not after d.
    assert.equal(reorderSlot(cells, 3, ['/d/a'], items), 2);
    const tiles = [fence('f', items.slice())];
    reorderFenceItems(tiles, 'f', ['/d/a'], reorderSlot(cells, 3, ['/d/a'], items));
    assert.deepEqual(tiles[0].data.items, ['b', 'c', 'a', 'd', 'e'].map((n) => `/d/${n}`));
    // Backwards, at the end, on the dragged cell itself, and past a cell that the pane does not draw.
    assert.equal(reorderSlot(cells, 1, ['/d/d'], items), 1);
    assert.equal(reorderSlot(cells, 5, ['/d/a'], items), 4);
    assert.equal(reorderSlot(cells, 0, ['/d/a'], items), 0);
    assert.equal(reorderSlot(['/d/a', '/d/c'], 1, ['/d/a'], items), 1);
  });
});

describe('the fence under a point', () => {
  test('the first in board order, edges included, never in the title band', () => {
    const tiles = [fence('f1', []), { id: 'x', data: { kind: 'folder' } }, fence('f2', [])];
    const rects = { f1: { x: 100, y: 100, w: 200, h: 200 }, x: { x: 0, y: 0, w: 999, h: 999 }, f2: { x: 250, y: 150, w: 200, h: 200 } };
    const cases = [
      [260, 200, 'f1'],
      [100, 300, 'f1'],
      [300, 127, 'f1'],
      [300, 126, null],
      [400, 180, 'f2'],
      [400, 176, null],
      [460, 200, null],
    ];
    for (const [x, y, id] of cases) assert.equal(fenceAt(tiles, rects, x, y), id, `${x},${y}`);
  });
});
