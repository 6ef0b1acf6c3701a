// The shown board's store against a fake host: what it sends, which changes it adopts, and which answers and
// loads it drops because something newer already arrived.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import { BoardStore } from '../../../frontend/src/boards/boardStore.js';

const settle = () => new Promise((resolve) => setImmediate(resolve));

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Every command waits until the test answers it; calls are recorded in order.
function fakeHost() {
  const calls = [];
  const call = (name) => (...args) => {
    const answer = deferred();
    calls.push({ name, args, answer });
    return answer.promise;
  };
  const host = {
    calls,
    handler: null,
    subscriptions: 0,
    boardClient: { load: call('load'), desktop: call('desktop'), patch: call('patch') },
    onBoardChanged(handler) {
      host.handler = handler;
      host.subscriptions += 1;
      return { dispose: () => (host.subscriptions -= 1) };
    },
    // Delivers a change and waits until the store has asked what it needs.
    async change(payload) {
      host.handler(payload);
      await settle();
    },
    pending: (name) => calls.filter((c) => c.name === name && !c.done),
    async answer(name, value, index = 0) {
      const c = host.pending(name)[index];
      c.done = true;
      c.answer.resolve(value);
      await settle();
    },
    async fail(name, error) {
      const c = host.pending(name)[0];
      c.done = true;
      c.answer.reject(error);
      await settle();
    },
  };
  return host;
}

const tile = (id) => ({ id, data: { kind: 'folder', tabs: { paths: ['/home/u'], active: 0 } } });
const board = (updatedMs, extra = {}) => ({
  id: 'b_1',
  name: 'N',
  tiles: [tile('t1')],
  layouts: { main: { t1: { x: 0, y: 0, w: 300, h: 200 } } },
  activeTileId: 't1',
  createdMs: 1,
  updatedMs,
  ...extra,
});
const saved = (rev, domains, id = 'b_1') => ({ id, reason: 'saved', rev, domains });

let host;
let store;
let events;
let errors;
const originalError = console.error;

beforeEach(() => {
  host = fakeHost();
  errors = [];
  console.error = (...args) => errors.push(args);
  events = [];
});

afterEach(() => {
  store?.dispose();
  console.error = originalError;
});

function open(options = {}) {
  store = new BoardStore(host, { view: 'main', board: board(100), ...options });
  store.onDidChange((event) => events.push(event));
  return store;
}

