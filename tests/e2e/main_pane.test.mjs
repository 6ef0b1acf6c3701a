// The tile pane as a user meets it on the real main page of the real host: undo after other work took the
// items away, a rename left as it was, the background menu of a folder whose rows fill the pane, the crumbs
// and tabs of a long path, the details columns in a wide and a narrow tile, the tools of smart, fence and blank
// tiles, and the quick search over each kind of tile. Each case is a row of a table; screenshots of the fixed
// states in the light and the dark scheme go to /tmp/main-pane-shots.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, launchBrowser, shareHostAndBrowser } from './support/host.mjs';
import {
  boardOf,
  folderTile,
  liesWithin,
  mainPages,
  rowOf,
  tilePane,
  toastIs,
  toastText,
} from './support/mainPage.mjs';

const SHOTS = '/tmp/main-pane-shots';
const FULL_COUNT = 300;
const DEEP_PARTS = [
  '一个名字相当长的项目资料文件夹',
  'another-rather-long-folder-name',
  '2024 年度汇总与归档',
  'yet-another-level-of-nesting',
  '当前文件夹',
];

const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
const isEditing = (pane) => pane.evaluate((node) => node.classList.contains('path-editing'));
const currentCrumb = (pane) => pane.locator('.crumb.current');
// Waits until the rename field holds the focus.
const renameFieldFocused = (page) =>
  page.waitForFunction(() => document.activeElement?.classList.contains('rename-input'), null, { timeout: 8000 });

