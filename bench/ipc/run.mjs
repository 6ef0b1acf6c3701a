// IPC round trips and event throughput of browser mode, measured from inside Chromium against the real host.
//   node bench/ipc/run.mjs [calls=10000] [events=100000]
import { launchBrowser, openPage, startHost } from '../../tests/e2e/support/host.mjs';

const calls = Number(process.argv[2] ?? 10000);
const events = Number(process.argv[3] ?? 100000);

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
  await context.close();
} finally {
  await chrome.close();
  await host.stop();
}
