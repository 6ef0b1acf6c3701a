import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { eventually, openPage, shareHostAndBrowser, startHost, windowState } from './support/host.mjs';

describe('page boot', () => {
  let host;
  let chrome;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  test('the main page boots, keeps its layers and asks to be shown', async () => {
    const context = await chrome.browser.newContext();
    const page = await openPage(context, host);
    assert.equal(await page.title(), 'Kelo');
    assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN');
    // The page builder replaced the splash inside #app with the window's frame; the two layers follow it, empty.
    await page.waitForFunction(() => !document.querySelector('#app .boot'));
    const layers = await page.evaluate(() =>
      [...document.body.children].filter((e) => e.id).map((e) => `${e.id}:${e.childElementCount}`),
    );
    assert.deepEqual(layers.map((l) => l.split(':')[0]), ['app', 'menu-layer', 'modal-layer']);
    assert.deepEqual(layers.slice(1), ['menu-layer:0', 'modal-layer:0']);
    assert.ok(await page.locator('#app .topbar').isVisible(), 'the top bar is up');
    await eventually(async () => (await windowState(page, 'main')).visible);
    await context.close();
  });

  test('the desktop host page is transparent from the start and never asks to show the main window', async () => {
    const fresh = await startHost();
    try {
      const context = await chrome.browser.newContext();
      const page = await openPage(context, fresh, 'host=desktop');
      const look = await page.evaluate(() => ({
        rootClass: document.documentElement.classList.contains('desktop-host'),
        rootBackground: document.documentElement.style.background,
        bodyClass: document.body.classList.contains('desktop-host'),
        bodyBackground: document.body.style.background,
      }));
      assert.deepEqual(look, {
        rootClass: true,
        rootBackground: 'transparent',
        bodyClass: true,
        bodyBackground: 'transparent',
      });
      // Give the boot script's whole retry window a chance to misbehave.
      await page.waitForTimeout(1200);
      assert.equal((await windowState(page, 'main')).visible, false);
      await context.close();
    } finally {
      await fresh.stop();
    }
  });

  test('a board page keeps the main window hidden and attaches as its own window', async () => {
    const fresh = await startHost();
    try {
      const context = await chrome.browser.newContext();
      const page = await openPage(context, fresh, 'host=board&id=b_1-x');
      assert.equal(await page.evaluate(() => window.__KELO_IPC__.label), 'board-b_1-x');
      await page.waitForTimeout(1200);
      assert.equal((await windowState(page, 'main')).visible, false);
      assert.equal((await windowState(page, 'board-b_1-x')).label, 'board-b_1-x');
      await context.close();
    } finally {
      await fresh.stop();
    }
  });
});
