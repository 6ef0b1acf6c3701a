// The main window's floating layers and its dialogs, on the real main page of the real host at 1400 × 860: a
// transfer centre of several rows lies under every dialog (each of the dialog's controls is what a click at
// its centre reaches) and on top again once the dialog is closed; a centre whose rows were all closed is
// gone; a settings control that acted keeps the focus, and a closed dialog gives it back to what opened it.
// Screenshots in the light and the dark scheme go to /tmp/main-overlay-shots.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, openPage, shareHostAndBrowser } from './support/host.mjs';
import { boardOf, folderTile, mainPages } from './support/mainPage.mjs';

const SHOTS = '/tmp/main-overlay-shots';
const VIEW = { width: 1400, height: 860 };
const ROWS = 4;

/** The controls of the dialog under `selector` that a click at their centre does not reach, with what it reaches. */
const unreachable = (page, selector) =>
  page.evaluate((sel) => {
    const missed = [];
    for (const control of document.querySelectorAll(`${sel} button, ${sel} input`)) {
      if (control.getClientRects().length === 0) continue;
      control.scrollIntoView({ block: 'nearest' });
      const r = control.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (!control.contains(hit)) {
        const name = control.textContent.trim() || control.getAttribute('aria-label') || control.className;
        missed.push(`${name} → ${hit ? hit.className || hit.tagName : 'nothing'}`);
      }
    }
    return missed;
  }, selector);

/** What a click at the middle of the transfer centre reaches: the centre, a dialog's backdrop or box, or else. */
const atCentre = (page) =>
  page.evaluate(() => {
    const centre = document.querySelector('.transfer-center');
    const r = centre.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (centre.contains(hit)) return 'centre';
    if (hit?.closest('.modal-backdrop')) return 'dialog';
    return hit ? hit.className || hit.tagName : 'nothing';
  });

const focused = (page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    if (!e || e === document.body) return 'the page';
    return e.textContent.trim() || e.getAttribute('aria-label') || e.className;
  });

