// A board of many folder tiles in the real main page, against the real host in browser mode: how long until
// every frame is drawn, until the tiles in view have listed their folders and the page answers a click, and
// what the page holds then, for boards of growing size side by side (the growth per tile shows whether
// opening a board stays linear).
//   node bench/board/run.mjs [tile counts, default 100 300 1000] [--timeout=SECONDS]
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, startHost } from '../../tests/e2e/support/host.mjs';

const args = process.argv.slice(2);
const timeoutArg = args.find((a) => a.startsWith('--timeout='));
const timeoutMs = (timeoutArg ? Number(timeoutArg.slice(10)) : 120) * 1000;
const counts = args.filter((a) => !a.startsWith('--')).map(Number);
if (counts.length === 0) counts.push(100, 300, 1000);

function seed(host, count) {
  const home = host.home.env.HOME;
  const tiles = [];
  for (let i = 0; i < count; i += 1) {
    const folder = path.join(home, 'tiles', `folder-${String(i).padStart(5, '0')}`);
    mkdirSync(folder, { recursive: true });
    for (const name of ['a.txt', 'b.md', 'c.jpg']) writeFileSync(path.join(folder, name), 'x');
    tiles.push({ id: `t${i}`, data: { kind: 'folder', tabs: { paths: [folder], active: 0 } } });
  }
  const boards = path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app', 'boards');
  mkdirSync(boards, { recursive: true });
  const board = { id: 'many', name: `${count} 格`, tiles, activeTileId: 't0', createdMs: 1, updatedMs: 1 };
  writeFileSync(path.join(boards, 'many.json'), JSON.stringify(board));
  writeFileSync(path.join(boards, 'current'), 'many');
}

async function measure(count) {
  const host = await startHost();
  const chrome = await launchBrowser();
  try {
    seed(host, count);
    const context = await chrome.browser.newContext({ viewport: { width: 1400, height: 900 } });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const started = Date.now();
    await page.goto(host.url);
    const deadline = started + timeoutMs;
    const until = async (check) => {
      while (Date.now() < deadline) {
        if (await check().catch(() => false)) return Date.now() - started;
        await new Promise((r) => setTimeout(r, 20));
      }
      return null;
    };
    const framesMs = await until(() =>
      page.evaluate((n) => document.querySelectorAll('.board-surface .float-tile').length === n, count),
    );
    // Listed: the pane shows rows. Waiting: it has not asked for its folder (it shows the loading hint).
    const counted = () =>
      page.evaluate(() => {
        const panes = [...document.querySelectorAll('.board-surface .float-tile .pane')];
        const listed = panes.filter((p) => p.querySelector('.vrow')).length;
        return { listed, waiting: panes.length - listed };
      });
    const activeListedMs = framesMs === null ? null : await until(() =>
      page.evaluate(() => Boolean(document.querySelector('.board-surface .float-tile.active .pane .vrow'))),
    );
    // Answers a click: the board panel opens from the top bar.
    let clickMs = null;
    if (activeListedMs !== null) {
      const t = Date.now();
      await page.click('.top-actions .fav-btn', { timeout: Math.max(1, deadline - Date.now()) }).catch(() => {});
      const shown = await until(() => page.locator('.fav-panel').isVisible());
      clickMs = shown === null ? null : Date.now() - t;
      await page.keyboard.press('Escape').catch(() => {});
      await page.mouse.click(1390, 890).catch(() => {});
    }
    const respondedMs = clickMs === null ? null : activeListedMs + clickMs;
    await new Promise((r) => setTimeout(r, 1500));
    const { listed, waiting } = framesMs === null ? { listed: 0, waiting: 0 } : await counted().catch(() => ({}));
    const metricsNow = async () =>
      Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const metrics = await metricsNow();
    // What the page still holds once the garbage of opening (the first drawing's frames) is gone.
    await cdp.send('HeapProfiler.collectGarbage');
    const kept = await metricsNow();
    await context.close();
    return {
      count,
      framesMs,
      activeListedMs,
      clickMs,
      respondedMs,
      listed,
      waiting,
      heapMiB: metrics.JSHeapUsedSize / (1 << 20),
      nodes: metrics.Nodes,
      keptHeapMiB: kept.JSHeapUsedSize / (1 << 20),
      keptNodes: kept.Nodes,
    };
  } finally {
    await chrome.close();
    await host.stop();
  }
}

const show = (ms) => (ms === null ? `not within ${timeoutMs / 1000} s` : `${(ms / 1000).toFixed(2)} s`);
for (const count of counts) {
  const r = await measure(count);
  console.log(`board of ${r.count} folder tiles`);
  console.log(`  every frame drawn after                      ${show(r.framesMs)}`);
  console.log(`  the active tile listed its folder after      ${show(r.activeListedMs)}`);
  console.log(`  then a click answered (board panel) after    ${show(r.clickMs)}`);
  console.log(`  opened and responding after                  ${show(r.respondedMs)}`);
  console.log(`  1.5 s later: ${r.listed} tiles listed, ${r.waiting} waiting to list`);
  const held = (heapMiB, nodes) =>
    `JS heap ${heapMiB.toFixed(1)} MiB (${((heapMiB * 1024) / r.count).toFixed(1)} KiB per tile), ` +
    `${nodes} DOM nodes (${Math.round(nodes / r.count)} per tile)`;
  console.log(`  ${held(r.heapMiB, r.nodes)}`);
  console.log(`  after a garbage collection: ${held(r.keptHeapMiB, r.keptNodes)}`);
}
