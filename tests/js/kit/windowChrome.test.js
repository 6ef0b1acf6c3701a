import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeFramework } from '../support/fake-framework.mjs';
import { installDom, mouse } from '../support/dom.mjs';

const window = installDom();
const {
  bindTitleBarDrag,
  completesDoubleClick,
  createResizeHandles,
  createWindowButtons,
  hideOnCloseRequest,
  RESIZE_DIRECTIONS,
} = await import('../../../frontend/src/kit/windowChrome.js');

const tick = () => new Promise((resolve) => setImmediate(resolve));

/** A window that records its operations; `fail` makes every operation reject. */
function fakeWindow({ maximized = false, fail = false } = {}) {
  const calls = [];
  const listeners = { resized: [], closeRequested: [] };
  const op = (name, result) => (...args) => {
    calls.push(args.length ? [name, ...args] : name);
    return fail ? Promise.reject(new Error(`${name} failed`)) : Promise.resolve(result?.());
  };
  const win = {
    label: 'main',
    calls,
    maximized,
    startDragging: op('startDragging'),
    startResizeDragging: op('startResizeDragging'),
    toggleMaximize: op('toggleMaximize'),
    minimize: op('minimize'),
    close: op('close'),
    hide: op('hide'),
    isMaximized: () => (fail ? Promise.reject(new Error('no')) : Promise.resolve(win.maximized)),
    onResized: async (cb) => {
      listeners.resized.push(cb);
      return () => listeners.resized.splice(listeners.resized.indexOf(cb), 1);
    },
    onCloseRequested: async (cb) => {
      listeners.closeRequested.push(cb);
      return () => {};
    },
    resize: () => listeners.resized.forEach((cb) => cb({ payload: {} })),
    requestClose: (payload = null) => {
      let prevented = false;
      win.closeHandled = Promise.all(
        listeners.closeRequested.map((cb) => cb({ payload, preventDefault: () => (prevented = true) })),
      );
      return prevented;
    },
  };
  return win;
}

let clock = 1000;
beforeEach(() => {
  performance.now = () => clock;
  fakeFramework.window = null;
});
afterEach(() => {
  delete performance.now;
  document.getElementById('app').replaceChildren();
});

function titleBar(win) {
  const bar = document.createElement('div');
  bar.className = 'topbar';
  bar.innerHTML =
    '<div class="brand"><span class="brand-name">Kelo</span><button class="brand-ver">1.0.3</button></div>' +
    '<span class="spacer"></span><input class="path"><a href="#">x</a><span tabindex="0">t</span>' +
    '<div role="button">r</div>';
  document.getElementById('app').append(bar);
  bindTitleBarDrag(bar, win);
  return bar;
}

function click(target, x, y, advance = 100) {
  mouse(target, 'mousedown', { clientX: x, clientY: y });
  mouse(target, 'mouseup', { clientX: x, clientY: y });
  clock += advance;
}

test('double-click rule: 500 ms between releases, 4 px on each axis between presses', () => {
  const last = { time: 1000, x: 50, y: 20 };
  const cases = [
    [1400, 53, 20, true],
    [1500, 54, 24, true],
    [1501, 50, 20, false],
    [1100, 55, 20, false],
    [1100, 50, 15, false],
  ];
  for (const [time, x, y, expected] of cases) {
    assert.equal(completesDoubleClick(last, time, x, y), expected, JSON.stringify([time, x, y]));
  }
  assert.equal(completesDoubleClick(null, 1000, 50, 20), false);
});

test('presses on controls inside the bar neither drag nor count as clicks', () => {
  const win = fakeWindow();
  const bar = titleBar(win);
  for (const selector of ['.brand-ver', 'input', 'a', '[tabindex]', '[role="button"]']) {
    const target = bar.querySelector(selector);
    const press = mouse(target, 'mousedown', { clientX: 10, clientY: 10 });
    assert.equal(press.defaultPrevented, false, selector);
    mouse(document.body, 'mousemove', { clientX: 40, clientY: 10, buttons: 1 });
    mouse(target, 'mouseup');
    click(target, 10, 10);
  }
  assert.deepEqual(win.calls, []);
  mouse(bar.querySelector('.spacer'), 'mousedown', { button: 2 });
  mouse(document.body, 'mousemove', { clientX: 40, clientY: 10, buttons: 2 });
  assert.deepEqual(win.calls, [], 'only the primary button');
});

