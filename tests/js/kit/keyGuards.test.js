import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, key, mouse } from '../support/dom.mjs';
import {
  isComposingKey,
  keyBelongsToControl,
  keyBelongsToOverlay,
  keyReachesActiveTile,
  watchPointerFocus,
} from '../../../frontend/src/kit/keyGuards.js';
import { closeContextMenu, showContextMenu } from '../../../frontend/src/kit/contextMenu.js';
import { confirmDialog, promptDialog } from '../../../frontend/src/kit/dialogs.js';
import { createSelect } from '../../../frontend/src/kit/selectKit.js';

const window = installDom();

/** Records the keys a page listener would act on, as the page's own listeners must filter them. */
function pageListener() {
  const acted = [];
  const listener = (event) => {
    if (!keyBelongsToOverlay(event)) acted.push(event.key);
  };
  window.addEventListener('keydown', listener);
  return { acted, stop: () => window.removeEventListener('keydown', listener) };
}

const pane = () => {
  const node = document.createElement('div');
  node.tabIndex = 0;
  document.getElementById('app').append(node);
  return node;
};

afterEach(() => {
  closeContextMenu();
  document.getElementById('app').replaceChildren();
  document.getElementById('modal-layer').replaceChildren();
  for (const list of document.querySelectorAll('.ds-select-menu')) list.remove();
});

test('composition keys', () => {
  const cases = [
    [{ key: 'Enter', isComposing: true }, true],
    [{ key: 'Process', keyCode: 229 }, true],
    [{ key: 'Enter', keyCode: 13 }, false],
    [{ key: 'Escape' }, false],
  ];
  for (const [init, expected] of cases) {
    assert.equal(isComposingKey(new window.KeyboardEvent('keydown', init)), expected, JSON.stringify(init));
  }
});

test('with nothing open, the page gets its keys', () => {
  const page = pageListener();
  try {
    key(pane(), 'Delete');
    key(document.body, 'a');
    assert.deepEqual(page.acted, ['Delete', 'a']);
  } finally {
    page.stop();
  }
});

test('a Delete in a confirmation never reaches the page behind it', async () => {
  const page = pageListener();
  const behind = pane();
  try {
    const answer = confirmDialog({ title: '删除', message: 'x' });
    key(document.activeElement, 'Delete');
    key(behind, 'Delete');
    assert.deepEqual(page.acted, [], 'neither from the dialog nor from the page behind its backdrop');
    mouse(document.querySelector('.modal-backdrop'), 'mousedown');
    assert.equal(await answer, false);
    key(behind, 'Delete');
    assert.deepEqual(page.acted, ['Delete']);
  } finally {
    page.stop();
  }
});

test('the Enter that settles a prompt does not go on to the page', async () => {
  const page = pageListener();
  try {
    const answer = promptDialog({ title: 't', initial: 'a' });
    const input = document.querySelector('.modal-input');
    key(input, 'Enter');
    assert.equal(await answer, 'a');
    assert.deepEqual(page.acted, []);
  } finally {
    page.stop();
  }
});

test('keys while a context menu or a select list is open stay out of the page', () => {
  const page = pageListener();
  const behind = pane();
  try {
    showContextMenu(10, 10, [{ label: '删除' }]);
    key(behind, 'Delete');
    closeContextMenu();

    const select = createSelect({ options: [{ value: 1, label: 'one' }], value: 1 });
    document.getElementById('app').append(select.root);
    const trigger = select.root.querySelector('button');
    key(trigger, 'ArrowDown');
    key(trigger, 'Delete');
    select.destroy();
    assert.deepEqual(page.acted, []);

    key(behind, 'Delete');
    assert.deepEqual(page.acted, ['Delete']);
  } finally {
    page.stop();
  }
});

test('Enter and Space on a control that acts on them are the control’s; other keys and targets are the page’s', () => {
  const app = document.getElementById('app');
  const make = (html) => {
    app.innerHTML = html;
    return app.firstElementChild;
  };
  const cases = [
    ['<button type="button">▾</button>', { key: 'Enter' }, true],
    ['<button type="button">▾</button>', { key: ' ' }, true],
    ['<button type="button">▾</button>', { key: 'Unidentified', code: 'Space' }, true],
    ['<button type="button">▾</button>', { key: 'Unidentified', code: 'NumpadEnter' }, true],
    ['<button type="button"><svg><path></path></svg></button>', { key: 'Enter' }, true, 'path'],
    ['<a href="#x">link</a>', { key: 'Enter' }, true],
    ['<span role="checkbox" tabindex="0">box</span>', { key: ' ' }, true],
    ['<div role="option" tabindex="0">item</div>', { key: 'Enter' }, true],
    ['<button type="button">▾</button>', { key: 'Delete' }, false],
    ['<button type="button">▾</button>', { key: 'F2' }, false],
    ['<button type="button">▾</button>', { key: 'Enter', altKey: true }, false],
    ['<button type="button">▾</button>', { key: 'Enter', ctrlKey: true }, false],
    ['<button type="button" disabled>▾</button>', { key: 'Enter' }, false],
    ['<a>no link</a>', { key: 'Enter' }, false],
    ['<div tabindex="0">a pane</div>', { key: 'Enter' }, false],
    ['<div tabindex="0">a pane</div>', { key: ' ' }, false],
  ];
  for (const [html, init, expected, inner] of cases) {
    const node = make(html);
    const target = inner ? node.querySelector(inner) : node;
    let seen = null;
    const listener = (event) => {
      seen = keyBelongsToControl(event);
    };
    window.addEventListener('keydown', listener);
    try {
      target.dispatchEvent(new window.KeyboardEvent('keydown', { bubbles: true, ...init }));
    } finally {
      window.removeEventListener('keydown', listener);
    }
    assert.equal(seen, expected, `${html} ${JSON.stringify(init)}`);
  }
  assert.equal(keyBelongsToControl(new window.KeyboardEvent('keydown', { key: 'Enter' })), false);
});

