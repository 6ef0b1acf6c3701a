import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, key, mouse, stubRects } from '../support/dom.mjs';
import {
  anchorModal,
  blockingNotice,
  confirmDialog,
  promptDialog,
  showToast,
} from '../../../frontend/src/kit/dialogs.js';

const window = installDom({ width: 1000, height: 700 });
let overlayEvents = 0;
window.addEventListener('kelo:overlay', () => {
  overlayEvents += 1;
});
let boxSize = { width: 0, height: 0 };
stubRects(window, [['.modal-box', (node) => (node.isConnected ? boxSize : { width: 0, height: 0 })]]);

const layer = () => document.getElementById('modal-layer');
const backdrop = () => layer().querySelector('.modal-backdrop');
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));
const settledYet = async (promise) => {
  const marker = Symbol('pending');
  return Promise.race([promise, nextTurn().then(() => marker)]).then((value) => value !== marker);
};

beforeEach(() => {
  layer().replaceChildren();
  overlayEvents = 0;
  boxSize = { width: 0, height: 0 };
});

test('a prompt is built from its options and focuses its selected input on the next turn', async () => {
  const answer = promptDialog({
    title: '重命名',
    label: '新名称',
    initial: 'a.txt',
    confirmText: '改名',
    danger: true,
  });
  const box = backdrop().querySelector('.modal-box');
  assert.deepEqual(
    [...box.children].map((child) => child.className),
    ['modal-title', 'modal-label', 'modal-input', 'modal-actions'],
  );
  const input = box.querySelector('input');
  assert.equal(input.type, 'text');
  assert.equal(input.value, 'a.txt');
  const [cancel, confirm] = box.querySelector('.modal-actions').children;
  assert.equal(cancel.textContent, '取消');
  assert.equal(cancel.className, 'btn');
  assert.equal(confirm.textContent, '改名');
  assert.equal(confirm.className, 'btn btn-primary btn-danger');
  assert.notEqual(document.activeElement, input);
  await nextTurn();
  assert.equal(document.activeElement, input);
  assert.equal(input.selectionStart, 0);
  assert.equal(input.selectionEnd, 5);
  assert.equal(overlayEvents, 0, 'a prompt fires no overlay notification');
  mouse(cancel, 'click');
  assert.equal(await answer, null);

  const plain = promptDialog({ title: 't', label: '' });
  const plainBox = backdrop().querySelector('.modal-box');
  assert.equal(plainBox.querySelector('.modal-label'), null, 'an empty label is omitted');
  assert.equal(plainBox.querySelector('.btn-primary').textContent, '确定');
  assert.equal(plainBox.querySelector('.btn-danger'), null);
  mouse(plainBox.querySelector('.btn-primary'), 'click');
  assert.equal(await plain, '');
});

test('a prompt settles once, by Enter, Escape, its buttons or a press on the backdrop', async () => {
  const cases = [
    { value: '  新建文件夹 ', act: (input) => key(input, 'Enter'), expect: '新建文件夹' },
    { value: '   ', act: (input) => key(input, 'Enter'), expect: '' },
    { value: 'x', act: (input) => key(input, 'Escape'), expect: null },
    { value: ' y ', act: (input, box) => mouse(box.querySelector('.btn-primary'), 'click'), expect: 'y' },
    { value: 'z', act: () => mouse(backdrop(), 'mousedown'), expect: null },
  ];
  for (const { value, act, expect } of cases) {
    const answer = promptDialog({ title: 't' });
    const box = backdrop().querySelector('.modal-box');
    const input = box.querySelector('input');
    input.value = value;
    const event = act(input, box);
    assert.equal(await answer, expect, JSON.stringify(value));
    assert.equal(backdrop(), null, 'settling removes the backdrop');
    // The key that answered is used up: the focus is back on the opener by then, which must not take it too.
    if (event.type === 'keydown') assert.equal(event.defaultPrevented, true, 'the answering key is used up');
  }
});