test('a press that travels 4 px starts the window drag; 3 px is a click', () => {
  const win = fakeWindow();
  const bar = titleBar(win);
  const spacer = bar.querySelector('.spacer');
  const press = mouse(spacer, 'mousedown', { clientX: 100, clientY: 20 });
  assert.equal(press.defaultPrevented, true);
  mouse(document.body, 'mousemove', { clientX: 102, clientY: 21, buttons: 1 });
  assert.deepEqual(win.calls, []);
  mouse(document.body, 'mousemove', { clientX: 130, clientY: 20, buttons: 0 });
  assert.deepEqual(win.calls, [], 'no button held: no drag');
  mouse(document.body, 'mousemove', { clientX: 102, clientY: 22, buttons: 1 });
  assert.deepEqual(win.calls, ['startDragging']);
  mouse(document.body, 'mousemove', { clientX: 140, clientY: 40, buttons: 1 });
  mouse(document.body, 'mouseup', { clientX: 140, clientY: 40 });
  assert.deepEqual(win.calls, ['startDragging'], 'once per press, nothing after the drag');

  // The drag forgot the earlier click: one click right after it is a first click.
  clock += 100;
  click(spacer, 100, 20);
  assert.deepEqual(win.calls, ['startDragging']);
  mouse(spacer, 'mousedown', { clientX: 100, clientY: 20 });
  mouse(document.body, 'mousemove', { clientX: 101, clientY: 22, buttons: 1 });
  mouse(document.body, 'mouseup');
  assert.deepEqual(win.calls, ['startDragging', 'toggleMaximize'], 'a 3 px move still clicks');
});

test('double clicks on the bar toggle maximise; a third quick click starts afresh', () => {
  const win = fakeWindow();
  const bar = titleBar(win);
  const brand = bar.querySelector('.brand-name');
  click(brand, 50, 20, 400);
  click(brand, 53, 20, 100);
  assert.deepEqual(win.calls, ['toggleMaximize']);
  click(brand, 53, 20, 600);
  assert.deepEqual(win.calls, ['toggleMaximize'], 'the third click counts as a first');
  click(brand, 53, 20, 100);
  assert.deepEqual(win.calls, ['toggleMaximize'], '600 ms apart');
  click(brand, 58, 20, 100);
  assert.deepEqual(win.calls, ['toggleMaximize'], '5 px apart');
  click(brand, 58, 20, 100);
  assert.deepEqual(win.calls, ['toggleMaximize', 'toggleMaximize']);
});

test('resize handles: eight, in order, primary button only', () => {
  const win = fakeWindow();
  const layer = createResizeHandles(win);
  assert.equal(layer.className, 'window-resize-handles');
  assert.equal(layer.getAttribute('aria-hidden'), 'true');
  assert.deepEqual(
    [...layer.children].map((handle) => handle.className),
    ['n', 'ne', 'e', 'se', 's', 'sw', 'w', 'nw'].map((suffix) => `resize-handle resize-${suffix}`),
  );
  let bubbled = 0;
  document.body.append(layer);
  document.body.addEventListener('mousedown', () => (bubbled += 1));
  mouse(layer.children[3], 'mousedown', { button: 2 });
  assert.deepEqual(win.calls, []);
  const press = mouse(layer.children[3], 'mousedown');
  assert.equal(press.defaultPrevented, true);
  assert.equal(bubbled, 1, 'the primary press stops at the handle');
  assert.deepEqual(win.calls, [['startResizeDragging', 'SouthEast']]);
  assert.deepEqual(
    RESIZE_DIRECTIONS.map(({ direction }) => direction),
    ['North', 'NorthEast', 'East', 'SouthEast', 'South', 'SouthWest', 'West', 'NorthWest'],
  );
  layer.remove();
});

test('resize handles give way while a dialog, menu, select list or the quick search is open', async () => {
  const layer = createResizeHandles(fakeWindow());
  document.getElementById('app').append(layer);
  const givesWay = async () => {
    await tick();
    return layer.classList.contains('overlay-open');
  };
  const search = document.createElement('div');
  search.className = 'search-overlay';
  document.getElementById('modal-layer').append(search);
  assert.equal(await givesWay(), false, 'a closed quick search takes nothing');
  // [overlay, where it opens, how it opens]
  const cases = [
    ['div.modal-backdrop', 'modal-layer'],
    ['div.ctx-menu', 'menu-layer'],
    ['div.ds-select-menu', null],
    ['div.modal-backdrop.page-blocked', null],
  ];
  for (const [selector, holder] of cases) {
    const [tag, ...classes] = selector.split('.');
    const overlay = document.createElement(tag);
    overlay.className = classes.join(' ');
    (holder ? document.getElementById(holder) : document.body).append(overlay);
    assert.equal(await givesWay(), true, selector);
    overlay.remove();
    assert.equal(await givesWay(), false, `${selector} gone`);
  }
  search.classList.add('open');
  assert.equal(await givesWay(), true, 'the quick search opened');
  search.classList.remove('open');
  assert.equal(await givesWay(), false, 'the quick search closed');
  search.remove();
  layer.remove();
});

