// Pages under their own window labels: a test page with kit widgets beside the product's main page, and a
// board window that the host opens in browser mode, loaded as a tab of the main page.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, openPage, shareHostAndBrowser, windowState } from './support/host.mjs';

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');
const WATCHDOG_MS = 8000;

describe('pages under their own labels', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  test('a test page talks to the host under its own label while the main page keeps its connection', async () => {
    const mainContext = await chrome.browser.newContext();
    const main = await openPage(mainContext, host);
    const fixture = await openFixturePage(chrome.browser, host, {
      entry: path.join(fixtures, 'kitFixture.js'),
      label: 'board-kit',
    });
    try {
      assert.equal(await fixture.page.evaluate(() => window.__KELO_IPC__.label), 'board-kit');
      await fixture.page.mouse.click(300, 200, { button: 'right' });
      await fixture.page.click('.ctx-item');
      await fixture.page.fill('.modal-input', '照片 2026');
      await fixture.page.keyboard.press('Enter');
      const log = await eventually(() => fixture.page.evaluate(() => window.__fixtureLog.at(-1)));
      assert.equal(log.name, '照片 2026');
      assert.ok(log.roots >= 1);

      // The main page's own socket is still the window's: its calls are answered, and an event aimed at
      // "main" reaches it.
      const mainAnswer = await main.evaluate(() => window.__KELO_IPC__.invoke('roots'));
      assert.ok(mainAnswer.length >= 1);
      await main.evaluate(() => {
        window.__seen = [];
        return window.__KELO_IPC__.listen('test://ping', (e) => window.__seen.push(e.payload), { target: 'main' });
      });
      await fixture.page.evaluate(() =>
        window.__KELO_IPC__.invoke('test_emit', { event: 'test://ping', payload: 'hello', target: 'main' }),
      );
      await eventually(() => main.evaluate(() => window.__seen.length === 1));
      assert.equal((await windowState(main, 'board-kit')).label, 'board-kit');
    } finally {
      await fixture.context.close();
      await mainContext.close();
    }
  });

  test('a board window opened in browser mode loads in a tab and answers the ready handshake in time', async () => {
    const context = await chrome.browser.newContext();
    const main = await openPage(context, host);
    try {
      await main.evaluate(() =>
        window.__KELO_IPC__.invoke('board_save', {
          id: 'tabbed',
          board: { id: 'tabbed', name: '旅行', tiles: [], createdMs: 1, updatedMs: 1 },
        }),
      );
      await main.evaluate(() => {
        window.__failures = [];
        return window.__KELO_IPC__.listen('board://window-failed', (e) => window.__failures.push(e.payload));
      });
      const opened = context.waitForEvent('page');
      await main.evaluate(() => window.__KELO_IPC__.invoke('open_board_window', { id: 'tabbed' }));
      const tab = await opened;
      await tab.waitForFunction(() => window.__KELO_IPC__?.label === 'board-tabbed');
      assert.match(tab.url(), /\/index\.html\?host=board&id=tabbed$/);

      // Past the watchdog: the window is still there and the main page heard of no failure.
      await new Promise((resolve) => setTimeout(resolve, WATCHDOG_MS + 1000));
      assert.equal((await windowState(main, 'board-tabbed'))?.label, 'board-tabbed');
      assert.deepEqual(await main.evaluate(() => window.__failures), []);

      // The user closes the tab: the window stays the host's, and opening the board again brings its page back.
      await tab.close();
      // The host learns of the closed tab when its socket closes, a moment after the tab is gone.
      const reopened = context.waitForEvent('page', { timeout: 5000 });
      let asking = true;
      (async () => {
        while (asking) {
          await main.evaluate(() => window.__KELO_IPC__.invoke('open_board_window', { id: 'tabbed' }));
          await new Promise((resolve) => setTimeout(resolve, 200));
        }
      })().catch(() => {});
      const again = await reopened.finally(() => {
        asking = false;
      });
      await again.waitForFunction(() => window.__KELO_IPC__?.label === 'board-tabbed');

      // Deleting the board closes its window, and with it the tab.
      const closed = again.waitForEvent('close');
      await main.evaluate(() => window.__KELO_IPC__.invoke('board_delete', { id: 'tabbed' }));
      await closed;
      assert.equal(await windowState(main, 'board-tabbed'), null);
    } finally {
      await context.close();
    }
  });
});
