// The main window and a board window on one board, both real pages on the real host: edits made in both at
// nearly the same moment (locks, a navigation) are all kept, in the file and in both windows; another
// window's save neither undoes a drag in progress nor closes an open title editor or a file rename; a board file that holds no JSON object is a
// load failure of the board window, never a new board.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { eventually, openPage, shareHostAndBrowser } from './support/host.mjs';
import { boardFileNames, boardFilesSettled } from './support/mainPage.mjs';

const boardsDir = (host) => path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app', 'boards');
const readBoard = (host, id) => JSON.parse(readFileSync(path.join(boardsDir(host), `${id}.json`), 'utf8'));

function seedBoard(host, board, current = null) {
  mkdirSync(boardsDir(host), { recursive: true });
  writeFileSync(path.join(boardsDir(host), `${board.id}.json`), JSON.stringify(board));
  if (current) writeFileSync(path.join(boardsDir(host), 'current'), current);
}

// Tiles side by side in both views, so that every title bar can be reached.
function gridBoard(id, count, folder) {
  const tiles = [];
  const rects = {};
  for (let i = 0; i < count; i += 1) {
    tiles.push({ id: `${id}-${i}`, data: { kind: 'folder', tabs: { paths: [folder], active: 0 } } });
    rects[`${id}-${i}`] = { x: 20 + (i % 3) * 330, y: 20 + Math.floor(i / 3) * 250, w: 310, h: 230 };
  }
  const now = Date.now();
  return {
    id,
    name: '同步',
    tiles,
    activeTileId: tiles[0].id,
    layouts: { main: rects, board: structuredClone(rects) },
    createdMs: now,
    updatedMs: now,
  };
}

const lockedIn = (page) =>
  page.$$eval('.float-tile', (frames) => frames.filter((f) => f.classList.contains('locked')).map((f) => f.dataset.tile).sort());
const lockedInFile = (host, id) =>
  readBoard(host, id)
    .tiles.filter((t) => t.locked)
    .map((t) => t.id)
    .sort();

