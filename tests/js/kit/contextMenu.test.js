import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, key, mouse, stubRects } from '../support/dom.mjs';
import {
  buildMenu,
  closeContextMenu,
  showContextMenu,
} from '../../../frontend/src/kit/contextMenu.js';
import { MENU_ICONS } from '../../../frontend/src/kit/icons.js';

const window = installDom({ width: 800, height: 600 });
let overlayEvents = 0;
window.addEventListener('kelo:overlay', () => {
  overlayEvents += 1;
});

// Menus measure 200 × 150; an item sits where its menu puts it, 30 px high per row.
stubRects(window, [
  ['.ctx-item', (node) => {
    const menu = node.parentElement;
    const index = [...menu.children].indexOf(node);
    const left = parseFloat(menu.style.left) || 0;
    const top = (parseFloat(menu.style.top) || 0) + 5 + index * 30;
    return { left, top, width: 200, height: 30 };
  }],
  ['.ctx-menu', { width: 200, height: 150 }],
]);

const layer = () => document.getElementById('menu-layer');
const openMenus = () => document.querySelectorAll('.ctx-menu:not(.ctx-submenu)');

beforeEach(() => {
  closeContextMenu();
  overlayEvents = 0;
});

test('items: check slot, icon slot, label, arrow; separators ignore everything else', () => {
  const menu = buildMenu([
    { label: '在新窗口打开', icon: MENU_ICONS.window, checked: true },
    { separator: true, label: 'ignored', action: () => {} },
    { label: '移动到', submenu: [{ label: 'x' }] },
    { label: '空子菜单', submenu: [] },
    { label: '删除', danger: true, disabled: true },
    {},
  ]);
  assert.equal(menu.className, 'ctx-menu');
  const [checked, sep, withSub, emptySub, danger, bare] = menu.children;

  assert.equal(checked.className, 'ctx-item');
  const [check, labelSlot] = checked.children;
  assert.equal(check.className, 'ctx-ic ctx-check');
  assert.equal(check.textContent, '✓');
  assert.equal(labelSlot.className, 'ctx-label');
  assert.equal(labelSlot.firstElementChild.className, 'ctx-ic');
  assert.equal(labelSlot.firstElementChild.firstElementChild.tagName.toLowerCase(), 'svg');
  assert.equal(labelSlot.textContent, '在新窗口打开');

  assert.equal(sep.className, 'ctx-sep');
  assert.equal(sep.childNodes.length, 0);

  assert.equal(withSub.className, 'ctx-item has-sub');
  assert.equal(withSub.lastElementChild.className, 'ctx-arrow');
  assert.equal(withSub.lastElementChild.textContent, '›');

  assert.equal(emptySub.className, 'ctx-item', 'an empty submenu is a plain item');
  assert.equal(emptySub.querySelector('.ctx-arrow'), null);

  assert.equal(danger.className, 'ctx-item disabled danger');
  assert.equal(danger.firstElementChild.className, 'ctx-ic');
  assert.equal(danger.firstElementChild.textContent, '');

  assert.equal(bare.querySelector('.ctx-label').textContent, '');

  const hostile = buildMenu([{ label: '<b>a.txt</b>' }]);
  assert.equal(hostile.querySelector('b'), null, 'labels are text');
});

test('a menu is clamped 8 px inside the window and replaces the open one', () => {
  showContextMenu(790, 590, [{ label: 'a' }]);
  const first = openMenus()[0];
  assert.equal(first.parentElement, layer());
  assert.equal(first.style.left, '592px');
  assert.equal(first.style.top, '442px');
  assert.equal(overlayEvents, 1);

  showContextMenu(-20, -20, [{ label: 'b' }]);
  assert.equal(openMenus().length, 1);
  assert.equal(first.isConnected, false);
  assert.equal(openMenus()[0].style.left, '8px');
  assert.equal(openMenus()[0].style.top, '8px');
  assert.equal(overlayEvents, 3, 'once for the close, once for the open');
});

test('Escape closes the menu without reaching the page; without a menu it passes', () => {
  const seen = [];
  const onKey = (event) => seen.push(event.key);
  document.addEventListener('keydown', onKey);
  try {
    showContextMenu(10, 10, [{ label: 'a' }]);
    const escape = key(document.body, 'Escape');
    assert.equal(escape.defaultPrevented, true);
    assert.equal(openMenus().length, 0);
    assert.deepEqual(seen, []);

    showContextMenu(10, 10, [{ label: 'a' }]);
    key(document.body, 'a');
    assert.deepEqual(seen, ['a'], 'other keys pass untouched');
    assert.equal(openMenus().length, 1);
    closeContextMenu();

    const later = key(document.body, 'Escape');
    assert.equal(later.defaultPrevented, false);
    assert.deepEqual(seen, ['a', 'Escape']);
  } finally {
    document.removeEventListener('keydown', onKey);
  }
});

