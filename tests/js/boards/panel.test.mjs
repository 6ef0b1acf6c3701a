// The board panel and the main window's board actions over stand-in clients: what a row says and offers,
// the documents save-as and overwrite send, the keys of the board pages, drawings of the panel that
// overlap, a rename of the shown board racing a save, and the recovery from a deleted board.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { installDom } from '../support/dom.mjs';

installDom({ width: 1200, height: 800 });
const {
  boardMenuPlan,
  boardSavedAs,
  boardSubtitle,
  desktopSubtitle,
  overwritePatch,
  proposedBoardName,
  startCandidates,
  typedName,
} = await import('../../../frontend/src/boards/panel/model/panelModel.js');
const { boardIdFromQuery, boardKeyAction } = await import('../../../frontend/src/boards/panel/model/boardKeys.js');
const { isTextFieldTarget } = await import('../../../frontend/src/kit/keyGuards.js');
const { BoardPanel } = await import('../../../frontend/src/boards/panel/BoardPanel.js');
const { BoardActions } = await import('../../../frontend/src/boards/panel/boardActions.js');

const folder = (id, paths, active = 0) => ({ id, data: { kind: 'folder', tabs: { paths, active } } });
const smart = (id) => ({ id, data: { kind: 'smart', rule: { roots: ['/'] } } });

describe('what the panel shows', () => {
  test('a row names the first four folder tiles by their active folder and counts the folder tiles', () => {
    const six = ['/a', '/b/', '/c', '/d', '/e', '/f'].map((p, i) => folder(`t${i}`, [p]));
    for (const [tiles, expected] of [
      [six, 'a · b · c · d · 6 格'],
      [[smart('s1'), smart('s2')], '空画板 · 0 格'],
      [[], '空画板 · 0 格'],
      [[folder('t', ['']), folder('u', ['/'])], '此电脑 · / · 2 格'],
      [[folder('t', ['/x', '/y/z'], 9), smart('s'), folder('u', ['/q'], -3)], 'z · q · 2 格'],
      [[{ id: 't', data: { kind: 'folder', tabs: { paths: [], active: 0 } } }], '此电脑 · 1 格'],
    ]) {
      assert.equal(boardSubtitle({ tiles }), expected);
    }
    assert.equal(desktopSubtitle({ tiles: [smart('a'), smart('b')] }), '2 格 · 只在桌面上显示');
    assert.equal(desktopSubtitle({ tiles: [] }), '空 · 用格子的 ⋯ 菜单「移动到桌面」');
  });

  test('the shown board cannot be overwritten and its delete item is disabled, not dangerous', () => {
    const items = (shown) => boardMenuPlan(shown).map((s) => (s.separator ? '|' : `${s.item}${s.disabled ? '-' : ''}${s.danger ? '!' : ''}`));
    assert.deepEqual(items(true), ['openWindow', 'rename', '|', 'remove-']);
    assert.deepEqual(items(false), ['openWindow', '|', 'overwrite', 'rename', '|', 'remove!']);
  });

  test('names: the proposal counts the listed boards, and a blank answer is no name', () => {
    assert.equal(proposedBoardName(2), '画板 3');
    assert.equal(proposedBoardName(0), '画板 1');
    for (const [text, name] of [['  新 ', '新'], ['   ', null], ['', null], [null, null]]) assert.equal(typedName(text), name);
  });

  test('save-as keeps tiles and window layouts with a new id and time, and no place on the desktop', () => {
    const rect = { x: 0, y: 0, w: 300, h: 200 };
    const snapshot = {
      id: 'old',
      name: '旧',
      tiles: [folder('t1', ['/a'])],
      activeTileId: 't1',
      layouts: { main: { t1: rect }, board: { t1: rect }, desktop: { t1: rect } },
      viewSizes: { main: { w: 1000, h: 700 } },
      createdMs: 1,
      updatedMs: 2,
    };
    const board = boardSavedAs(snapshot, { id: 'new', name: '新', now: 50 });
    assert.deepEqual(
      { id: board.id, name: board.name, created: board.createdMs, updated: board.updatedMs, active: board.activeTileId },
      { id: 'new', name: '新', created: 50, updated: 50, active: 't1' },
    );
    assert.deepEqual(board.layouts, { main: { t1: rect }, board: { t1: rect }, desktop: {} });
    assert.deepEqual(board.viewSizes, { main: { w: 1000, h: 700 } });
    assert.equal(snapshot.layouts.desktop.t1, rect, 'the shown board keeps its own desktop layout');

    assert.deepEqual(overwritePatch(snapshot, '目标', 9), {
      rev: 9,
      name: '目标',
      tiles: snapshot.tiles,
      activeTileId: 't1',
      layout: { view: 'main', rects: { t1: rect }, size: { w: 1000, h: 700 } },
    });
    assert.deepEqual(overwritePatch({ tiles: [] }, 'x', 1).layout, { view: 'main', rects: {} });
  });

  test('the boards tried at start', () => {
    const list = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    assert.deepEqual(startCandidates(list, 'b'), ['b', 'a', 'c']);
    assert.deepEqual(startCandidates(list, 'x'), ['a', 'b', 'c']);
    assert.deepEqual(startCandidates(null, 'x'), []);
  });
});

