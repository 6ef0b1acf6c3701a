import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installDom, mouse } from '../support/dom.mjs';

installDom();
const ui = await import('../../../frontend/src/app/updater/updaterUi.js');

const layer = () => document.getElementById('modal-layer');
const dialog = () => layer().querySelector('.update-dialog');
const toast = () => document.getElementById('toast-bar');
const buttons = () => [...dialog().querySelectorAll('.modal-actions button')];
const status = () => dialog().querySelector('.modal-progress + .modal-label');
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const UPDATE = { version: '1.0.4', currentVersion: '1.0.3', notes: '修复若干问题' };
const FEED_RECORD = { version: '1.0.4', currentVersion: '1.0.3', date: null, body: '修复若干问题' };

/** The global bridge the framework's on-demand modules talk to, with a scripted updater behind it. */
function fakeBridge({ check = () => FEED_RECORD, install = async () => null } = {}) {
  const listeners = new Set();
  const bridge = {
    label: 'main',
    calls: [],
    emit: (payload) => listeners.forEach((handler) => handler({ event: 'updater://download', payload })),
    async invokeFramework(op, args) {
      bridge.calls.push(op);
      if (op === 'app.version') return '1.0.3';
      if (op === 'updater.check') return check();
      if (op === 'updater.download_and_install') return install(bridge, args);
      throw `unexpected ${op}`;
    },
    async listen(event, handler, options) {
      assert.equal(event, 'updater://download');
      assert.deepEqual(options, { target: 'main' });
      listeners.add(handler);
      return () => listeners.delete(handler);
    },
  };
  globalThis.__KELO_IPC__ = bridge;
  return bridge;
}

const logged = { error: [], warn: [] };
const original = { error: console.error, warn: console.warn };
beforeEach(() => {
  layer().replaceChildren();
  toast()?.remove();
  logged.error = [];
  logged.warn = [];
  console.error = (...args) => logged.error.push(args);
  console.warn = (...args) => logged.warn.push(args);
});
afterEach(() => {
  delete globalThis.__KELO_IPC__;
  Object.assign(console, original);
});

test('the dialog shows the versions, the notes and two buttons, and focuses the install button', () => {
  ui.showUpdateDialog(UPDATE);
  const box = dialog();
  assert.ok(box.matches('div.modal-backdrop.update-dialog'));
  assert.equal(box.getAttribute('tabindex'), '-1');
  assert.deepEqual(
    [...box.querySelector('.modal-box').children].map((n) => [n.className, n.textContent]),
    [
      ['modal-title', '发现新版本 v1.0.4'],
      ['modal-label', '当前版本 v1.0.3。更新会下载安装包并重启应用。'],
      ['modal-notes', '修复若干问题'],
      ['modal-progress', ''],
      ['modal-label', ''],
      ['modal-actions', '稍后下载并安装'],
    ],
  );
  assert.equal(box.querySelector('.modal-progress').hidden, true);
  assert.equal(document.activeElement, buttons()[1]);
  assert.ok(buttons()[1].matches('button.btn.btn-primary'));
});

test('notes reach the dialog as text; blank notes show no notes block', () => {
  ui.showUpdateDialog({ ...UPDATE, notes: '<img src=x onerror=alert(1)>' });
  assert.equal(dialog().querySelector('.modal-notes').textContent, '<img src=x onerror=alert(1)>');
  assert.equal(dialog().querySelector('img'), null);
  dialog().remove();
  ui.showUpdateDialog({ ...UPDATE, notes: ' \n ' });
  assert.equal(dialog().querySelector('.modal-notes'), null);
});

test('a second dialog focuses the open one; later and a press on the backdrop close it', () => {
  ui.showUpdateDialog(UPDATE);
  const first = dialog();
  ui.showUpdateDialog({ ...UPDATE, version: '9.9.9' });
  assert.equal(layer().querySelectorAll('.update-dialog').length, 1);
  assert.equal(document.activeElement, first);
  buttons()[0].click();
  assert.equal(dialog(), null);

  ui.showUpdateDialog(UPDATE);
  mouse(dialog().querySelector('.modal-title'), 'mousedown');
  assert.ok(dialog(), 'a press inside the box keeps it');
  mouse(dialog(), 'mousedown');
  assert.equal(dialog(), null);
});

test('a closed dialog gives the focus back to the control that opened it', () => {
  const opener = document.createElement('button');
  document.body.append(opener);
  try {
    for (const close of [() => buttons()[0].click(), () => mouse(dialog(), 'mousedown')]) {
      opener.focus();
      ui.showUpdateDialog(UPDATE);
      assert.notEqual(document.activeElement, opener);
      close();
      assert.equal(dialog(), null);
      assert.equal(document.activeElement, opener);
    }
  } finally {
    opener.remove();
  }
});