describe('saving', () => {
  test('a save sends the patch of the view and takes the answered revision; its echo is not adopted', async () => {
    open();
    const done = store.save(board(200, { name: 'M' }), { content: true, layout: true });
    const [patch] = host.pending('patch');
    assert.equal(patch.args[0], 'b_1');
    assert.equal(patch.args[1].rev, 200);
    assert.equal(patch.args[1].name, 'M');
    assert.equal(patch.args[1].layout.view, 'main');
    assert.equal(patch.args[1].base, 100);
    await host.answer('patch', 200);
    assert.equal(await done, 200);
    assert.equal(store.revision, 200);
    assert.equal(store.board.name, 'M');
    // The echo names a revision already held: nothing to load.
    await host.change(saved(200, ['name', 'content', 'layout:main']));
    assert.equal(host.pending('load').length, 0);
    assert.deepEqual(events, []);
  });

  test('nothing pending sends nothing', async () => {
    open();
    assert.equal(await store.save(board(200), { content: false, layout: false }), null);
    assert.equal(host.calls.length, 0);
  });

  test('saves go one at a time, each made from the revision the one before was answered', async () => {
    open();
    const first = store.save(board(150), { layout: true });
    const second = store.save(board(200), { content: true });
    assert.equal(host.pending('patch').length, 1);
    await host.answer('patch', 150);
    const [next] = host.pending('patch');
    assert.deepEqual([next.args[1].rev, next.args[1].base], [200, 150]);
    await host.answer('patch', 200);
    assert.deepEqual([await first, await second], [150, 200]);
    assert.equal(store.revision, 200);
    await host.change(saved(150, ['layout:main']));
    await host.change(saved(200, ['content']));
    assert.equal(host.pending('load').length, 0);
    assert.deepEqual(events, []);
    assert.equal(store.markSaved(50), 200);
  });

  test('a snapshot stamped by a clock behind the revision held is sent one above it', async () => {
    open({ board: board(1000) });
    store.save(board(900), { layout: true });
    assert.equal(host.pending('patch')[0].args[1].rev, 1001);
    await host.answer('patch', 1001);
    assert.equal(store.revision, 1001);
  });

  test('a patch refused for a save it had not seen adopts the stored board and hands back its kinds', async () => {
    open();
    const done = store.save(board(200, { name: 'mine' }), { content: true, layout: true });
    await host.fail('patch', '画板已在别处更新');
    const stored = board(300, { name: 'elsewhere', tiles: [tile('t1'), tile('t2')] });
    await host.answer('load', stored);
    assert.equal(await done, null);
    assert.equal(events.length, 1);
    const [event] = events;
    assert.equal(event.whole, true);
    assert.deepEqual(event.resend, { content: true, layout: true });
    assert.equal(event.base.updatedMs, 100);
    assert.equal(event.board.updatedMs, 300);
    assert.equal(store.revision, 300);
    // The next save is made from the adopted board.
    store.save(board(400), { content: true });
    assert.equal(host.pending('patch')[0].args[1].base, 300);
  });

  test('the last save of a board replaced meanwhile, when refused, is merged with the stored board here', async () => {
    open();
    const mine = board(200, { tiles: [{ ...tile('t1'), locked: true }] });
    const done = store.save(mine, { content: true });
    store.show({ ...board(50), id: 'b_2' });
    await host.fail('patch', '画板已在别处更新');
    await host.answer('load', board(300, { tiles: [tile('t1'), tile('t2')] }));
    const [again] = host.pending('patch');
    assert.equal(again.args[0], 'b_1');
    assert.equal(again.args[1].base, 300);
    assert.deepEqual(
      again.args[1].tiles.map((t) => [t.id, Boolean(t.locked)]),
      [['t1', true], ['t2', false]],
    );
    await host.answer('patch', again.args[1].rev);
    assert.equal(await done, again.args[1].rev);
    assert.equal(store.revision, 50, 'the board shown now keeps its revision');
    assert.deepEqual(events, []);
  });

  test('a snapshot made before an adoption names the revision it was made from, and is refused', async () => {
    open();
    store.onDidChange(() => {
      store.save(board(250), { content: true });
    });
    await host.change(saved(200, ['content']));
    await host.answer('load', board(200));
    assert.equal(store.revision, 200);
    assert.equal(host.pending('patch')[0].args[1].base, 100);
  });

  test('a failed save rejects with the host text', async () => {
    open();
    const text = '画板内容必须是 JSON 对象';
    const rejected = assert.rejects(store.save(board(200), { content: true }), (error) => error === text);
    await host.fail('patch', text);
    await rejected;
  });

  test('the answer to a save of a board no longer shown marks nothing', async () => {
    open();
    const done = store.save(board(200), { content: true });
    store.show({ ...board(50), id: 'b_2' });
    await host.answer('patch', 200);
    assert.equal(await done, 200);
    assert.equal(store.id, 'b_2');
    assert.equal(store.revision, 50);
  });

  test('rename sends only the name and takes it once the host keeps the revision sent', async () => {
    open();
    const done = store.rename('  新名字 ');
    const [patch] = host.pending('patch');
    assert.deepEqual(Object.keys(patch.args[1]), ['rev', 'base', 'name']);
    assert.ok(patch.args[1].rev > 100);
    await host.answer('patch', patch.args[1].rev);
    assert.equal(await done, patch.args[1].rev);
    assert.equal(store.board.name, '新名字');
    assert.equal(store.revision, patch.args[1].rev);
  });
});

