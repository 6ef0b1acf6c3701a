// A folder of 100,000 files in one tile pane in Chromium, against the real host in browser mode:
// the host's list_dir round trip, the parse of the arriving list, the time to the first drawn rows, the
// longest task while the pane sorts, groups, filters and scrolls from top to bottom, and how much of the time
// the page is blocked while one file of the folder changes every 400 ms; each figure beside a plain WebSocket
// client's list_dir round trip in the same run.
//   node bench/pane/run.mjs [files=100000]
import crypto from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openFixturePage } from '../../tests/e2e/support/fixturePage.mjs';
import { launchBrowser, startHost } from '../../tests/e2e/support/host.mjs';
import { pageStartRuns } from './pageStart.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/paneFixture.js');
const count = Number(process.argv[2] ?? 100000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// list_dir from a client that is nothing but a WebSocket (a bare TCP socket speaking the protocol): the
// request, the host's work, the transfer and the parse of the answer, median of five.
function openPlainSocket(host) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(host.port, '127.0.0.1');
    const chunks = [];
    let have = 0;
    let upgraded = false;
    let waiting = null;
    // The bytes taken so far as one buffer, joined only when a whole message may be there.
    const take = () => {
      const all = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, have);
      chunks.length = 0;
      chunks.push(all);
      return all;
    };
    const messageIn = (all) => {
      if (all.length < 2) return null;
      let length = all[1] & 0x7f;
      let offset = 2;
      if (length === 126) [length, offset] = [all.readUInt16BE(2), 4];
      else if (length === 127) [length, offset] = [Number(all.readBigUInt64BE(2)), 10];
      return all.length >= offset + length ? { offset, length } : { need: offset + length };
    };
    let need = 0;
    const pump = () => {
      while (waiting && have >= need) {
        const all = take();
        const found = messageIn(all);
        if (!found || found.need) {
          need = found?.need ?? 2;
          return;
        }
        const text = all.subarray(found.offset, found.offset + found.length).toString('utf8');
        chunks.length = 0;
        have = all.length - found.offset - found.length;
        if (have) chunks.push(all.subarray(found.offset + found.length));
        need = 0;
        const deliver = waiting;
        waiting = null;
        deliver(text);
      }
    };
    socket.on('data', (chunk) => {
      chunks.push(chunk);
      have += chunk.length;
      if (!upgraded) {
        const all = take();
        const end = all.indexOf('\r\n\r\n');
        if (end < 0) return;
        upgraded = true;
        chunks.length = 0;
        have = all.length - end - 4;
        if (have) chunks.push(all.subarray(end + 4));
        resolve(client);
        return;
      }
      pump();
    });
    socket.on('error', reject);
    socket.on('connect', () => {
      const key = crypto.randomBytes(16).toString('base64');
      socket.write(
        `GET /ipc?label=board-plain&token=${host.token} HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n` +
          `Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ${key}\r\n\r\n`,
      );
    });
    const client = {
      next: () =>
        new Promise((r) => {
          waiting = r;
          pump();
        }),
      send(text) {
        const payload = Buffer.from(text, 'utf8');
        const mask = crypto.randomBytes(4);
        const head = payload.length < 126 ? Buffer.from([0x81, 0x80 | payload.length]) : Buffer.from([0x81, 0x80 | 126, payload.length >> 8, payload.length & 0xff]);
        for (let i = 0; i < payload.length; i += 1) payload[i] ^= mask[i & 3];
        socket.write(Buffer.concat([head, mask, payload]));
      },
      close: () => socket.destroy(),
    };
  });
}

async function plainListDir(host, dir) {
  const client = await openPlainSocket(host);
  const trips = [];
  for (let id = 1; id <= 5; id += 1) {
    const t0 = performance.now();
    client.send(JSON.stringify({ id, cmd: 'list_dir', args: { path: dir, showHidden: false } }));
    // A large answer comes as part frames, then the answer that closes it; each message is parsed as it comes.
    const held = [];
    for (;;) {
      const frame = JSON.parse(await client.next());
      const frames = Array.isArray(frame) ? frame : [frame];
      for (const f of frames) if (f.id === id && 'part' in f) held.push(f.part);
      const answer = frames.find((f) => f.id === id && !('part' in f));
      if (answer) {
        if (held.length) [...held, answer.ok].flat();
        break;
      }
    }
    trips.push(performance.now() - t0);
  }
  client.close();
  return median(trips);
}

