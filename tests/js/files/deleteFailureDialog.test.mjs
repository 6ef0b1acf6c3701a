import assert from 'node:assert/strict';
import { test } from 'node:test';
import { installDom, key, mouse } from '../support/dom.mjs';

installDom();
const { showDeleteFailureDialog } = await import('../../../frontend/src/files/actions/deleteFailureDialog.js');

const RESULT = { succeeded: [], failed: [{ path: '/home/u/a.txt', message: '权限不够 (os error 13)', lockers: [] }] };

test('the failure dialog gives the focus back to the list that asked, however it is answered', async () => {
  const list = document.createElement('div');
  list.tabIndex = 0;
  document.body.append(list);
  const answers = [
    [() => [...document.querySelectorAll('.trash-dialog button')].find((b) => b.textContent === '重试').click(), 'retry'],
    [() => key(document.activeElement, 'Escape'), 'cancel'],
    [() => mouse(document.querySelector('.trash-dialog').parentElement, 'mousedown'), 'cancel'],
  ];
  try {
    for (const [answer, action] of answers) {
      list.focus();
      const choice = showDeleteFailureDialog(RESULT);
      assert.ok(document.activeElement.closest('.trash-dialog'), 'the dialog takes the focus');
      answer();
      assert.equal((await choice).action, action);
      assert.equal(document.querySelector('.trash-dialog'), null);
      assert.equal(document.activeElement, list);
    }
  } finally {
    list.remove();
  }
});
