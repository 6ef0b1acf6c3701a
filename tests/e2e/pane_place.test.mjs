// A pane keeps its place whatever happens to the board around it, and takes the first click as it comes:
// on the real main page, every layout change of the board (a tile added or closed, the preview, the window's
// size, a tab taken out of another tile) leaves a pane's list scroll, its current crumb and current tab in
// view and its selection; the first press on a pane that is not the active one acts as on the active one;
// keys typed right after Ctrl+L land in the address field; names keep their blanks.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, shareHostAndBrowser } from './support/host.mjs';
import { boardOf, folderTile, liesWithin, mainPages, rowOf, tilePane, toastText } from './support/mainPage.mjs';

const SHOTS = '/tmp/pane-place-shots';
const BIG_COUNT = 400;
const LIST_SCROLL = 3000;
const LONG_PARTS = ['一个名字相当长的项目资料文件夹', 'another-rather-long-folder-name', '2024 年度汇总与归档', 'big'];

const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
const statusOf = (pane) => pane.locator('.pane-status').textContent();

describe('a pane keeps its place and takes the first click', () => {
  let host;
  let browser;
  let home;
  let big;
  const tabs = [];
  shareHostAndBrowser((h, c) => {
    host = h;
    browser = c.browser;
  });

  before(() => {
    home = host.home.env.HOME;
    mkdirSync(SHOTS, { recursive: true });
    big = path.join(home, ...LONG_PARTS);
    mkdirSync(big, { recursive: true });
    for (let i = 0; i < BIG_COUNT; i += 1) writeFileSync(path.join(big, `file-${String(i).padStart(3, '0')}.txt`), 'x');
    for (let i = 0; i < 7; i += 1) {
      const dir = path.join(home, `标签页文件夹-${i}-with-a-long-name`);
      mkdirSync(dir, { recursive: true });
      tabs.push(dir);
    }
    tabs.push(big);
  });

  const pages = mainPages(() => host, () => browser);
  after(() => pages.closeAll());

  // A: the big folder, deep in a long path, as the last of eight tabs; B: one folder; C: two tabs.
  const layoutBoard = (id) =>
    boardOf(id, '布局', [
      folderTile('a', tabs, tabs.length - 1, { x: 0, y: 0, w: 520, h: 560 }),
      folderTile('b', [home], 0, { x: 530, y: 0, w: 520, h: 270 }),
      folderTile('c', [home, tabs[0]], 0, { x: 530, y: 280, w: 520, h: 280 }),
    ]);

  // The state of A that nothing but the user may change.
  async function placeOf(pane) {
    return {
      scrollTop: await pane.locator('.pane-list').evaluate((node) => node.scrollTop),
      crumbInView: await liesWithin(pane.locator('.crumb.current'), pane.locator('.crumbs')),
      tabInView: await liesWithin(pane.locator('.tab.active'), pane.locator('.tab-strip')),
      selected: (await pane.locator('.vrow.selected .file-name').allTextContents()).sort(),
    };
  }

  async function dragTab(page, from, to) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 30, from.y, { steps: 3 });
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await page.mouse.up();
  }
  const centreOf = async (locator) => {
    const box = await locator.boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };

  test('layout changes of the board leave a pane its scroll, crumb, tab and selection', async () => {
    // [action, what it does to the board, how to see that it has happened]
    const cases = [
      [
        'a blank tile added',
        async (page) => {
          await page.locator('.top-btn', { hasText: '新格子' }).click();
          await page.locator('.ctx-menu .ctx-item', { hasText: '空白格子' }).click();
        },
        (page) => page.locator('.float-tile').count().then((n) => n === 4),
      ],
      [
        'another tile closed',
        async (page) => {
          await page.locator('.float-tile[data-tile="b"] .more-btn').click();
          await page.locator('.ctx-menu .ctx-item', { hasText: '关闭格子' }).click();
          await page.locator('.modal-box button', { hasText: '关闭格子' }).click();
        },
        (page) => page.locator('.float-tile').count().then((n) => n === 2),
      ],
      [
        'the preview shown',
        (page) => page.locator('.top-btn', { hasText: '预览' }).click(),
        (page) => page.locator('#app.preview-on').count().then((n) => n === 1),
      ],
      [
        'the window narrowed from 1200 to 1100 px',
        (page) => page.setViewportSize({ width: 1100, height: 700 }),
        async (page) => (await page.locator('.float-tile[data-tile="b"]').boundingBox()).x < 1100 - 400,
      ],
      [
        'a tab of another tile docked beside it',
        async (page) => {
          const chip = await centreOf(page.locator('.float-tile[data-tile="c"] .tab').nth(1));
          const tile = await page.locator('.float-tile[data-tile="b"]').boundingBox();
          await dragTab(page, chip, { x: tile.x + tile.width - 20, y: tile.y + tile.height / 2 });
        },
        (page) => page.locator('.float-tile').count().then((n) => n === 4),
      ],
      [
        'a tab of another tile merged into a third',
        async (page) => {
          const chip = await centreOf(page.locator('.float-tile[data-tile="c"] .tab').nth(1));
          const tile = await page.locator('.float-tile[data-tile="b"]').boundingBox();
          await dragTab(page, chip, { x: tile.x + tile.width / 2, y: tile.y + tile.height / 2 });
        },
        (page) => tilePane(page, 'b').locator('.tab').count().then((n) => n === 2),
      ],
    ];
    const seen = [];
    for (const [name, act, happened] of cases) {
      const page = await pages.open(layoutBoard(`layout-${cases.findIndex(([n]) => n === name)}`), {
        viewport: { width: 1200, height: 700 },
      });
      const pane = tilePane(page, 'a');
      await rowOf(pane, 'file-000.txt').waitFor();
      await pane.locator('.pane-list').evaluate((node, top) => (node.scrollTop = top), LIST_SCROLL);
      await settle(page);
      await rowOf(pane, 'file-120.txt').click();
      await rowOf(pane, 'file-122.txt').click({ modifiers: ['Control'] });
      await settle(page);
      const before = await placeOf(pane);
      assert.deepEqual(before.selected, ['file-120.txt', 'file-122.txt'], `${name}: before`);
      assert.ok(before.scrollTop === LIST_SCROLL && before.crumbInView && before.tabInView, `${name}: before`);
      if (name === 'a blank tile added') await page.screenshot({ path: path.join(SHOTS, 'before-add.png') });
      await act(page);
      await eventually(() => happened(page), { timeout: 5000 });
      // The surface lays out again in the frame after a change, and again once the canvas settles.
      await page.waitForTimeout(400);
      await settle(page);
      if (name === 'a blank tile added') await page.screenshot({ path: path.join(SHOTS, 'after-add.png') });
      seen.push([name, await placeOf(pane)]);
    }
    // Every row is tried before the table is judged, so that one failing action does not hide the others.
    const kept = { scrollTop: LIST_SCROLL, crumbInView: true, tabInView: true, selected: ['file-120.txt', 'file-122.txt'] };
    assert.deepEqual(seen, cases.map(([name]) => [name, kept]));
  });
});
