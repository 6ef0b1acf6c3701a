// Three windows editing one board at once, against the real host in browser mode: the main window (view
// "main"), a board window page (view "board") and the desktop host page (view "desktop"), all on the desktop
// board, each toggling the lock and the roll of its own three tiles at random gaps of 0 to 600 ms, the board
// window and the desktop page also dragging frames. Afterwards every window's last edit of every tile must be
// in the file and in every window, each window's own layout in the file, and the stored revision must never
// have gone down.
//   node bench/board_sync/run.mjs [seconds=30] [seed=1]
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openFixturePage } from '../../tests/e2e/support/fixturePage.mjs';
import { launchBrowser, openPage, startHost } from '../../tests/e2e/support/host.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const MAIN_ENTRY = path.join(repo, 'tests/e2e/fixtures/boardSurfaceFixture.js');

const seconds = Number(process.argv[2] ?? 30);
let seed = Number(process.argv[3] ?? 1) >>> 0 || 1;
const random = () => {
  // xorshift32: the same run for the same seed.
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) / 4294967296;
};

const host = await startHost();
const chrome = await launchBrowser();
const data = path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app');
const boardFile = path.join(data, 'boards/desktop.json');
const writeJson = (file, value) => {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(`${file}.seed`, JSON.stringify(value));
  renameSync(`${file}.seed`, file);
};
const readBoard = () => JSON.parse(readFileSync(boardFile, 'utf8'));

const WINDOWS = ['main', 'board', 'desktop'];
const tiles = [];
const rects = {};
for (let i = 0; i < 9; i += 1) {
  const id = `s${i}`;
  tiles.push({ id, data: { kind: 'folder', tabs: { paths: [host.home.env.HOME], active: 0 } } });
  rects[id] = { x: 20 + (i % 3) * 400, y: 20 + Math.floor(i / 3) * 230, w: 380, h: 210 };
}
const owner = (i) => WINDOWS[i % 3];
writeJson(boardFile, {
  id: 'desktop',
  name: '桌面',
  tiles,
  activeTileId: 's0',
  layouts: { main: rects, board: structuredClone(rects), desktop: structuredClone(rects) },
  updatedMs: 1000,
});
writeJson(path.join(host.home.env.XDG_STATE_HOME, 'com.kelo.app/shell-desktop.json'), {
  monitors: [{ name: 'P', x: 0, y: 0, width: 1280, height: 720, scale: 1, primary: true }],
  view: { virtual: [] },
});

