// The board window page against the real host: the error pages of an address that names no board or a
// board that is not there, a board window beside the main window (the main window's layout stays its own,
// its new tiles arrive), and a tile moved to the desktop from the board window.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { eventually, openPage, shareHostAndBrowser } from './support/host.mjs';

const boardsDir = (host) => path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app', 'boards');
const readBoard = (host, id) => JSON.parse(readFileSync(path.join(boardsDir(host), `${id}.json`), 'utf8'));

function seedBoard(host, board, current = null) {
  mkdirSync(boardsDir(host), { recursive: true });
  writeFileSync(path.join(boardsDir(host), `${board.id}.json`), JSON.stringify(board));
  if (current) writeFileSync(path.join(boardsDir(host), 'current'), current);
}

const folderBoard = (id, name, paths) => ({
  id,
  name,
  tiles: paths.map((p, i) => ({ id: `${id}-t${i}`, data: { kind: 'folder', tabs: { paths: [p], active: 0 } } })),
  activeTileId: `${id}-t0`,
  createdMs: Date.now(),
  updatedMs: Date.now(),
});

const frameBox = (page, tileId) =>
  page.evaluate((id) => {
    const frame = document.querySelector(`.float-tile[data-tile="${id}"]`);
    return frame ? { left: frame.style.left, top: frame.style.top, width: frame.style.width } : null;
  }, tileId);

describe('board window page', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  test('an address without a usable id, or naming a missing board, shows its error page', async () => {
    const context = await chrome.browser.newContext();
    try {
      for (const [query, title] of [
        ['host=board', '这个窗口没有指定画板'],
        [`host=board&id=${'a'.repeat(65)}`, '这个窗口没有指定画板'],
        ['host=board&id=a.b', '这个窗口没有指定画板'],
        ['host=board&id=nowhere', '画板不存在或已被删除'],
      ]) {
        const page = await openPage(context, host, query);
        await page.waitForSelector('.boardhost-empty-title');
        assert.equal(await page.locator('.boardhost-empty-title').textContent(), title, query);
        assert.equal(await page.locator('.boardhost-empty-hint').textContent(), '这块画板可能已经被删除；可以关掉这个窗口。');
        assert.equal(await page.locator('.boardhost-empty .top-btn').textContent(), '关闭窗口');
        assert.equal(await page.locator('.board-surface').count(), 0);
        await page.close();
      }
    } finally {
      await context.close();
    }
  });

  test('beside the main window: its own layout stays, a tile added there arrives, a tile moves to the desktop', async () => {
    const home = host.home.env.HOME;
    seedBoard(host, folderBoard('pair', '双窗', [home]), 'pair');
    const context = await chrome.browser.newContext();
    try {
      const main = await openPage(context, host);
      await main.waitForSelector('.board-surface .pane');
      const opened = context.waitForEvent('page');
      await main.evaluate(() => window.__KELO_IPC__.invoke('open_board_window', { id: 'pair' }));
      const tab = await opened;
      await tab.waitForSelector('.board-surface .pane');
      assert.equal(await tab.locator('.boardhost-name').textContent(), '双窗');
      assert.equal(await tab.locator('.boardhost-hint').textContent(), '独立画板窗口 · 格子可自由拖拽，拖到边缘可吸附');
      const before = await frameBox(tab, 'pair-t0');

      // The main window's layout is its own.
      const rev = Date.now() + 10;
      await main.evaluate(
        (r) =>
          window.__KELO_IPC__.invoke('board_patch', {
            id: 'pair',
            patch: { rev: r, layout: { view: 'main', rects: { 'pair-t0': { x: 300, y: 200, w: 400, h: 300 } } } },
          }),
        rev,
      );
      await eventually(() => readBoard(host, 'pair').updatedMs >= rev);
      await tab.waitForTimeout(400);
      assert.deepEqual(await frameBox(tab, 'pair-t0'), before);

      // A tile added in the main window shows here too.
      await main.click('.bar-group .top-btn');
      await main.click('.ctx-menu .ctx-item:has-text("文件夹格")');
      await eventually(async () => (await tab.locator('.float-tile').count()) === 2, { timeout: 5000 });

      // The board window moves its first tile to the desktop.
      await tab.click('.float-tile[data-tile="pair-t0"] .more-btn');
      await tab.click('.ctx-menu .ctx-item:has-text("移动到桌面")');
      await eventually(async () => (await tab.locator('#toast-bar').textContent().catch(() => '')) === '已把格子移到桌面画板');
      await eventually(async () => (await tab.locator('.float-tile[data-tile="pair-t0"]').count()) === 0);
      const desktop = await main.evaluate(() => window.__KELO_IPC__.invoke('board_desktop'));
      assert.ok(desktop.tiles.some((tile) => tile.id === 'pair-t0'));
      assert.equal(readBoard(host, 'pair').tiles.some((tile) => tile.id === 'pair-t0'), false);
    } finally {
      await context.close();
    }
  });
});
