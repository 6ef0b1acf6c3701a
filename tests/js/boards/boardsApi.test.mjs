// The board client against a fake native bridge: what each wrapper sends, and the board event subscriptions.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

const sent = [];
let nextListener = 100;
let respond = (frame) => (frame.fw === 'event.listen' ? { ok: nextListener++ } : { ok: null });

const native = {
  label: 'board-b_1',
  post(text) {
    const frame = JSON.parse(text);
    sent.push(frame);
    queueMicrotask(() => {
      const answer = respond(frame);
      if (answer !== undefined) native.receive({ id: frame.id, ...answer });
    });
  },
};
globalThis.__KELO_NATIVE__ = native;

const { startBridge } = await import('../../../frontend/src/framework/core.js');
startBridge();
const { boardClient, notifyBoardWindowReady, onBoardChanged, onDesktopTick } = await import(
  '../../../frontend/src/host/boardsApi.js'
);

const settle = () => new Promise((r) => setTimeout(r, 0));
const commands = () => sent.filter((f) => f.cmd).map((f) => [f.cmd, f.args]);
const event = (name, payload) => native.receive({ event: name, payload });

beforeEach(() => {
  sent.length = 0;
});

describe('boardClient', () => {
  test('one command per wrapper with its arguments', async () => {
    const board = { id: 'b_1', name: 'N' };
    const cases = [
      [() => boardClient.list(), 'board_list', {}],
      [() => boardClient.load('b_1'), 'board_load', { id: 'b_1' }],
      [() => boardClient.save(board), 'board_save', { id: 'b_1', board }],
      [() => boardClient.patch('b_1', { rev: 5 }), 'board_patch', { id: 'b_1', patch: { rev: 5 } }],
      [() => boardClient.remove('b_1'), 'board_delete', { id: 'b_1' }],
      [() => boardClient.current(), 'board_current', {}],
      [() => boardClient.setCurrent('b_1'), 'board_set_current', { id: 'b_1' }],
      [() => boardClient.setCurrent(null), 'board_set_current', { id: null }],
      [() => boardClient.desktop(), 'board_desktop', {}],
      [() => boardClient.moveTile('b_1', 'desktop', 't1'), 'board_move_tile', { from: 'b_1', to: 'desktop', tileId: 't1' }],
      [() => boardClient.openWindow('b_1'), 'open_board_window', { id: 'b_1' }],
      [() => boardClient.openDesktop(), 'open_desktop_window', {}],
      [() => boardClient.closeDesktopWindow(), 'close_desktop_window', {}],
      [() => boardClient.screenBounds(), 'desktop_screen_bounds', {}],
      [() => boardClient.desktopLayoutProfiles(), 'desktop_layout_profiles_get', {}],
      [
        () => boardClient.desktopLayoutProfileSave('ab12', { t1: { x: 1 } }),
        'desktop_layout_profile_save',
        { fingerprint: 'ab12', rects: { t1: { x: 1 } } },
      ],
      [() => boardClient.setDesktopHitRects([]), 'desktop_set_hit_rects', { rects: [] }],
    ];
    for (const [call, cmd, args] of cases) {
      sent.length = 0;
      await call();
      assert.deepEqual(commands(), [[cmd, args]], cmd);
    }
  });

  test('answers and error texts come back unchanged', async () => {
    respond = (frame) => (frame.cmd === 'board_patch' ? { ok: 101 } : { err: '画板不存在' });
    assert.equal(await boardClient.patch('b_1', { rev: 5 }), 101);
    await assert.rejects(boardClient.setCurrent('b_9'), (error) => error === '画板不存在');
    respond = (frame) => (frame.fw === 'event.listen' ? { ok: nextListener++ } : { ok: null });
  });

  test('the ready notice swallows a failure', async () => {
    respond = () => ({ err: 'not a window' });
    notifyBoardWindowReady();
    await settle();
    assert.deepEqual(commands(), [['board_window_ready', {}]]);
    respond = (frame) => (frame.fw === 'event.listen' ? { ok: nextListener++ } : { ok: null });
  });
});

describe('board events', () => {
  test('onBoardChanged hands each payload on until disposed', async () => {
    const seen = [];
    const subscription = onBoardChanged((payload) => seen.push(payload));
    await settle();
    const change = { id: 'b_1', reason: 'saved', rev: 7, domains: ['content'] };
    event('board://changed', change);
    event('board://window-failed', 'x');
    subscription.dispose();
    await settle();
    event('board://changed', change);
    assert.deepEqual(seen, [change]);
    assert.equal(sent.filter((f) => f.fw === 'event.unlisten').length, 1);
  });

  test('the desktop tick calls back without arguments', async () => {
    const seen = [];
    const subscription = onDesktopTick((...args) => seen.push(args));
    await settle();
    event('desktop://tick', null);
    subscription.dispose();
    assert.deepEqual(seen, [[]]);
  });
});
