// What watched folders that are gone cost the host while they stay away, and how soon they are watched again
// once they are back, measured on the real host in browser mode.
//   node bench/watch/run.mjs [counts=5000,20000] [seconds=5]
// KELO=path/to/kelo measures another build (one from before a change) the same way.
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, startHost } from '../../tests/e2e/support/host.mjs';
import { openFixturePage } from '../../tests/e2e/support/fixturePage.mjs';

const counts = (process.argv[2] ?? '5000,20000').split(',').map(Number);
const seconds = Number(process.argv[3] ?? 5);
const binary = process.env.KELO ? path.resolve(process.env.KELO) : undefined;
const bridgePage = path.join(path.dirname(fileURLToPath(import.meta.url)), 'bridge_page.js');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// user + system time of the process, in clock ticks of 1/100 s
const cpuTicks = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
};
const corePercent = async (pid) => {
  const before = cpuTicks(pid);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const ticks = cpuTicks(pid) - before;
  return (ticks / 100 / ((performance.now() - t0) / 1000)) * 100;
};
// Until no change has been told for a second (the last removals' trailing events included).
const quiet = async (page) => {
  for (let last = -1; ; ) {
    const now = await page.evaluate(() => window.__events);
    if (now === last) return;
    last = now;
    await sleep(1000);
  }
};
const folderName = (root, i) => path.join(root, `tile-${String(i).padStart(6, '0')}`);

const chrome = await launchBrowser();
try {
  for (const count of counts) {
    const scratch = mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'kelo-bench-watch-'));
    const root = path.join(scratch, 'drive');
    const host = await startHost({ binary });
    try {
      const { context, page } = await openFixturePage(chrome.browser, host, { entry: bridgePage });
      await page.evaluate(async () => {
        window.__seen = new Set();
        window.__events = 0;
        await window.__KELO_IPC__.listen('fs://changed', (event) => {
          window.__seen.add(event.payload);
          window.__events += 1;
        });
      });
      const folders = [];
      for (let i = 0; i < count; i++) {
        folders.push(folderName(root, i));
        mkdirSync(folders[i], { recursive: true });
      }
      await page.evaluate(
        ([first, rest]) => window.__KELO_IPC__.invoke('watch_dir', { path: first, paths: rest }),
        [folders[0], folders.slice(1)],
      );
      const live = await corePercent(host.child.pid);

      rmSync(root, { recursive: true, force: true });
      // Every removal is told once; then only the looking for them is left.
      const told = performance.now();
      while ((await page.evaluate(() => window.__seen.size)) < count && performance.now() - told < 60000)
        await sleep(100);
      const removalsTold = await page.evaluate(() => window.__seen.size);
      await quiet(page);
      const gone = await corePercent(host.child.pid);
      // The same while one watched folder that is there keeps changing (a download written in small pieces).
      const download = path.join(scratch, 'downloads');
      mkdirSync(download);
      await page.evaluate(
        ([first, rest]) => window.__KELO_IPC__.invoke('watch_dir', { path: first, paths: rest }),
        [download, folders],
      );
      const writer = setInterval(() => appendFileSync(path.join(download, 'file.part'), 'x'.repeat(4096)), 10);
      const goneBusy = await corePercent(host.child.pid);
      clearInterval(writer);
      await quiet(page);

      // One folder comes back, then a file in it: its coming is told, and then its change as a watched one.
      const back = folders[Math.floor(count / 2)];
      const file = path.join(back, 'again.txt');
      await page.evaluate(() => window.__seen.clear());
      mkdirSync(back, { recursive: true });
      const t0 = performance.now();
      await page.waitForFunction((p) => window.__seen.has(p), back, {
        timeout: 600000,
        polling: 20,
      });
      const oneBack = performance.now() - t0;
      await sleep(400);
      writeFileSync(file, 'x');
      const t1 = performance.now();
      await page.waitForFunction((f) => window.__seen.has(f), file, { timeout: 10000, polling: 20 });
      const changeSeen = performance.now() - t1;

      // Then the whole drive comes back.
      await page.evaluate(() => window.__seen.clear());
      for (const folder of folders) mkdirSync(folder, { recursive: true });
      const t2 = performance.now();
      // (at most two minutes: then how many were told by then)
      await page
        .waitForFunction((n) => window.__seen.size >= n - 1, count, { timeout: 120000, polling: 100 })
        .catch(() => {});
      const allBack = performance.now() - t2;
      const allTold = await page.evaluate(() => window.__seen.size);

      console.log(`${count} watched folders:`);
      console.log(`  CPU while they are there   ${live.toFixed(1)} % of a core`);
      console.log(`  CPU while they are gone    ${gone.toFixed(1)} % of a core (${removalsTold} removals told)`);
      console.log(`  the same, another watched folder written to every 10 ms   ${goneBusy.toFixed(1)} % of a core`);
      console.log(`  one back: told after ${(oneBack / 1000).toFixed(2)} s, a change in it after ${changeSeen.toFixed(0)} ms`);
      console.log(`  all back: ${allTold} of ${count - 1} told after ${(allBack / 1000).toFixed(2)} s`);
      await context.close();
    } finally {
      await host.stop();
      rmSync(scratch, { recursive: true, force: true });
    }
  }
} finally {
  await chrome.close();
}