test('a prompt ignores keys of an input method composition and presses that start in its box', async () => {
  const answer = promptDialog({ title: 't', initial: 'ni' });
  const input = backdrop().querySelector('input');
  key(input, 'Enter', { isComposing: true });
  key(input, 'Enter', { keyCode: 229 });
  key(input, 'Escape', { isComposing: true });
  mouse(input, 'mousedown');
  mouse(backdrop().querySelector('.modal-box'), 'mousedown');
  assert.equal(await settledYet(answer), false);
  key(input, 'Enter');
  assert.equal(await answer, 'ni');
});

test('a confirmation focuses its confirm button and settles by click, Escape or the backdrop', async () => {
  const cases = [
    { act: (box) => mouse(box.querySelector('.btn-primary'), 'click'), expect: true },
    { act: (box) => mouse(box.querySelector('.btn:not(.btn-primary)'), 'click'), expect: false },
    { act: () => key(document.body, 'Escape'), expect: false },
    { act: () => mouse(backdrop(), 'mousedown'), expect: false },
  ];
  for (const { act, expect } of cases) {
    overlayEvents = 0;
    const answer = confirmDialog({ title: '删除', message: '第一行\n第二行' });
    assert.equal(overlayEvents, 1);
    const box = backdrop().querySelector('.modal-box');
    assert.equal(document.activeElement, box.querySelector('.btn-primary'));
    mouse(box, 'mousedown');
    assert.equal(await settledYet(answer), false, 'a press inside the box does not close it');
    act(box);
    assert.equal(await answer, expect);
    assert.equal(backdrop(), null);
    assert.equal(overlayEvents, 2);
  }
});

test('a confirmation shows its texts as text, with the default captions', async () => {
  const message = '无法删除 <b>a.txt</b>\n请重试';
  const answer = confirmDialog({ title: '<i>t</i>', message, danger: true });
  const box = backdrop().querySelector('.modal-box');
  assert.equal(box.className, 'modal-box');
  assert.equal(box.querySelector('b, i'), null);
  assert.equal(box.querySelector('.modal-title').textContent, '<i>t</i>');
  const label = box.querySelector('.modal-label');
  assert.equal(label.textContent, message);
  assert.equal(label.style.whiteSpace, 'pre-wrap');
  assert.equal(label.style.lineHeight, '1.5');
  const [cancel, confirm] = box.querySelector('.modal-actions').children;
  assert.equal(cancel.textContent, '取消');
  assert.equal(confirm.textContent, '确定');
  assert.equal(confirm.className, 'btn btn-primary btn-danger');
  mouse(confirm, 'click');
  assert.equal(await answer, true);
});

test('Escape in a confirmation never reaches the page; other keys are left to the page guard', async () => {
  const seen = [];
  const onKey = (event) => seen.push(event.key);
  window.addEventListener('keydown', onKey);
  try {
    const answer = confirmDialog({ title: 't' });
    const escape = key(document.activeElement, 'Escape');
    assert.equal(escape.defaultPrevented, true);
    assert.deepEqual(seen, []);
    assert.equal(await answer, false);
    key(document.body, 'Escape');
    assert.deepEqual(seen, ['Escape'], 'with the dialog gone Escape passes again');
  } finally {
    window.removeEventListener('keydown', onKey);
  }
});