test('window buttons follow the maximised state', async () => {
  const win = fakeWindow();
  const buttons = createWindowButtons(win);
  const controls = buttons.element;
  assert.equal(controls.className, 'win-controls');
  assert.equal(controls.getAttribute('role'), 'group');
  assert.equal(controls.getAttribute('aria-label'), '窗口控制');
  const [minimize, maximize, close] = controls.children;
  assert.deepEqual(
    [minimize, maximize, close].map((button) => [button.className, button.title, button.type]),
    [
      ['win-btn win-minimize', '最小化', 'button'],
      ['win-btn win-maximize', '最大化', 'button'],
      ['win-btn win-close', '关闭', 'button'],
    ],
  );
  const restoreIcon = () => maximize.querySelector('path') !== null;
  await tick();
  assert.equal(restoreIcon(), false);

  win.maximized = true;
  win.resize();
  await tick();
  assert.equal(maximize.title, '向下还原');
  assert.equal(maximize.classList.contains('is-maximized'), true);
  assert.equal(restoreIcon(), true);

  win.maximized = false;
  win.resize();
  await tick();
  assert.equal(maximize.title, '最大化');
  assert.equal(maximize.classList.contains('is-maximized'), false);

  mouse(minimize, 'click');
  mouse(maximize, 'click');
  mouse(close, 'click');
  assert.deepEqual(win.calls, ['minimize', 'toggleMaximize', 'close']);

  document.getElementById('app').append(controls);
  buttons.dispose();
  assert.equal(controls.isConnected, false, 'disposing takes the buttons out');
  win.maximized = true;
  win.resize();
  await tick();
  assert.equal(maximize.title, '最大化', 'and stops following the window');
});

test('an answer that arrives after a newer one does not win', async () => {
  const win = fakeWindow();
  const answers = [];
  win.isMaximized = () => new Promise((resolve) => answers.push(resolve));
  const maximize = createWindowButtons(win).element.children[1];
  win.resize();
  answers[1](true);
  await tick();
  answers[0](false);
  await tick();
  assert.equal(maximize.title, '向下还原');
});

test('failures are ignored and a close request hides the window', async () => {
  const broken = fakeWindow({ maximized: true, fail: true });
  const maximize = createWindowButtons(broken).element.children[1];
  mouse(maximize, 'click');
  await tick();
  assert.equal(maximize.title, '最大化', 'a failed query leaves the button as it was');

  const win = fakeWindow();
  hideOnCloseRequest(win);
  await tick();
  assert.equal(win.requestClose(), true, 'the close is cancelled');
  assert.deepEqual(win.calls, ['hide']);
  const failing = fakeWindow({ fail: true });
  hideOnCloseRequest(failing);
  await tick();
  assert.equal(failing.requestClose(), true);
});

test('a close that ends the program is let through once the pending saves have settled', async (t) => {
  t.mock.method(console, 'error', () => {});
  for (const [name, beforeQuit] of [
    ['saves', (order) => new Promise((resolve) => setTimeout(() => resolve(order.push('saved')), 5))],
    ['a failing save', async () => Promise.reject(new Error('disk full'))],
    ['nothing to save', undefined],
  ]) {
    const win = fakeWindow();
    const order = [];
    hideOnCloseRequest(win, beforeQuit && { beforeQuit: () => beforeQuit(order) });
    await tick();
    assert.equal(win.requestClose({ quits: true }), false, `${name}: the close goes on`);
    await win.closeHandled;
    order.push('closed');
    assert.deepEqual(win.calls, [], `${name}: the window is not hidden`);
    if (name === 'saves') assert.deepEqual(order, ['saved', 'closed'], 'the close waits for the save');
  }
});

test('outside the application: nothing bound, empty handles, buttons without handlers', () => {
  fakeFramework.window = null;
  const bar = titleBar(undefined);
  const press = mouse(bar.querySelector('.spacer'), 'mousedown');
  assert.equal(press.defaultPrevented, false);
  assert.equal(createResizeHandles(null).children.length, 0);
  assert.equal(createWindowButtons(null).element.children.length, 3);
  assert.doesNotThrow(() => hideOnCloseRequest(null).dispose());

  // The chrome binds only the window it is given, never the page's own behind the caller's back.
  fakeFramework.window = fakeWindow();
  assert.equal(createResizeHandles().children.length, 0);
});

test('a disposed title bar no longer moves the window, also in the middle of a press', () => {
  const win = fakeWindow();
  const bar = document.createElement('div');
  bar.className = 'topbar';
  document.getElementById('app').append(bar);
  const binding = bindTitleBarDrag(bar, win);
  mouse(bar, 'mousedown', { clientX: 10, clientY: 10 });
  binding.dispose();
  mouse(bar, 'mousemove', { clientX: 40, clientY: 10, buttons: 1 });
  mouse(bar, 'mouseup', { clientX: 40, clientY: 10 });
  assert.equal(mouse(bar, 'mousedown', { clientX: 10, clientY: 10 }).defaultPrevented, false);
  assert.deepEqual(win.calls, []);
});