test('a press outside closes the menu and still reaches its target; a press inside does not', () => {
  const outside = document.getElementById('app');
  let reached = 0;
  outside.addEventListener('mousedown', () => {
    reached += 1;
  });
  showContextMenu(10, 10, [{ label: 'a' }]);
  const inside = mouse(openMenus()[0].querySelector('.ctx-label'), 'mousedown');
  assert.equal(inside.defaultPrevented, true, 'the menu never takes the focus');
  assert.equal(openMenus().length, 1);

  mouse(outside, 'mousedown');
  assert.equal(openMenus().length, 0);
  assert.equal(reached, 1);

  showContextMenu(10, 10, [{ label: 'a' }]);
  window.dispatchEvent(new window.Event('blur'));
  assert.equal(openMenus().length, 0, 'the window losing focus closes it');
});

test('choosing an item closes the menu first, then runs its action', () => {
  const runs = [];
  const plain = { label: 'a', action: () => runs.push(openMenus().length) };
  const disabled = { label: 'b', disabled: true, action: () => runs.push('disabled') };
  const parent = { label: 'c', submenu: [{ label: 'd' }], action: () => runs.push('parent') };
  const emptySub = { label: 'e', submenu: [], action: () => runs.push('empty submenu') };
  const later = { label: 'f', action: () => runs.push('later') };
  const items = () => openMenus()[0].children;

  showContextMenu(10, 10, [plain, disabled, parent, emptySub, later]);
  mouse(items()[2], 'click');
  assert.equal(openMenus().length, 1, 'an item with a submenu does nothing on click');
  mouse(items()[0], 'click');
  assert.deepEqual(runs, [0], 'the menu is gone when the action runs');

  showContextMenu(10, 10, [plain, disabled, parent, emptySub, later]);
  mouse(items()[1], 'click');
  assert.deepEqual(runs, [0], 'a disabled item runs nothing');
  assert.equal(openMenus().length, 0);

  showContextMenu(10, 10, [plain, disabled, parent, emptySub, later]);
  mouse(items()[3], 'click');
  assert.deepEqual(runs, [0, 'empty submenu']);

  showContextMenu(10, 10, [plain, disabled, parent, emptySub, later]);
  later.disabled = true;
  mouse(items()[4], 'click');
  assert.deepEqual(runs, [0, 'empty submenu'], 'disabled is read at the click');
});

test('submenus open on entering their item, replace a sibling, and run their items', () => {
  const runs = [];
  showContextMenu(580, 10, [
    { label: 'one', submenu: [{ label: 'one-a', action: () => runs.push('one-a') }] },
    { label: 'plain' },
    { label: 'two', submenu: [{ label: 'two-a' }, { label: 'two-b' }] },
  ]);
  const root = openMenus()[0];
  const [one, plain, two] = root.children;
  overlayEvents = 0;

  one.dispatchEvent(new window.MouseEvent('mouseenter'));
  const firstSub = one.querySelector(':scope > .ctx-submenu');
  assert.ok(firstSub, 'the submenu hangs inside its item');
  assert.equal(firstSub.className, 'ctx-menu ctx-submenu');
  assert.equal(overlayEvents, 1);
  // The item's right edge is at 780; 780 + 200 > 798, so it opens on the left: 580 − 200 + 1.
  assert.equal(firstSub.style.left, '381px');
  assert.equal(firstSub.style.top, '10px');

  plain.dispatchEvent(new window.MouseEvent('mouseenter'));
  assert.equal(firstSub.isConnected, true, 'a plain sibling leaves it open');

  two.dispatchEvent(new window.MouseEvent('mouseenter'));
  assert.equal(firstSub.isConnected, false);
  assert.equal(root.querySelectorAll('.ctx-submenu').length, 1);

  one.dispatchEvent(new window.MouseEvent('mouseenter'));
  const rebuilt = one.querySelector('.ctx-submenu');
  assert.notEqual(rebuilt, firstSub);

  mouse(rebuilt.firstElementChild, 'mousedown');
  assert.equal(openMenus().length, 1, 'a press in a submenu is inside the menu');
  mouse(rebuilt.firstElementChild, 'click');
  assert.deepEqual(runs, ['one-a']);
  assert.equal(openMenus().length, 0);
});