describe('two windows on one board', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  async function openPair(id) {
    const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const main = await openPage(context, host);
    await main.waitForSelector(`.float-tile[data-tile="${id}-0"] .pane`);
    const opened = context.waitForEvent('page');
    await main.evaluate((board) => window.__KELO_IPC__.invoke('open_board_window', { id: board }), id);
    const win = await opened;
    await win.setViewportSize({ width: 1280, height: 800 });
    await win.waitForSelector(`.float-tile[data-tile="${id}-0"] .pane`);
    return { context, main, win };
  }

  test('locks of different tiles made 0 to 400 ms apart in either window are all kept', async () => {
    seedBoard(host, gridBoard('locks', 6, host.home.env.HOME), 'locks');
    const { context, main, win } = await openPair('locks');
    try {
      const expected = new Set();
      const runs = [];
      for (const gap of [0, 120, 250, 400]) {
        runs.push({ gap, first: main, second: win, tiles: ['locks-0', 'locks-1'] });
        runs.push({ gap, first: win, second: main, tiles: ['locks-2', 'locks-3'] });
      }
      for (const { gap, first, second, tiles } of runs) {
        await first.click(`.float-tile[data-tile="${tiles[0]}"] .lock-btn`);
        if (gap) await first.waitForTimeout(gap);
        await second.click(`.float-tile[data-tile="${tiles[1]}"] .lock-btn`);
        for (const tile of tiles) {
          if (expected.has(tile)) expected.delete(tile);
          else expected.add(tile);
        }
        const want = [...expected].sort();
        const label = `gap ${gap} ms, ${tiles.join(' then ')}`;
        await eventually(
          async () =>
            JSON.stringify(lockedInFile(host, 'locks')) === JSON.stringify(want) &&
            JSON.stringify(await lockedIn(main)) === JSON.stringify(want) &&
            JSON.stringify(await lockedIn(win)) === JSON.stringify(want),
          { timeout: 6000 },
        ).catch(async () => {
          assert.fail(
            `${label}: file ${lockedInFile(host, 'locks')}, main ${await lockedIn(main)}, window ${await lockedIn(win)}, want ${want}`,
          );
        });
        // Nothing that arrives later may undo it.
        await first.waitForTimeout(700);
        assert.deepEqual(lockedInFile(host, 'locks'), want, label);
        assert.deepEqual(await lockedIn(main), want, label);
        assert.deepEqual(await lockedIn(win), want, label);
      }
    } finally {
      await context.close();
    }
  });

  test('a navigation in one window and a lock in the other at the same moment are both kept', async () => {
    const folder = path.join(host.home.env.HOME, 'navsub');
    mkdirSync(folder, { recursive: true });
    seedBoard(host, gridBoard('nav', 3, host.home.env.HOME), 'nav');
    const { context, main, win } = await openPair('nav');
    try {
      const row = win.locator('.float-tile[data-tile="nav-0"] .vrow', { hasText: 'navsub' });
      await row.waitFor();
      await row.dblclick();
      await main.click('.float-tile[data-tile="nav-1"] .lock-btn');
      await eventually(
        () => {
          const stored = readBoard(host, 'nav');
          return stored.tiles[0].data.tabs.paths[0] === folder && stored.tiles[1].locked === true;
        },
        { timeout: 6000 },
      );
      const crumb = (page) => page.locator('.float-tile[data-tile="nav-0"] .crumb.current').first().textContent();
      await eventually(async () => (await crumb(main)) === 'navsub', { timeout: 4000 });
      await win.waitForTimeout(700);
      assert.equal(await crumb(win), 'navsub', 'the navigation is not undone');
      assert.equal(await win.locator('.float-tile[data-tile="nav-1"].locked').count(), 1);
      assert.equal(readBoard(host, 'nav').tiles[0].data.tabs.paths[0], folder);
    } finally {
      await context.close();
    }
  });

  test('a drag goes on under the pointer while the other window saves, and both edits are kept', async () => {
    seedBoard(host, gridBoard('drag', 3, host.home.env.HOME), 'drag');
    const { context, main, win } = await openPair('drag');
    try {
      const bar = await win.locator('.float-tile[data-tile="drag-0"] .float-bar-title').boundingBox();
      const start = { x: bar.x + 20, y: bar.y + bar.height / 2 };
      await win.mouse.move(start.x, start.y);
      await win.mouse.down();
      await win.mouse.move(start.x + 60, start.y + 200, { steps: 6 });
      const leftDuring = () => win.$eval('.float-tile[data-tile="drag-0"]', (f) => f.style.left);
      const before = await leftDuring();
      // The other window locks a tile; its save reaches this window during the drag.
      const revBefore = readBoard(host, 'drag').updatedMs;
      await main.click('.float-tile[data-tile="drag-1"] .lock-btn');
      await eventually(() => readBoard(host, 'drag').updatedMs > revBefore, { timeout: 4000 });
      await win.waitForTimeout(300);
      assert.equal(await leftDuring(), before, 'the frame stays under the pointer');
      assert.equal(await win.locator('.float-tile[data-tile="drag-0"].dragging').count(), 1, 'the drag goes on');
      await win.mouse.move(start.x + 120, start.y + 220, { steps: 4 });
      await win.mouse.up();
      const dropped = await win.$eval('.float-tile[data-tile="drag-0"]', (f) => ({ x: parseFloat(f.style.left), y: parseFloat(f.style.top) }));
      await eventually(
        () => {
          const stored = readBoard(host, 'drag');
          const rect = stored.layouts.board['drag-0'];
          return stored.tiles[1].locked === true && Math.abs(rect.x - dropped.x) < 1 && Math.abs(rect.y - dropped.y) < 1;
        },
        { timeout: 4000 },
      );
      assert.equal(await win.locator('.float-tile[data-tile="drag-1"].locked').count(), 1);
      assert.deepEqual(await lockedIn(main), ['drag-1']);
    } finally {
      await context.close();
    }
  });

  test('a title editor stays open, focused and typed into across the other window\'s save', async () => {
    seedBoard(host, gridBoard('title', 3, host.home.env.HOME), 'title');
    const { context, main, win } = await openPair('title');
    try {
      await win.dblclick('.float-tile[data-tile="title-0"] .float-bar-title');
      const input = win.locator('.float-bar-title-input');
      await input.waitFor();
      await input.fill('');
      await win.keyboard.type('项目');
      const revBefore = readBoard(host, 'title').updatedMs;
      await main.click('.float-tile[data-tile="title-2"] .lock-btn');
      await eventually(() => readBoard(host, 'title').updatedMs > revBefore, { timeout: 4000 });
      await win.waitForTimeout(300);
      assert.equal(await input.count(), 1, 'the editor is still open');
      assert.ok(await input.evaluate((e) => document.activeElement === e), 'and has the focus');
      await win.keyboard.type('计划');
      await win.keyboard.press('Enter');
      await eventually(
        () => {
          const stored = readBoard(host, 'title');
          return stored.tiles[0].title === '项目计划' && stored.tiles[2].locked === true;
        },
        { timeout: 4000 },
      );
      await eventually(
        async () => (await main.locator('.float-tile[data-tile="title-0"] .float-bar-title').textContent()) === '项目计划',
      );
      assert.equal(await win.locator('.float-tile[data-tile="title-2"].locked').count(), 1);
    } finally {
      await context.close();
    }
  });

  test('a tile added in the other window leaves a file rename here focused and going on', async () => {
    const folder = path.join(host.home.env.HOME, 'renaming');
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'draft.txt'), 'd');
    seedBoard(host, gridBoard('focus', 2, folder), 'focus');
    const { context, main, win } = await openPair('focus');
    try {
      const row = win.locator('.float-tile[data-tile="focus-0"] .vrow', { hasText: 'draft.txt' });
      await row.click();
      await win.keyboard.press('F2');
      const input = win.locator('.float-tile[data-tile="focus-0"] .rename-input');
      await input.waitFor();
      await win.keyboard.press('Control+a');
      await win.keyboard.type('final');
      await main.click('.bar-group .top-btn');
      await main.click('.ctx-menu .ctx-item:has-text("文件夹格")');
      await eventually(async () => (await win.locator('.float-tile').count()) === 3, { timeout: 5000 });
      assert.equal(await input.count(), 1, 'the rename is still open');
      assert.ok(await input.evaluate((e) => document.activeElement === e), 'and has the focus');
      await win.keyboard.type('.txt');
      await win.keyboard.press('Enter');
      await eventually(() => existsSync(path.join(folder, 'final.txt')), { timeout: 4000 });
    } finally {
      await context.close();
    }
  });

  test('a board file that is JSON but no object fails to load in a board window and stays no board', async () => {
    mkdirSync(boardsDir(host), { recursive: true });
    writeFileSync(path.join(boardsDir(host), 'array.json'), '[1,2]');
    const context = await chrome.browser.newContext();
    try {
      // The pages of the tests before may still have their last saves on the way.
      await boardFilesSettled(host);
      const before = boardFileNames(host);
      const page = await openPage(context, host, 'host=board&id=array');
      await page.waitForSelector('.boardhost-empty-title');
      assert.equal(await page.locator('.boardhost-empty-title').textContent(), '画板不存在或已被删除');
      assert.equal(await page.locator('.board-surface').count(), 0);
      await page.waitForTimeout(700);
      assert.deepEqual(boardFileNames(host), before, 'no board file was made');
      assert.equal(readFileSync(path.join(boardsDir(host), 'array.json'), 'utf8'), '[1,2]');
      assert.ok(!existsSync(path.join(boardsDir(host), 'array.json.tmp')));
    } finally {
      await context.close();
    }
  });
});