test('install shows the percentages, then the restart text with the buttons left disabled', async () => {
  let finish;
  const seen = [];
  const bridge = fakeBridge({
    install: (b) =>
      new Promise((resolve) => {
        finish = resolve;
        b.emit({ event: 'Started', data: { contentLength: 1000 } });
        b.emit({ event: 'Progress', data: { chunkLength: 250 } });
        seen.push([status().textContent, dialog().querySelector('.modal-progress i').style.width]);
        b.emit({ event: 'Progress', data: { chunkLength: 1000 } });
        seen.push([status().textContent, dialog().querySelector('.modal-progress i').style.width]);
      }),
  });
  ui.showUpdateDialog(UPDATE);
  buttons()[1].click();
  assert.deepEqual(buttons().map((b) => b.disabled), [true, true]);
  assert.equal(dialog().querySelector('.modal-progress').hidden, false);
  assert.equal(status().textContent, '正在下载…');
  while (!finish) await settle();
  assert.deepEqual(seen, [
    ['正在下载… 25%', '25%'],
    ['正在下载… 100%', '100%'],
  ]);
  finish(null);
  await settle();
  await settle();
  assert.equal(status().textContent, '安装完成，正在重启…');
  assert.equal(dialog().querySelector('.modal-progress i').style.width, '100%');
  assert.deepEqual(buttons().map((b) => b.disabled), [true, true]);
  // The install asks the updater again before it downloads.
  assert.deepEqual(bridge.calls, ['updater.check', 'updater.download_and_install']);
});

test('a download without a total shows no percentage', async () => {
  let finish;
  fakeBridge({
    install: (b) =>
      new Promise((resolve) => {
        finish = resolve;
        b.emit({ event: 'Started', data: { contentLength: null } });
        b.emit({ event: 'Progress', data: { chunkLength: 4096 } });
      }),
  });
  ui.showUpdateDialog(UPDATE);
  buttons()[1].click();
  while (!finish) await settle();
  assert.equal(status().textContent, '正在下载…');
  finish(null);
});

test('a failed install, and a re-check that finds nothing, give the buttons back and say so', async () => {
  for (const options of [
    { install: async () => Promise.reject('the update was signed with a key other than the configured one') },
    { check: () => null },
  ]) {
    layer().replaceChildren();
    logged.error = [];
    fakeBridge(options);
    ui.showUpdateDialog(UPDATE);
    buttons()[1].click();
    const failed = '下载或安装失败，可稍后重试。';
    for (let i = 0; i < 10 && status().textContent !== failed; i++) await settle();
    assert.equal(status().textContent, '下载或安装失败，可稍后重试。');
    assert.deepEqual(buttons().map((b) => b.disabled), [false, false]);
    assert.equal(dialog().querySelector('.modal-progress').hidden, true);
    assert.equal(logged.error.length, 1);
    assert.equal(logged.error[0][0], '更新失败');
  }
});

test('outside the application: no version, no check, a disabled button, a toast from other buttons', async () => {
  assert.equal(ui.inApp(), false);
  assert.equal(await ui.getAppVersion(), null);
  assert.equal(await ui.checkForUpdate(), null);
  const button = ui.createVersionButton();
  assert.ok(button.matches('button.brand-ver'));
  assert.equal(button.textContent, 'v0.2');
  assert.equal(button.disabled, true);
  assert.equal(button.title, '自动更新只在安装版可用');
  const about = document.createElement('button');
  await ui.checkForUpdateNow(about);
  assert.equal(toast().textContent, '自动更新只在安装版可用');
  assert.ok(toast().classList.contains('info'));
});

test('the version button shows the version and restores its text after every manual check', async () => {
  let check = () => null;
  fakeBridge({ check: () => check() });
  const button = ui.createVersionButton();
  for (let i = 0; i < 20 && button.textContent === 'v0.2'; i++) await settle();
  assert.equal(button.textContent, 'v1.0.3');
  assert.equal(button.title, '检查更新（当前 v1.0.3）');

  const running = ui.checkForUpdateNow(button);
  assert.equal(button.textContent, '检查中…');
  assert.equal(button.disabled, true);
  await running;
  assert.equal(toast().textContent, '已是最新版本 v1.0.3');
  assert.deepEqual([button.textContent, button.disabled], ['v1.0.3', false]);

  check = () => Promise.reject('request to https://releases.kelo.app failed');
  await ui.checkForUpdateNow(button);
  assert.equal(toast().textContent, '检查更新失败，请稍后再试');
  assert.ok(toast().classList.contains('error'));
  assert.equal(logged.error[0][0], '检查更新失败');
  assert.deepEqual([button.textContent, button.disabled], ['v1.0.3', false]);

  check = () => FEED_RECORD;
  await ui.checkForUpdateNow(button);
  assert.equal(dialog().querySelector('.modal-title').textContent, '发现新版本 v1.0.4');
  assert.deepEqual([button.textContent, button.disabled], ['v1.0.3', false]);
  button.disabled = true;
  dialog().remove();
  await ui.checkForUpdateNow(button);
  assert.equal(dialog(), null, 'a disabled button does nothing');
});

test('the silent check shows only an update; its failure is a console warning', async () => {
  let check = () => null;
  fakeBridge({ check: () => check() });
  await ui.silentUpdateCheck();
  assert.equal(dialog(), null);
  assert.equal(toast(), null);
  check = () => Promise.reject('offline');
  await ui.silentUpdateCheck();
  assert.equal(toast(), null);
  assert.deepEqual(logged.warn, [['检查更新失败', 'offline']]);
  assert.equal(logged.error.length, 0);
  check = () => FEED_RECORD;
  await ui.silentUpdateCheck();
  assert.equal(dialog().querySelector('.modal-notes').textContent, '修复若干问题');
});
