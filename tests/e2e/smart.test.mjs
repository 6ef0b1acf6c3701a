// Smart folders on a test page of the real host: a preset built from the known folders, the refusal when
// they are missing, and the custom dialog's rule, each answered by the host's smart query; and on the real
// main page, a smart tile that every load, board switch, save as and move to the desktop keeps whole.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, describe, test } from 'node:test';
import { openFixturePage } from './support/fixturePage.mjs';
import { eventually, shareHostAndBrowser } from './support/host.mjs';
import { boardFilesSettled, boardOf, boardsDir, folderTile, openMainPage, seedBoard, toastIs } from './support/mainPage.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ENTRY = path.join(repo, 'tests/e2e/fixtures/smartFixture.js');
const SHOTS = '/tmp/app-shots';

function touch(file) {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, 'x');
}

describe('smart folders', () => {
  let host;
  let chrome;
  let home;
  let userDirs;
  shareHostAndBrowser((h, c) => {
    host = h;
    chrome = c;
  });

  const knownDirs = () =>
    writeFileSync(
      userDirs,
      ['DOWNLOAD', 'DOCUMENTS', 'PICTURES'].map((key) => `XDG_${key}_DIR="$HOME/${key.toLowerCase()}"`).join('\n') + '\n',
    );

  before(() => {
    home = host.home.env.HOME;
    userDirs = path.join(host.home.env.XDG_CONFIG_HOME, 'user-dirs.dirs');
    knownDirs();
    touch(path.join(home, 'pictures', 'trip', 'beach.png'));
    touch(path.join(home, 'download', 'scan.JPG'));
    touch(path.join(home, 'download', 'setup.zip'));
    touch(path.join(home, 'documents', '周报.txt'));
    touch(path.join(home, 'documents', '月报.pdf'));
    touch(path.join(home, 'documents', 'photo.png'));
    touch(path.join(home, 'Desktop', 'note.md'));
  });

  async function open(colorScheme = 'light') {
    const fixture = await openFixturePage(chrome.browser, host, { entry: ENTRY, label: 'board-smart', colorScheme });
    await fixture.page.addStyleTag({ path: path.join(repo, 'frontend/styles/smart.css') });
    return fixture;
  }
  const tiles = (page) => page.evaluate(() => window.__fixtureTiles);
  const chip = (page, text) => page.locator('.smart-chip', { hasText: text });

  test('a preset makes a smart folder over its known folders; without them it is refused', async () => {
    const { context, page } = await open();
    try {
      await page.click('.fixture-preset[data-id="pictures"]');
      const [tile] = await eventually(async () => (await tiles(page)).length === 1 && tiles(page));
      assert.deepEqual(tile, {
        title: '图片',
        rule: {
          roots: [path.join(home, 'pictures'), path.join(home, 'Desktop'), path.join(home, 'download')],
          categories: ['image'],
          recursive: true,
        },
        names: ['beach.png', 'scan.JPG'],
      });

      await page.click('.fixture-preset[data-id="downloads"]');
      await eventually(async () => (await tiles(page)).length === 2);
      assert.deepEqual((await tiles(page))[1].names, ['scan.JPG', 'setup.zip']);

      // Without a user-dirs file only the desktop is known, and music has neither of its folders.
      rmSync(userDirs);
      try {
        await page.click('.fixture-preset[data-id="music"]');
        await eventually(() => page.evaluate(() => document.querySelector('.toast.show.error')?.textContent));
        assert.equal(await page.textContent('.toast'), '无法创建“音乐”：系统缺少所需目录');
        assert.equal((await tiles(page)).length, 2);
      } finally {
        knownDirs();
      }
    } finally {
      await context.close();
    }
  });

  test('the custom dialog checks its form and makes a smart folder of the rule it shows', async () => {
    const { context, page } = await open();
    try {
      await page.click('.fixture-custom');
      await page.waitForSelector('.smart-box');
      assert.equal(await page.textContent('.smart-box .modal-title'), '自定义智能格');
      assert.equal(await page.evaluate(() => document.activeElement.value), '智能格');
      assert.deepEqual(await page.$$eval('.smart-roots .smart-chip', (n) => n.map((c) => c.textContent)), [
        '桌面',
        '文档',
        '下载',
        '图片',
      ]);
      // The source choices read in the user's language.
      assert.equal(await page.textContent('.smart-box .ds-select-label'), '指定目录（扫描所选目录）');
      await page.click('.smart-box .ds-select-trigger');
      assert.deepEqual(await page.$$eval('.ds-select-option-label', (n) => n.map((o) => o.textContent)), [
        '指定目录（扫描所选目录）',
        '系统最近使用',
      ]);
      await page.keyboard.press('Escape');
      await page.click('.smart-box .btn-primary');
      assert.equal(await page.textContent('.smart-error'), '请至少选择一个目录');
      assert.equal(await page.isVisible('.smart-error'), true);

      await page.fill('.smart-box input.modal-input[type="text"] >> nth=0', '  报表  ');
      await chip(page, '文档').first().click();
      await chip(page, '下载').click();
      await page.locator('.smart-cats .smart-chip', { hasText: '文档' }).click();
      await page.locator('.smart-cats .smart-chip', { hasText: '压缩包' }).click();
      await page.fill('input[type="number"]', '-1');
      await page.click('.smart-box .btn-primary');
      assert.equal(await page.textContent('.smart-error'), '「最近 N 天」需要填一个不小于 0 的数字');
      await page.fill('input[type="number"]', '2.7');
      await page.screenshot({ path: `${SHOTS}/smart-dialog-light.png` });
      await page.click('.smart-box .btn-primary');
      const [tile] = await eventually(async () => (await tiles(page)).length === 1 && tiles(page));
      assert.deepEqual(tile, {
        title: '报表',
        rule: {
          roots: [path.join(home, 'documents'), path.join(home, 'download')],
          recursive: true,
          categories: ['document', 'archive'],
          modifiedWithinDays: 2,
        },
        names: ['周报.txt', '月报.pdf', 'setup.zip'].sort(),
      });
      assert.equal(await page.locator('.modal-backdrop').count(), 0);
    } finally {
      await context.close();
    }
  });

  test('"系统最近使用" hides the folder fields and sends none of them; Escape cancels', async () => {
    const { context, page } = await open('dark');
    try {
      await page.click('.fixture-custom');
      await page.waitForSelector('.smart-box');
      await chip(page, '图片').first().click();
      await page.click('.smart-box .ds-select-trigger');
      await page.click('.ds-select-option:has-text("系统最近使用")');
      for (const hidden of ['.smart-roots', '.smart-cats', '.smart-check']) {
        assert.equal(await page.isVisible(hidden), false, hidden);
      }
      await page.fill('.smart-box input.modal-input[type="text"] >> nth=1', ' 报告 ');
      await page.screenshot({ path: `${SHOTS}/smart-recent-dark.png` });
      await page.click('.smart-box .btn-primary');
      const [tile] = await eventually(async () => (await tiles(page)).length === 1 && tiles(page));
      assert.deepEqual(tile.rule, { roots: [], source: 'recent', nameContains: '报告' });

      const cancelled = page.evaluate(() => window.__editRule({ roots: ['/elsewhere'] }, 'x'));
      await page.waitForSelector('.smart-box');
      await page.keyboard.press('Escape');
      assert.equal(await cancelled, null);
      assert.equal(await page.locator('.modal-backdrop').count(), 0);
    } finally {
      await context.close();
    }
  });

  test('a "最近文件" tile survives a reload, a board switch, ＋ 存当前 and the move to the desktop, rule and all', async () => {
    const RECENT = { roots: [], source: 'recent' };
    const readBoard = (id) => JSON.parse(readFileSync(path.join(boardsDir(host), `${id}.json`), 'utf8'));
    const smartTileOf = (board) => board.tiles.find((tile) => tile.title === '最近文件');
    const storedRule = (id) => smartTileOf(readBoard(id))?.data?.rule ?? null;
    const tileFrame = (page) => page.locator('.float-tile', { has: page.locator('.float-bar-title:text-is("最近文件")') });
    const openPanel = async (page) => {
      await page.click('.top-actions .fav-btn');
      await page.waitForSelector('.fav-panel .fav-list');
    };
    const switchTo = async (page, id, name) => {
      await openPanel(page);
      await page.click(`.fav-row[data-board-id="${id}"] .fav-main`);
      await toastIs(page, `已切换画板：${name}`);
      await page.waitForSelector('.board-surface .pane');
    };

    await boardFilesSettled(host);
    mkdirSync(boardsDir(host), { recursive: true });
    writeFileSync(path.join(boardsDir(host), 'smart-other.json'), JSON.stringify(boardOf('smart-other', '别处', [folderTile('o1', [home])])));
    seedBoard(host, boardOf('smart-main', '智能', [folderTile('m1', [home])]));
    const { context, page } = await openMainPage(chrome.browser, host, { viewport: { width: 1200, height: 760 } });
    try {
      await page.locator('.top-btn', { hasText: '新格子' }).click();
      await page.locator('.ctx-menu .ctx-item', { hasText: '最近文件' }).click();
      await tileFrame(page).waitFor();
      const tileId = await tileFrame(page).getAttribute('data-tile');
      await eventually(() => storedRule('smart-main') !== null);
      assert.deepEqual(storedRule('smart-main'), RECENT);

      // A reload reads the board back from the host, and saves what it shows after its next change.
      await page.reload();
      await page.waitForSelector('.board-surface .pane');
      await tileFrame(page).waitFor();
      await page.locator('.top-btn', { hasText: '新格子' }).click();
      await page.locator('.ctx-menu .ctx-item', { hasText: '空白格子' }).click();
      await eventually(() => readBoard('smart-main').tiles.length === 3);
      assert.deepEqual(storedRule('smart-main'), RECENT);

      await switchTo(page, 'smart-other', '别处');
      assert.equal(await tileFrame(page).count(), 0);
      await switchTo(page, 'smart-main', '智能');
      await tileFrame(page).waitFor();

      await openPanel(page);
      await page.click('.fav-add-cur');
      await page.fill('.modal-input', '智能副本');
      await page.keyboard.press('Enter');
      await toastIs(page, '已保存画板');
      const copyId = await eventually(() => {
        const names = readdirSync(boardsDir(host)).filter((n) => n.endsWith('.json')).map((n) => n.slice(0, -5));
        return names.find((id) => readBoard(id).name === '智能副本');
      });
      assert.deepEqual(storedRule(copyId), RECENT);
      await page.keyboard.press('Escape');

      // The desktop layer opens as a tab of its own in browser mode, and draws the tile it was given.
      const layerOpened = context.waitForEvent('page');
      await tileFrame(page).locator('.more-btn').click();
      await page.locator('.ctx-menu .ctx-item', { hasText: '移动到桌面' }).click();
      await toastIs(page, '已把格子移到桌面画板');
      await eventually(async () => (await tileFrame(page).count()) === 0);
      const desktop = await page.evaluate(() => window.__KELO_IPC__.invoke('board_desktop'));
      assert.deepEqual(desktop.tiles.find((tile) => tile.id === tileId)?.data, { kind: 'smart', rule: RECENT });
      assert.equal(storedRule('smart-main'), null);
      const layer = await layerOpened;
      await tileFrame(layer).waitFor({ timeout: 10000 });
      assert.equal(await layer.getByText('桌面画板上还没有格子').count(), 0);
      await layer.screenshot({ path: `${SHOTS}/smart-recent-on-desktop.png` });
    } finally {
      await context.close();
    }
  });

  test('editing a rule ticks its known folders and keeps only those on save', async () => {
    const { context, page } = await open('dark');
    try {
      const answer = page.evaluate(
        (rule) => window.__editRule(rule, '旧名字'),
        { roots: [path.join(home, 'pictures'), '/mnt/elsewhere'], categories: ['image'], recursive: false, modifiedWithinDays: 0 },
      );
      await page.waitForSelector('.smart-box');
      assert.equal(await page.textContent('.smart-box .modal-title'), '编辑智能格规则');
      const ticked = await page.$$eval('.smart-chip', (chips) =>
        chips.filter((c) => c.querySelector('input').checked).map((c) => c.textContent),
      );
      assert.deepEqual(ticked, ['图片', '图片']);
      assert.equal(await page.locator('.smart-check input').isChecked(), false);
      assert.equal(await page.inputValue('input[type="number"]'), '0');
      await page.screenshot({ path: `${SHOTS}/smart-edit-dark.png` });
      await page.click('.smart-box .btn-primary');
      assert.deepEqual(await answer, {
        rule: { roots: [path.join(home, 'pictures')], recursive: false, categories: ['image'], modifiedWithinDays: 0 },
        title: '旧名字',
      });
    } finally {
      await context.close();
    }
  });
});
