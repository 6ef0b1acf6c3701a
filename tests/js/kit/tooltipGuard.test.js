import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installDom } from '../support/dom.mjs';
import { closeContextMenu, showContextMenu } from '../../../frontend/src/kit/contextMenu.js';
import { confirmDialog } from '../../../frontend/src/kit/dialogs.js';
import { guardTooltips } from '../../../frontend/src/kit/tooltipGuard.js';

const window = installDom({ width: 800, height: 600 });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const titles = () =>
  [...document.querySelectorAll('#app [title], #app [data-kelo-title]')].map(
    (e) => `${e.id}:${e.getAttribute('title') ?? '-'}`,
  );

test('no title outside an open menu or dialog: the opener\'s and later ones rest until the last closes', async () => {
  const app = document.getElementById('app');
  app.replaceChildren();
  const button = document.createElement('button');
  button.id = 'new';
  button.title = '新建格子：普通文件夹格';
  const row = document.createElement('div');
  row.id = 'row';
  row.title = 'a.txt';
  app.append(button, row);
  const stop = guardTooltips(document);
  try {
    assert.deepEqual(titles(), ['new:新建格子：普通文件夹格', 'row:a.txt']);

    showContextMenu(10, 10, [{ label: '文件夹格' }]);
    await settle();
    assert.deepEqual(titles(), ['new:-', 'row:-'], 'nothing outside the menu can show a tooltip');
    // A row drawn again while the menu is open gets its title, which rests too.
    row.title = 'b.txt';
    const late = document.createElement('span');
    late.id = 'late';
    late.title = '稍后';
    app.append(late);
    await settle();
    assert.deepEqual(titles(), ['new:-', 'row:-', 'late:-']);

    // A dialog over the menu's close: still resting, and the dialog keeps its own titles.
    const answer = confirmDialog({ title: '删除', message: '确定？' });
    closeContextMenu();
    await settle();
    assert.deepEqual(titles(), ['new:-', 'row:-', 'late:-']);
    document.querySelector('.modal-box').title = '对话框';
    await settle();
    assert.equal(document.querySelector('.modal-box').title, '对话框');

    window.document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    assert.equal(await answer, false);
    await settle();
    assert.deepEqual(titles(), ['new:新建格子：普通文件夹格', 'row:b.txt', 'late:稍后'], 'all back, the newest text kept');
  } finally {
    stop();
    closeContextMenu();
  }
});