describe('keys of the board pages', () => {
  test('digits, close-tile and search', () => {
    for (const [event, options, expected] of [
      [{ key: '1' }, {}, { kind: 'activate', index: 0 }],
      [{ key: '9', shiftKey: true }, {}, { kind: 'activate', index: 8 }],
      [{ key: '0' }, {}, null],
      [{ key: '3', ctrlKey: true }, {}, null],
      [{ key: '3', altKey: true }, {}, null],
      [{ key: 'W', ctrlKey: true, shiftKey: true }, {}, { kind: 'closeTile' }],
      [{ key: 'w', metaKey: true, shiftKey: true }, {}, { kind: 'closeTile' }],
      [{ key: 'w', ctrlKey: true }, {}, null],
      [{ key: 'F', ctrlKey: true, shiftKey: true }, { search: true }, { kind: 'search' }],
      [{ key: 'f', ctrlKey: true, shiftKey: true }, {}, null],
      [{ key: 'Escape' }, { search: true }, null],
    ]) {
      assert.deepEqual(boardKeyAction(event, options), expected, JSON.stringify(event));
    }
    assert.equal(isTextFieldTarget(document.createElement('input')), true);
    assert.equal(isTextFieldTarget(document.createElement('div')), false);
  });

  test('the board a window address names', () => {
    for (const [query, id] of [
      ['?host=board&id=b_1-x', 'b_1-x'],
      ['?host=board', null],
      ['?host=board&id=', null],
      [`?host=board&id=${'a'.repeat(64)}`, 'a'.repeat(64)],
      [`?host=board&id=${'a'.repeat(65)}`, null],
      ['?host=board&id=a.b', null],
      ['?host=board&id=..%2Fx', null],
    ]) {
      assert.equal(boardIdFromQuery(query), id, query);
    }
  });
});

// A client whose answers the test releases one by one.
function gatedClient(boards) {
  const gates = [];
  const gate = (value) =>
    new Promise((resolve) => {
      gates.push(() => resolve(typeof value === 'function' ? value() : value));
    });
  return {
    gates,
    list: () => gate(() => boards.map(({ id, name }) => ({ id, name, updated_ms: 1 }))),
    load: (id) => gate(() => boards.find((b) => b.id === id)),
    desktop: () => gate({ id: 'desktop', name: '桌面', tiles: [] }),
  };
}

const flush = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

describe('the board panel', () => {
  test('overlapping drawings end with one head and one list, the later one’s', async () => {
    const boards = [{ id: 'a', name: '甲', tiles: [] }, { id: 'b', name: '乙', tiles: [] }];
    const client = gatedClient(boards);
    const panel = new BoardPanel({ boardClient: client, shownId: () => 'a' });
    document.body.append(panel.element);
    const first = panel.render();
    await flush();
    client.gates.shift()(); // the first drawing's list
    await flush();
    boards[1].name = '乙二';
    const second = panel.render();
    // Release everything, oldest first: the first drawing wakes up after the second has begun.
    while (client.gates.length) {
      client.gates.shift()();
      await flush();
    }
    await Promise.all([first, second]);
    assert.equal(panel.element.querySelectorAll('.fav-head').length, 1);
    assert.equal(panel.element.querySelectorAll('.fav-list').length, 1);
    const names = [...panel.element.querySelectorAll('.fav-row .fav-name')].map((n) => n.textContent);
    assert.deepEqual(names, ['桌面画板', '甲（当前）', '乙二']);
    assert.ok(panel.element.querySelector('.fav-row.current[data-board-id="a"]'));
    panel.dispose();
  });

  test('a failed list leaves the head alone; a board that fails to load is left out', async () => {
    const panel = new BoardPanel({
      boardClient: { list: async () => Promise.reject('no'), desktop: async () => ({ tiles: [] }) },
      shownId: () => null,
    });
    const warn = console.warn;
    console.warn = () => {};
    await panel.render().finally(() => (console.warn = warn));
    assert.equal(panel.element.children.length, 1);
    assert.ok(panel.element.querySelector('.fav-head'));

    const partial = new BoardPanel({
      boardClient: {
        list: async () => [{ id: 'ok' }, { id: 'gone' }],
        load: async (id) => (id === 'ok' ? { id, name: '好', tiles: [] } : Promise.reject('missing')),
        desktop: async () => Promise.reject('no desktop'),
      },
      shownId: () => null,
    });
    const error = console.error;
    console.error = () => {};
    await partial.render().finally(() => (console.error = error));
    assert.deepEqual([...partial.element.querySelectorAll('.fav-row')].map((r) => r.dataset.boardId), ['ok']);
  });
});

