// A pane keeps its place whatever happens to the board around it, and takes the first click as it comes:
// on the real main page, every layout change of the board (a tile added or closed, the preview, the window's
// size, a tab taken out of another tile) leaves a pane's list scroll, its current crumb and current tab in
// view and its selection; the first press on a pane that is not the active one acts as on the active one;
// keys typed right after Ctrl+L land in the address field; names keep their blanks.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, shareHostAndBrowser } from './support/host.mjs';
import { boardOf, boardsDir, folderTile, liesWithin, mainPages, rowOf, tilePane, toastText } from './support/mainPage.mjs';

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
      [
        // The surface moves the fewest frames to the new order: here A's.
        'a newer version of the board with A last',
        async (page) => {
          const stored = JSON.parse(readFileSync(path.join(boardsDir(host), `${boardIdOf(page)}.json`), 'utf8'));
          const [a, ...others] = stored.tiles;
          const newer = { ...stored, updatedMs: Date.now() + 60_000, tiles: [...others, a] };
          await page.evaluate((b) => window.__KELO_IPC__.invoke('board_save', { id: b.id, board: b }), newer);
        },
        (page) => page.$$eval('.float-tile', (frames) => frames.map((f) => f.dataset.tile).join() === 'b,c,a'),
      ],
    ];
    const boardIds = new Map();
    const boardIdOf = (page) => boardIds.get(page);
    const seen = [];
    for (const [name, act, happened] of cases) {
      const id = `layout-${cases.findIndex(([n]) => n === name)}`;
      const page = await pages.open(layoutBoard(id), {
        viewport: { width: 1200, height: 700 },
      });
      boardIds.set(page, id);
      const pane = tilePane(page, 'a');
      // The whole listing first: a first part of it would hold the list too short for the scroll.
      await eventually(async () => (await statusOf(pane)).startsWith(`${BIG_COUNT} 项`) && !(await pane.locator('.list-hint').count()));
      await pane.locator('.pane-list').evaluate((node, top) => (node.scrollTop = top), LIST_SCROLL);
      await settle(page);
      await rowOf(pane, 'file-120.txt').click();
      await rowOf(pane, 'file-122.txt').click({ modifiers: ['Control'] });
      await settle(page);
      const before = await placeOf(pane);
      assert.deepEqual(before.selected, ['file-120.txt', 'file-122.txt'], `${name}: before`);
      assert.ok(before.scrollTop === LIST_SCROLL && before.crumbInView && before.tabInView, `${name}: before ${JSON.stringify(before)}`);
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

  describe('the first click on a pane that is not the active one', () => {
    let dir;
    before(() => {
      dir = path.join(home, 'first-click');
      mkdirSync(dir, { recursive: true });
      for (const name of ['a.txt', 'b.txt', 'c.txt', 'd.txt']) writeFileSync(path.join(dir, name), name);
    });
    const clickBoard = (id) =>
      boardOf(id, '首击', [
        folderTile('a', [dir], 0, { x: 0, y: 0, w: 520, h: 400 }),
        folderTile('b', [home], 0, { x: 530, y: 0, w: 520, h: 400 }),
      ]);
    const selectedIn = async (pane) => (await pane.locator('.vrow.selected .file-name').allTextContents()).sort();
    // A click on the first, Ctrl+clicks on the others.
    const select = async (pane, names) => {
      for (const [i, name] of names.entries()) await rowOf(pane, name).click(i ? { modifiers: ['Control'] } : {});
    };

    test('acts as on the active pane: Ctrl, Shift, a member of a selection, the view and 新建 buttons', async () => {
      const row = (page, name) => rowOf(tilePane(page, 'a'), name);
      const ctrlClick = (name) => (page) => row(page, name).click({ modifiers: ['Control'] });
      // [name, the selection made in A first, the one click, what shows after it]
      const cases = [
        ['Ctrl takes a member out', ['a.txt', 'b.txt', 'c.txt'], ctrlClick('b.txt'), ['a.txt', 'c.txt']],
        ['Ctrl adds an entry', ['a.txt'], ctrlClick('c.txt'), ['a.txt', 'c.txt']],
        ['Shift adds the range', ['a.txt'], (page) => row(page, 'c.txt').click({ modifiers: ['Shift'] }), ['a.txt', 'b.txt', 'c.txt']],
        ['a plain click on a member collapses it', ['a.txt', 'b.txt', 'c.txt'], (page) => row(page, 'b.txt').click(), ['b.txt']],
        ['the view button opens its menu', [], (page) => tilePane(page, 'a').locator('.view-btn').click(), '详细信息'],
        ['新建 opens its menu', [], (page) => tilePane(page, 'a').locator('button[title="新建"]').click(), '新建文件夹'],
      ];
      const seen = [];
      for (const [name, selection, click, expected] of cases) {
        const page = await pages.open(clickBoard(`first-click-${seen.length}`));
        const a = tilePane(page, 'a');
        await row(page, 'a.txt').waitFor();
        await rowOf(tilePane(page, 'b'), 'first-click').waitFor();
        await select(a, selection);
        assert.deepEqual(await selectedIn(a), selection, `${name}: before`);
        const list = await tilePane(page, 'b').locator('.pane-list').boundingBox();
        await page.mouse.click(list.x + list.width - 12, list.y + list.height - 12);
        await eventually(async () => (await tilePane(page, 'b').getAttribute('class')).includes('active'));
        await settle(page);
        // The reload the pane makes as it becomes active brings the same entries: no row is built anew.
        await a.locator('.list-inner').evaluate((inner) => {
          window.rowsReplaced = 0;
          new MutationObserver((records) => {
            for (const record of records) {
              window.rowsReplaced += [...record.removedNodes].filter((node) => node.classList?.contains('vrow')).length;
            }
          }).observe(inner, { childList: true, subtree: true });
        });
        await click(page);
        await page.waitForTimeout(300);
        const replaced = await page.evaluate(() => window.rowsReplaced);
        if (typeof expected === 'string') {
          const menu = page.locator('.ctx-menu .ctx-item', { hasText: expected });
          seen.push([name, (await menu.count()) > 0, replaced]);
        } else {
          seen.push([name, await selectedIn(a), replaced]);
        }
      }
      assert.deepEqual(seen, cases.map(([name, , , expected]) => [name, typeof expected === 'string' ? true : expected, 0]));
    });

    test('a reload that brings a new entry while the button is held keeps the row under the pointer: the click counts', async () => {
      const page = await pages.open(clickBoard('first-click-changed'));
      const a = tilePane(page, 'a');
      await select(a, ['a.txt', 'b.txt', 'c.txt']);
      const list = await tilePane(page, 'b').locator('.pane-list').boundingBox();
      await page.mouse.click(list.x + list.width - 12, list.y + list.height - 12);
      await settle(page);
      await rowOf(a, 'b.txt').evaluate((node) => (node.pressedHere = true));
      const at = await centreOf(rowOf(a, 'b.txt'));
      writeFileSync(path.join(dir, 'a0.txt'), 'new');
      await page.keyboard.down('Control');
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      // Long enough for the reload of the pane made active and the one for the change on disk.
      await rowOf(a, 'a0.txt').waitFor({ timeout: 5000 });
      await page.mouse.up();
      await page.keyboard.up('Control');
      await settle(page);
      assert.equal(await rowOf(a, 'b.txt').evaluate((node) => node.pressedHere === true), true, 'the row is the one pressed');
      assert.deepEqual(await selectedIn(a), ['a.txt', 'c.txt']);
    });
  });

  test('keys typed right after Ctrl+L on a pane just activated all land in the address field', async () => {
    const page = await pages.open(
      boardOf('address-keys', '地址', [
        folderTile('a', [big], 0, { x: 0, y: 0, w: 520, h: 400 }),
        folderTile('b', [home], 0, { x: 530, y: 0, w: 520, h: 400 }),
      ]),
    );
    const b = tilePane(page, 'b');
    await rowOf(tilePane(page, 'a'), 'file-000.txt').waitFor();
    await rowOf(b, 'big').waitFor({ state: 'detached' }).catch(() => {});
    const seen = [];
    for (const wait of [0, 50, 150]) {
      for (let round = 0; round < 3; round += 1) {
        // The other pane first, then a click on this one's background makes it the active one.
        const other = await tilePane(page, 'a').locator('.pane-list').boundingBox();
        await page.mouse.click(other.x + other.width - 12, other.y + other.height - 12);
        await settle(page);
        const list = await b.locator('.pane-list').boundingBox();
        await page.mouse.click(list.x + list.width - 12, list.y + list.height - 12);
        if (wait) await page.waitForTimeout(wait);
        await page.keyboard.press('Control+l');
        await page.keyboard.type('/abc', { delay: 30 });
        seen.push([wait, await b.locator('.path-input').inputValue()]);
        await page.keyboard.press('Escape');
        await settle(page);
      }
    }
    assert.deepEqual(seen, seen.map(([wait]) => [wait, '/abc']));
  });

  test('names keep their blanks; a crumb wider than its bar shows its head', async () => {
    // The folder's own name holds a line feed, which its tab, crumb and title draw as a blank as well.
    const blanks = path.join(home, 'blanks\nand a line feed');
    mkdirSync(blanks, { recursive: true });
    for (const name of [' space.txt', 'space.txt', 'two  blanks.txt', 'two blanks.txt', 'line\nfeed.txt']) {
      writeFileSync(path.join(blanks, name), 'x');
    }
    const narrowName = path.join(home, 'a-folder-name-far-wider-than-its-narrow-tile');
    mkdirSync(narrowName, { recursive: true });
    const page = await pages.open(
      boardOf('blanks', '空格', [
        folderTile('names', [blanks], 0, { x: 0, y: 0, w: 340, h: 300 }),
        // The address row leaves such a tile's crumbs some 60 px.
        folderTile('narrow', [narrowName], 0, { x: 350, y: 0, w: 380, h: 300 }),
        {
          id: 'smart',
          data: { kind: 'smart', rule: { roots: [blanks], categories: [] } },
          title: '名字很长的一个智能格子 img',
          rect: { x: 740, y: 0, w: 380, h: 300 },
        },
        { id: 'fence', data: { kind: 'fence', items: [] }, title: '名字很长的一个桌面网格 img', rect: { x: 0, y: 310, w: 380, h: 300 } },
        // Tiles as narrow as the board lets them be, and a little wider: their tools make room for the crumbs.
        folderTile('tight', [narrowName], 0, { x: 390, y: 310, w: 256, h: 300 }),
        folderTile('slim', [narrowName], 0, { x: 656, y: 310, w: 300, h: 300 }),
        {
          id: 'tightSmart',
          data: { kind: 'smart', rule: { roots: [blanks], categories: [] } },
          title: '名字很长的一个智能格子 img',
          rect: { x: 966, y: 310, w: 256, h: 300 },
        },
      ]),
      { viewport: { width: 1240, height: 700 } },
    );
    const names = tilePane(page, 'names');
    await eventually(async () => (await names.locator('.vrow').count()) === 5);
    // Locators trim and fold blanks: the names are looked up as the page holds them.
    const boxes = new Map(
      await names.evaluate((pane) =>
        [...pane.querySelectorAll('.file-name')].map((node) => [node.textContent, node.getBoundingClientRect().toJSON()]),
      ),
    );
    const drawnWidth = (name) => boxes.get(name)?.width ?? 0;
    // A line feed in a name is drawn as a blank: the name stays on its one line.
    assert.equal(boxes.get('line\nfeed.txt')?.height, boxes.get('space.txt').height, 'a line feed does not break the name');
    const heightOf = (id, selector) =>
      page.locator(`.float-tile[data-tile="${id}"] ${selector}`).first().evaluate((node) => node.getBoundingClientRect().height);
    for (const selector of ['.float-bar-title', '.tab.active .tab-label', '.crumb.current']) {
      assert.equal(await heightOf('names', selector), await heightOf('narrow', selector), `${selector}: one line`);
    }
    // [name, the name it must be drawn wider than]
    const cases = [
      [' space.txt', 'space.txt'],
      ['two  blanks.txt', 'two blanks.txt'],
    ];
    for (const [name, shorter] of cases) {
      assert.ok((await drawnWidth(name)) > (await drawnWidth(shorter)) + 1, `"${name}" is drawn with its blanks`);
    }
    await page.screenshot({ path: path.join(SHOTS, 'blanks-and-narrow-crumbs.png') });
    // [tile, the least room its crumb bar keeps]
    const rows = [
      ['narrow', 30],
      ['smart', 30],
      ['fence', 30],
      ['tight', 56],
      ['slim', 90],
      ['tightSmart', 90],
    ];
    for (const [id, least] of rows) {
      const crumbs = tilePane(page, id).locator('.crumbs');
      await eventually(async () => (await tilePane(page, id).locator('.crumb.current').count()) === 1);
      const { room, wider, headLeft, barLeft } = await crumbs.evaluate((bar) => ({
        room: bar.clientWidth,
        wider: bar.querySelector('.crumb.current').getBoundingClientRect().width > bar.clientWidth,
        headLeft: bar.querySelector('.crumb.current').getBoundingClientRect().left,
        barLeft: bar.getBoundingClientRect().left,
      }));
      assert.ok(room >= least && wider, `${id}: the crumb is wider than its bar of ${room} px`);
      assert.ok(headLeft >= barLeft - 0.5, `${id}: the head of the crumb shows`);
    }
  });

  test('a narrow tile keeps its filter field wide enough to read what is typed, its other tools giving way first', async () => {
    // [tile width, whether 编辑路径 shows, whether 刷新 shows, whether six typed characters fit the filter]
    const widths = [
      [300, false, false, false],
      [318, false, false, false],
      [330, false, false, true],
      [348, false, false, true],
      [372, false, true, true],
      [400, true, true, true],
      [520, true, true, true],
    ];
    const places = [0, 310, 638, 0, 358, 740, 0];
    const rows = [0, 0, 0, 310, 310, 310, 620];
    const page = await pages.open(
      boardOf(
        'tools',
        '工具',
        widths.map(([w], i) => folderTile(`w${w}`, [tabs[0]], 0, { x: places[i], y: rows[i], w, h: 300 })),
      ),
      { viewport: { width: 1240, height: 940 } },
    );
    const placeholder = await tilePane(page, 'w520').locator('.path-input').getAttribute('placeholder');
    assert.equal(placeholder, '输入路径或程序（如 gedit、code .），回车打开');
    for (const [w, edit, refresh, fits] of widths) {
      const pane = tilePane(page, `w${w}`);
      await pane.locator('.crumb.current').waitFor();
      const filter = pane.locator('.filter-input');
      // Typed, then left: the field keeps its text at its width at rest (the width transition is 0.15 s).
      await filter.fill('report');
      await filter.evaluate((input) => input.blur());
      await page.waitForTimeout(250);
      const drawn = await pane.locator('.pane-address').evaluate((row) => {
        const input = row.querySelector('.filter-input');
        const style = getComputedStyle(input);
        const shown = (node) => node.getClientRects().length > 0;
        const box = row.getBoundingClientRect();
        const inner = { left: box.left + parseFloat(getComputedStyle(row).paddingLeft), right: box.right - parseFloat(getComputedStyle(row).paddingRight) };
        const context = document.createElement('canvas').getContext('2d');
        context.font = `${style.fontSize} ${style.fontFamily}`;
        const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return {
          edit: shown(row.querySelector('.edit-btn')),
          refresh: shown(row.querySelector('.refresh-btn')),
          fits: context.measureText('report').width <= room && context.measureText('筛选…').width <= room,
          // Every tool still shown lies whole inside the row: none is cut off at its end.
          inside: [...row.querySelectorAll('.icon-btn, .filter-wrap')]
            .filter(shown)
            .every((node) => node.getBoundingClientRect().left >= inner.left - 0.5 && node.getBoundingClientRect().right <= inner.right + 0.5),
          crumbs: row.querySelector('.crumbs').clientWidth,
          filter: Math.round(input.getBoundingClientRect().width),
        };
      });
      const name = `${w} px (filter ${drawn.filter} px, crumbs ${drawn.crumbs} px)`;
      assert.deepEqual(
        { edit: drawn.edit, refresh: drawn.refresh, fits: drawn.fits, inside: drawn.inside },
        { edit, refresh, fits, inside: true },
        name,
      );
      assert.ok(drawn.crumbs >= 80, `${name}: the crumbs keep their room`);
      await filter.fill('');
      await filter.evaluate((input) => input.blur());
    }
    const row = tilePane(page, 'w330').locator('.pane-address');
    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme });
      await tilePane(page, 'w330').locator('.filter-input').fill('report');
      await tilePane(page, 'w330').locator('.filter-input').evaluate((input) => input.blur());
      await page.waitForTimeout(250);
      await row.screenshot({ path: path.join(SHOTS, `narrow-tools-330-${colorScheme}.png`) });
    }
    await page.emulateMedia({ colorScheme: 'light' });
    await page.screenshot({ path: path.join(SHOTS, 'narrow-tools.png') });
  });

  test('an open rename field keeps its text and the focus through a window resize and a reload with a new entry', async () => {
    const dir = path.join(home, 'rename-kept');
    mkdirSync(dir, { recursive: true });
    for (const name of ['one.txt', 'two.txt']) writeFileSync(path.join(dir, name), name);
    const page = await pages.open(
      boardOf('rename-kept', '改名', [
        folderTile('a', [dir], 0, { x: 0, y: 0, w: 520, h: 400 }),
        folderTile('b', [home], 0, { x: 530, y: 0, w: 520, h: 400 }),
      ]),
      { viewport: { width: 1200, height: 700 } },
    );
    const a = tilePane(page, 'a');
    await rowOf(a, 'one.txt').click();
    await page.keyboard.press('F2');
    await page.waitForFunction(() => document.activeElement?.classList.contains('rename-input'));
    await page.keyboard.type('-draft');
    const field = async () =>
      a.evaluate((pane) => {
        const input = pane.querySelector('.rename-input');
        return { value: input?.value ?? null, focused: document.activeElement === input };
      });
    // The field starts with the name before its extension selected: the typing takes its place.
    const expected = { value: '-draft.txt', focused: true };
    assert.deepEqual(await field(), expected, 'before');
    // [what happens, how to see that it has]
    const cases = [
      [
        'the window narrowed',
        () => page.setViewportSize({ width: 1100, height: 700 }),
        async () => (await page.locator('.float-tile[data-tile="b"]').boundingBox()).x < 500,
      ],
      ['a new entry listed', () => writeFileSync(path.join(dir, 'three.txt'), '3'), async () => (await a.locator('.vrow').count()) === 3],
    ];
    for (const [name, act, happened] of cases) {
      await act();
      await eventually(happened, { timeout: 5000 });
      await page.waitForTimeout(300);
      assert.deepEqual(await field(), expected, name);
    }
  });
});
