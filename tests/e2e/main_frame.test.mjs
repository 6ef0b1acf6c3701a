// The main window's frame as a user meets it on the real main page of the real host: the board button and its
// panel, the shown board's mark beside a long name, a settings choice made with the keyboard, the
// delete-failure dialog's Escape, and a press at the tab's edge while a dialog is open. Each case is a row of
// a table; screenshots in the light and the dark scheme go to /tmp/main-frame-shots.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, immutableFilesAllowed, openPage, shareHostAndBrowser } from './support/host.mjs';
import { boardOf, folderTile, liesWithin, mainPages, rowOf, tilePane, toastText } from './support/mainPage.mjs';

const SHOTS = '/tmp/main-frame-shots';
const LONG_NAME = '一块名字非常非常长的画板，用来看看名字被截断以后当前标记还在不在视野里';

const panelShown = (page) => page.locator('.fav-panel').evaluate((node) => node.style.display === 'block');

/** Opens the settings row's select from its trigger with the keyboard and picks the option after the current one. */
async function chooseNextWithKeys(page, id) {
  const trigger = page.locator(`.settings-row[data-setting="${id}"] .ds-select-trigger`);
  await trigger.focus();
  await page.keyboard.press('ArrowDown');
  await page.locator('.ds-select-menu').waitFor();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  return trigger;
}