describe('adopting', () => {
  test('a newer save elsewhere is adopted for what it touched; an equal one is ignored', async () => {
    const cases = [
      ['content', ['content'], { whole: true, name: false, layouts: false }],
      ['missing domains', undefined, { whole: true, name: false, layouts: false }],
      ['whole-board save', [], { whole: true, name: false, layouts: false }],
      ['rename', ['name'], { whole: false, name: true, layouts: false }],
      ['own view layout', ['layout:main'], { whole: false, name: false, layouts: true }],
      ['other view layout', ['layout:board'], { whole: false, name: false, layouts: false }],
    ];
    for (const [name, domains, want] of cases) {
      host = fakeHost();
      events = [];
      open();
      await host.change(saved(100, domains));
      if (host.pending('load').length) await host.answer('load', board(100, { name: 'same' }));
      assert.deepEqual(events, [], `${name}: equal revision`);
      await host.change(saved(101, domains));
      const loaded = board(101, {
        name: 'other',
        tiles: [tile('t1'), tile('t2')],
        layouts: { main: { t2: { x: 8, y: 8, w: 300, h: 300 } } },
      });
      await host.answer('load', loaded);
      assert.equal(events.length, 1, name);
      const [event] = events;
      assert.deepEqual({ whole: event.whole, name: event.name, layouts: event.layouts }, want, name);
      assert.equal(event.kind, 'adopted');
      assert.equal(event.board.updatedMs, 101);
      assert.equal(store.revision, 101, name);
      assert.equal(store.board.tiles.length, want.whole ? 2 : 1, name);
      assert.equal(store.board.name, want.whole || want.name ? 'other' : 'N', name);
      assert.deepEqual(Object.keys(store.board.layouts.main), want.whole || want.layouts ? ['t2'] : ['t1'], name);
      store.dispose();
    }
  });

  test('changes of other boards and of the current board are ignored without a load', async () => {
    open();
    await host.change(saved(500, ['content'], 'b_2'));
    await host.change({ id: 'b_1', reason: 'current', rev: 0, domains: [] });
    await host.change(null);
    assert.equal(host.calls.length, 0);
    assert.deepEqual(events, []);
  });

  test('the deletion of the shown board is reported without a load', async () => {
    open();
    await host.change({ id: 'b_1', reason: 'deleted', rev: 0, domains: [] });
    assert.equal(host.calls.length, 0);
    assert.deepEqual(
      events.map((e) => e.kind),
      ['deleted'],
    );
  });

  test('changes are taken one after the other; one the adopted board already carries loads nothing', async () => {
    open();
    await host.change(saved(300, ['content']));
    await host.change(saved(400, ['content']));
    assert.equal(host.pending('load').length, 1);
    await host.answer('load', board(400, { name: 'four' }));
    assert.equal(host.pending('load').length, 0);
    assert.equal(events.length, 1);
    assert.equal(store.board.name, 'four');
    assert.equal(store.revision, 400);
  });

  test('a board loaded for a layout change but carrying a later content change is adopted whole', async () => {
    open();
    await host.change(saved(300, ['layout:main']));
    await host.change(saved(301, ['content']));
    // The load reads the file after the second write.
    await host.answer('load', board(301, { tiles: [tile('t9')] }));
    assert.equal(events.length, 1);
    assert.equal(events[0].whole, true);
    assert.deepEqual(events[0].domains, ['layout:main', 'content']);
    assert.equal(store.board.tiles[0].id, 't9');
  });

  test('a change that arrives before the save answer is loaded after it', async () => {
    open();
    store.save(board(200), { content: true });
    await host.change(saved(301, ['content']));
    assert.equal(host.pending('load').length, 0);
    await host.answer('patch', 200);
    await host.answer('load', board(301));
    assert.equal(events.length, 1);
    assert.equal(events[0].base.updatedMs, 200);
    assert.equal(store.revision, 301);
  });

  test('a load for a board shown before a switch is dropped', async () => {
    open();
    await host.change(saved(300, ['content']));
    store.show(board(50));
    await host.answer('load', board(300));
    assert.deepEqual(events, []);
    assert.equal(store.revision, 50);
  });

  test('the desktop board is loaded through board_desktop', async () => {
    open({ view: 'desktop', board: { ...board(100), id: 'desktop' } });
    await host.change(saved(200, ['layout:desktop'], 'desktop'));
    assert.deepEqual(
      host.calls.map((c) => c.name),
      ['desktop'],
    );
    await host.answer('desktop', { ...board(200), id: 'desktop' });
    assert.equal(events[0].layouts, true);
  });

  test('load and listener failures go to the console with the page text, and the store goes on', async () => {
    open({ adoptFailureText: 'failed to adopt the desktop board change' });
    await host.change(saved(300, ['content']));
    await host.fail('load', '读取画板失败: gone');
    assert.equal(errors.length, 1);
    assert.equal(errors[0][0], 'failed to adopt the desktop board change');
    store.onDidChange(() => Promise.reject(new Error('boom')));
    await host.change(saved(301, ['content']));
    await host.answer('load', board(301));
    assert.equal(errors.length, 2);
    assert.equal(errors[1][0], 'failed to adopt the desktop board change');
    assert.equal(events.length, 1);
  });

  test('after dispose the subscription is gone and late answers do nothing', async () => {
    open();
    await host.change(saved(300, ['content']));
    store.dispose();
    assert.equal(host.subscriptions, 0);
    await host.answer('load', board(300));
    assert.deepEqual(events, []);
  });
});
