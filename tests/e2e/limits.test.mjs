// Hostile and careless input against the real host: special files where state files belong, slow or silent
// clients, frames that are not JSON. Nothing may hang and nothing may grow without bound.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';
import { describe, test } from 'node:test';
import { eventually, keloBinary, rawRequest, startHost, tempHome } from './support/host.mjs';
import { openRawSocket } from './support/rawSocket.mjs';

function spawnSyncMkfifo(file) {
  if (spawnSync('mkfifo', [file]).status !== 0) throw new Error(`mkfifo ${file} failed`);
}

const fdCount = (pid) => fs.readdirSync(`/proc/${pid}/fd`).length;

/** One call over a raw socket: resolves with {ok} or {err}; fails after timeout ms. */
async function call(client, cmd, args = {}, { timeout = 3000 } = {}) {
  client.nextId = (client.nextId ?? 0) + 1;
  const id = client.nextId;
  client.send(JSON.stringify({ id, cmd, args }));
  return answerFor(client, id, timeout);
}

function answerFor(client, id, timeout = 3000) {
  return eventually(
    () => {
      const frame = client.frames().find((f) => f.id === id);
      if (!frame) return null;
      return 'ok' in frame ? { ok: frame.ok } : { err: frame.err };
    },
    { timeout, interval: 10 },
  );
}

