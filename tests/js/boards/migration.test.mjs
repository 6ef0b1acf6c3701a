// The board the main window opens at start, through a stand-in board client: the first start from the
// records earlier versions left in local storage (tab sets, favourites well-formed and not), and the
// choice among stored boards when the one to open no longer loads.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { loadOrMigrateBoard } from '../../../frontend/src/boards/panel/firstBoard.js';
import { readLegacyFavorites } from '../../../frontend/src/boards/panel/model/migration.js';
import { normalizePaneTabs } from '../../../frontend/src/store/localSettings.js';

function fakeClient({ list = [], current = null, boards = {}, failSave = null } = {}) {
  const calls = [];
  return {
    calls,
    saved: [],
    list: async () => list,
    current: async () => current,
    load: async (id) => {
      calls.push(['load', id]);
      if (!(id in boards)) throw 'board missing';
      return boards[id];
    },
    async save(board) {
      if (failSave && failSave(board)) throw 'disk full';
      this.saved.push(structuredClone(board));
    },
    setCurrent: async (id) => calls.push(['setCurrent', id]),
  };
}

function quietly(run) {
  const warn = console.warn;
  const warnings = [];
  console.warn = (...args) => warnings.push(args.map(String).join(' '));
  return run().finally(() => (console.warn = warn)).then((value) => ({ value, warnings }));
}

const folderPaths = (board) => board.tiles.map((tile) => tile.data.tabs.paths);

describe('first start', () => {
  test('tab sets at positions 0 and 2 make a main board of two tiles, and each favourite a board of four', async () => {
    const client = fakeClient();
    const paneTabs = normalizePaneTabs([{ paths: ['/a', '/a/b'], active: 1 }, null, '/c', { paths: [7] }]);
    const favorites = [
      { name: '工作', paths: ['/w1', '/w2'] },
      { name: '', paths: ['/x', '/y', '/z', '/q'] },
    ];
    const toasts = [];
    const { value: main } = await quietly(() =>
      loadOrMigrateBoard({
        boardClient: client,
        knownDirs: async () => ({ home: '/home/u' }),
        localStore: { paneTabs, favorites },
        toast: (...args) => toasts.push(args),
      }),
    );
    assert.equal(main.name, '主画板');
    assert.deepEqual(folderPaths(main), [['/a', '/a/b'], ['/c']]);
    assert.equal(main.tiles[0].data.tabs.active, 1);
    assert.equal(main.activeTileId, main.tiles[0].id);
    assert.deepEqual(client.saved.map((b) => b.name), ['主画板', '工作', '画板']);
    const [, work, unnamed] = client.saved;
    assert.deepEqual(folderPaths(work), [['/w1'], ['/w2'], [''], ['']]);
    assert.equal(unnamed.tiles.length, 4);
    assert.equal(work.createdMs, unnamed.createdMs);
    assert.equal(work.updatedMs, work.createdMs);
    assert.deepEqual(client.calls.at(-1), ['setCurrent', main.id]);
    assert.deepEqual(toasts, []);
  });

  test('without legacy records the main board is one tile on the home folder, or on This PC with a toast', async () => {
    for (const [knownDirs, path, toast] of [
      [async () => ({ home: '/home/u' }), '/home/u', null],
      [async () => Promise.reject('no such folder'), '', ['无法读取主目录，已打开此电脑：no such folder', 'error']],
    ]) {
      const client = fakeClient();
      const toasts = [];
      const main = await loadOrMigrateBoard({
        boardClient: client,
        knownDirs,
        localStore: { paneTabs: normalizePaneTabs(null), favorites: [] },
        toast: (...args) => toasts.push(args),
      });
      assert.deepEqual(folderPaths(main), [[path]]);
      assert.deepEqual(client.saved.map((b) => b.id), [main.id]);
      assert.deepEqual(toasts, toast ? [toast] : []);
    }
  });

  test('malformed favourites are skipped with a warning and the first start still ends with a current board', async () => {
    for (const [stored, kept] of [
      [{ name: 'not a list' }, []],
      ['text', []],
      [[{ name: 'ok', paths: ['/a'] }, { name: 'no paths' }, null, 'x', { name: 'bad', paths: 'nope' }], ['ok']],
    ]) {
      const client = fakeClient();
      const { value: main, warnings } = await quietly(() =>
        loadOrMigrateBoard({
          boardClient: client,
          knownDirs: async () => ({ home: '/h' }),
          localStore: { paneTabs: normalizePaneTabs(null), favorites: stored },
          toast: () => {},
        }),
      );
      assert.deepEqual(client.saved.slice(1).map((b) => b.name), kept);
      assert.ok(warnings.length >= 1, `a warning for ${JSON.stringify(stored)}`);
      assert.deepEqual(client.calls.at(-1), ['setCurrent', main.id]);
    }
  });

  test('a failed save of a favourite fails the start, with the boards saved before it kept', async () => {
    const client = fakeClient({ failSave: (board) => board.name === '坏' });
    const start = loadOrMigrateBoard({
      boardClient: client,
      knownDirs: async () => ({ home: '/h' }),
      localStore: { paneTabs: normalizePaneTabs(null), favorites: [{ name: '好', paths: [] }, { name: '坏', paths: [] }] },
      toast: () => {},
    });
    await assert.rejects(start, /disk full/);
    assert.deepEqual(client.saved.map((b) => b.name), ['主画板', '好']);
  });

  test('the legacy favourites reader keeps names and at most four paths', () => {
    assert.deepEqual(readLegacyFavorites([{ name: 3, paths: ['/1', '/2', '/3', '/4', '/5'] }]).favorites, [
      { name: '', paths: ['/1', '/2', '/3', '/4'] },
    ]);
    assert.deepEqual(readLegacyFavorites(undefined), { favorites: [], warnings: [] });
  });
});

describe('stored boards', () => {
  const listOf = (...ids) => ids.map((id, i) => ({ id, name: id, updated_ms: 100 - i }));
  const board = (id) => ({ id, name: id, tiles: [] });

  test('the board to open: the current one when listed, else the most recently updated; unloadable ones are passed over', async () => {
    for (const [current, loadable, expected, tried] of [
      ['b', ['a', 'b', 'c'], 'b', ['b']],
      ['gone', ['a', 'b'], 'a', ['a']],
      [null, ['a'], 'a', ['a']],
      ['b', ['c'], 'c', ['b', 'a', 'c']],
    ]) {
      const boards = Object.fromEntries(loadable.map((id) => [id, board(id)]));
      const client = fakeClient({ list: listOf('a', 'b', 'c'), current, boards });
      const { value } = await quietly(() => loadOrMigrateBoard({ boardClient: client, localStore: {}, toast: () => {} }));
      assert.equal(value.id, expected);
      assert.deepEqual(client.calls.filter(([kind]) => kind === 'load').map(([, id]) => id), tried);
      assert.equal(client.calls.some(([kind]) => kind === 'setCurrent'), false, 'the current board is left alone');
    }
  });

  test('when no listed board loads the start fails', async () => {
    const client = fakeClient({ list: listOf('a', 'b'), current: 'a' });
    await quietly(() =>
      assert.rejects(loadOrMigrateBoard({ boardClient: client, localStore: {}, toast: () => {} }), /board missing/),
    );
    assert.deepEqual(client.saved, [], 'no migration over stored boards');
  });
});
