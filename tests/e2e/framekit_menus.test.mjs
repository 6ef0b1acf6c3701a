import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { launchBrowser, startHost } from './support/host.mjs';
import { openFrameKitPage } from './support/framekit.mjs';

const VIEW = { width: 1000, height: 700 };

describe('context menu in the page', () => {
  let host;
  let chrome;
  let context;
  let page;
  before(async () => {
    host = await startHost();
    chrome = await launchBrowser();
    ({ context, page } = await openFrameKitPage(chrome.browser, host, { viewport: VIEW }));
    // A focusable pane with its own key listener, a page-wide listener that filters keys the way the pages
    // do, and a count of the overlay notifications.
    await page.evaluate(() => {
      const { buildElement } = window.__KELO_TEST__.domKit;
      const { keyBelongsToOverlay, OVERLAY_EVENT } = {
        ...window.__KELO_TEST__.keyGuards,
        ...window.__KELO_TEST__.contextMenu,
      };
      window.__seen = { pane: [], page: [], presses: [], overlay: 0, actions: [] };
      const pane = buildElement('div.pane', {
        tabindex: 0,
        style: { height: '100%' },
        onkeydown: (event) => window.__seen.pane.push(event.key),
        onmousedown: () => window.__seen.presses.push('pane'),
      });
      document.getElementById('app').append(pane);
      window.addEventListener('keydown', (event) => {
        if (!keyBelongsToOverlay(event)) window.__seen.page.push(event.key);
      });
      window.addEventListener(OVERLAY_EVENT, () => (window.__seen.overlay += 1));
    });
  });
  after(async () => {
    await context?.close();
    await chrome?.close();
    await host?.stop();
  });
  afterEach(async () => {
    await page.evaluate(() => window.__KELO_TEST__.contextMenu.closeContextMenu());
    await page.mouse.move(0, 0);
  });

  const resetSeen = () =>
    page.evaluate(() => {
      for (const list of ['pane', 'page', 'presses', 'actions']) window.__seen[list] = [];
      window.__seen.overlay = 0;
    });
  const seen = () => page.evaluate(() => window.__seen);

  // Items described as plain data; the page turns them into records with actions that log their label.
  const show = (x, y, items) =>
    page.evaluate(
      ([px, py, list]) => {
        const { contextMenu, domKit, icons } = window.__KELO_TEST__;
        const withActions = (records) =>
          records.map((r) => ({
            ...r,
            icon: r.icon ? icons.MENU_ICONS[r.icon] : undefined,
            submenu: r.submenu ? withActions(r.submenu) : undefined,
            action: () => window.__seen.actions.push(r.label),
          }));
        contextMenu.showContextMenu(px, py, withActions(list));
      },
      [x, y, items],
    );
  const rectOf = (selector) =>
    page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    });
  const labels = (n, prefix = '项目') => Array.from({ length: n }, (_, i) => ({ label: `${prefix} ${i + 1}` }));

  test('a menu stays 8 px inside the window wherever it is opened', async () => {
    const cases = [
      { name: 'inside', at: [120, 140], items: 3, expect: (r) => r.left === 120 && r.top === 140 },
      {
        name: 'bottom-right corner',
        at: [VIEW.width - 1, VIEW.height - 1],
        items: 3,
        expect: (r) => r.right === VIEW.width - 8 && r.bottom === VIEW.height - 8,
      },
      { name: 'negative point', at: [-40, -25], items: 3, expect: (r) => r.left === 8 && r.top === 8 },
      // Taller than the window: the top-left corner stays inside and the rest runs off the bottom.
      { name: 'taller than the window', at: [300, 500], items: 40, expect: (r) => r.top === 8 && r.left === 300 },
    ];
    for (const c of cases) {
      await show(c.at[0], c.at[1], labels(c.items));
      const rect = await rectOf('#menu-layer > .ctx-menu');
      assert.ok(c.expect(rect), `${c.name}: ${JSON.stringify(rect)}`);
    }
    // Each showing replaced the one before.
    assert.equal(await page.locator('.ctx-menu').count(), 1);
    const look = await page.$eval('.ctx-menu', (e) => {
      const s = getComputedStyle(e);
      return { position: s.position, minWidth: s.minWidth, width: e.offsetWidth };
    });
    assert.equal(look.position, 'fixed');
    assert.ok(look.width >= 180, `menu ${look.width} px wide`);
  });

  test('a menu opened over a dialog lies over it, its submenu too', async () => {
    await page.evaluate(() => {
      window.__asked = window.__KELO_TEST__.dialogs.confirmDialog({ title: '删除', message: '确定？' });
    });
    try {
      const box = await rectOf('.modal-box');
      await show(box.left + 20, box.top + 10, [{ label: '排序', submenu: labels(3, '方式') }, ...labels(3)]);
      await page.hover('#menu-layer > .ctx-menu > .ctx-item:nth-child(1)');
      await page.locator('.ctx-submenu').waitFor();
      const reached = await page.$$eval('#menu-layer .ctx-item', (items) =>
        items
          .map((item) => {
            const r = item.getBoundingClientRect();
            return [item.querySelector('.ctx-label').textContent, item === document.elementFromPoint(r.left + 8, r.top + r.height / 2)];
          })
          .filter(([, hit]) => !hit),
      );
      assert.deepEqual(reached, [], 'items a click does not reach');
    } finally {
      await page.evaluate(() => {
        window.__KELO_TEST__.contextMenu.closeContextMenu();
        document.querySelector('.modal-backdrop .btn').click();
        return window.__asked;
      });
    }
  });

  test('replacing an open menu notifies once for the close and once for the open', async () => {
    await show(100, 100, labels(2));
    await resetSeen();
    await show(200, 200, labels(2));
    assert.equal((await seen()).overlay, 2);
    await page.evaluate(() => window.__KELO_TEST__.contextMenu.closeContextMenu());
    assert.equal((await seen()).overlay, 3);
    assert.equal(await page.locator('.ctx-menu').count(), 0);
  });

  test('a submenu opens beside its item, flips at the right edge and rises at the bottom', async () => {
    const items = [
      { label: '打开方式', submenu: labels(3, '程序') },
      { label: '排序', submenu: labels(2, '方式') },
      { label: '刷新' },
    ];
    const openFirst = async () => {
      await page.hover('#menu-layer > .ctx-menu > .ctx-item:nth-child(1)');
      return {
        item: await rectOf('#menu-layer > .ctx-menu > .ctx-item:nth-child(1)'),
        sub: await rectOf('.ctx-submenu'),
      };
    };

    await show(100, 100, items);
    await resetSeen();
    let { item, sub } = await openFirst();
    assert.equal(sub.left, item.right - 1);
    assert.equal(sub.top, item.top - 5);
    assert.equal((await seen()).overlay, 1);
    // Where it overlaps its menu, the submenu is what the pointer reaches.
    assert.equal(await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.ctx-submenu') !== null, [sub.left + 2, sub.top + 12]), true);

    // Over a plain sibling the open submenu stays; over a sibling with a submenu it is replaced.
    await page.hover('#menu-layer > .ctx-menu > .ctx-item:nth-child(3)');
    assert.equal(await page.locator('.ctx-submenu').count(), 1);
    await page.hover('#menu-layer > .ctx-menu > .ctx-item:nth-child(2)');
    assert.deepEqual(await page.$$eval('.ctx-submenu .ctx-label', (l) => l.map((e) => e.textContent)), [
      '方式 1',
      '方式 2',
    ]);

    // Near the right edge it opens on the item's left side, overlapping it by 1 px.
    await show(VIEW.width - 200, 100, items);
    ({ item, sub } = await openFirst());
    assert.equal(sub.right, item.left + 1);

    // A submenu taller than the room below its item ends 2 px above the bottom.
    await show(100, VIEW.height - 140, [{ label: '很多', submenu: labels(8, '子项') }, { label: '刷新' }]);
    ({ item, sub } = await openFirst());
    assert.ok(sub.top < item.top - 5);
    assert.equal(sub.bottom, VIEW.height - 2);

    // Choosing a leaf of the submenu closes the whole menu before the action runs.
    await page.click('.ctx-submenu .ctx-item:nth-child(2)');
    assert.equal(await page.locator('.ctx-menu').count(), 0);
    assert.deepEqual((await seen()).actions, ['子项 2']);
  });

  test('item states: hover colours, a disabled item takes no click, an empty submenu is a plain item', async () => {
    await show(100, 100, [
      { label: '新建', icon: 'rename', checked: true },
      { label: '删除', icon: 'trash', danger: true },
      { label: '不可用', disabled: true },
      { separator: true, label: '不显示' },
      { label: '空子菜单', submenu: [] },
    ]);
    await resetSeen();
    const styleOf = (n) =>
      page.$eval(`.ctx-menu > :nth-child(${n})`, (e) => {
        const s = getComputedStyle(e);
        return `${s.backgroundColor} ${s.color}`;
      });
    await page.hover('.ctx-menu > :nth-child(1)');
    assert.equal(await styleOf(1), 'rgb(47, 111, 237) rgb(255, 255, 255)');
    const check = await page.$eval('.ctx-menu > :nth-child(1) .ctx-check', (e) => getComputedStyle(e).color);
    assert.equal(check, 'rgb(255, 255, 255)');
    await page.hover('.ctx-menu > :nth-child(2)');
    assert.equal(await styleOf(2), 'rgb(224, 49, 49) rgb(255, 255, 255)');
    await page.hover('.ctx-menu > :nth-child(3)', { force: true });
    assert.equal(await styleOf(3), 'rgba(0, 0, 0, 0) rgb(147, 161, 175)');
    // The press lands on the menu behind the disabled item: nothing runs and the menu stays.
    const box = await rectOf('.ctx-menu > :nth-child(3)');
    await page.mouse.click(box.left + box.width / 2, box.top + box.height / 2);
    assert.equal(await page.locator('.ctx-menu').count(), 1);
    assert.equal(await page.$eval('.ctx-menu > :nth-child(4)', (e) => `${e.className}|${e.textContent}`), 'ctx-sep|');
    assert.equal(await page.locator('.ctx-menu > :nth-child(5) .ctx-arrow').count(), 0);
    await page.click('.ctx-menu > :nth-child(5)');
    assert.equal(await page.locator('.ctx-menu').count(), 0);
    assert.deepEqual((await seen()).actions, ['空子菜单']);
  });

  test('keys while a menu is open: Escape only closes it, other keys never reach the page', async () => {
    await page.focus('.pane');
    await show(100, 100, labels(2));
    await resetSeen();
    await page.keyboard.press('Delete');
    await page.keyboard.press('Enter');
    let s = await seen();
    // The focused pane sees its keys (the menu has no keyboard handling), the page's listeners do not.
    assert.deepEqual(s.pane, ['Delete', 'Enter']);
    assert.deepEqual(s.page, []);
    assert.equal(await page.locator('.ctx-menu').count(), 1);

    await page.keyboard.press('Escape');
    s = await seen();
    assert.equal(await page.locator('.ctx-menu').count(), 0);
    assert.deepEqual(s.pane, ['Delete', 'Enter']);
    assert.deepEqual(s.page, []);
    // With the menu gone, Escape and Delete are the page's again.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Delete');
    s = await seen();
    assert.deepEqual(s.pane, ['Delete', 'Enter', 'Escape', 'Delete']);
    assert.deepEqual(s.page, ['Escape', 'Delete']);
  });

  test('a press outside closes the menu and still reaches its target', async () => {
    await show(100, 100, labels(2));
    await resetSeen();
    await page.mouse.click(600, 400);
    const s = await seen();
    assert.equal(await page.locator('.ctx-menu').count(), 0);
    assert.deepEqual(s.presses, ['pane']);
    assert.equal(s.overlay, 1);
    assert.deepEqual(s.actions, []);
  });
});
