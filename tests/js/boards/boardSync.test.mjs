// What a save sends and which changes a window takes over.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { adoptionOf, buildBoardPatch, isNewerSave } from '../../../frontend/src/boards/model/boardSync.js';

const snapshot = {
  id: 'b_1',
  name: 'N',
  tiles: [{ id: 't1' }],
  layouts: { main: { t1: { x: 0, y: 0, w: 300, h: 200 } }, board: {}, desktop: {} },
  viewSizes: { main: { w: 1200, h: 800 } },
  activeTileId: 't1',
  createdMs: 1,
  updatedMs: 500,
};

describe('buildBoardPatch', () => {
  test('what goes into a patch for each kind of edit', () => {
    const rects = snapshot.layouts.main;
    const cases = [
      ['nothing pending', { content: false, layout: false }, 'main', null],
      ['no pending record', undefined, 'main', null],
      ['content', { content: true }, 'main', { rev: 500, name: 'N', tiles: snapshot.tiles, activeTileId: 't1' }],
      [
        'layout with a stored size',
        { layout: true },
        'main',
        { rev: 500, layout: { view: 'main', rects, size: { w: 1200, h: 800 } } },
      ],
      ['layout of a view without a size', { layout: true }, 'board', { rev: 500, layout: { view: 'board', rects: {} } }],
      [
        'both',
        { content: true, layout: true },
        'main',
        {
          rev: 500,
          name: 'N',
          tiles: snapshot.tiles,
          activeTileId: 't1',
          layout: { view: 'main', rects, size: { w: 1200, h: 800 } },
        },
      ],
    ];
    for (const [name, pending, view, want] of cases) assert.deepEqual(buildBoardPatch(snapshot, pending, view), want, name);
  });

  test('a view missing from the layouts sends an empty map; a missing active tile is sent as null', () => {
    const bare = { id: 'b', name: 'N', tiles: [], updatedMs: 9 };
    assert.deepEqual(buildBoardPatch(bare, { content: true, layout: true }, 'desktop'), {
      rev: 9,
      name: 'N',
      tiles: [],
      activeTileId: null,
      layout: { view: 'desktop', rects: {} },
    });
  });
});

describe('isNewerSave', () => {
  test('only a save of the shown board whose stored revision is strictly greater', () => {
    const shown = { id: 'b_1', updatedMs: 100 };
    const saved = { id: 'b_1', reason: 'saved', rev: 101, domains: [] };
    const cases = [
      ['one higher', saved, { id: 'b_1', updatedMs: 101 }, true],
      ['equal', saved, { id: 'b_1', updatedMs: 100 }, false],
      ['older', saved, { id: 'b_1', updatedMs: 99 }, false],
      ['another board', { ...saved, id: 'b_2' }, { id: 'b_2', updatedMs: 500 }, false],
      ['loaded board of another id', saved, { id: 'b_2', updatedMs: 500 }, false],
      ['deleted', { ...saved, reason: 'deleted' }, { id: 'b_1', updatedMs: 500 }, false],
      ['current', { ...saved, reason: 'current' }, { id: 'b_1', updatedMs: 500 }, false],
      ['no change', null, { id: 'b_1', updatedMs: 500 }, false],
    ];
    for (const [name, change, loaded, want] of cases) assert.equal(isNewerSave(shown, change, loaded), want, name);
  });
});

describe('adoptionOf', () => {
  test('domains decide between the whole board, the name and this view layout', () => {
    const cases = [
      [undefined, 'main', { whole: true, name: false, layouts: false }],
      [[], 'main', { whole: true, name: false, layouts: false }],
      [['content'], 'main', { whole: true, name: false, layouts: false }],
      [['name', 'content'], 'main', { whole: true, name: false, layouts: false }],
      [['name'], 'main', { whole: false, name: true, layouts: false }],
      [['layout:main'], 'main', { whole: false, name: false, layouts: true }],
      [['layout:main'], 'board', { whole: false, name: false, layouts: false }],
      [['name', 'layout:board'], 'board', { whole: false, name: true, layouts: true }],
    ];
    for (const [domains, view, want] of cases) assert.deepEqual(adoptionOf(domains, view), want, `${domains} ${view}`);
  });
});
