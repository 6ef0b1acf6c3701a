// The page's own context menu: one open menu per page, with cascading submenus.

import { buildElement } from './domKit.js';
import { iconNode } from './icons.js';
import { placeMenu, placeSubmenu } from './placement.js';
import { keyName } from './keyNames.js';

export const OVERLAY_EVENT = 'kelo:overlay';

let openMenu = null;

/** Tells floating-layer watchers (the desktop host's hit region) that something opened or closed. */
export function notifyOverlayChange() {
  try {
    window.dispatchEvent(new Event(OVERLAY_EVENT));
  } catch {
    // A watcher's failure must not break the menu or dialog that fired.
  }
}

function hasSubmenu(item) {
  return Array.isArray(item.submenu) && item.submenu.length > 0;
}

function onDocumentMouseDown(event) {
  if (openMenu && !openMenu.contains(event.target)) closeContextMenu();
}

function onDocumentKeyDown(event) {
  if (!openMenu || keyName(event) !== 'Escape') return;
  event.preventDefault();
  event.stopPropagation();
  closeContextMenu();
}

function onWindowBlur() {
  closeContextMenu();
}

function removeClosingListeners() {
  document.removeEventListener('mousedown', onDocumentMouseDown, true);
  document.removeEventListener('keydown', onDocumentKeyDown, true);
  window.removeEventListener('blur', onWindowBlur);
}

export function closeContextMenu() {
  removeClosingListeners();
  if (openMenu) {
    openMenu.remove();
    openMenu = null;
  }
  notifyOverlayChange();
}

export function positionSubmenu(submenu, itemElement) {
  const item = itemElement.getBoundingClientRect();
  const size = submenu.getBoundingClientRect();
  const { left, top } = placeSubmenu(item, size.width, size.height, window.innerWidth, window.innerHeight);
  submenu.style.left = `${left}px`;
  submenu.style.top = `${top}px`;
}

function openSubmenu(menu, itemElement, item) {
  for (const open of menu.querySelectorAll(':scope > .ctx-item > .ctx-submenu')) open.remove();
  const submenu = buildMenu(item.submenu);
  submenu.classList.add('ctx-submenu');
  itemElement.append(submenu);
  positionSubmenu(submenu, itemElement);
  notifyOverlayChange();
}

function buildItem(menu, item) {
  const withSubmenu = hasSubmenu(item);
  const selector =
    'div.ctx-item' +
    (item.disabled ? '.disabled' : '') +
    (item.danger ? '.danger' : '') +
    (withSubmenu ? '.has-sub' : '');
  const element = buildElement(selector, {}, [
    buildElement(item.checked ? 'span.ctx-ic.ctx-check' : 'span.ctx-ic', {}, item.checked ? '✓' : ''),
    buildElement('span.ctx-label', {}, [
      buildElement('span.ctx-ic', {}, iconNode(item.icon)),
      item.label ?? '',
    ]),
    withSubmenu ? buildElement('span.ctx-arrow', {}, '›') : null,
  ]);

  element.addEventListener('mouseenter', () => {
    if (withSubmenu) openSubmenu(menu, element, item);
  });
  element.addEventListener('click', () => {
    if (withSubmenu) return;
    closeContextMenu();
    if (!item.disabled && typeof item.action === 'function') item.action();
  });
  return element;
}

export function buildMenu(items) {
  const menu = buildElement('div.ctx-menu', {
    // Using the menu must neither move the keyboard focus nor start a text selection.
    onmousedown: (event) => event.preventDefault(),
  });
  for (const item of items || []) {
    if (!item) continue;
    menu.append(item.separator ? buildElement('div.ctx-sep') : buildItem(menu, item));
  }
  return menu;
}

/** Opens the menu at (x, y); answers a disposable that closes it unless another menu took its place. */
export function showContextMenu(x, y, items) {
  if (openMenu) closeContextMenu();
  const menu = buildMenu(items);
  (document.getElementById('menu-layer') || document.body).append(menu);
  const size = menu.getBoundingClientRect();
  const { left, top } = placeMenu(x, y, size.width, size.height, window.innerWidth, window.innerHeight);
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  openMenu = menu;
  document.addEventListener('mousedown', onDocumentMouseDown, true);
  document.addEventListener('keydown', onDocumentKeyDown, true);
  window.addEventListener('blur', onWindowBlur);
  notifyOverlayChange();
  return {
    dispose() {
      if (openMenu === menu) closeContextMenu();
    },
  };
}
