import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, launchBrowser, openPage, startHost } from './support/host.mjs';
import { openRawSocket } from './support/rawSocket.mjs';

describe('IPC over the page bridge', () => {
  let host;
  let chrome;
  let context;
  let main;
  let board;
  before(async () => {
    // A feed on a closed loopback port: the updater's check is granted but reaches nothing.
    host = await startHost({
      extraEnv: { KELO_TEST_UPDATER_ENDPOINT: 'http://127.0.0.1:9/kelo/updater/latest.json' },
    });
    chrome = await launchBrowser();
    context = await chrome.browser.newContext();
    main = await openPage(context, host);
    board = await openPage(context, host, 'host=board&id=abc');
  });
  after(async () => {
    await context?.close();
    await chrome?.close();
    await host?.stop();
  });

  const invoke = (page, cmd, args) =>
    page.evaluate(
      ([c, a]) =>
        window.__KELO_IPC__.invoke(c, a).then(
          (ok) => ({ ok }),
          (err) => ({ err }),
        ),
      [cmd, args],
    );
  const framework = (page, op, args) =>
    page.evaluate(
      ([o, a]) =>
        window.__KELO_IPC__.invokeFramework(o, a).then(
          (ok) => ({ ok }),
          (err) => ({ err }),
        ),
      [op, args],
    );
  // Collects every delivery of event in the page, for the test to read back.
  const collect = (page, event, options) =>
    page.evaluate(
      async ([e, o]) => {
        window.__got ??= {};
        window.__got[e] = [];
        await window.__KELO_IPC__.listen(e, (ev) => window.__got[e].push(ev.payload), o);
      },
      [event, options ?? {}],
    );
  const collected = (page, event) => page.evaluate((e) => window.__got[e], event);

  test('a command answers, and an unknown one is refused with its name', async () => {
    assert.deepEqual(await invoke(main, 'double_click_time', {}), { ok: 500 });
    assert.deepEqual(await invoke(main, 'no_such_command', {}), { err: 'Command no_such_command not found' });
  });

  test('each page speaks for its own window label', async () => {
    assert.equal(await main.evaluate(() => window.__KELO_IPC__.label), 'main');
    assert.equal(await board.evaluate(() => window.__KELO_IPC__.label), 'board-abc');
  });

  test('an event to every window reaches both pages; one aimed at a label reaches that page only', async () => {
    await collect(main, 'test://all');
    await collect(board, 'test://all');
    await collect(main, 'test://one');
    await collect(board, 'test://one');
    assert.deepEqual(await invoke(main, 'test_emit', { event: 'test://all', payload: { n: 1 } }), { ok: null });
    await eventually(async () => (await collected(board, 'test://all')).length === 1);
    assert.deepEqual(await collected(main, 'test://all'), [{ n: 1 }]);
    assert.deepEqual(await collected(board, 'test://all'), [{ n: 1 }]);

    await invoke(main, 'test_emit', { event: 'test://one', target: 'board-abc', payload: 'only you' });
    await eventually(async () => (await collected(board, 'test://one')).length === 1);
    // An answer leaves after the events emitted before it, so the main page would have it by now.
    await invoke(main, 'double_click_time', {});
    assert.deepEqual(await collected(main, 'test://one'), []);
    assert.deepEqual(await collected(board, 'test://one'), ['only you']);
  });

  test('a listener with a target gets the events aimed at it and those sent to every window', async () => {
    await collect(main, 'test://aimed', { target: 'main' });
    await invoke(main, 'test_emit', { event: 'test://aimed', target: 'main', payload: 1 });
    await invoke(main, 'test_emit', { event: 'test://aimed', payload: 2 });
    await eventually(async () => (await collected(main, 'test://aimed')).length === 2);
    assert.deepEqual(await collected(main, 'test://aimed'), [1, 2]);
  });

  test('an ended subscription receives nothing more', async () => {
    const got = await main.evaluate(async () => {
      const seen = [];
      const stop = await window.__KELO_IPC__.listen('test://stop', (e) => seen.push(e.payload));
      await window.__KELO_IPC__.invoke('test_emit', { event: 'test://stop', payload: 'before' });
      stop();
      await window.__KELO_IPC__.invoke('test_emit', { event: 'test://stop', payload: 'after' });
      await window.__KELO_IPC__.invoke('double_click_time', {});
      return seen;
    });
    assert.deepEqual(got, ['before']);
  });

  test('framework operations outside the grants are refused and change nothing', async () => {
    for (const op of ['window.show', 'window.set_focus', 'window.set_position', 'window.set_size', 'app.exit']) {
      const answer = await framework(board, op, {});
      assert.match(answer.err ?? '', new RegExp(`^${op.replace('.', '\\.')} not allowed`), op);
    }
    const state = await invoke(main, 'test_window_state', { label: 'board-abc' });
    assert.equal(state.ok.visible, false);
    assert.equal(host.child.exitCode, null, 'the host is still running');
  });

  test('granted window operations act on the virtual window', async () => {
    assert.deepEqual(await framework(board, 'app.version', {}), { ok: '1.0.3' });
    assert.deepEqual(await framework(board, 'window.is_maximized', {}), { ok: false });
    await collect(board, 'window://resized');
    assert.deepEqual(await framework(board, 'window.toggle_maximize', {}), { ok: null });
    assert.deepEqual(await framework(board, 'window.is_maximized', {}), { ok: true });
    await eventually(async () => (await collected(board, 'window://resized')).length === 1);
    assert.deepEqual(await framework(board, 'window.minimize', {}), { ok: null });
    assert.equal((await invoke(main, 'test_window_state', { label: 'board-abc' })).ok.minimized, true);
    assert.deepEqual(await framework(board, 'window.start_resize_dragging', { direction: 'SouthEast' }), {
      ok: null,
    });
    assert.ok((await framework(board, 'window.start_resize_dragging', { direction: 'Up' })).err);
    const check = await framework(board, 'updater.check', {});
    assert.ok(check.err, 'no feed answers');
    assert.doesNotMatch(check.err, /not allowed|not available/);
  });

  test('a close the page listens for is offered to it first; prevented, the window stays', async () => {
    const page = await openPage(context, host, 'host=board&id=closer');
    const offered = await page.evaluate(async () => {
      const { __KELO_IPC__: ipc } = window;
      let calls = 0;
      await ipc.listen('window://close-requested', () => calls++, { target: ipc.label });
      await ipc.invokeFramework('window.close');
      await ipc.invoke('double_click_time', {});
      return calls;
    });
    assert.equal(offered, 1);
    assert.ok((await invoke(main, 'test_window_state', { label: 'board-closer' })).ok, 'still open');
    // Confirmed by the page, the close goes through and the page's connection ends.
    assert.deepEqual(await framework(page, 'window.close', { requestHandled: true }), { ok: null });
    assert.equal((await invoke(main, 'test_window_state', { label: 'board-closer' })).ok, null);
    const after = await framework(page, 'app.version', {});
    assert.equal(after.err, 'IPC connection closed');
    await page.close();
  });

  test('a newer page on the same window takes it over; the older one is let go', async () => {
    const first = await openPage(context, host, 'host=board&id=twice');
    const second = await openPage(context, host, 'host=board&id=twice');
    await eventually(async () => (await framework(first, 'app.version', {})).err === 'IPC connection closed');
    assert.deepEqual(await framework(second, 'app.version', {}), { ok: '1.0.3' });
    await first.close();
    await second.close();
  });

  test('a page that closes mid-call is forgotten: its late answer never reaches the next page', async () => {
    const leaving = await openPage(context, host, 'host=board&id=mid');
    // The first call of each page carries the same id, so a late answer that was not forgotten would
    // settle the newer page's call.
    await leaving.evaluate(() => {
      window.__KELO_IPC__.invoke('test_answer_later', { ms: 300, value: 'stale' });
    });
    await leaving.close();
    const next = await openPage(context, host, 'host=board&id=mid');
    const got = await next.evaluate(() =>
      window.__KELO_IPC__.invoke('test_answer_later', { ms: 900, value: 'fresh' }),
    );
    assert.equal(got, 'fresh');
    assert.deepEqual(await invoke(next, 'double_click_time', {}), { ok: 500 });
    await next.close();
  });

  test('a large list arrives whole and in order, after an event emitted before it; the socket carries it in parts', async () => {
    // About 3.5 MB of listing: several parts.
    const dir = path.join(host.home.root, 'large-list');
    fs.mkdirSync(dir);
    const names = Array.from({ length: 12000 }, (_, i) => `entry-${String(i).padStart(5, '0')}-${'n'.repeat(60)}.txt`);
    for (const name of names) fs.writeFileSync(path.join(dir, name), '');

    const seen = await main.evaluate(async (folder) => {
      const ipc = window.__KELO_IPC__;
      const log = [];
      await ipc.listen('test://before-list', (e) => log.push(`event ${e.payload}`));
      const emitted = ipc.invoke('test_emit', { event: 'test://before-list', payload: 1 });
      const listed = ipc.invoke('list_dir', { path: folder, showHidden: false }).then((list) => {
        log.push('answer');
        return list;
      });
      const small = ipc.invoke('double_click_time', {});
      const [, list, time] = await Promise.all([emitted, listed, small]);
      return { log, names: list.map((e) => e.name), time, first: list[0] };
    }, dir);
    assert.deepEqual(seen.log, ['event 1', 'answer']);
    assert.deepEqual(seen.names, names);
    assert.equal(seen.time, 500);
    assert.equal(seen.first.path, path.join(dir, names[0]));

    // A client of its own sees the frames themselves: the event first, then the parts, each a message of its
    // own, one after another, then the answer that closes them; small answers stay one frame.
    const raw = await openRawSocket(host, 'board-parts');
    try {
      const send = (frame) => raw.send(JSON.stringify(frame));
      send({ id: 1, fw: 'event.listen', args: { event: 'test://before-list' } });
      await eventually(() => raw.frames().some((f) => f.id === 1));
      send({ id: 2, cmd: 'test_emit', args: { event: 'test://before-list', payload: 2 } });
      send({ id: 3, cmd: 'list_dir', args: { path: dir, showHidden: false } });
      send({ id: 4, cmd: 'double_click_time', args: {} });
      await eventually(() => raw.frames().some((f) => f.id === 3) && raw.frames().some((f) => f.id === 4), {
        timeout: 10000,
      });
      const messages = raw.messages.map((m) => JSON.parse(m));
      const flat = messages.flatMap((m) => (Array.isArray(m) ? m : [m]));
      const parts = messages.filter((m) => !Array.isArray(m) && m.id === 3 && 'part' in m);
      assert.ok(parts.length >= 2, `the listing came in ${parts.length + 1} frames`);
      const firstPart = flat.findIndex((f) => f.id === 3);
      const closing = flat.findIndex((f) => f.id === 3 && 'ok' in f);
      assert.ok(flat.findIndex((f) => f.event === 'test://before-list') < firstPart, 'the event came first');
      assert.equal(closing - firstPart, parts.length, 'nothing came between the parts');
      assert.deepEqual(raw.frames().find((f) => f.id === 3).ok.map((e) => e.name), names);
      assert.deepEqual(flat.find((f) => f.id === 4), { id: 4, ok: 500 });
    } finally {
      raw.close();
    }
  });

  test('oversized, too deeply nested and broken frames are answered with an error when their id reads; binary ones dropped', async () => {
    const results = await main.evaluate(async () => {
      const socket = new WebSocket(`ws://${location.host}/ipc?label=board-raw`);
      const answers = [];
      socket.onmessage = (m) => answers.push(...[JSON.parse(m.data)].flat());
      await new Promise((r, j) => {
        socket.onopen = r;
        socket.onerror = j;
      });
      const waitFor = (id) =>
        new Promise((resolve) => {
          const tick = () => {
            const hit = answers.find((a) => a.id === id);
            if (hit) resolve(hit);
            else setTimeout(tick, 20);
          };
          tick();
        });
      socket.send(new Uint8Array([1, 2, 3]));
      socket.send('{"id":1,"cmd":');
      socket.send('[1,2,3]');
      const big = '{"id":2,"cmd":"double_click_time","args":{"pad":"' + 'x'.repeat(64 * 1024 * 1024) + '"}}';
      socket.send(big);
      const deep = '{"id":3,"cmd":"double_click_time","args":' + '['.repeat(600) + ']'.repeat(600) + '}';
      socket.send(deep);
      socket.send('{"id":4,"cmd":"double_click_time","args":{}}');
      const out = [await waitFor(1), await waitFor(2), await waitFor(3), await waitFor(4)];
      out.push(answers.length);
      socket.close();
      return out;
    });
    const [broken, big, deep, fine, count] = results;
    assert.match(broken.err, /^IPC frame is not valid JSON: /);
    assert.match(big.err, /exceeds the limit of 67108864 bytes/);
    assert.match(deep.err, /nested deeper than 512 levels/);
    assert.deepEqual(fine, { id: 4, ok: 500 });
    assert.equal(count, 4, 'nothing answered the binary frame and the one without an id');
  });
});