const host = await startHost();
const chrome = await launchBrowser();
try {
  const folder = path.join(host.home.env.HOME, 'many');
  mkdirSync(folder);
  const exts = ['txt', 'jpg', 'pdf', 'js', 'md', 'zip', 'mp3', 'csv'];
  for (let i = 0; i < count; i += 1) {
    writeFileSync(path.join(folder, `file-${String(i).padStart(6, '0')}.${exts[i % exts.length]}`), i % 7 ? 'x' : '');
  }

  const plainMs = await plainListDir(host, folder);
  const boots = await pageStartRuns(chrome.browser, host, folder);
  const { context, page } = await openFixturePage(chrome.browser, host, {
    entry: ENTRY,
    viewport: { width: 1000, height: 760 },
  });
  const result = await page.evaluate(async (dir) => {
    const ipc = window.__KELO_IPC__;
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const tasks = [];
    window.__tasks = tasks;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) tasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: 'longtask', buffered: false });
    const longestSince = (t) =>
      tasks.filter((task) => task.start >= t).reduce((max, task) => Math.max(max, task.duration), 0);

    // The host alone: round trips of list_dir (with the page's own parse of the frame), best of three.
    const trips = [];
    let answer = null;
    const tripsStart = performance.now();
    for (let i = 0; i < 5; i += 1) {
      const t0 = performance.now();
      answer = await ipc.invoke('list_dir', { path: dir, showHidden: false });
      trips.push(performance.now() - t0);
      await frame();
    }
    // The tasks while the answers arrive and are taken in, before the page's own parse below; read at the end,
    // when the observer has reported them all.
    const tripsEnd = performance.now();
    // The parse below in a task of its own, so that it is not counted with the arrivals.
    await new Promise((r) => setTimeout(r, 50));
    const text = JSON.stringify(answer);
    const p0 = performance.now();
    JSON.parse(text);
    const parseMs = performance.now() - p0;
    answer = null;
    await new Promise((r) => setTimeout(r, 300));

    // The pane: from the mount to the first rows in the list. The moment its own work on the arrived list
    // begins (the sort) is noted, so that the parse and the collection it causes are counted apart.
    await window.__mountPane({ path: '' });
    const proto = window.__pane.constructor.prototype;
    const sortList = proto.sortList;
    let sortStart = null;
    proto.sortList = function wrapped(...args) {
      sortStart ??= performance.now();
      return sortList.apply(this, args);
    };
    await new Promise((r) => setTimeout(r, 1000));
    const t0 = performance.now();
    const firstRows = new Promise((resolve) => {
      const watcher = new MutationObserver(() => {
        if (document.querySelector('.pane .vrow')) {
          watcher.disconnect();
          resolve(performance.now());
        }
      });
      watcher.observe(document.getElementById('app'), { childList: true, subtree: true });
    });
    const mounted = window.__mountPane({ path: dir, timeArrival: true });
    const firstRowsAt = await firstRows;
    await mounted;
    await frame();
    const pane = window.__pane;
    const arrived = window.__listArrived;
    const drawnRows = document.querySelectorAll('.pane .vrow').length;
    const afterArrival = longestSince(sortStart);
    const arrivalTasks = tasks.filter((task) => task.start >= t0 && task.start < sortStart).map((t) => t.duration);
    proto.sortList = sortList;

    const timed = async (work) => {
      await frame();
      const start = performance.now();
      await work();
      await frame();
      await frame();
      return { ms: performance.now() - start, longest: longestSince(start) };
    };
    const untilSorted = () => new Promise((resolve) => {
      const check = () => (pane.sortJob ? setTimeout(check, 5) : resolve());
      check();
    });
    const sortBySize = await timed(async () => {
      pane.toggleSort('size');
      await untilSorted();
    });
    const sortByName = await timed(async () => {
      pane.toggleSort('name');
      await untilSorted();
    });
    const group = await timed(async () => pane.setGroup('type'));
    const ungroup = await timed(async () => pane.setGroup('none'));
    const filter = await timed(async () => {
      for (const text of ['0', '00', '009']) {
        pane.setFilter(text);
        await frame();
      }
      pane.setFilter('');
    });

    // Scroll from top to bottom, one step per frame, and note the longest gap between frames.
    const list = document.querySelector('.pane .pane-list');
    const steps = 600;
    const total = list.scrollHeight - list.clientHeight;
    const scrollStart = performance.now();
    let last = scrollStart;
    let worstFrame = 0;
    for (let i = 1; i <= steps; i += 1) {
      list.scrollTop = (total * i) / steps;
      await frame();
      const now = performance.now();
      worstFrame = Math.max(worstFrame, now - last);
      last = now;
    }
    await new Promise((r) => setTimeout(r, 100));
    const bottomRows = [...document.querySelectorAll('.pane .vrow .file-name')].map((n) => n.textContent);
    return {
      entries: pane.rawEntries.length,
      listDirMs: trips.sort((a, b) => a - b)[2],
      tripTasks: tasks.filter((task) => task.start >= tripsStart && task.start < tripsEnd).map((t) => t.duration),
      parseMs,
      firstRowsMs: firstRowsAt - t0,
      arrivalMs: arrived - t0,
      workStartMs: sortStart - t0,
      arrivalTasks,
      drawnRows,
      afterArrival,
      sortBySize,
      sortByName,
      group,
      ungroup,
      filter,
      scroll: { ms: performance.now() - scrollStart, longest: longestSince(scrollStart), worstFrame },
      lastDrawn: bottomRows.at(-1),
      allTasks: tasks.map((t) => Math.round(t.duration)),
    };
  }, folder);

  // One file of the folder rewritten every 400 ms: how long the page is blocked (tasks over 50 ms), the
  // longest task, and how many listings the pane took in.
  await page.evaluate(() => {
    const pane = window.__pane;
    window.__live = { start: performance.now(), loads: 0 };
    const load = pane.load;
    pane.load = function counted(...args) {
      window.__live.loads += 1;
      return load.apply(this, args);
    };
  });
  const changed = path.join(folder, 'file-000003.jpg');
  for (let i = 0; i < 18; i += 1) {
    writeFileSync(changed, `change ${i}`);
    await sleep(400);
  }
  await sleep(800);
  const live = await page.evaluate(() => {
    const since = window.__live.start;
    const tasks = window.__tasks.filter((task) => task.start >= since);
    const elapsed = performance.now() - since;
    const blocked = tasks.reduce((sum, task) => sum + task.duration, 0);
    return { elapsed, blocked, longest: tasks.reduce((max, task) => Math.max(max, task.duration), 0), loads: window.__live.loads };
  });

  const ms = (v) => `${v.toFixed(1)} ms`;
  const longest = (v) => (v > 0 ? `longest task ${ms(v)}` : 'no task over 50 ms');
  // Every line: the figure as a multiple of the plain client's round trip, the figure, what it is.
  const line = (value, label, extra = '') =>
    console.log(`  ${`${(value / plainMs).toFixed(2)}×`.padStart(7)}  ${ms(value).padStart(11)}  ${label}${extra ? `  (${extra})` : ''}`);
  console.log(`folder: ${result.entries} files; ratio to the plain client's list_dir, figure, measure`);
  line(plainMs, "plain WebSocket client's list_dir round trip, median of 5 (host + transfer + parse)");
  // The boot of the main page, median of its runs by the first rows, each mark from the page's start.
  const boot = [...boots].sort((a, b) => a.firstRows - b.firstRows)[Math.floor(boots.length / 2)];
  const tasksOf = (list) => list.join(', ') || 'none';
  line(boot.asked, "main page: list_dir asked for after the page's start", `after ${boot.before.join(', ')}`);
  line(boot.firstFrame, "main page: the listing's first frame arrived after", `${boot.frames} frames`);
  line(
    boot.firstRows,
    "main page: first rows drawn after the page's start",
    `runs: ${boots.map((b) => Math.round(b.firstRows)).join(', ')} ms; tasks over 50 ms before them: ${tasksOf(boot.tasksBefore)} ms`,
  );
  line(
    boot.lastFrame,
    "main page: the listing's last frame arrived after",
    `tasks over 50 ms from the first rows on: ${tasksOf(boot.tasksAfter)} ms`,
  );
  line(
    result.listDirMs,
    "the page's list_dir round trip, median of 5 (host + transfer + parse)",
    `tasks over 50 ms while the answers arrive: ${result.tripTasks.map((d) => Math.round(d)).join(', ') || 'none'} ms`,
  );
  line(result.parseMs, 'parse of the arriving list (JSON.parse of its text)');
  line(result.arrivalMs, 'pane: list arrived after');
  line(
    result.workStartMs,
    'pane: its own work began after',
    `tasks of the arrival: ${result.arrivalTasks.map((d) => Math.round(d)).join(', ') || 'none'} ms`,
  );
  line(result.firstRowsMs, 'pane: first rows drawn after', `${result.drawnRows} rows in the DOM`);
  line(result.afterArrival, "from the pane's own work on", longest(result.afterArrival));
  for (const [label, key] of [
    ['sort by size', 'sortBySize'],
    ['sort by name', 'sortByName'],
    ['group by type', 'group'],
    ['ungroup', 'ungroup'],
    ['filter typed, then cleared', 'filter'],
  ]) {
    line(result[key].ms, label, longest(result[key].longest));
  }
  line(
    result.scroll.ms,
    'scroll top to bottom (600 frames)',
    `${longest(result.scroll.longest)}, worst frame ${ms(result.scroll.worstFrame)}; last row drawn: ${result.lastDrawn}`,
  );
  line(
    live.blocked,
    `blocked while a file changes every 400 ms, out of ${ms(live.elapsed)}`,
    `${((100 * live.blocked) / live.elapsed).toFixed(1)} % of the time, ${longest(live.longest)}, ${live.loads} listings taken in`,
  );
  console.log(`  every long task on the page before the changes (ms): ${result.allTasks.join(', ') || 'none'}`);
  await context.close();
} finally {
  await chrome.close();
  await host.stop();
}
