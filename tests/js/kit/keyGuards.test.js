import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, key, mouse } from '../support/dom.mjs';
import { isComposingKey, keyBelongsToOverlay } from '../../../frontend/src/kit/keyGuards.js';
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
