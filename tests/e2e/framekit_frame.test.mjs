import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { eventually, shareHostAndBrowser, windowState } from './support/host.mjs';
import { openFrameKitPage } from './support/framekit.mjs';

const VIEW = { width: 1000, height: 700 };
const shotsDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../test-results');
const shot = (what, scheme) => path.join(shotsDir, `framekit-${what}-${scheme}.png`);

// The frame a window page draws: top bar with brand, board group, actions and window buttons, the work area,
// and the resize handles over everything.
function buildFrame({ hideOnClose }) {
  const { domKit, windowChrome, pageWindow } = window.__KELO_TEST__;
  const el = domKit.buildElement;
  const topbar = el('div.topbar', {}, [
    el('div.brand', {}, [
      el('span.brand-mark', {}, '▦'),
      el('span.brand-name', {}, 'Kelo'),
      el('button.brand-ver', { type: 'button' }, 'v1.0.3'),
    ]),
    el('div.bar-group', {}, [
      el('button.top-btn.on', { type: 'button' }, '工作台'),
      el('button.top-btn', { type: 'button' }, '照片整理'),
    ]),
    el('div.top-actions', {}, [
      el('button.top-btn', { type: 'button' }, '＋ 新建磁贴'),
      el('button.top-btn', { type: 'button' }, '设置'),
    ]),
    windowChrome.createWindowButtons(pageWindow()).element,
  ]);
  const workspace = el('div.workspace', {}, el('div.fixture-spot', { style: { padding: '24px' } }));
  document.getElementById('app').replaceChildren(topbar, el('div.work-area', {}, workspace));
  document.body.append(windowChrome.createResizeHandles(pageWindow()));
  windowChrome.bindTitleBarDrag(topbar, pageWindow());
  if (hideOnClose) windowChrome.hideOnCloseRequest(pageWindow());
}

// One host and one browser for the whole file; each group opens its own page.
let host;
let chrome;
shareHostAndBrowser((h, c) => {
  host = h;
  chrome = c;
});