test('an anchored confirmation is kept inside the window, with its real size once measured', async () => {
  // Not laid out (as before attaching): the fallback 360 × 160 gives 192 px and 92 px from the edges.
  const unmeasured = confirmDialog({ title: 't', anchor: { x: 1000, y: 0 } });
  let box = backdrop().querySelector('.modal-box');
  assert.equal(box.className, 'modal-box anchored');
  assert.deepEqual([box.style.left, box.style.top], ['808px', '92px']);
  key(document.body, 'Escape');
  await unmeasured;

  // Laid out larger than the fallback: moved further in so that it does not cross the edge.
  boxSize = { width: 380, height: 260 };
  const measured = confirmDialog({ title: 't', anchor: { x: 995, y: 690 } });
  box = backdrop().querySelector('.modal-box');
  assert.deepEqual([box.style.left, box.style.top], ['798px', '558px']);
  key(document.body, 'Escape');
  await measured;

  const centred = confirmDialog({ title: 't' });
  box = backdrop().querySelector('.modal-box');
  assert.equal(box.className, 'modal-box');
  assert.deepEqual([box.style.left, box.style.top], ['', '']);
  key(document.body, 'Escape');
  await centred;

  anchorModal(null, { x: 1, y: 1 });
  anchorModal(document.createElement('div'), { x: 1, y: 1 });
});

test('the toast: one bar, rewritten whole, hidden 2600 ms after the last message', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  showToast('无法打开：<b>x</b>', 'error');
  const bar = document.getElementById('toast-bar');
  assert.equal(bar.parentElement, document.body);
  assert.equal(bar.getAttribute('class'), 'toast show error');
  assert.equal(bar.textContent, '无法打开：<b>x</b>');
  assert.equal(bar.children.length, 0);

  t.mock.timers.tick(1000);
  showToast('已复制');
  assert.equal(document.querySelectorAll('#toast-bar').length, 1);
  assert.equal(bar.getAttribute('class'), 'toast show info');
  assert.equal(bar.textContent, '已复制');

  t.mock.timers.tick(2599);
  assert.equal(bar.classList.contains('show'), true, 'the first timer was cancelled');
  t.mock.timers.tick(1);
  assert.equal(bar.getAttribute('class'), 'toast info', 'the kind stays until the next toast');
});

test('a blocking notice covers the page above every layer, keeps the page\'s keys from it and offers its one action', () => {
  const pageKeys = [];
  const onPageKey = (event) => pageKeys.push(event.key);
  window.addEventListener('keydown', onPageKey);
  let actions = 0;
  const notice = blockingNotice({ title: '已取代', message: '不再相连', actionText: '继续', onAction: () => (actions += 1) });
  try {
    assert.equal(notice.parentNode, document.body);
    assert.equal(notice.getAttribute('role'), 'alert');
    assert.ok(notice.classList.contains('page-blocked'));
    assert.equal(notice.querySelector('.modal-title').textContent, '已取代');
    assert.equal(notice.querySelector('.modal-label').textContent, '不再相连');
    const action = notice.querySelector('button');
    assert.equal(document.activeElement, action);
    assert.equal(overlayEvents, 1);
    const plain = key(document.body, 'Delete');
    const shortcut = key(document.body, 'F5');
    assert.deepEqual(pageKeys, []);
    assert.ok(plain.defaultPrevented && shortcut.defaultPrevented);
    assert.equal(key(action, 'Enter').defaultPrevented, false, 'the button still takes its keys');
    mouse(action, 'click');
    assert.equal(actions, 1);
  } finally {
    notice.remove();
  }
  key(document.body, 'F5');
  assert.deepEqual(pageKeys, ['F5'], 'a notice taken away lets keys through again');
  window.removeEventListener('keydown', onPageKey);
});

test('a blocking notice with a hint sets it beside its action, before the button; without one the button stands alone', () => {
  for (const [actionHint, expected] of [
    ['新的运行有新的地址', ['新的运行有新的地址', '重新加载']],
    ['', ['重新加载']],
    [undefined, ['重新加载']],
  ]) {
    const notice = blockingNotice({ title: '断开', message: '不再相连', actionText: '重新加载', actionHint });
    try {
      const row = notice.querySelector('.modal-actions');
      assert.deepEqual([...row.children].map((child) => child.textContent), expected, String(actionHint));
      assert.equal(document.activeElement, row.querySelector('button'), 'the focus is on the action, not the hint');
    } finally {
      notice.remove();
    }
  }
});