const failures = [];
try {
  // The main window cannot show the desktop board; the surface of its test page is the main window's: the
  // same surface, store and link, in the view "main".
  const mainLike = await openFixturePage(chrome.browser, host, {
    entry: MAIN_ENTRY,
    label: 'board-soakmain',
    viewport: { width: 1280, height: 720 },
    query: { board: 'desktop' },
  });
  await mainLike.page.evaluate(() => window.fixture.start());
  const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const pages = { main: mainLike.page };
  if ((await pages.main.evaluate(() => window.__KELO_IPC__.invoke('open_desktop_window'))) !== true) {
    throw new Error('the desktop layer did not open');
  }
  pages.desktop = await openPage(context, host, 'host=desktop');
  pages.board = await openPage(context, host, 'host=board&id=desktop');
  for (const name of WINDOWS) await pages[name].waitForSelector('.float-tile[data-tile="s8"]');

  // The stored revision, read as often as the file changes.
  const revisions = [];
  let lastRevision = -Infinity;
  let wentDown = 0;
  const watcher = setInterval(() => {
    try {
      const rev = readBoard().updatedMs;
      if (rev !== lastRevision) revisions.push(rev);
      if (rev < lastRevision) wentDown += 1;
      lastRevision = rev;
    } catch {
      // read between the rename and the next write: skipped
    }
  }, 10);

  const expected = Object.fromEntries(tiles.map((t) => [t.id, { locked: false, rolledUp: false }]));
  const edits = Object.fromEntries(WINDOWS.map((w) => [w, 0]));
  let drags = 0;
  const end = Date.now() + seconds * 1000;
  const own = (name) => tiles.map((t, i) => (owner(i) === name ? t.id : null)).filter(Boolean);

  async function editLoop(name) {
    const page = pages[name];
    const mine = own(name);
    while (Date.now() < end) {
      await new Promise((r) => setTimeout(r, Math.floor(random() * 601)));
      if (Date.now() >= end) break;
      const id = mine[Math.floor(random() * mine.length)];
      if (name !== 'main' && random() < 0.25) {
        const bar = await page.locator(`.float-tile[data-tile="${id}"] .float-bar-title`).boundingBox();
        if (bar) {
          const from = { x: bar.x + 12, y: bar.y + bar.height / 2 };
          await page.mouse.move(from.x, from.y);
          await page.mouse.down();
          await page.mouse.move(from.x + (random() - 0.5) * 160, from.y + (random() - 0.5) * 120, { steps: 8 });
          await page.mouse.up();
          drags += 1;
        }
        continue;
      }
      const field = random() < 0.5 ? 'locked' : 'rolledUp';
      const act = field === 'locked' ? 'lock' : 'roll';
      await page.evaluate(
        ([tile, button]) => document.querySelector(`.float-tile[data-tile="${tile}"] .float-bar-btn[data-act="${button}"]`).click(),
        [id, act],
      );
      expected[id][field] = !expected[id][field];
      edits[name] += 1;
    }
  }

  const started = Date.now();
  await Promise.all(WINDOWS.map(editLoop));
  const editingMs = Date.now() - started;
  // The last saves leave 500 ms after the last edit; their echoes follow.
  await new Promise((r) => setTimeout(r, 3000));
  clearInterval(watcher);

  const stored = readBoard();
  for (const tile of stored.tiles) {
    for (const field of ['locked', 'rolledUp']) {
      if (Boolean(tile[field]) !== expected[tile.id][field]) failures.push(`file: ${tile.id}.${field} is ${tile[field]}`);
    }
  }
  for (const name of WINDOWS) {
    const shown = await pages[name].$$eval('.float-tile', (frames) =>
      frames.map((f) => ({ id: f.dataset.tile, locked: f.classList.contains('locked'), rolledUp: f.classList.contains('rolled-up') })),
    );
    for (const tile of shown) {
      for (const field of ['locked', 'rolledUp']) {
        if (tile[field] !== expected[tile.id][field]) failures.push(`${name} window: ${tile.id}.${field} is ${tile[field]}`);
      }
    }
  }
  // A frame is drawn where the stored rectangle of its window's view is (the desktop's at scale 1 from the
  // origin), unless that reaches out of the canvas: then it is drawn pulled into it.
  let movedInFile = 0;
  for (const view of ['board', 'desktop']) {
    const { frames, canvas } = await pages[view].evaluate(() => {
      const box = document.querySelector('.board-surface').getBoundingClientRect();
      return {
        canvas: { w: box.width, h: box.height },
        frames: [...document.querySelectorAll('.float-tile')].map((f) => ({
          id: f.dataset.tile,
          x: parseFloat(f.style.left),
          y: parseFloat(f.style.top),
        })),
      };
    });
    for (const frame of frames) {
      const rect = stored.layouts[view][frame.id];
      const outside = rect && (rect.x + rect.w > canvas.w + 1 || rect.y + rect.h > canvas.h + 1);
      if (!rect || (!outside && (Math.abs(rect.x - frame.x) > 1 || Math.abs(rect.y - frame.y) > 1))) {
        failures.push(`${view} layout: ${frame.id} drawn at ${frame.x},${frame.y}, stored ${JSON.stringify(rect)}`);
      }
      const seeded = rects[frame.id];
      if (rect && (rect.x !== seeded.x || rect.y !== seeded.y)) movedInFile += 1;
    }
  }
  if (wentDown) failures.push(`the stored revision went down ${wentDown} times`);

  const total = Object.values(edits).reduce((a, b) => a + b, 0);
  console.log(`editing for ${(editingMs / 1000).toFixed(1)} s in three windows on one board`);
  console.log(`edits (lock/roll clicks): main ${edits.main}, board ${edits.board}, desktop ${edits.desktop}; total ${total}`);
  console.log(`frame drags in the board and desktop windows: ${drags}; rectangles stored away from the seed: ${movedInFile}`);
  console.log(`stored revisions seen: ${revisions.length}, last ${stored.updatedMs}`);
  console.log(failures.length ? `LOST: ${failures.length}\n  ${failures.join('\n  ')}` : 'lost edits: 0; revision never went down');
  await context.close();
  await mainLike.context.close();
} finally {
  await chrome.close();
  await host.stop();
}
process.exitCode = failures.length ? 1 : 0;
