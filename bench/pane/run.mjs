// A folder of 100,000 files in one tile pane in Chromium, against the real host in browser mode:
// the host's list_dir round trip, the parse of the arriving list, the time to the first drawn rows, and the
// longest task while the pane sorts, groups, filters and scrolls from top to bottom, side by side.
//   node bench/pane/run.mjs [files=100000]
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openFixturePage } from '../../tests/e2e/support/fixturePage.mjs';
import { launchBrowser, startHost } from '../../tests/e2e/support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/paneFixture.js');
const count = Number(process.argv[2] ?? 100000);

const host = await startHost();
const chrome = await launchBrowser();
try {
  const folder = path.join(host.home.env.HOME, 'many');
  mkdirSync(folder);
  const exts = ['txt', 'jpg', 'pdf', 'js', 'md', 'zip', 'mp3', 'csv'];
  for (let i = 0; i < count; i += 1) {
    writeFileSync(path.join(folder, `file-${String(i).padStart(6, '0')}.${exts[i % exts.length]}`), i % 7 ? 'x' : '');
  }

  const { context, page } = await openFixturePage(chrome.browser, host, {
    entry: ENTRY,
    viewport: { width: 1000, height: 760 },
  });
  const result = await page.evaluate(async (dir) => {
    const ipc = window.__KELO_IPC__;
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const tasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) tasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: 'longtask', buffered: false });
    const longestSince = (t) =>
      tasks.filter((task) => task.start >= t).reduce((max, task) => Math.max(max, task.duration), 0);

    // The host alone: round trips of list_dir (with the page's own parse of the frame), best of three.
    const trips = [];
    let answer = null;
    for (let i = 0; i < 5; i += 1) {
      const t0 = performance.now();
      answer = await ipc.invoke('list_dir', { path: dir, showHidden: false });
      trips.push(performance.now() - t0);
      await frame();
    }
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

  const ms = (v) => `${v.toFixed(1)} ms`;
  const longest = (v) => (v > 0 ? `longest task ${ms(v)}` : 'no task over 50 ms');
  console.log(`folder: ${result.entries} files`);
  console.log(`  list_dir round trip, median of 5 (host + transfer + parse)  ${ms(result.listDirMs)}`);
  console.log(`  parse of the arriving list (JSON.parse of its text)          ${ms(result.parseMs)}`);
  console.log(`  pane: list arrived after                                     ${ms(result.arrivalMs)}`);
  console.log(
    `  pane: its own work began after                               ${ms(result.workStartMs)}` +
      `  (tasks of the arrival: ${result.arrivalTasks.map((d) => Math.round(d)).join(', ') || 'none'} ms)`,
  );
  console.log(
    `  pane: first rows drawn after                                 ${ms(result.firstRowsMs)}` +
      `  (${(result.firstRowsMs / result.listDirMs).toFixed(2)} × the round trip, ${result.drawnRows} rows in the DOM)`,
  );
  console.log(`  from the pane's own work on                                  ${longest(result.afterArrival)}`);
  for (const [label, key] of [
    ['sort by size', 'sortBySize'],
    ['sort by name', 'sortByName'],
    ['group by type', 'group'],
    ['ungroup', 'ungroup'],
    ['filter typed, then cleared', 'filter'],
  ]) {
    console.log(`  ${label.padEnd(61)}${ms(result[key].ms)}, ${longest(result[key].longest)}`);
  }
  console.log(
    `  scroll top to bottom (600 frames)                            ${ms(result.scroll.ms)}, ${longest(result.scroll.longest)}, ` +
      `worst frame ${ms(result.scroll.worstFrame)}; last row drawn: ${result.lastDrawn}`,
  );
  console.log(`  every long task on the page (ms): ${result.allTasks.join(', ') || 'none'}`);
  await context.close();
} finally {
  await chrome.close();
  await host.stop();
}