test('a button the mouse pressed keeps the focus but not Enter; one the keyboard went to takes it', () => {
  const watch = watchPointerFocus(window);
  const app = document.getElementById('app');
  try {
    app.innerHTML = '<button type="button" id="clicked">↻</button><button type="button" id="tabbed">＋</button>';
    const clicked = document.getElementById('clicked');
    const tabbed = document.getElementById('tabbed');
    const enterOn = (node) => {
      let seen = null;
      const listener = (event) => {
        seen = keyBelongsToControl(event);
      };
      window.addEventListener('keydown', listener);
      node.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      window.removeEventListener('keydown', listener);
      return seen;
    };
    clicked.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    clicked.focus();
    clicked.dispatchEvent(new window.MouseEvent('mouseup', { bubbles: true }));
    assert.equal(document.activeElement, clicked);
    assert.equal(enterOn(clicked), false, 'focused by a press: the list keeps Enter');
    tabbed.focus();
    assert.equal(enterOn(tabbed), true, 'focused by the keyboard: the button takes Enter');
    clicked.focus();
    assert.equal(enterOn(clicked), true, 'reached again by the keyboard: the button takes Enter');
  } finally {
    watch.dispose();
  }
});

test('the active tile takes the keys pressed in it or on the page itself, never those pressed in another tile', () => {
  const watch = watchPointerFocus(window);
  const app = document.getElementById('app');
  const tile = (id) =>
    `<div class="float-tile" data-tile="${id}"><div class="float-bar"><button type="button" class="roll">▾</button></div>` +
    `<div class="pane" data-tile="${id}"><div class="tab" role="tab" tabindex="0">t</div><div class="crumbs" tabindex="0"></div>` +
    `<input class="filter"><div class="pane-list" tabindex="0"></div></div></div>`;
  app.innerHTML = `<header><button type="button" id="top">设置</button></header>${tile('a')}${tile('b')}`;
  const at = (selector) => (selector === 'body' ? document.body : app.querySelector(selector));
  const pressed = (node) => {
    node.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    node.focus();
    node.dispatchEvent(new window.MouseEvent('mouseup', { bubbles: true }));
  };
  try {
    const cases = [
      ['body', 'keyboard', 'Enter', {}, true],
      ['[data-tile="a"] .pane-list', 'keyboard', 'Enter', {}, true],
      ['[data-tile="a"] .crumbs', 'keyboard', 'Delete', {}, true],
      ['[data-tile="a"] .roll', 'keyboard', 'Delete', {}, true],
      ['[data-tile="b"] .pane-list', 'keyboard', 'Enter', {}, false],
      ['[data-tile="b"] .crumbs', 'keyboard', 'Enter', {}, false],
      ['[data-tile="b"] .tab', 'keyboard', 'Delete', {}, false],
      ['[data-tile="b"] .pane-list', 'pointer', 'Enter', {}, false],
      ['[data-tile="b"] .roll', 'keyboard', 'Delete', {}, false],
      ['#top', 'pointer', 'Enter', {}, true],
      ['#top', 'keyboard', 'Delete', {}, false],
      ['#top', 'keyboard', 'Enter', {}, false],
      ['[data-tile="a"] .filter', 'keyboard', 'Enter', {}, false],
      ['[data-tile="a"] .pane-list', 'keyboard', 'Enter', { popupOpen: true }, false],
      ['body', 'keyboard', '2', { popupOpen: true }, false],
    ];
    for (const [selector, focus, name, options, expected] of cases) {
      const node = at(selector);
      document.activeElement?.blur();
      if (focus === 'pointer') pressed(node);
      else node.focus();
      let seen = null;
      const listener = (event) => {
        seen = keyReachesActiveTile(event, { tile: 'a', ...options });
      };
      window.addEventListener('keydown', listener);
      try {
        key(document.activeElement, name);
      } finally {
        window.removeEventListener('keydown', listener);
      }
      assert.equal(seen, expected, `${name} with the ${focus}'s focus on ${selector} ${JSON.stringify(options)}`);
    }
    // An open menu stands over every tile.
    at('[data-tile="a"] .pane-list').focus();
    showContextMenu(10, 10, [{ label: '删除' }]);
    let seen = null;
    const listener = (event) => {
      seen = keyReachesActiveTile(event, { tile: 'a' });
    };
    window.addEventListener('keydown', listener);
    key(at('[data-tile="a"] .pane-list'), 'Delete');
    window.removeEventListener('keydown', listener);
    assert.equal(seen, false, 'a key behind an open menu');
  } finally {
    watch.dispose();
  }
});