describe('window chrome on the virtual window', () => {
  let context;
  let page;
  before(async () => {
    ({ context, page } = await openFrameKitPage(chrome.browser, host, { viewport: VIEW }));
    await page.evaluate(buildFrame, { hideOnClose: true });
    // What the product page's boot script does once its bridge is up.
    await page.evaluate(() => window.__KELO_IPC__.invoke('show_main_window'));
    await eventually(async () => (await windowState(page, 'main')).visible);
  });
  after(async () => {
    await context?.close();
  });

  const maximizeButton = () =>
    page.$eval('.win-maximize', (b) => ({
      title: b.title,
      on: b.classList.contains('is-maximized'),
      // The restore icon is the only one drawn with a path and a rectangle.
      restoreIcon: b.querySelector('svg path') !== null && b.querySelector('svg rect') !== null,
    }));
  // The window's state and the button that shows it, once both agree with `maximized`.
  const settlesAt = (maximized) =>
    eventually(async () => {
      const [state, button] = [await windowState(page, 'main'), await maximizeButton()];
      return state.maximized === maximized && button.on === maximized ? button : null;
    });
  const emptyBarPoint = async () => {
    const group = await page.locator('.bar-group').boundingBox();
    return { x: group.x + group.width + 40, y: group.y + group.height / 2 };
  };

  test('the maximise button toggles the window and follows it, whatever maximised it', async () => {
    assert.deepEqual(await maximizeButton(), { title: '最大化', on: false, restoreIcon: false });
    await page.click('.win-maximize');
    assert.deepEqual(await settlesAt(true), { title: '向下还原', on: true, restoreIcon: true });
    await page.click('.win-maximize');
    assert.deepEqual(await settlesAt(false), { title: '最大化', on: false, restoreIcon: false });
    // Maximised from elsewhere: the button learns it from the window's resized event.
    await page.evaluate(() => window.__KELO_IPC__.invokeFramework('window.toggle_maximize'));
    assert.equal((await settlesAt(true)).title, '向下还原');
    await page.evaluate(() => window.__KELO_IPC__.invokeFramework('window.toggle_maximize'));
    await settlesAt(false);
  });

  test('a double click on the empty bar or the brand toggles maximise; on a control it does not', async () => {
    const point = await emptyBarPoint();
    await page.mouse.dblclick(point.x, point.y);
    await settlesAt(true);
    const name = await page.locator('.brand-name').boundingBox();
    await page.mouse.dblclick(name.x + name.width / 2, name.y + name.height / 2);
    await settlesAt(false);

    for (const control of ['.top-btn.on', '.brand-ver']) {
      await page.dblclick(control);
    }
    // A drag in between forgets the click before it: the click after the drag is a first click again.
    const pressMovingBy = async (dx, dy) => {
      await page.mouse.move(point.x, point.y);
      await page.mouse.down();
      await page.mouse.move(point.x + dx, point.y + dy);
      await page.mouse.up();
    };
    await page.mouse.click(point.x, point.y);
    await pressMovingBy(2, 2);
    await page.mouse.click(point.x, point.y);
    // Give a wrong toggle the time to arrive before looking.
    await page.evaluate(() => window.__KELO_IPC__.invokeFramework('window.is_maximized'));
    assert.equal((await windowState(page, 'main')).maximized, false);

    // A press that travels 3 px is still a click, and completes a double click.
    await page.waitForTimeout(550);
    await page.mouse.click(point.x, point.y);
    await pressMovingBy(2, 1);
    await settlesAt(true);
    await page.click('.win-maximize');
    await settlesAt(false);
  });

  test('the resize handles lie along the edges and corners, above the page; an open menu or dialog takes their presses', async () => {
    const hitsAt = () =>
      page.evaluate(
        ([w, h]) => {
          const at = (x, y) => {
            const hit = document.elementFromPoint(x, y);
            const handle = [...hit.classList].find((c) => c.startsWith('resize-') && c !== 'resize-handle');
            return handle ?? hit.className;
          };
          return {
            n: at(w / 2, 1),
            s: at(w / 2, h - 1),
            e: at(w - 1, h / 2),
            w: at(1, h / 2),
            nw: at(1, 1),
            nwEdge: at(7, 7),
            ne: at(w - 1, 1),
            se: at(w - 1, h - 1),
            sw: at(1, h - 1),
            cursor: getComputedStyle(document.querySelector('.resize-ne')).cursor,
          };
        },
        [VIEW.width, VIEW.height],
      );
    assert.deepEqual(await hitsAt(), {
      n: 'resize-n',
      s: 'resize-s',
      e: 'resize-e',
      w: 'resize-w',
      nw: 'resize-nw',
      nwEdge: 'resize-nw',
      ne: 'resize-ne',
      se: 'resize-se',
      sw: 'resize-sw',
      cursor: 'ne-resize',
    });
    await page.evaluate(() => {
      window.__KELO_TEST__.contextMenu.showContextMenu(0, 0, [{ label: '刷新' }]);
      window.__KELO_TEST__.dialogs.confirmDialog({ title: '删除', message: '确定？' });
    });
    // While they are open, a press at the edge is the backdrop's (over the menu too), never a resize.
    const edges = ['n', 's', 'e', 'w', 'nw', 'nwEdge', 'ne', 'se', 'sw'];
    assert.deepEqual(await hitsAt(), {
      ...Object.fromEntries(edges.map((edge) => [edge, 'modal-backdrop'])),
      cursor: 'ne-resize',
    });
    await page.keyboard.press('Escape');
    await page.evaluate(() => window.__KELO_TEST__.contextMenu.closeContextMenu());
    assert.equal((await hitsAt()).w, 'resize-w', 'closed, the strips are back');
  });

  test('minimise minimises, and closing the main window only hides it', async () => {
    await page.click('.win-minimize');
    await eventually(async () => (await windowState(page, 'main')).minimized);
    await page.click('.win-close');
    const state = await eventually(async () => {
      const s = await windowState(page, 'main');
      return s && !s.visible ? s : null;
    });
    assert.equal(state.label, 'main');
  });

  test('a board window without the hide rule closes for real', async () => {
    const board = await openFrameKitPage(chrome.browser, host, { viewport: VIEW, query: 'host=board&id=chrome' });
    try {
      await board.page.evaluate(buildFrame, { hideOnClose: false });
      assert.equal((await windowState(page, 'board-chrome')).label, 'board-chrome');
      await board.page.click('.win-close');
      await eventually(async () => (await windowState(page, 'board-chrome')) === null);
    } finally {
      await board.context.close();
    }
  });
});

