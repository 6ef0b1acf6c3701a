// The real main page booting on a board whose one tile shows the big folder: when the page asked for the
// listing, when its first and last frames arrived and when the tile's first rows were drawn, all counted from
// the page's start (its navigation), with the tasks over 50 ms before the first rows and while the rest of
// the listing is taken in.
import { eventually, openPage } from '../../tests/e2e/support/host.mjs';
import { boardOf, folderTile, seedBoard } from '../../tests/e2e/support/mainPage.mjs';

const VIEWPORT = { width: 1100, height: 700 };
// Frames this long carry a listing (its parts and the answer that closes it).
const LISTING_FRAME_CHARS = 100000;

// Runs in the page before any of its scripts: the long tasks, the commands sent, the listing's frames as they
// arrive (before the bridge parses them) and the moment a row of the board's pane is first in the DOM.
function watchBoot(frameChars) {
  const boot = { tasks: [], sends: [], frames: [], firstRows: null };
  window.__boot = boot;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) boot.tasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
  const Native = WebSocket;
  const send = Native.prototype.send;
  Native.prototype.send = function sent(text) {
    const name = typeof text === 'string' ? /"(?:cmd|fw)":"([^"]+)"/.exec(text)?.[1] : null;
    if (name) boot.sends.push({ name, at: performance.now() });
    return send.call(this, text);
  };
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (message) => {
        if (typeof message.data !== 'string' || message.data.length < frameChars) return;
        boot.frames.push({ at: performance.now(), part: message.data.slice(0, 40).includes('"part":') });
      });
    }
  };
  const rows = new MutationObserver(() => {
    if (document.querySelector('.board-surface .pane .vrow')) {
      boot.firstRows = performance.now();
      rows.disconnect();
    }
  });
  rows.observe(document, { childList: true, subtree: true });
}

/** One boot of the main page on `folder`; answers its marks in milliseconds from the page's start. */
async function bootOnce(browser, host, folder) {
  seedBoard(host, boardOf('bench-board', 'bench', [folderTile('t1', [folder], 0, { x: 0, y: 0, w: 1000, h: 600 })], VIEWPORT));
  const context = await browser.newContext({ viewport: VIEWPORT });
  try {
    await context.addInitScript(watchBoot, LISTING_FRAME_CHARS);
    const page = await openPage(context, host);
    await page.waitForFunction(() => window.__boot.firstRows !== null, null, { timeout: 60000 });
    // The listing is whole once its closing answer has arrived; the tasks that take it in follow it.
    await eventually(() => page.evaluate(() => window.__boot.frames.some((f) => !f.part)), { timeout: 60000 });
    await page.waitForTimeout(1000);
    const boot = await page.evaluate(() => window.__boot);
    const asked = boot.sends.find((s) => s.name === 'list_dir')?.at ?? NaN;
    const lastFrame = boot.frames.find((f) => !f.part).at;
    const durations = (from, to) => boot.tasks.filter((t) => t.start >= from && t.start < to).map((t) => Math.round(t.duration));
    return {
      asked,
      firstFrame: boot.frames[0].at,
      lastFrame,
      firstRows: boot.firstRows,
      frames: boot.frames.length,
      // The commands the page sent before it asked for the listing, a run of the same one counted.
      before: boot.sends
        .filter((s) => s.at < asked)
        .reduce((runs, s) => {
          const last = runs.at(-1);
          if (last?.name === s.name) last.count += 1;
          else runs.push({ name: s.name, count: 1 });
          return runs;
        }, [])
        .map((run) => (run.count > 1 ? `${run.name} ×${run.count}` : run.name)),
      tasksBefore: durations(0, boot.firstRows),
      tasksAfter: durations(boot.firstRows, Infinity),
    };
  } finally {
    await context.close();
  }
}

/** `runs` boots of the main page, one after another. */
export async function pageStartRuns(browser, host, folder, runs = 3) {
  const out = [];
  for (let i = 0; i < runs; i += 1) out.push(await bootOnce(browser, host, folder));
  return out;
}