describe('the tile pane in the main window', () => {
  let host;
  let browser;
  let home;
  let full;
  let deep;
  const deepTabs = [];
  shareHostAndBrowser((h, c) => {
    host = h;
    browser = c.browser;
  });

  before(() => {
    home = host.home.env.HOME;
    mkdirSync(SHOTS, { recursive: true });
    full = path.join(home, 'full');
    mkdirSync(full, { recursive: true });
    for (let i = 0; i < FULL_COUNT; i += 1) writeFileSync(path.join(full, `file-${String(i).padStart(3, '0')}.txt`), 'x');
    deep = path.join(home, ...DEEP_PARTS);
    mkdirSync(deep, { recursive: true });
    writeFileSync(path.join(deep, 'needle.txt'), 'n');
    let at = home;
    for (const part of DEEP_PARTS) {
      at = path.join(at, part);
      deepTabs.push(at);
    }
  });

  const pages = mainPages(() => host, () => browser);
  const open = (board, options) => pages.open(board, options);
  after(() => pages.closeAll());

  function freshFolder(name, files) {
    const dir = path.join(home, name);
    mkdirSync(dir, { recursive: true });
    for (const [file, content] of Object.entries(files)) {
      if (content === null) mkdirSync(path.join(dir, file));
      else writeFileSync(path.join(dir, file), content);
    }
    return dir;
  }

  async function renameTo(page, pane, name, text) {
    await rowOf(pane, name).click();
    await page.keyboard.press('F2');
    await renameFieldFocused(page);
    await pane.locator('.rename-input').fill(text);
    await page.keyboard.press('Enter');
    await rowOf(pane, text).waitFor();
  }

  test('undo after another program took items away: the entries whose items went leave the stack, the older undo is reached', async () => {
    const dir = freshFolder('undo-case', { 'keep.txt': 'k', 'other.txt': 'o' });
    const page = await open(boardOf('undo', '撤销', [folderTile('t1', [dir])]));
    const pane = tilePane(page, 't1');
    await renameTo(page, pane, 'keep.txt', 'kept.txt');
    await page.keyboard.press('Control+Shift+N');
    // The new folder's rename field opens by itself, unless a live refresh overtook the pane's reload.
    const field = pane.locator('.rename-input');
    await eventually(async () => (await field.count()) > 0 || (await rowOf(pane, '新建文件夹').count()) > 0, { timeout: 8000 });
    if ((await field.count()) > 0) {
      await field.fill('made');
      await page.keyboard.press('Enter');
      await rowOf(pane, 'made').waitFor();
    } else {
      await renameTo(page, pane, '新建文件夹', 'made');
    }
    rmSync(path.join(dir, 'made'), { recursive: true });
    rmSync(path.join(dir, 'other.txt'));
    await rowOf(pane, 'made').waitFor({ state: 'detached' });

    const steps = [
      ['撤销失败：“重命名 "made"”的项目已不存在，已从撤销列表中移除', ['kept.txt']],
      // The made folder is gone already: nothing is left to take back.
      ['已撤销：新建文件夹 "新建文件夹"', ['kept.txt']],
      ['已撤销：重命名 "kept.txt"', ['keep.txt']],
    ];
    for (const [toast, onDisk] of steps) {
      await page.keyboard.press('Control+z');
      await toastIs(page, toast);
      assert.deepEqual(readdirSync(dir), onDisk, toast);
    }
  });

  test('a delete that removed something ends what Ctrl+Z, Ctrl+Y and the menu reach; a declined one does not', async () => {
    // [how the other item is deleted, the button of the question asked first, whether the older work is
    // out of reach afterwards, the delete's toast]
    const cases = [
      ['Delete', null, true, '已将 1 项移入回收站'],
      ['Shift+Delete', '永久删除', true, '已永久删除 1 项'],
      ['Shift+Delete', '取消', false, null],
    ];
    for (const [key, answer, ended, report] of cases) {
      const name = `${key}${answer ? `, ${answer}` : ''}`;
      const dir = freshFolder(`delete-case-${cases.findIndex((c) => c[0] === key && c[1] === answer)}`, {
        'keep.txt': 'k',
        'other.txt': 'o',
      });
      const page = await open(boardOf(`delete-${path.basename(dir)}`, '删除', [folderTile('t1', [dir])]));
      const pane = tilePane(page, 't1');
      const undoItems = async () => {
        const list = await pane.locator('.pane-list').boundingBox();
        await page.mouse.click(list.x + 40, list.y + list.height - 10, { button: 'right' });
        const items = page.locator('.ctx-menu .ctx-item', { hasText: /^(撤销|重做)/ });
        await items.first().waitFor({ timeout: 3000 });
        const labels = await items.evaluateAll((nodes) =>
          nodes.map((n) => `${n.textContent}${n.classList.contains('disabled') ? ' [off]' : ''}`),
        );
        await page.keyboard.press('Escape');
        await page.locator('.ctx-menu').waitFor({ state: 'detached' });
        return labels;
      };

      await rowOf(pane, 'keep.txt').click();
      await page.keyboard.press('Control+c');
      await page.keyboard.press('Control+v');
      await rowOf(pane, 'keep (1).txt').waitFor();
      await renameTo(page, pane, 'keep.txt', 'kept.txt');
      await page.keyboard.press('Control+z');
      await toastIs(page, '已撤销：重命名 "kept.txt"');
      // The copy's entry is pushed when its job reports the end, which may come after the row.
      const before = ['撤销 复制 "keep (1).txt" (Ctrl+Z)', '重做 重命名 "kept.txt" (Ctrl+Y)'];
      await eventually(async () => (await undoItems()).join() === before.join(), { timeout: 8000 });

      await rowOf(pane, 'other.txt').click();
      await page.keyboard.press(key);
      if (answer) await page.locator('.modal-box button', { hasText: answer }).click();
      if (report) await toastIs(page, report);
      assert.equal(existsSync(path.join(dir, 'other.txt')), !ended, name);
      assert.deepEqual(await undoItems(), ended ? ['撤销 (Ctrl+Z) [off]', '重做 (Ctrl+Y) [off]'] : before, name);

      await page.keyboard.press('Control+z');
      if (!ended) {
        await toastIs(page, '已撤销：复制 "keep (1).txt"');
        await eventually(() => !existsSync(path.join(dir, 'keep (1).txt')));
        continue;
      }
      await page.keyboard.press('Control+y');
      await page.waitForTimeout(300);
      assert.equal(await toastText(page), report, `${name}: nothing was undone or redone`);
      assert.deepEqual(readdirSync(dir).sort(), ['keep (1).txt', 'keep.txt'], name);

      // What is done after the delete undoes as before, and no further.
      await renameTo(page, pane, 'keep.txt', 'after.txt');
      await page.keyboard.press('Control+z');
      await toastIs(page, '已撤销：重命名 "after.txt"');
      await page.keyboard.press('Control+z');
      await page.waitForTimeout(300);
      assert.equal(await toastText(page), '已撤销：重命名 "after.txt"', name);
      assert.deepEqual(readdirSync(dir).sort(), ['keep (1).txt', 'keep.txt'], name);
    }
  });

  test('a rename field left as it was renames nothing, even a name that trimming would change', async () => {
    const cases = [
      [
        'F2, then Enter',
        async (page) => {
          await page.keyboard.press('F2');
          await renameFieldFocused(page);
          await page.keyboard.press('Enter');
        },
      ],
      [
        'a slow second click, then a click on the background',
        async (page, pane) => {
          await page.waitForTimeout(900);
          await rowOf(pane, 'notes.txt').locator('.file-name').click();
          await renameFieldFocused(page);
          const list = await pane.locator('.pane-list').boundingBox();
          await page.mouse.click(list.x + 40, list.y + list.height - 10);
        },
      ],
    ];
    for (const [name, leave] of cases) {
      const dir = freshFolder(`rename-case-${cases.findIndex(([n]) => n === name)}`, { 'notes.txt ': 'n' });
      const page = await open(boardOf(`rename-${path.basename(dir)}`, '重命名', [folderTile('t1', [dir])]));
      const pane = tilePane(page, 't1');
      await rowOf(pane, 'notes.txt').click();
      await leave(page, pane);
      await pane.locator('.rename-input').waitFor({ state: 'detached' });
      await page.waitForTimeout(400);
      assert.deepEqual(readdirSync(dir), ['notes.txt '], name);
      assert.equal(await toastText(page), '', name);
    }
  });

  test('a slow second click opens no rename once the user turned elsewhere; typed keys land where they were aimed', async () => {
    const files = { Public: null, 'b.txt': 'b' };
    for (let i = 0; i < 80; i += 1) files[`file-${String(i).padStart(2, '0')}.txt`] = 'x';
    const dir = freshFolder('slow-click', files);
    const otherDir = freshFolder('slow-click-other', { inner: null });
    const before = readdirSync(dir).sort();
    const focusedIs = (page, selector) =>
      page.evaluate((s) => Boolean(document.activeElement?.matches(s)), selector);
    const shownPath = (pane) => currentCrumb(pane).getAttribute('data-path');
    // [what the user does after the second click, what "zz" and Enter reach]
    const cases = [
      ['Ctrl+L', (page) => page.keyboard.press('Control+l'), 'address'],
      ['Alt+D', (page) => page.keyboard.press('Alt+d'), 'address'],
      ['Ctrl+F', (page) => page.keyboard.press('Control+f'), 'filter'],
      ['a click on a row of another tile', (page, pane, other) => rowOf(other, 'inner').locator('.file-name').click(), 'other'],
      ['a click into the filter', (page, pane) => pane.locator('.filter-input').click(), 'filter'],
      [
        'a scroll of the list',
        async (page, pane) => {
          const list = pane.locator('.pane-list');
          await list.evaluate((node) => node.addEventListener('scroll', () => (node.dataset.scrolled = '1'), { once: true }));
          const box = await list.boundingBox();
          await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
          await page.mouse.wheel(0, 240);
          await eventually(async () => (await list.getAttribute('data-scrolled')) === '1', { timeout: 8000 });
        },
        'pane',
      ],
      [
        // The rows fill the list: the drag ends on another file's row, where no zone takes it.
        'a press on the name dragged down the list',
        async (page, pane) => {
          const list = await pane.locator('.pane-list').boundingBox();
          await pressOnTheName(page, pane, { x: list.x + list.width - 12, y: list.y + list.height - 12 });
        },
        'pane',
      ],
      ['a press held on the name, released after the rename was due', (page, pane) => pressOnTheName(page, pane), 'own click'],
      [
        'a drop onto a folder of another tile',
        async (page, pane, other) => {
          const box = await rowOf(other, 'inner').locator('.file-name').boundingBox();
          await pressOnTheName(page, pane, { x: box.x + box.width / 2, y: box.y + box.height / 2 });
        },
        'moved',
      ],
    ];
    // A press on the name 300 ms after the second click, left of where that click hit, as a hand that presses
    // again does; moved to `to` when given, and released only after the rename was due.
    const pressOnTheName = async (page, pane, to) => {
      await page.clock.runFor(300);
      const box = await rowOf(pane, 'Public').locator('.file-name').boundingBox();
      await page.mouse.move(box.x + 3, box.y + box.height / 2);
      await page.mouse.down();
      if (to) await page.mouse.move(to.x, to.y, { steps: 12 });
      await page.clock.runFor((await doubleClickTime(page)) + 100);
      const held = await page.locator('.rename-input').count();
      await page.mouse.up();
      assert.equal(held, 0, 'no rename field opens while the button is held');
    };
    const doubleClickTime = (page) => page.evaluate(() => window.__KELO_IPC__.invoke('double_click_time'));
    const board = (name) =>
      boardOf(`slow-${name}`, '慢点击', [
        folderTile('t1', [dir], 0, { x: 20, y: 20, w: 520, h: 420 }),
        folderTile('t2', [otherDir], 0, { x: 560, y: 20, w: 440, h: 420 }),
      ]);
    // The page's clock stands still from before the second click until the action is done, so the action
    // always comes before the rename is due, however slow the machine; then the clock runs past the
    // double-click time, so a rename still pending would open now, under the keys typed next.
    const slowSecondClick = async (page, pane, name, action = async () => {}) => {
      const label = rowOf(pane, name).locator('.file-name');
      await label.click();
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 2000);
      await label.click();
      await action();
      await page.clock.runFor((await doubleClickTime(page)) + 500);
      await page.clock.resume();
    };

    for (const [name, action, aim] of cases) {
      const page = await open(board(cases.findIndex(([n]) => n === name)));
      const pane = tilePane(page, 't1');
      const other = tilePane(page, 't2');
      await rowOf(other, 'inner').waitFor();
      await slowSecondClick(page, pane, 'Public', () => action(page, pane, other));
      const field = { address: '.path-input', filter: '.filter-input' }[aim];
      if (field) await eventually(() => focusedIs(page, `.float-tile[data-tile="t1"] ${field}`), { timeout: 8000 }).catch(() => {});
      await page.keyboard.type('zz', { delay: 80 });
      const renamed = await page.$$eval('.rename-input', (nodes) => nodes.map((node) => node.value));
      // A press released where it began is a click: a slow second click of its own, which opens the field.
      assert.deepEqual(renamed, aim === 'own click' ? ['zz'] : [], `${name}: the rename fields open`);
      if (field) assert.equal(await pane.locator(field).inputValue(), 'zz', name);
      await page.keyboard.press('Enter');
      if (aim === 'other') await eventually(async () => (await shownPath(other)) === path.join(otherDir, 'inner'), { timeout: 8000 });
      if (aim === 'pane') await eventually(async () => (await shownPath(pane)) === path.join(dir, 'Public'), { timeout: 8000 });
      if (aim === 'own click') {
        await eventually(() => existsSync(path.join(dir, 'zz')), { timeout: 8000 });
        renameSync(path.join(dir, 'zz'), path.join(dir, 'Public'));
        continue;
      }
      if (aim === 'moved') {
        const moved = path.join(otherDir, 'inner', 'Public');
        await eventually(() => existsSync(moved), { timeout: 8000 });
        await page.waitForTimeout(300);
        assert.equal(await page.locator('.rename-input').count(), 0, `${name}: no rename field opened`);
        assert.deepEqual(readdirSync(path.join(otherDir, 'inner')), ['Public'], name);
        assert.deepEqual(readdirSync(dir).sort(), before.filter((n) => n !== 'Public'), name);
        renameSync(moved, path.join(dir, 'Public'));
        continue;
      }
      assert.equal(await page.locator('.rename-input').count(), 0, `${name}: no rename field opened`);
      assert.deepEqual(readdirSync(dir).sort(), before, name);
    }

    // With nothing in between the field opens, its stem selected, and takes what is typed.
    const page = await open(board('plain'));
    const pane = tilePane(page, 't1');
    await slowSecondClick(page, pane, 'b.txt');
    await renameFieldFocused(page);
    const selected = await page.evaluate(() => {
      const input = document.activeElement;
      return input.value.slice(input.selectionStart, input.selectionEnd);
    });
    assert.equal(selected, 'b');
    await page.keyboard.type('zz', { delay: 80 });
    await page.keyboard.press('Enter');
    const renamed = before.map((n) => (n === 'b.txt' ? 'zz.txt' : n)).sort().join('/');
    await eventually(() => readdirSync(dir).sort().join('/') === renamed, { timeout: 8000 });
  });

  test('the release of a drag from the only selected entry is no click on its label: no rename follows, in any view', async () => {
    const dir = freshFolder('drag-release', { Public: null, 'a.txt': 'a', 'b.txt': 'b' });
    const before = readdirSync(dir).sort();
    for (const view of ['详细信息', '大图标']) {
      const page = await open(boardOf(`drag-release-${view === '大图标' ? 'icons' : 'details'}`, '拖动', [folderTile('t1', [dir])]));
      const pane = tilePane(page, 't1');
      await pane.locator('.view-btn').click();
      await page.locator('.ctx-menu .ctx-item', { hasText: view }).click();
      await page.locator('.ctx-menu').waitFor({ state: 'detached' });
      const label = rowOf(pane, 'Public').locator('.file-name');
      await label.click();
      // Past the double-click time, so that the press is no second click of a double click.
      await page.waitForTimeout(900);
      await page.clock.install();
      await page.clock.pauseAt(Date.now() + 2000);
      const from = await label.boundingBox();
      const to = await rowOf(pane, 'b.txt').locator('.file-name').boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 12 });
      await page.mouse.up();
      await page.clock.runFor((await page.evaluate(() => window.__KELO_IPC__.invoke('double_click_time'))) + 500);
      await page.clock.resume();
      await page.keyboard.type('zz', { delay: 80 });
      assert.equal(await page.locator('.rename-input').count(), 0, `${view}: no rename field opened`);
      await page.keyboard.press('Escape');
      assert.deepEqual(readdirSync(dir).sort(), before, view);
    }
  });

  test('a folder whose rows fill the pane keeps room for the background menu in every view', async () => {
    const page = await open(boardOf('full', '满', [folderTile('t1', [full])]));
    const pane = tilePane(page, 't1');
    await rowOf(pane, 'file-000.txt').waitFor();
    const list = pane.locator('.pane-list');
    // [view, where the room is: below the last row, or right of the last column]
    const cases = [
      ['详细信息', 'below'],
      ['大图标', 'below'],
      ['小图标', 'below'],
      ['列表', 'right'],
    ];
    for (const [view, side] of cases) {
      await pane.locator('.view-btn').click();
      await page.locator('.ctx-menu .ctx-item', { hasText: view }).click();
      await list.evaluate((node) => {
        node.scrollTop = node.scrollHeight;
        node.scrollLeft = node.scrollWidth;
      });
      await settle(page);
      const box = await list.boundingBox();
      const point = side === 'below' ? { x: box.x + 30, y: box.y + box.height - 8 } : { x: box.x + box.width - 8, y: box.y + 30 };
      const onEntry = await page.evaluate(({ x, y }) => Boolean(document.elementFromPoint(x, y)?.closest('.vrow')), point);
      assert.equal(onEntry, false, `${view}: the corner is background`);
      await page.mouse.click(point.x, point.y, { button: 'right' });
      await page.locator('.ctx-menu .ctx-item', { hasText: '新建文件夹' }).waitFor({ timeout: 3000 });
      await page.keyboard.press('Escape');
      await page.locator('.ctx-menu').waitFor({ state: 'detached' });
    }
  });

  test('a long path keeps its current folder in view at start and after a resize; crumb clicks', async () => {
    const page = await open(boardOf('deep', '深', [folderTile('t1', [deep]), folderTile('t2', [deep])]), {
      viewport: { width: 1300, height: 700 },
    });
    const panes = ['t1', 't2'].map((id) => tilePane(page, id));
    const allInView = async () => {
      for (const pane of panes) if (!(await liesWithin(currentCrumb(pane), pane.locator('.crumbs')))) return false;
      return true;
    };
    await eventually(allInView, { timeout: 3000 });
    // The board lays its tiles out again a moment after the window changes size: wait for the narrower bar.
    const barWidth = async () => (await panes[0].locator('.crumbs').boundingBox()).width;
    const wide = await barWidth();
    await page.setViewportSize({ width: 1000, height: 700 });
    await eventually(async () => (await barWidth()) < wide, { timeout: 3000 });
    await eventually(allInView, { timeout: 3000 });

    const pane = panes[0];
    const parent = path.dirname(deep);
    // The crumb before the current one may be cut at the bar's left edge: aim at the part in view.
    const visibleCentre = async (locator, bar) => {
      const box = await locator.boundingBox();
      const clip = await bar.boundingBox();
      const left = Math.max(box.x, clip.x);
      const right = Math.min(box.x + box.width, clip.x + clip.width);
      return [(left + right) / 2, box.y + box.height / 2];
    };
    // [gesture, where it lands, the folder shown afterwards, whether the address editor is open]
    const cases = [
      ['a click on the current crumb', 'current', deep, false],
      ['a double click on the crumb before it', 'parent', parent, false],
      ['a double click on the current crumb', 'current', parent, true],
    ];
    for (const [name, where, shown, editing] of cases) {
      const crumb = where === 'current' ? currentCrumb(pane) : pane.locator(`.crumb[data-path="${parent}"]`);
      const [x, y] = await visibleCentre(crumb, pane.locator('.crumbs'));
      if (name.startsWith('a click')) await page.mouse.click(x, y);
      else await page.mouse.dblclick(x, y);
      await settle(page);
      await eventually(async () => (await currentCrumb(pane).getAttribute('data-path')) === shown, { timeout: 3000 });
      assert.equal(await isEditing(pane), editing, name);
    }
  });

  test('many tabs: the current one and "+" stay in view at start, after "+" and after a resize', async () => {
    const tabs = [...deepTabs, ...deepTabs, ...deepTabs];
    const cases = [
      ['the last tab current', tabs.length - 1],
      ['a middle tab current', 7],
    ];
    for (const [name, active] of cases) {
      const page = await open(boardOf(`tabs-${active}`, '标签', [folderTile('t1', tabs, active), folderTile('t2', [home])]));
      const pane = tilePane(page, 't1');
      const strip = pane.locator('.tab-strip');
      const inView = async () =>
        (await liesWithin(pane.locator('.tab.active'), strip)) && (await liesWithin(pane.locator('.tab-add'), strip));
      await eventually(inView, { timeout: 3000 });
      await pane.locator('.tab-add').click();
      await eventually(async () => (await pane.locator('.tab').count()) === tabs.length + 1);
      await eventually(inView, { timeout: 3000 });
      const wide = (await strip.boundingBox()).width;
      await page.setViewportSize({ width: 760, height: 700 });
      await eventually(async () => (await strip.boundingBox()).width < wide, { timeout: 3000 });
      await eventually(inView, { timeout: 3000 });
      // Nothing the "+" covers is taken for the current tab.
      const add = await pane.locator('.tab-add').boundingBox();
      const current = await pane.locator('.tab.active').boundingBox();
      assert.ok(current.x + current.width <= add.x + 0.5, name);
    }
  });

  test('tabs from the keyboard: the current chip is the strip\'s Tab stop, → and Enter show the next, Delete closes it', async () => {
    const [one, two, three] = ['一', '二', '三'].map((name) => freshFolder(`kbd-tabs-${name}`, { [`${name}.txt`]: name }));
    for (const colorScheme of ['light', 'dark']) {
      const page = await open(
        boardOf(`kbd-tabs-${colorScheme}`, '键盘标签', [
          folderTile('t1', [one, two, three], 0, { x: 20, y: 20, w: 520, h: 300 }),
          folderTile('t2', [home], 0, { x: 560, y: 20, w: 420, h: 300 }),
        ]),
        { colorScheme },
      );
      const pane = tilePane(page, 't1');
      const chip = (index) => pane.locator(`.tab[data-index="${index}"]`);
      const focused = (locator) => locator.evaluate((node) => node === document.activeElement);
      const shows = (name) => eventually(async () => (await rowOf(pane, `${name}.txt`).count()) === 1, { timeout: 5000 });
      await shows('一');
      await pane.locator('.pane-list').click();
      // Back from the list to the tile's title bar, one chip on the way: the current one.
      const chipsOnTheWay = [];
      for (let i = 0; i < 20 && !(await focused(page.locator('.float-tile[data-tile="t1"] .more-btn'))); i += 1) {
        await page.keyboard.press('Shift+Tab');
        const index = await page.evaluate(() => document.activeElement?.closest?.('.tab')?.dataset.index ?? null);
        if (index !== null) chipsOnTheWay.push(index);
      }
      assert.deepEqual(chipsOnTheWay, ['0'], `${colorScheme}: the strip is one Tab stop`);
      await page.keyboard.press('Tab');
      assert.ok(await focused(chip(0)), `${colorScheme}: Tab reaches the current chip`);
      await page.keyboard.press('ArrowRight');
      assert.ok(await focused(chip(1)), `${colorScheme}: → moves the focus`);
      assert.equal(await chip(0).getAttribute('aria-selected'), 'true', `${colorScheme}: and the tab shown stays`);
      await pane.locator('.tab-strip').screenshot({ path: path.join(SHOTS, `tab-focus-${colorScheme}.png`) });
      await page.keyboard.press('Enter');
      await shows('二');
      assert.equal(await chip(1).getAttribute('aria-selected'), 'true');
      assert.ok(await focused(chip(1)), `${colorScheme}: the chip shown keeps the focus`);
      await page.keyboard.press('Delete');
      await shows('三');
      assert.deepEqual(await pane.locator('.tab .tab-label').allTextContents(), [path.basename(one), path.basename(three)]);
      assert.ok(await focused(chip(1)), `${colorScheme}: the focus goes to the chip now shown`);
      await pane.locator('.tab-strip').screenshot({ path: path.join(SHOTS, `tab-focus-current-${colorScheme}.png`) });
      assert.equal(await tilePane(page, 't1').evaluate((node) => node.classList.contains('active')), true);
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press(' ');
      await shows('一');
      assert.deepEqual(readdirSync(one), ['一.txt'], `${colorScheme}: the keys of the strip went nowhere else`);
    }
  });

  test('details columns: the header stays over the rows beside a scroll bar; a narrow tile gives the name room', async () => {
    // The test browser hides scroll bars unless asked: this case needs them to take their room.
    const withBars = await launchBrowser({ scrollbars: true });
    try {
      for (const colorScheme of ['light', 'dark']) {
        const page = await open(
          boardOf(`cols-${colorScheme}`, '列', [
            folderTile('wide', [full], 0, { x: 0, y: 0, w: 700, h: 560 }),
            folderTile('narrow', [full], 0, { x: 720, y: 0, w: 256, h: 560 }),
          ]),
          { colorScheme, on: withBars.browser },
        );
        const wide = tilePane(page, 'wide');
        const narrow = tilePane(page, 'narrow');
        await rowOf(wide, 'file-000.txt').waitFor();
        await rowOf(narrow, 'file-000.txt').waitFor();
        for (const pane of [wide, narrow]) {
          const bar = await pane.locator('.pane-list').evaluate((node) => node.offsetWidth - node.clientWidth);
          assert.ok(bar > 0, 'the list shows a scroll bar that takes room');
        }
        const left = async (locator) => (await locator.boundingBox())?.x ?? null;
        const firstRow = (pane) => pane.locator('.vrow').first();
        // [pane, header cell, row cell, shown]
        const cases = [
          [wide, '.ch-size', '.cell-size', true],
          [wide, '.ch-mod', '.cell-mod', true],
          [narrow, '.ch-size', '.cell-size', true],
          [narrow, '.ch-mod', '.cell-mod', false],
        ];
        for (const [pane, headerCell, rowCell, shown] of cases) {
          const header = pane.locator(headerCell);
          const cell = firstRow(pane).locator(rowCell);
          assert.equal(await header.isVisible(), shown, headerCell);
          assert.equal(await cell.isVisible(), shown, rowCell);
          // The header takes the scroll bar's room once the bar shows, which may be a frame after the rows.
          const aligned = async () => Math.abs((await left(header)) - (await left(cell))) <= 1;
          if (shown) assert.ok(await eventually(aligned, { timeout: 3000 }).catch(() => false), `${headerCell} over ${rowCell}`);
        }
        const nameWidth = (await firstRow(narrow).locator('.cell-name').boundingBox()).width;
        assert.ok(nameWidth >= 120, `the name keeps ${nameWidth} px`);
        await page.screenshot({ path: path.join(SHOTS, `columns-${colorScheme}.png`) });
      }
    } finally {
      await pages.closeAll();
      await withBars.close();
    }
  });

  describe('smart, fence and blank tiles', () => {
    let page;
    let board;
    before(() => {
      board = boardOf('kinds', '格子', [
        folderTile('folder', [deep]),
        { id: 'smart', data: { kind: 'smart', rule: { roots: [deep], categories: ['document'] } }, title: '一处' },
        { id: 'smart2', data: { kind: 'smart', rule: { roots: [deep, home], categories: [] } }, title: '两处' },
        { id: 'pictures', data: { kind: 'smart', rule: { roots: [deep], categories: ['image'] } }, title: '图片' },
        { id: 'fence', data: { kind: 'fence', items: [path.join(deep, 'needle.txt')] } },
        { id: 'blank', data: { kind: 'blank' } },
      ]);
    });

    test('"编辑路径" and "新建" are disabled where they cannot act', async () => {
      page = await open(board);
      const cases = [
        ['folder', true],
        ['smart', false],
        ['fence', false],
        ['blank', false],
      ];
      for (const [id, enabled] of cases) {
        const pane = tilePane(page, id);
        for (const title of ['编辑路径（直接输入 path）', '新建']) {
          assert.equal(await pane.locator(`button[title="${title}"]`).isEnabled(), enabled, `${id}: ${title}`);
        }
      }
    });

    test('the quick search over each kind of tile: its folder, or why there is none; a pick shows its hit', async () => {
      page ??= await open(board);
      // The last column: where Enter shows the hit selected, the tile itself or a new folder tile.
      const cases = [
        ['folder', `搜索范围：${deep}`, 'needle', 'here'],
        ['smart', `搜索范围：${deep}`, 'needle', 'here'],
        ['pictures', `搜索范围：${deep}`, 'needle', 'new folder tile'],
        ['smart2', '这个智能格汇集了多个位置的文件，没有单一的搜索范围：请在文件夹格子里搜索', null],
        ['fence', '桌面网格里的项目来自不同的位置，没有单一的搜索范围：请在文件夹格子里搜索', null],
        ['blank', '空白格子还没有映射到文件夹，没有搜索范围', null],
      ];
      const selectedIn = (pane) => pane.locator('.vrow.selected .file-name').allTextContents();
      for (const [id, status, query, shown] of cases) {
        const list = await tilePane(page, id).locator('.pane-list').boundingBox();
        await page.mouse.click(list.x + list.width - 12, list.y + list.height - 12);
        await eventually(async () => (await tilePane(page, id).getAttribute('class')).includes('active'));
        await page.keyboard.press('Control+Shift+F');
        await page.locator('.search-overlay').waitFor({ state: 'visible' });
        assert.equal(await page.locator('.search-status').textContent(), status, id);
        assert.equal(await page.locator('.search-input').evaluate((node) => node.readOnly), query === null, id);
        if (!query) {
          await page.keyboard.press('Escape');
          await page.locator('.search-overlay').waitFor({ state: 'hidden' });
          continue;
        }
        await page.locator('.search-input').fill(query);
        await page.locator('.search-item-name', { hasText: 'needle.txt' }).waitFor({ timeout: 3000 });
        const tilesBefore = await page.locator('.float-tile').count();
        await page.keyboard.press('Enter');
        await page.locator('.search-overlay').waitFor({ state: 'hidden' });
        if (shown === 'here') {
          await eventually(async () => (await selectedIn(tilePane(page, id))).join() === 'needle.txt', { timeout: 5000 });
          assert.equal(await page.locator('.float-tile').count(), tilesBefore, id);
          continue;
        }
        await eventually(async () => (await page.locator('.float-tile').count()) === tilesBefore + 1, { timeout: 5000 });
        const added = page.locator('.float-tile .pane.active');
        await eventually(async () => (await selectedIn(added)).join() === 'needle.txt', { timeout: 5000 });
        assert.equal(await added.locator('.crumb.current').textContent(), DEEP_PARTS.at(-1), id);
        assert.deepEqual(await selectedIn(tilePane(page, id)), [], id);
      }
    });
  });

  test('screenshots of the fixed states, light and dark', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const page = await open(
        boardOf(
          'shots',
          '截图',
          [
            folderTile('full', [full], 0, { x: 0, y: 0, w: 520, h: 300 }),
            folderTile('narrow', [full], 0, { x: 530, y: 0, w: 256, h: 300 }),
            folderTile('tabs', [...deepTabs, ...deepTabs], 9, { x: 0, y: 310, w: 420, h: 280 }),
            { id: 'smart', data: { kind: 'smart', rule: { roots: [deep], categories: [] } }, title: '一处', rect: { x: 430, y: 310, w: 250, h: 280 } },
            { id: 'fence', data: { kind: 'fence', items: [path.join(deep, 'needle.txt')] }, rect: { x: 690, y: 310, w: 250, h: 280 } },
            { id: 'blank', data: { kind: 'blank' }, rect: { x: 796, y: 0, w: 250, h: 300 } },
          ],
        ),
        { colorScheme },
      );
      const pane = tilePane(page, 'full');
      await rowOf(pane, 'file-000.txt').waitFor();
      await pane.locator('.pane-list').evaluate((node) => (node.scrollTop = node.scrollHeight));
      await settle(page);
      await page.screenshot({ path: path.join(SHOTS, `board-${colorScheme}.png`) });
      const box = await pane.locator('.pane-list').boundingBox();
      await page.mouse.click(box.x + 60, box.y + box.height - 10, { button: 'right' });
      await page.locator('.ctx-menu').waitFor();
      await page.screenshot({ path: path.join(SHOTS, `background-menu-${colorScheme}.png`) });
      await page.keyboard.press('Escape');
      const fence = await tilePane(page, 'fence').locator('.pane-list').boundingBox();
      await page.mouse.click(fence.x + fence.width - 12, fence.y + fence.height - 12);
      await page.keyboard.press('Control+Shift+F');
      await page.locator('.search-overlay').waitFor({ state: 'visible' });
      await page.screenshot({ path: path.join(SHOTS, `search-fence-${colorScheme}.png`) });
      assert.ok(existsSync(path.join(SHOTS, `search-fence-${colorScheme}.png`)));
    }
  });
});
