// IPC round trips, event throughput and a big listing's round trip of browser mode, measured from inside
// Chromium against the real host, beside `find` in the same run.
//   node bench/ipc/run.mjs [calls=10000] [events=100000] [files=100000]
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, openPage, startHost } from '../../tests/e2e/support/host.mjs';

const calls = Number(process.argv[2] ?? 10000);
const events = Number(process.argv[3] ?? 100000);
const files = Number(process.argv[4] ?? 100000);

const residentMiB = (pid) => {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
  return Number(line[1]) / 1024;
};
const bestOf = (runs, fn) => {
  let best = Infinity;
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    best = Math.min(best, performance.now() - t0);
  }
  return best;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const folder = mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'kelo-bench-ipc-'));
for (let i = 0; i < files; i++) closeSync(openSync(path.join(folder, `File_${(i * 7919) % files}.txt`), 'w'));

const host = await startHost();
const chrome = await launchBrowser();
try {
  const context = await chrome.browser.newContext();
  const page = await openPage(context, host);
  const result = await page.evaluate(
    async ([n, m]) => {
      const ipc = window.__KELO_IPC__;
      for (let i = 0; i < 200; i++) await ipc.invoke('double_click_time', {}); // warm-up
      const times = new Float64Array(n);
      for (let i = 0; i < n; i++) {
        const t0 = performance.now();
        await ipc.invoke('double_click_time', {});
        times[i] = performance.now() - t0;
      }
      times.sort();
      const at = (q) => times[Math.min(n - 1, Math.floor(q * n))];

      let seen = 0;
      let done;
      const all = new Promise((r) => (done = r));
      await ipc.listen('bench://tick', () => {
        if (++seen === m) done();
      });
      const e0 = performance.now();
      await ipc.invoke('test_emit', { event: 'bench://tick', payload: { n: 1 }, count: m });
      await all;
      const seconds = (performance.now() - e0) / 1000;
      return { median: at(0.5), p99: at(0.99), eventsPerSecond: m / seconds };
    },
    [calls, events],
  );
  console.log(`calls: ${calls} sequential no-op invokes (double_click_time)`);
  console.log(`  median ${result.median.toFixed(3)} ms, p99 ${result.p99.toFixed(3)} ms`);
  console.log(`events: ${events} emitted in one burst, ${Math.round(result.eventsPerSecond)} per second received`);

  // A listing's round trip as a pane sees it, and what the host keeps of it afterwards.
  await sleep(1500);
  const idle = residentMiB(host.child.pid);
  const listing = await page.evaluate(async (dir) => {
    const ipc = window.__KELO_IPC__;
    let best = Infinity;
    let count = 0;
    for (let i = 0; i < 10; i++) {
      const t0 = performance.now();
      const entries = await ipc.invoke('list_dir', { path: dir, showHidden: false });
      best = Math.min(best, performance.now() - t0);
      count = entries.length;
    }
    return { best, count };
  }, folder);
  await sleep(1500);
  const after = residentMiB(host.child.pid);
  const findMs = bestOf(5, () =>
    execFileSync('find', [folder, '-maxdepth', '1', '-printf', '%s %T@ %y %p\\n'], { maxBuffer: 1 << 30 }),
  );
  console.log(`list_dir of ${listing.count} files, round trip from the page (best of 10):`);
  console.log(`  ${(listing.best / findMs).toFixed(2)}x  list_dir ${listing.best.toFixed(1)} ms  vs  find -printf ${findMs.toFixed(1)} ms`);
  console.log(`resident memory after ten listings:`);
  console.log(`  ${(after / idle).toFixed(2)}x  ${after.toFixed(1)} MiB  vs  idle ${idle.toFixed(1)} MiB`);
  await context.close();
} finally {
  await chrome.close();
  await host.stop();
  rmSync(folder, { recursive: true, force: true });
}
