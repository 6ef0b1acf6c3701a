// Back-pressure on the page sockets against the real host: a page that reads takes answers of any size and any
// number of pipelined calls, a page that stops reading is let go, and the host's memory stays bounded either way.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, startHost } from './support/host.mjs';
import { openRawSocket } from './support/rawSocket.mjs';

describe('back-pressure: a page that reads is never cut off, one that stops reading still is', () => {
  const entries = 1_000_000;
  let big;
  let small;
  before(() => {
    // Made here, not kept: a million empty files, in memory where the system offers a file system there (on
    // a disk they take a minute to make).
    const scratch = fs.existsSync('/dev/shm') ? '/dev/shm' : os.tmpdir();
    big = fs.mkdtempSync(path.join(scratch, 'kelo-million-'));
    for (let i = 0; i < entries; i++) fs.closeSync(fs.openSync(path.join(big, `entry-${String(i).padStart(7, '0')}.txt`), 'w'));
    small = fs.mkdtempSync(path.join(os.tmpdir(), 'kelo-small-'));
    for (let i = 0; i < 200; i++) fs.writeFileSync(path.join(small, `f${i}.txt`), '');
  });
  after(() => {
    fs.rmSync(big, { recursive: true, force: true });
    fs.rmSync(small, { recursive: true, force: true });
  });

  const kib = (host, field) =>
    Number(new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${host.child.pid}/status`, 'utf8'))[1]);

  /** Counts, as messages come, the answers and the entries of list_dir answers (parts included). */
  function tally(client) {
    const seen = { answers: 0, entries: 0 };
    const take = () => {
      for (const message of client.messages.splice(0)) {
        const value = JSON.parse(message);
        for (const frame of Array.isArray(value) ? value : [value]) {
          if ('part' in frame) seen.entries += frame.part.length;
          if ('ok' in frame || 'err' in frame) seen.answers += 1;
          if (Array.isArray(frame.ok)) seen.entries += frame.ok.length;
        }
      }
      return seen;
    };
    return take;
  }

  const letGo = (host, label) => host.stderr().includes(`the page of window ${label} left`);

  test('a page that reads takes a listing of a million entries whole and stays connected', async () => {
    const host = await startHost();
    try {
      const main = await openRawSocket(host, 'main');
      const seen = tally(main);
      main.send(JSON.stringify({ id: 1, cmd: 'list_dir', args: { path: big, showHidden: false } }));
      await eventually(() => main.closed || seen().answers === 1, { timeout: 90000, interval: 50 });
      assert.equal(main.closed, false, host.stderr());
      assert.equal(seen().entries, entries);
      main.send(JSON.stringify({ id: 2, cmd: 'double_click_time', args: {} }));
      await eventually(() => seen().answers === 2, { timeout: 5000, interval: 20 });
      assert.equal(letGo(host, 'main'), false);
      // The answer is held once, as its text, while it goes: not again as its parts and again in the socket.
      const peak = kib(host, 'VmHWM');
      assert.ok(peak < 1024 * 1024, `the host peaked at ${peak} KiB`);
      // What the answer took is given back to the system once it has gone (it stayed near 400 MiB).
      await eventually(() => kib(host, 'VmRSS') < 250 * 1024, { timeout: 10000, interval: 100 });
      main.close();
    } finally {
      await host.stop();
    }
  });

  /** Sends calls pipelined list_dir calls of the small folder, ids 1 to calls. */
  const pipeline = (client, calls) => {
    for (let id = 1; id <= calls; id++)
      client.send(JSON.stringify({ id, cmd: 'list_dir', args: { path: small, showHidden: false } }));
  };

  for (const calls of [4000, 20000]) {
    test(`${calls} pipelined calls of a page that reads are all answered, the host holding few of them`, async () => {
      const host = await startHost();
      try {
        const main = await openRawSocket(host, 'main');
        const seen = tally(main);
        pipeline(main, calls);
        await eventually(() => main.closed || seen().answers === calls, { timeout: 60000, interval: 50 });
        assert.equal(main.closed, false, host.stderr());
        assert.equal(seen().entries, calls * 200);
        const peak = kib(host, 'VmHWM');
        assert.ok(peak < 320 * 1024, `the host peaked at ${peak} KiB`);
        main.close();
      } finally {
        await host.stop();
      }
    });
  }

  test('a page that stops reading with 20000 calls in flight holds the host to little, and is answered once it reads', async () => {
    const host = await startHost();
    try {
      const stalled = await openRawSocket(host, 'board-stalled');
      stalled.socket.pause();
      const seen = tally(stalled);
      pipeline(stalled, 20000);
      // Long enough for every call to have been answered, were its answers not held back.
      await new Promise((resolve) => setTimeout(resolve, 5000));
      const peak = kib(host, 'VmHWM');
      assert.ok(peak < 320 * 1024, `the host peaked at ${peak} KiB`);
      stalled.socket.resume();
      await eventually(() => stalled.closed || seen().answers === 20000, { timeout: 60000, interval: 50 });
      assert.equal(stalled.closed, false, host.stderr());
      stalled.close();
    } finally {
      await host.stop();
    }
  });

  test('a page that stops reading with 20 listings of a million entries in flight has few of them built, and is let go', async () => {
    const host = await startHost();
    try {
      const stalled = await openRawSocket(host, 'board-stalled');
      stalled.socket.pause();
      for (let id = 1; id <= 20; id++)
        stalled.send(JSON.stringify({ id, cmd: 'list_dir', args: { path: big, showHidden: false } }));
      await eventually(() => letGo(host, 'board-stalled'), { timeout: 90000, interval: 100 });
      // Built all at once, the twenty listings took the host past 6 GiB; two at a time, near 1.1 GiB.
      const peak = kib(host, 'VmHWM');
      assert.ok(peak < 1536 * 1024, `the host peaked at ${peak} KiB`);
      await eventually(() => kib(host, 'VmRSS') < 400 * 1024, { timeout: 10000, interval: 100 });
      const main = await openRawSocket(host, 'main');
      const seen = tally(main);
      main.send(JSON.stringify({ id: 1, cmd: 'double_click_time', args: {} }));
      await eventually(() => seen().answers === 1, { timeout: 5000, interval: 20 });
      main.close();
      stalled.close();
    } finally {
      await host.stop();
    }
  });

  test('a page that stops reading a listing of a million entries is let go while another page is answered', async () => {
    const host = await startHost();
    try {
      const stalled = await openRawSocket(host, 'board-stalled');
      stalled.socket.pause();
      stalled.send(JSON.stringify({ id: 1, cmd: 'list_dir', args: { path: big, showHidden: false } }));
      const main = await openRawSocket(host, 'main');
      const seen = tally(main);
      pipeline(main, 4000);
      await eventually(() => main.closed || seen().answers === 4000, { timeout: 60000, interval: 50 });
      assert.equal(main.closed, false, host.stderr());

      await eventually(() => letGo(host, 'board-stalled'), { timeout: 60000, interval: 100 });
      assert.equal(letGo(host, 'main'), false);
      // What waited for it is freed.
      await eventually(() => kib(host, 'VmRSS') < 400 * 1024, { timeout: 5000 });
      main.send(JSON.stringify({ id: 4001, cmd: 'double_click_time', args: {} }));
      await eventually(() => seen().answers === 4001, { timeout: 5000, interval: 20 });
      main.close();
      stalled.close();
    } finally {
      await host.stop();
    }
  });
});