describe('the main window frame', () => {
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
  });

  const pages = mainPages(() => host, () => browser);
  const open = (options, board = boardOf('frame', LONG_NAME, [folderTile('t1', [home])])) => pages.open(board, options);
  after(() => pages.closeAll());

  test('the board button opens and closes its panel; the shown board keeps its mark beside a long name', async () => {
    const page = await open();
    const button = page.locator('.top-actions .fav-btn');
    // [what the user presses, whether the panel shows afterwards]
    const cases = [
      ['the board button', true],
      ['the board button again', false],
      ['the board button a third time', true],
      ['the board list', true],
      ['the workspace', false],
    ];
    for (const [name, shown] of cases) {
      if (name.startsWith('the board button')) await button.click();
      else if (name === 'the board list') await page.locator('.fav-head .fav-title').click();
      else await page.mouse.click(300, 400);
      await eventually(async () => (await panelShown(page)) === shown, { timeout: 3000 }).catch(() => {});
      assert.equal(await panelShown(page), shown, name);
      if (shown) await page.locator('.fav-panel .fav-list').waitFor();
    }
    await button.click();
    const row = page.locator('.fav-row.current');
    await row.waitFor();
    const mark = row.locator('.fav-current-mark');
    assert.equal(await mark.textContent(), '（当前）');
    assert.ok(await liesWithin(mark, row.locator('.fav-main')), 'the mark is inside the row');
    assert.ok(await row.locator('.fav-name > span').first().evaluate((node) => node.scrollWidth > node.clientWidth), 'the name is cut');
    assert.equal(await row.locator('.fav-main').getAttribute('title'), `${LONG_NAME}（当前）`);
  });

  test('a settings choice made with the keyboard leaves the focus on its select', async () => {
    const page = await open();
    await page.click('#settings-btn');
    await page.waitForSelector('.settings-box');
    await page.click('.settings-nav-item:has-text("桌面")');
    const settingsFile = path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app', 'settings.json');
    // [row, the stored value after the choice]
    const cases = [
      ['desktop.iconSize', (s) => s.desktop?.iconSize === 'large'],
      ['desktop.sortBy', (s) => s.desktop?.sortBy === 'name'],
      ['desktop.sortDescending', (s) => s.desktop?.sortDescending === true],
    ];
    for (const [id, stored] of cases) {
      const select = page.locator(`.settings-row[data-setting="${id}"] .ds-select`);
      const trigger = await chooseNextWithKeys(page, id);
      await eventually(() => existsSync(settingsFile) && stored(JSON.parse(readFileSync(settingsFile, 'utf8'))), { timeout: 5000 });
      await eventually(async () => !(await select.getAttribute('class')).includes('busy'), { timeout: 5000 });
      await page.waitForTimeout(100);
      assert.equal(await trigger.evaluate((node) => document.activeElement === node), true, id);
    }
    // The focus is where the keys go on: Escape closes the dialog, not the page's pane.
    await page.keyboard.press('Escape');
    await page.waitForSelector('.settings-box', { state: 'detached' });
  });

  // The browser's window is the browser's to size: a strip there would show a resize cursor and do nothing.
  // The strips of Kelo's own windows, under and over the overlays, are the frame kit's test.
  test('in a browser tab no resize strip lies along the edge, and an open dialog takes presses there', async () => {
    const page = await open();
    const edge = { x: 2, y: 360 };
    const atEdge = () => page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.className ?? '', edge);
    assert.equal(await page.locator('.resize-handle').count(), 0, 'no strip on the page');
    // [overlay, how it opens, what is gone once the press at the edge closed it]
    const cases = [
      ['the settings dialog', () => page.click('#settings-btn'), '.settings-box'],
      [
        'the save-board prompt',
        async () => {
          await page.locator('.top-actions .fav-btn').click();
          await page.locator('.fav-add-cur').click();
        },
        '.modal-backdrop',
      ],
      [
        'the quick search',
        async () => {
          await tilePane(page, 't1').locator('.pane-list').click({ position: { x: 30, y: 200 } });
          await page.keyboard.press('Control+Shift+F');
        },
        '.search-overlay.open',
      ],
    ];
    for (const [name, openIt, gone] of cases) {
      await openIt();
      await page.locator(gone).first().waitFor({ timeout: 3000 });
      assert.doesNotMatch(await atEdge(), /resize-handle/, name);
      await page.mouse.click(edge.x, edge.y);
      await page.locator(gone).first().waitFor({ state: 'detached', timeout: 3000 }).catch(async () => {
        assert.equal(await page.locator(gone).first().isVisible(), false, name);
      });
      assert.doesNotMatch(await atEdge(), /resize-handle/, `${name}: closed`);
    }
  });

  const immutable = immutableFilesAllowed();
  test('the delete-failure dialog closes on Escape', { skip: !immutable && 'chattr +i is not allowed here' }, async () => {
    const dir = path.join(home, 'frozen-case');
    mkdirSync(dir, { recursive: true });
    const frozen = path.join(dir, 'frozen.txt');
    writeFileSync(frozen, 'f');
    execFileSync('chattr', ['+i', frozen]);
    try {
      for (const colorScheme of ['light', 'dark']) {
        const page = await open({ colorScheme }, boardOf('frozen', '冻结', [folderTile('t1', [dir])]));
        const pane = tilePane(page, 't1');
        await rowOf(pane, 'frozen.txt').click();
        await page.keyboard.press('Delete');
        const dialog = page.locator('.trash-dialog');
        await dialog.waitFor();
        await page.screenshot({ path: path.join(SHOTS, `delete-failure-${colorScheme}.png`) });
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached', timeout: 3000 });
        assert.equal(await toastText(page), '', 'failures only: the dialog said it all');
        assert.ok(existsSync(frozen));
      }
    } finally {
      execFileSync('chattr', ['-i', frozen]);
    }
  });

  test('in a browser tab no page offers window buttons: the tab\'s own window has them, and the bar ends with 设置', async () => {
    const page = await open();
    const barEnd = () =>
      page.evaluate(() => {
        const bar = document.querySelector('.topbar').getBoundingClientRect();
        const settings = document.querySelector('#settings-btn').getBoundingClientRect();
        return { gap: Math.round(bar.right - settings.right), inside: settings.left > bar.left && settings.top >= bar.top };
      });
    const end = await barEnd();
    assert.ok(end.inside && end.gap >= 0 && end.gap <= 24, `设置 ends the bar, ${end.gap} px from its edge`);
    // The board window's page, on a board and on its error page, as the host opens it in a tab.
    const context = page.context();
    const pages = [['the main page', page]];
    for (const [name, query, ready] of [
      ['a board window', 'host=board&id=frame', '.board-surface .pane'],
      ['a board window without its board', 'host=board&id=nowhere', '.boardhost-empty-title'],
    ]) {
      const tab = await openPage(context, host, query);
      await tab.waitForSelector(ready, { timeout: 10000 });
      pages.push([name, tab]);
    }
    for (const [name, shown] of pages) {
      assert.ok(await shown.locator('.topbar').isVisible(), `${name}: its top bar is there`);
      assert.deepEqual(await shown.locator('.win-controls, .win-btn').count(), 0, `${name}: no window button`);
    }
    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme });
      await page.screenshot({ path: path.join(SHOTS, `top-bar-right-${colorScheme}.png`), clip: { x: 600, y: 0, width: 500, height: 60 } });
    }
  });

  test('screenshots of the board panel and a settings select, light and dark', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const page = await open({ colorScheme });
      await page.locator('.top-actions .fav-btn').click();
      await page.locator('.fav-row.current').waitFor();
      await page.screenshot({ path: path.join(SHOTS, `board-panel-${colorScheme}.png`) });
      await page.locator('.top-actions .fav-btn').click();
      await page.click('#settings-btn');
      await page.click('.settings-nav-item:has-text("桌面")');
      await chooseNextWithKeys(page, 'desktop.iconSize');
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(SHOTS, `settings-select-${colorScheme}.png`) });
    }
  });
});