/** Runs `kelo --serve` on a home prepared by plant(env) before the start. */
async function startPrepared(plant) {
  const home = tempHome();
  const env = { ...process.env, ...home.env, KELO_TEST_HOOKS: '1' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  plant(home.env);
  const child = spawn(keloBinary, ['--serve', '--port', '0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  const firstLine = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address within 5 s: ${stderr}`)), 5000);
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    child.once('exit', (code) => reject(new Error(`kelo exited with ${code}: ${stderr}`)));
  });
  const url = new URL(firstLine);
  return { child, home, port: Number(url.port), token: url.searchParams.get('token') };
}

async function stopWithin(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = new Promise((resolve) => setTimeout(() => resolve('timeout'), ms));
  const outcome = await Promise.race([exited, timer]);
  if (outcome === 'timeout') {
    child.kill('SIGKILL');
    assert.fail(`SIGTERM did not end the host within ${ms} ms`);
  }
}

describe('state files that are no regular files', () => {
  const kinds = {
    FIFO: (file) => {
      fs.mkdirSync(path.dirname(file), { recursive: true });
      spawnSyncMkfifo(file);
    },
    'link to /dev/zero': (file) => {
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.symlinkSync('/dev/zero', file);
    },
  };
  for (const [kind, make] of Object.entries(kinds)) {
    test(`a ${kind} in every state file's place: start-up, commands and SIGTERM all end at once`, async () => {
      let data;
      let pending;
      const host = await startPrepared((env) => {
        data = path.join(env.XDG_DATA_HOME, 'com.kelo.app');
        pending = path.join(data, 'pending-new-tile.json');
        for (const file of [
          'boards/odd.json',
          'boards/current',
          'desktop-loose.json',
          'desktop-layout-profiles.json',
          'desktop-native-hidden.json',
          'desktop.json',
        ])
          make(path.join(data, file));
        make(path.join(env.XDG_STATE_HOME, 'com.kelo.app/shell-desktop.json'));
        make(path.join(env.XDG_CONFIG_HOME, 'autostart/Kelo.desktop'));
      });
      try {
        const main = await openRawSocket(host, 'main');
        // More calls at once than the pool has workers: none may be held by a read that never ends.
        const lists = await Promise.all(Array.from({ length: 24 }, () => call(main, 'board_list')));
        for (const list of lists) assert.deepEqual(list, { ok: [] }, 'the unreadable board is left out');
        assert.deepEqual(await call(main, 'board_load', { id: 'odd' }), {
          err: '读取画板失败: 无效的参数 (os error 22)',
        });
        const patched = await call(main, 'board_patch', { id: 'odd', patch: { name: 'x' } });
        assert.ok(patched.err, 'a patch of the unreadable board fails');
        assert.deepEqual(await call(main, 'board_current'), { ok: null });
        assert.deepEqual(await call(main, 'autostart_get'), { ok: false });
        assert.deepEqual(await call(main, 'desktop_loose_get'), { ok: { positions: {} } });
        assert.deepEqual((await call(main, 'desktop_layout_profiles_get')).ok?.profiles, {});
        const view = await call(main, 'desktop_view_state');
        assert.match(view.err ?? '', /cannot read the shell desktop state .*shell-desktop\.json: 无效的参数/);

        make(pending);
        await eventually(() => !fs.existsSync(pending), { timeout: 3000 });
        assert.deepEqual(await call(main, 'board_list'), { ok: [] }, 'the dropped request made no trouble');
        main.close();
      } finally {
        await stopWithin(host.child, 3000);
        host.home.remove();
      }
    });
  }
});

describe('the loopback server under careless and hostile clients', () => {
  test('a FIFO asked for as an asset answers 404 at once while a command sent meanwhile answers', async () => {
    const host = await startHost();
    try {
      const fifo = path.join(host.home.root, 'x.mp4');
      spawnSyncMkfifo(fifo);
      const main = await openRawSocket(host, 'main');
      const asset = fetch(`http://127.0.0.1:${host.port}/asset/${encodeURIComponent(fifo)}?token=${host.token}`, {
        signal: AbortSignal.timeout(3000),
      });
      const answer = call(main, 'double_click_time');
      assert.equal((await asset).status, 404);
      assert.deepEqual(await answer, { ok: 500 });
      main.close();
    } finally {
      await host.stop();
    }
  });

  test('keep-alive connections that the client closes after the answer leave no descriptor behind', async () => {
    const host = await startHost();
    try {
      const file = path.join(host.home.root, 'pic.png');
      fs.writeFileSync(file, Buffer.alloc(5000, 1));
      const get = (reqPath) =>
        new Promise((resolve, reject) => {
          const socket = net.connect(host.port, '127.0.0.1', () =>
            socket.write(`GET ${reqPath} HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\nConnection: keep-alive\r\n\r\n`),
          );
          let data = Buffer.alloc(0);
          socket.on('data', (chunk) => {
            data = Buffer.concat([data, chunk]);
            const end = data.indexOf('\r\n\r\n');
            const length = /content-length: (\d+)/i.exec(data.subarray(0, end).toString());
            if (end >= 0 && length && data.length - end - 4 >= Number(length[1])) socket.destroy();
          });
          socket.on('close', () => resolve(data.subarray(0, 12).toString()));
          socket.on('error', reject);
        });
      await get(`/index.html?token=${host.token}`);
      const before = fdCount(host.child.pid);
      for (let round = 0; round < 5; round++) {
        const batch = [];
        for (let i = 0; i < 6; i++) batch.push(get(`/asset/${encodeURIComponent(file)}?token=${host.token}`));
        batch.push(get(`/index.html?token=${host.token}`));
        for (const status of await Promise.all(batch)) assert.equal(status, 'HTTP/1.1 200');
      }
      await eventually(() => fdCount(host.child.pid) <= before, { timeout: 3000 });
    } finally {
      await host.stop();
    }
  });

  test('300 connections opened at once are all answered at once', async () => {
    const host = await startHost();
    try {
      const started = Date.now();
      const answered = () =>
        new Promise((resolve, reject) => {
          const socket = net.connect(host.port, '127.0.0.1', () =>
            socket.write(`GET /index.html?token=${host.token} HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`),
          );
          let data = '';
          socket.on('data', (c) => {
            data += c;
            if (!data.includes('\r\n')) return;
            socket.destroy();
            resolve(Date.now() - started);
          });
          socket.on('error', reject);
        });
      // A connection the listening socket had no room for is only tried again after a second or more.
      const slowest = Math.max(...(await Promise.all(Array.from({ length: 300 }, answered))));
      assert.ok(slowest < 900, `the last connection was answered after ${slowest} ms`);
    } finally {
      await host.stop();
    }
  });

  /** Fails with a message naming what did not come, instead of waiting for the test's own timeout. */
  const within = (promise, ms, what) =>
    Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`${what}: nothing in ${ms} ms`)), ms))]);

  // The soft limit most sessions give, with a hard limit the host can raise it to and with none to spare.
  for (const nofile of ['1024:20000', '1024:1024']) {
    test(`under a descriptor limit of ${nofile}, 1030 silent connections keep no page out, while open or after they close`, async () => {
      const host = await startHost({ nofile });
      const silent = [];
      try {
        const [soft, hard] = nofile.split(':').map(Number);
        const limits = fs.readFileSync(`/proc/${host.child.pid}/limits`, 'utf8');
        const [, hostSoft] = /Max open files\s+(\d+)/.exec(limits);
        assert.equal(Number(hostSoft), Math.max(soft, hard));
        for (let i = 0; i < 1030; i++) {
          const socket = net.connect(host.port, '127.0.0.1');
          socket.on('error', () => {});
          silent.push(new Promise((resolve) => socket.once('connect', () => resolve(socket)).once('error', () => resolve(socket))));
        }
        const sockets = await Promise.all(silent);
        const pageLoads = async (when) => {
          const page = await within(rawRequest(host.port, { path: `/index.html?token=${host.token}`, headers: { Host: `127.0.0.1:${host.port}` } }), 10000, `the page ${when}`);
          assert.equal(page.status, 200, when);
          const client = await within(openRawSocket(host, 'main'), 10000, `the page socket ${when}`);
          client.send(JSON.stringify({ id: 1, cmd: 'double_click_time', args: {} }));
          await eventually(() => client.frames().some((f) => f.id === 1 && 'ok' in f), { timeout: 10000 });
          client.close();
        };
        await pageLoads('while the silent connections are open');
        for (const socket of sockets) socket.destroy();
        await pageLoads('after they closed');
        // The host lets go of what the silent connections held.
        await eventually(() => fdCount(host.child.pid) < 100, { timeout: 15000 });
      } finally {
        for (const socket of await Promise.all(silent)) socket.destroy();
        await host.stop();
      }
    });
  }

  test('a connection that sends no complete request head is closed within seconds', async () => {
    const host = await startHost();
    try {
      const socket = net.connect(host.port, '127.0.0.1', () => socket.write(`GET /index.html?token=${host.token} HTTP/1.1\r\n`));
      socket.on('error', () => {});
      const closed = new Promise((resolve) => socket.once('close', resolve));
      await within(closed, 15000, 'the close of a connection with half a head');
    } finally {
      await host.stop();
    }
  });

  test('two Host headers are refused with 400', async () => {
    const host = await startHost();
    try {
      const status = await new Promise((resolve, reject) => {
        const socket = net.connect(host.port, '127.0.0.1', () =>
          socket.write(
            `GET /index.html?token=${host.token} HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`,
          ),
        );
        let data = '';
        socket.on('data', (c) => {
          data += c;
          if (data.includes('\r\n')) {
            socket.destroy();
            resolve(data.split('\r\n')[0]);
          }
        });
        socket.on('error', reject);
      });
      assert.equal(status, 'HTTP/1.1 400 Bad Request');
    } finally {
      await host.stop();
    }
  });

  test('malformed frames whose id can be read are answered; a lone surrogate escape reads as U+FFFD', async () => {
    const host = await startHost();
    try {
      const main = await openRawSocket(host, 'main');
      main.send('{"id":1,"cmd":"test_emit","args":{"event":"test://echo","payload":"a\\ud800b\\udc00"}}');
      assert.deepEqual(await answerFor(main, 1), { ok: null });
      const echo = main.frames().find((f) => f.event === 'test://echo');
      assert.equal(echo?.payload, 'a\ufffdb\ufffd');
      const malformed = [
        '{"id":2,"cmd":"double_click_time","args":{}} trailing',
        '\ufeff{"id":3,"cmd":"double_click_time","args":{}}',
        '{"id":4,"cmd":"double_click_time","args":{"t":"a\u0001b"}}',
        '{"id":5,"cmd":"double_click_time","args":{}',
      ];
      for (const text of malformed) main.send(text);
      for (const id of [2, 3, 4, 5]) {
        const answer = await answerFor(main, id);
        assert.match(answer.err ?? '', /^IPC frame is not valid JSON: invalid JSON/, `frame ${id}`);
      }
      main.close();
    } finally {
      await host.stop();
    }
  });

  test('a key given twice is refused in a frame of any size', async () => {
    const host = await startHost();
    try {
      const main = await openRawSocket(host, 'main');
      for (const [id, padding] of [
        [1, 0],
        [2, 2 << 20],
        [3, 40 << 20],
      ]) {
        const pad = JSON.stringify('x'.repeat(padding));
        main.send(`{"id":${id},"cmd":"smart_query","args":{"rule":{"roots":["/a"],"pad":${pad},"roots":[]}}}`);
        assert.deepEqual(
          await answerFor(main, id, 20000),
          { err: 'invalid args `rule` for command `smart_query`: duplicate field `roots`' },
          `a frame of ${padding} bytes and more`,
        );
      }
      main.close();
    } finally {
      await host.stop();
    }
  });

  test('a window the host closes has its page socket closed with code 1000', async () => {
    const host = await startHost();
    try {
      const main = await openRawSocket(host, 'main');
      const board = { id: 'gone', name: 'x', tiles: [], layouts: {} };
      assert.deepEqual(await call(main, 'board_save', { id: 'gone', board }), { ok: null });
      assert.ok('ok' in (await call(main, 'open_board_window', { id: 'gone' })));
      const page = await openRawSocket(host, 'board-gone');
      assert.deepEqual(await call(page, 'double_click_time'), { ok: 500 });
      assert.ok('ok' in (await call(main, 'board_delete', { id: 'gone' })));
      await eventually(() => page.closeCode === 1000, { timeout: 3000 });
      main.close();
      page.close();
    } finally {
      await host.stop();
    }
  });

  test('a page that stops reading is let go at its bound while another window is answered', async () => {
    const host = await startHost();
    try {
      const silent = await openRawSocket(host, 'board-silent');
      const main = await openRawSocket(host, 'main');
      silent.socket.pause();
      const chunk = 'x'.repeat(1 << 20);
      // 200 MiB of events aimed at the silent page; the main page only sends them and reads its answers.
      const sent = [];
      for (let i = 0; i < 200; i++) {
        main.nextId = (main.nextId ?? 0) + 1;
        sent.push(main.nextId);
        const args = { event: 'test://bulk', target: 'board-silent', payload: chunk };
        main.send(JSON.stringify({ id: main.nextId, cmd: 'test_emit', args }));
        if (i % 20 === 19) await answerFor(main, main.nextId, 10000);
      }
      await answerFor(main, sent.at(-1), 10000);
      assert.deepEqual(await call(main, 'double_click_time'), { ok: 500 });
      let received = 0;
      silent.socket.on('data', (c) => (received += c.length));
      silent.socket.resume();
      await eventually(() => silent.closed, { timeout: 10000 });
      assert.ok(received < 200 * (1 << 20), `the silent page was cut off (it got ${received} bytes)`);
      const rss = Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${host.child.pid}/status`, 'utf8'))[1]);
      assert.ok(rss < 400 * 1024, `the host holds ${rss} KiB`);
      main.close();
    } finally {
      await host.stop();
    }
  });

  test('eight pages that stop reading stay within the bound of all pages together; the main page is answered within 1 s', async () => {
    const host = await startHost();
    const memory = (field) =>
      Number(new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${host.child.pid}/status`, 'utf8'))[1]);
    try {
      const labels = Array.from({ length: 8 }, (_, i) => `board-slow${i}`);
      const silent = await Promise.all(labels.map((label) => openRawSocket(host, label)));
      for (const page of silent) page.socket.pause();
      const main = await openRawSocket(host, 'main');
      const chunk = 'x'.repeat(1 << 20);
      // 64 MiB for each page: under the bound of one page, twice the bound of all of them together.
      let slowest = 0;
      for (let round = 0; round < 64; round++) {
        const sent = labels.map((target) => {
          main.nextId = (main.nextId ?? 0) + 1;
          main.send(JSON.stringify({ id: main.nextId, cmd: 'test_emit', args: { event: 'test://bulk', target, payload: chunk } }));
          return main.nextId;
        });
        await answerFor(main, sent.at(-1), 10000);
        if (round % 8 === 7) {
          const started = Date.now();
          assert.deepEqual(await call(main, 'double_click_time'), { ok: 500 });
          slowest = Math.max(slowest, Date.now() - started);
          // Earlier answers are read; forget them, so that looking for the next one stays cheap.
          main.messages.length = 0;
        }
      }
      assert.ok(slowest < 1000, `the main page waited ${slowest} ms for an answer`);
      const peak = memory('VmHWM');
      assert.ok(peak < 640 * 1024, `the host peaked at ${peak} KiB`);

      // The pages let go see the end of their stream once they read again; the others get all that was sent.
      const received = silent.map(() => 0);
      silent.forEach((page, i) => page.socket.on('data', (c) => (received[i] += c.length)));
      for (const page of silent) page.socket.resume();
      await eventually(() => silent.filter((page) => page.closed).length >= 2, { timeout: 10000 });
      const cut = silent.filter((page) => page.closed).length;
      assert.ok(cut < 8, 'pages under the bound of all together are kept');
      for (const page of silent) page.close();
      await eventually(() => memory('VmRSS') < 400 * 1024, { timeout: 5000 });
      assert.deepEqual(await call(main, 'double_click_time'), { ok: 500 });
      main.close();
    } finally {
      await host.stop();
    }
  });
});