describe('the main window\'s dialogs over its floating layers', () => {
  let host;
  let browser;
  let home;
  shareHostAndBrowser((h, c) => {
    host = h;
    browser = c.browser;
  });
  before(() => {
    home = host.home.env.HOME;
    mkdirSync(SHOTS, { recursive: true });
    mkdirSync(path.join(home, 'src'), { recursive: true });
    writeFileSync(path.join(home, 'src', 'a.bin'), Buffer.alloc(3000));
  });

  const pages = mainPages(() => host, () => browser);
  after(() => pages.closeAll());
  // The host keeps its finished jobs until they are closed: each page starts without any.
  async function open(options = {}) {
    const page = await pages.open(boardOf('overlays', '主画板', [folderTile('t1', [home])]), { viewport: VIEW, ...options });
    await page.evaluate(async () => {
      const { invoke } = window.__KELO_IPC__;
      for (const job of await invoke('transfer_list')) await invoke('transfer_dismiss', { id: job.id });
    });
    return page;
  }

  /** Copies that end "已完成" and stay listed: the centre shows `rows` of them. */
  async function fillCentre(page, rows = ROWS) {
    for (let i = 0; i < rows; i += 1) {
      await page.evaluate(
        ([source, destDir]) => window.__KELO_IPC__.invoke('transfer_enqueue', { sources: [source], destDir, op: 'copy' }),
        [path.join(home, 'src', 'a.bin'), path.join(home, `copies-${i}`)],
      );
    }
    await eventually(async () => (await page.locator('.tc-item-status.tc-done').count()) >= rows, { timeout: 10000 });
  }

  const newTileMenu = (page, item) => async () => {
    await page.locator('.bar-group .top-btn').click();
    await page.locator('.ctx-item', { hasText: item }).click();
  };
  const tileMenu = (page, item) => async () => {
    await page.locator('.float-tile[data-tile="t1"] .more-btn').click();
    await page.locator('.ctx-item', { hasText: item }).click();
  };

  test('a dialog lies over a centre of several rows, every control of it reachable; the centre is back on top after it', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const page = await open({ colorScheme });
      await fillCentre(page);
      assert.equal(await atCentre(page), 'centre');
      // [dialog, how it opens, its box, how it closes]
      const cases = [
        ['the settings dialog', () => page.locator('#settings-btn').click(), '.settings-box', () => page.keyboard.press('Escape')],
        ['the smart-tile dialog', newTileMenu(page, '自定义智能格…'), '.smart-box', () => page.keyboard.press('Escape')],
        [
          'the close-tile question',
          tileMenu(page, '关闭格子'),
          '.modal-box.anchored',
          () => page.locator('.modal-box .btn', { hasText: '取消' }).click(),
        ],
      ];
      for (const [name, openIt, box, closeIt] of cases) {
        await openIt();
        await page.locator(box).waitFor();
        assert.deepEqual(await unreachable(page, box), [], `${name}: controls under another layer`);
        assert.equal(await atCentre(page), 'dialog', `${name}: the centre lies under the backdrop`);
        await page.screenshot({ path: path.join(SHOTS, `${box.split('.').pop()}-over-centre-${colorScheme}.png`) });
        await closeIt();
        await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
        assert.equal(await atCentre(page), 'centre', `${name}: the centre is on top again`);
      }
    }
  });

  test('the notice of a page that was replaced lies over the centre too', async () => {
    const page = await open();
    await fillCentre(page, 2);
    await openPage(page.context(), host);
    const notice = page.locator('.page-blocked[role="alert"]');
    await notice.waitFor({ timeout: 5000 });
    assert.deepEqual(await unreachable(page, '.page-blocked'), []);
    assert.equal(await atCentre(page), 'dialog');
  });

  test('closing every row of the centre takes the emptied centre away; a new job brings it back', async () => {
    const page = await open();
    await fillCentre(page, 3);
    const centre = page.locator('.transfer-center');
    for (let left = 3; left > 0; left -= 1) {
      await page.locator('.tc-item .tc-btn').first().click();
      await eventually(async () => (await page.locator('.tc-item').count()) === left - 1);
      assert.equal(await centre.isVisible(), left > 1, `${left - 1} rows left`);
    }
    assert.deepEqual(await page.evaluate(() => window.__KELO_IPC__.invoke('transfer_list')), []);
    await fillCentre(page, 1);
    assert.equal(await centre.isVisible(), true);
  });

  test('a settings control that acted keeps the focus; closing gives it back to "设置"', async () => {
    const page = await open();
    await page.locator('#settings-btn').click();
    await page.locator('.settings-box').waitFor();
    const nav = (label) => page.locator('.settings-nav-item', { hasText: label });
    const toggle = (id) => page.locator(`.settings-row[data-setting="${id}"] .settings-switch`);
    // [control, key, what shows that it acted]
    const cases = [
      [() => nav('桌面'), 'Enter', () => toggle('desktop.autoArrange').count()],
      [() => toggle('desktop.autoArrange'), 'Enter', () => toggle('desktop.autoArrange').getAttribute('aria-checked').then((v) => v === 'true')],
      [() => toggle('desktop.autoArrange'), ' ', () => toggle('desktop.autoArrange').getAttribute('aria-checked').then((v) => v === 'false')],
      [() => nav('通用'), ' ', () => toggle('general.autostart').count()],
      [() => toggle('general.autostart'), 'Enter', () => toggle('general.autostart').getAttribute('aria-checked').then((v) => v === 'true')],
    ];
    for (const [control, key, acted] of cases) {
      const target = control();
      await eventually(() => target.isEnabled());
      const label = (await target.textContent()).trim() || (await target.getAttribute('aria-label'));
      await target.focus();
      await page.keyboard.press(key === ' ' ? 'Space' : key);
      await eventually(async () => (await acted()) && (await target.isEnabled()), { timeout: 5000 });
      assert.equal(await focused(page), label, `${JSON.stringify(key)} on ${label}`);
    }
    await page.keyboard.press('Escape');
    await page.locator('.settings-box').waitFor({ state: 'detached' });
    assert.equal(await focused(page), '设置');
  });

  test('a closed dialog gives the focus back to what opened it', async () => {
    const page = await open();
    // [dialog, how it opens, how it closes, where the focus goes]
    const cases = [
      ['close-tile question, 取消 clicked', tileMenu(page, '关闭格子'), () => page.locator('.modal-box .btn', { hasText: '取消' }).click()],
      ['close-tile question, Escape', tileMenu(page, '关闭格子'), () => page.keyboard.press('Escape')],
      [
        'close-tile question, Enter on 取消',
        tileMenu(page, '关闭格子'),
        async () => {
          await page.keyboard.press('Shift+Tab');
          await page.keyboard.press('Enter');
        },
      ],
      ['smart-tile dialog, 取消 clicked', newTileMenu(page, '自定义智能格…'), () => page.locator('.smart-box .btn', { hasText: '取消' }).click()],
    ];
    for (const [name, openIt, closeIt] of cases) {
      await openIt();
      await page.locator('.modal-backdrop').waitFor();
      const opener = await page.evaluate(() => document.activeElement !== document.body);
      assert.equal(opener, true, `${name}: the dialog has the focus`);
      await closeIt();
      await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
      const expected = name.startsWith('smart') ? '新格子' : '更多操作';
      const now = await page.evaluate(() => {
        const e = document.activeElement;
        return e === document.body ? 'the page' : (e.getAttribute('aria-label') ?? e.textContent.trim());
      });
      assert.equal(now, expected, name);
      assert.equal(await page.locator('.float-tile[data-tile="t1"]').count(), 1, `${name}: the tile stays`);
    }
    // The "⋯" that the mouse had pressed gets the focus back as the mouse left it: Enter is still the page's,
    // and opens no tile menu.
    await tileMenu(page, '关闭格子')();
    await page.locator('.modal-box .btn', { hasText: '取消' }).click();
    await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.ctx-menu').count(), 0, 'Enter opened the tile menu');
  });
});