describe('the frame in the light and the dark scheme', () => {
  before(async () => {
    mkdirSync(shotsDir, { recursive: true });
  });
  const SCHEMES = [
    {
      scheme: 'light',
      body: 'rgb(243, 245, 248)',
      topbar: 'rgb(255, 255, 255)',
      text: 'rgb(31, 41, 51)',
      closeHover: 'rgb(232, 17, 35)',
    },
    {
      scheme: 'dark',
      body: 'rgb(22, 26, 32)',
      topbar: 'rgb(29, 34, 42)',
      text: 'rgb(230, 235, 240)',
      closeHover: 'rgb(196, 43, 28)',
    },
  ];

  for (const look of SCHEMES) {
    test(`${look.scheme}: the tokens colour the frame; screenshots for the eye`, async () => {
      const { context, page } = await openFrameKitPage(chrome.browser, host, {
        viewport: VIEW,
        colorScheme: look.scheme,
        query: `host=board&id=look-${look.scheme}`,
      });
      try {
        await page.evaluate(buildFrame, { hideOnClose: false });
        const colours = await page.evaluate(() => {
          const topbar = document.querySelector('.topbar');
          return {
            body: getComputedStyle(document.body).backgroundColor,
            topbar: getComputedStyle(topbar).backgroundColor,
            text: getComputedStyle(document.body).color,
            topbarHeight: topbar.getBoundingClientRect().height,
            fontSize: getComputedStyle(document.body).fontSize,
          };
        });
        assert.deepEqual(colours, {
          body: look.body,
          topbar: look.topbar,
          text: look.text,
          topbarHeight: 46,
          fontSize: '13px',
        });
        // The hover colour fades in over 0.12 s.
        await page.hover('.win-close');
        const closeHover = () => page.$eval('.win-close', (b) => getComputedStyle(b).backgroundColor);
        await eventually(async () => (await closeHover()) === look.closeHover).catch(async () => {
          assert.equal(await closeHover(), look.closeHover);
        });

        // A select list, a context menu with an open submenu and a toast over the frame. The list opens
        // first: the press that opens it would close the menu.
        await page.evaluate(() => {
          const select = window.__KELO_TEST__.selectKit.createSelect({
            options: [
              { value: 'auto', label: '跟随桌面自身设置' },
              { value: 'large', label: '大图标' },
              { value: 'medium', label: '中等图标' },
              { value: 'small', label: '小图标' },
            ],
            value: 'medium',
            ariaLabel: '散落图标尺寸',
          });
          select.root.style.width = '196px';
          document.querySelector('.fixture-spot').append(select.root);
        });
        await page.click('.ds-select-trigger');
        await page.evaluate(() => {
          const { contextMenu, dialogs, domKit, icons } = window.__KELO_TEST__;
          contextMenu.showContextMenu(420, 120, [
            { label: '在新窗口中打开', icon: icons.MENU_ICONS.window },
            { label: '移到桌面', icon: icons.MENU_ICONS.desktop, checked: true },
            { label: '排列方式', submenu: [{ label: '按名称', checked: true }, { label: '按修改时间' }] },
            { separator: true },
            { label: '重命名', icon: icons.MENU_ICONS.rename, disabled: true },
            { label: '删除看板', icon: icons.MENU_ICONS.trash, danger: true },
          ]);
          dialogs.showToast('已复制 3 个项目到剪贴板');
        });
        await page.hover('.ctx-menu > .ctx-item.has-sub');
        await page.hover('.ctx-submenu .ctx-item:nth-child(2)');
        await page.waitForFunction(() => getComputedStyle(document.getElementById('toast-bar')).opacity === '1');
        await page.screenshot({ path: shot('frame', look.scheme), animations: 'disabled' });

        // A prompt, and over it a danger confirmation anchored near the corner that takes the focus.
        await page.evaluate(() => {
          const { contextMenu, dialogs } = window.__KELO_TEST__;
          contextMenu.closeContextMenu();
          document.querySelector('.ds-select-trigger').click();
          dialogs.promptDialog({ title: '重命名看板', label: '新名称', initial: '照片整理' });
        });
        await page.waitForFunction(() => document.activeElement?.classList.contains('modal-input'));
        await page.evaluate(() => {
          window.__KELO_TEST__.dialogs.confirmDialog({
            title: '删除看板',
            message: '“照片整理”及其中的 6 个磁贴将被删除。\n此操作无法撤销。',
            confirmText: '删除',
            danger: true,
            anchor: { x: 990, y: 690 },
          });
        });
        assert.equal(await page.evaluate(() => document.activeElement.textContent), '删除');
        await page.screenshot({ path: shot('dialog', look.scheme), animations: 'disabled' });
      } finally {
        await context.close();
      }
    });
  }
});