// A surface that keeps what the actions read and write.
function stubSurface(board) {
  return {
    board: structuredClone(board),
    pending: { content: false, layout: false },
    marks: [],
    get id() {
      return this.board.id;
    },
    get name() {
      return this.board.name;
    },
    get updatedMs() {
      return this.board.updatedMs;
    },
    setName(name) {
      this.board.name = name;
    },
    markSaved(rev) {
      this.marks.push(rev);
      this.board.updatedMs = rev;
    },
    dropPending(kind) {
      this.pending[kind] = false;
    },
    snapshot() {
      this.board.updatedMs = Date.now();
      return structuredClone(this.board);
    },
    replaceBoard(raw) {
      const flushed = this.pending.content || this.pending.layout ? structuredClone(this.board) : null;
      this.flushedOnReplace = flushed;
      this.board = structuredClone(raw);
      return Promise.resolve(null);
    },
  };
}

describe('board actions', () => {
  const shown = { id: 'a', name: '甲', tiles: [], updatedMs: 10 };

  test('renaming the shown board names the surface before the patch is answered', async () => {
    const surface = stubSurface(shown);
    let answer;
    const store = {
      id: 'a',
      revision: 10,
      rename: (name) =>
        new Promise((resolve) => {
          answer = () => {
            store.revision = 20;
            resolve(20);
          };
          store.sentName = name;
        }),
    };
    const rendered = [];
    const actions = new BoardActions(
      {
        boardClient: { load: async () => shown },
        prompt: async () => '  新名字 ',
        toast: () => {},
      },
      { store, surfaceOf: () => surface, panel: { renderIfOpen: () => rendered.push(1), hide() {} } },
    );
    const renaming = actions.renameBoard('a');
    await flush();
    assert.equal(surface.name, '新名字', 'a save taken now carries the new name');
    assert.equal(store.sentName, '新名字');
    answer();
    await renaming;
    assert.deepEqual(surface.marks, [20]);
    assert.deepEqual(rendered, [1]);
  });

  test('a failed rename of the shown board puts the old name back and says so', async () => {
    const surface = stubSurface(shown);
    const toasts = [];
    const actions = new BoardActions(
      { boardClient: { load: async () => shown }, prompt: async () => '新', toast: (...a) => toasts.push(a) },
      { store: { id: 'a', rename: async () => Promise.reject('磁盘已满') }, surfaceOf: () => surface },
    );
    await actions.renameBoard('a');
    assert.equal(surface.name, '甲');
    assert.deepEqual(toasts, [['无法重命名：磁盘已满', 'error']]);
  });

  test('a deletion of the shown board drops its waiting save, then switches or reports the loss', async () => {
    for (const [list, expectedToast, switched] of [
      [[{ id: 'b', name: '乙' }], ['已切换画板：乙', 'info'], true],
      [[], ['当前画板已被删除', 'error'], false],
      [null, ['当前画板已被删除', 'error'], false],
    ]) {
      const surface = stubSurface(shown);
      surface.pending = { content: true, layout: true };
      const toasts = [];
      const shownInStore = [];
      const actions = new BoardActions(
        {
          boardClient: {
            list: async () => (list === null ? Promise.reject('gone') : list),
            load: async (id) => ({ id, name: '乙', tiles: [] }),
            setCurrent: async () => null,
          },
          toast: (...a) => toasts.push(a),
        },
        { store: { show: (b) => shownInStore.push(b.id) }, surfaceOf: () => surface, panel: { hide() {} } },
      );
      const warn = console.warn;
      console.warn = () => {};
      await actions.recoverFromDeletedBoard().finally(() => (console.warn = warn));
      assert.deepEqual(surface.pending, { content: false, layout: false });
      assert.equal(surface.flushedOnReplace ?? null, null, 'nothing of the deleted board was sent');
      assert.deepEqual(toasts, [expectedToast]);
      assert.deepEqual(shownInStore, switched ? ['b'] : []);
      assert.equal(surface.id, switched ? 'b' : 'a');
    }
  });

  test('save-as leaves the shown board’s revision as it was', async () => {
    const surface = stubSurface(shown);
    const saved = [];
    const actions = new BoardActions(
      {
        boardClient: { list: async () => [{ id: 'a' }, { id: 'b' }], save: async (b) => saved.push(b) },
        prompt: async (options) => {
          assert.equal(options.initial, '画板 3');
          return '另存';
        },
        toast: () => {},
      },
      { store: {}, surfaceOf: () => surface },
    );
    await actions.saveCurrentAsBoard();
    assert.equal(saved.length, 1);
    assert.notEqual(saved[0].id, 'a');
    assert.equal(saved[0].name, '另存');
    assert.equal(surface.updatedMs, 10);
  });
});
