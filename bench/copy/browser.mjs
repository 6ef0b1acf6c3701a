// A paste of many small files given one by one, as a page sends it, against the real host in browser mode
// beside `cp -- src/* dest/`: the time from the page's transfer_enqueue to the job's last update reaching
// the page, and how often the transfer centre's progress line changed meanwhile.
//   node bench/copy/browser.mjs [files=20000]   (after scripts/build)
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openFixturePage } from '../../tests/e2e/support/fixturePage.mjs';
import { launchBrowser, startHost } from '../../tests/e2e/support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/transferFixture.js');
const count = Number(process.argv[2] ?? 20000);

const host = await startHost();
const chrome = await launchBrowser();
try {
  const home = host.home.env.HOME;
  const src = path.join(home, 'src');
  mkdirSync(src);
  const block = Buffer.alloc(2048, 'k');
  const sources = [];
  for (let i = 0; i < count; i += 1) {
    sources.push(path.join(src, `f${i}.txt`));
    writeFileSync(sources[i], block);
  }
  execFileSync('sh', ['-c', `cat '${src}'/* > /dev/null`]);

  const { context, page } = await openFixturePage(chrome.browser, host, { entry: ENTRY, label: 'board-transfers' });
  const rows = [];
  for (let turn = 0; turn < 3; turn += 1) {
    const dest = path.join(home, `queue${turn}`);
    const ours = await page.evaluate(
      async ([s, d]) => {
        const ipc = window.__KELO_IPC__;
        const changes = [];
        let last = '';
        const watch = setInterval(() => {
          const meta = document.querySelector('.tc-item:last-child .tc-item-meta span')?.textContent ?? '';
          if (meta !== last) changes.push(performance.now());
          last = meta;
        }, 20);
        let updates = 0;
        const ended = new Promise((resolve) => {
          window.__kelo_bench_end = (job) => {
            updates += 1;
            if (job.status !== 'queued' && job.status !== 'running') resolve(job);
          };
        });
        const off = await ipc.listen('transfer://update', (frame) => window.__kelo_bench_end(frame.payload));
        const start = performance.now();
        await ipc.invoke('transfer_enqueue', { sources: s, destDir: d, op: 'copy' });
        const job = await ended;
        const ms = performance.now() - start;
        await new Promise((r) => setTimeout(r, 100));
        clearInterval(watch);
        off();
        let gap = 0;
        for (let i = 1; i < changes.length; i += 1) gap = Math.max(gap, changes[i] - changes[i - 1]);
        return { ms, status: job.status, results: job.results?.length ?? 0, updates, changes: changes.length, gap };
      },
      [sources, dest],
    );
    const cpDest = path.join(home, `cp${turn}`);
    mkdirSync(cpDest);
    const cpStart = performance.now();
    execFileSync('sh', ['-c', `cp -- '${src}'/* '${cpDest}/'`]);
    const cpMs = performance.now() - cpStart;
    rows.push({ ...ours, cpMs });
    execFileSync('rm', ['-rf', dest, cpDest]);
    execFileSync('sync');
  }
  const best = rows.reduce((a, b) => (a.ms / a.cpMs <= b.ms / b.cpMs ? a : b));
  console.log(
    `${count} x 2 KiB given one by one, browser mode   queue / cp = ${(best.ms / best.cpMs).toFixed(2)}   ` +
      `queue ${best.ms.toFixed(1)} ms   cp ${best.cpMs.toFixed(1)} ms`,
  );
  console.log(
    `(job ${best.status} with ${best.results} results; ${best.updates} updates reached the page; the progress ` +
      `line changed ${best.changes} times, at most ${best.gap.toFixed(0)} ms apart)`,
  );
  await context.close();
} finally {
  await chrome.close();
  await host.stop();
}
