// The settings dialog over a fake host: what each control sends and where, what it shows when the host
// refuses, and the dialog's own open, close and key rules.
import { afterEach, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeFramework } from '../support/fake-framework.mjs';
import { installDom, key, mouse } from '../support/dom.mjs';

const window = installDom();

// This page's local storage, shared with the "other page" of the storage-event tests.
const storageData = new Map();
globalThis.localStorage = {
  getItem: (k) => (storageData.has(k) ? storageData.get(k) : null),
  setItem: (k, v) => storageData.set(k, String(v)),
  removeItem: (k) => storageData.delete(k),
};

const { openSettingsDialog, SETTINGS_SECTIONS } = await import(
  '../../../frontend/src/app/settings/settingsDialog.js'
);
const { localStore } = await import('../../../frontend/src/store/localSettings.js');

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
// For what waits on a module loaded on first use.
async function until(check) {
  for (let i = 0; i < 200 && !check(); i += 1) await new Promise((resolve) => setTimeout(resolve, 5));
  assert.ok(check(), 'condition not met in time');
}
const layer = () => document.getElementById('modal-layer');
const box = () => layer().querySelector('.settings-box');
const toast = () => document.getElementById('toast-bar');
const row = (id) => box().querySelector(`[data-setting="${id}"]`);
const switchOf = (id) => row(id).querySelector('.settings-switch');
const triggerOf = (id) => row(id).querySelector('.ds-select-trigger');
const navTo = async (label) => {
  [...box().querySelectorAll('.settings-nav-item')].find((b) => b.textContent === label).click();
  await settle();
};
const pick = async (id, label) => {
  triggerOf(id).click();
  [...document.querySelectorAll('.ds-select-option')].find((o) => o.textContent === label).click();
  await settle();
};

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function mergePatch(target, patch) {
  for (const [name, value] of Object.entries(patch)) {
    if (value && typeof value === 'object' && !Array.isArray(value)) {
      target[name] = mergePatch(typeof target[name] === 'object' && target[name] ? target[name] : {}, value);
    } else if (value === null) delete target[name];
    else target[name] = value;
  }
  return target;
}

/** A host that keeps a settings document and an autostart flag; `hold` makes one command wait. */
let host;
function fakeHost({ document: doc = {}, autostart = false } = {}) {
  const state = {
    document: structuredClone(doc),
    autostart,
    calls: [],
    refuse: {},
    hold: {},
  };
  fakeFramework.invoke = async (cmd, args) => {
    state.calls.push([cmd, structuredClone(args)]);
    if (state.hold[cmd]) await state.hold[cmd].promise;
    if (state.refuse[cmd]) throw state.refuse[cmd];
    switch (cmd) {
      case 'settings_get':
        return structuredClone(state.document);
      case 'settings_set':
        mergePatch(state.document, args.patch);
        return structuredClone(state.document);
      case 'autostart_get':
        return state.autostart;
      case 'autostart_set':
        state.autostart = args.enabled;
        return null;
      default:
        throw `Command ${cmd} not found`;
    }
  };
  return state;
}
const sets = () => host.calls.filter(([cmd]) => cmd === 'settings_set').map(([, args]) => args);

const logged = { warn: [], error: [] };
const original = { warn: console.warn, error: console.error };
let overlayEvents = 0;
const countOverlay = () => (overlayEvents += 1);

beforeEach(() => {
  layer().replaceChildren();
  toast()?.remove();
  storageData.clear();
  localStore.reload();
  host = fakeHost();
  logged.warn = [];
  logged.error = [];
  console.warn = (...args) => logged.warn.push(args);
  console.error = (...args) => logged.error.push(args);
  overlayEvents = 0;
  window.addEventListener('kelo:overlay', countOverlay);
});
afterEach(() => {
  window.removeEventListener('kelo:overlay', countOverlay);
  box()?.querySelector('.settings-close')?.click();
  document.querySelectorAll('.ds-select-menu').forEach((menu) => menu.remove());
  delete globalThis.__KELO_IPC__;
  Object.assign(console, original);
});

describe('opening and closing', () => {
  test('the dialog shows its frame and the general section, focused, with one overlay event each way', async () => {
    await openSettingsDialog();
    const backdrop = layer().firstElementChild;
    assert.ok(backdrop.matches('div.modal-backdrop.settings-backdrop'));
    assert.equal(box().parentElement, backdrop);
    assert.equal(box().getAttribute('role'), 'dialog');
    assert.equal(box().getAttribute('aria-label'), '设置');
    assert.equal(document.activeElement, box());
    assert.equal(box().querySelector('.settings-head .modal-title').textContent, '设置');
    assert.equal(box().querySelector('.settings-close').getAttribute('aria-label'), '关闭设置');
    assert.deepEqual(
      [...box().querySelectorAll('.settings-nav-item')].map((b) => [b.textContent, b.classList.contains('active')]),
      [
        ['通用', true],
        ['桌面', false],
        ['关于', false],
      ],
    );
    assert.equal(box().querySelector('.settings-group-title').textContent, '通用');
    assert.equal(box().querySelector('.settings-group-blurb').textContent, '应用行为、显示习惯与开机启动。');
    assert.deepEqual(
      [...box().querySelectorAll('.settings-row')].map((r) => r.dataset.setting),
      ['general.autostart', 'display.showHidden', 'display.colorFilter'],
    );
    assert.equal(box().querySelector('.settings-foot-hint').textContent, '更改会立即生效并自动保存');
    assert.equal(overlayEvents, 1);

    await navTo('桌面');
    assert.deepEqual(
      [...box().querySelectorAll('.settings-row')].map((r) => r.dataset.setting),
      SETTINGS_SECTIONS[1].rows.map((r) => r.id),
    );
    [...box().querySelectorAll('.settings-foot button')].find((b) => b.textContent === '完成').click();
    assert.equal(layer().children.length, 0);
    assert.equal(overlayEvents, 2);
  });

  test('a second open while the settings still load, or once shown, builds no second dialog', async () => {
    host.hold.settings_get = deferred();
    const first = openSettingsDialog();
    const second = openSettingsDialog();
    await settle();
    assert.equal(box(), null, 'nothing is shown before the settings are there');
    host.hold.settings_get.resolve();
    await Promise.all([first, second]);
    assert.equal(layer().querySelectorAll('.settings-box').length, 1);
    document.body.focus();
    await openSettingsDialog();
    assert.equal(layer().querySelectorAll('.settings-box').length, 1);
    assert.equal(document.activeElement, box());
    assert.equal(host.calls.filter(([cmd]) => cmd === 'settings_get').length, 1);
  });

  test('a failed load opens the dialog with the defaults', async () => {
    host.refuse.settings_get = '无法读取设置：权限不够 (os error 13)';
    await openSettingsDialog();
    await navTo('桌面');
    assert.equal(switchOf('desktop.takeover').getAttribute('aria-checked'), 'true');
    assert.equal(triggerOf('desktop.iconSize').textContent, '跟随桌面自身设置');
  });

  test('Escape closes an open select first; a mousedown closes only on the backdrop itself', async () => {
    await openSettingsDialog();
    await navTo('桌面');
    triggerOf('desktop.sortBy').click();
    assert.ok(document.querySelector('.ds-select.open'));
    key(triggerOf('desktop.sortBy'), 'Escape');
    assert.equal(document.querySelector('.ds-select.open'), null);
    assert.ok(box(), 'the first Escape leaves the dialog');

    mouse(box().querySelector('.settings-row-desc'), 'mousedown');
    mouse(box(), 'mousedown');
    assert.ok(box(), 'a press inside the box keeps it');
    const escape = key(box(), 'Escape');
    assert.equal(escape.defaultPrevented, true);
    assert.equal(box(), null);

    await openSettingsDialog();
    mouse(layer().querySelector('.settings-backdrop'), 'mousedown');
    assert.equal(box(), null);
    assert.equal(overlayEvents, 4);
  });

  test('Escape speaks to a dialog opened over the settings, not to the settings', async () => {
    await openSettingsDialog();
    const above = document.createElement('div');
    above.className = 'modal-backdrop update-dialog';
    layer().append(above);
    key(above, 'Escape');
    assert.ok(box());
    above.remove();
  });
});

describe('rows of the settings document', () => {
  test('switching takeover off sends exactly its member, then tells the main window', async () => {
    const seen = [];
    await openSettingsDialog({
      onTakeoverChange: (on) => seen.push([on, sets().length]),
    });
    await navTo('桌面');
    const toggle = switchOf('desktop.takeover');
    assert.equal(toggle.getAttribute('aria-checked'), 'true');
    host.hold.settings_set = deferred();
    toggle.click();
    await settle();
    assert.equal(toggle.disabled, true);
    assert.ok(toggle.classList.contains('busy'));
    toggle.click();
    host.hold.settings_set.resolve();
    await settle();
    assert.deepEqual(sets(), [{ patch: { desktop: { takeover: false } } }], 'one save, however often clicked');
    assert.deepEqual(seen, [[false, 1]], 'told after the save');
    assert.equal(toggle.classList.contains('on'), false);
    assert.equal(toggle.getAttribute('aria-checked'), 'false');
    assert.equal(toggle.disabled, false);
    assert.equal(toggle.classList.contains('busy'), false);
  });

  test('each switch and select sends its own patch; the option already chosen sends nothing', async () => {
    host = fakeHost({ document: { desktop: { sortBy: 'name' }, other: 1 } });
    await openSettingsDialog();
    await navTo('桌面');
    await pick('desktop.sortDescending', '递减');
    await pick('desktop.sortDescending', '递减');
    await pick('desktop.iconSize', '小图标');
    await pick('desktop.sortBy', '按名称');
    await pick('desktop.sortBy', '按大小');
    switchOf('desktop.autoArrange').click();
    await settle();
    assert.deepEqual(sets(), [
      { patch: { desktop: { sortDescending: true } } },
      { patch: { desktop: { iconSize: 'small' } } },
      { patch: { desktop: { sortBy: 'size' } } },
      { patch: { desktop: { autoArrange: true } } },
    ]);
    assert.equal(triggerOf('desktop.sortDescending').textContent, '递减');
    assert.equal(switchOf('desktop.autoArrange').getAttribute('aria-checked'), 'true');
    assert.equal(host.document.other, 1);
  });

  test('a refused save puts the stored value back and shows the host text', async () => {
    host = fakeHost({ document: { desktop: { iconSize: 'large', autoArrange: true } } });
    await openSettingsDialog();
    await navTo('桌面');
    const refusal = '无法写入设置：是一个目录 (os error 21)';
    host.refuse.settings_set = refusal;
    await pick('desktop.iconSize', '小图标');
    assert.equal(triggerOf('desktop.iconSize').textContent, '大图标');
    assert.equal(triggerOf('desktop.iconSize').dataset.value, 'large');
    assert.equal(toast().textContent, `无法保存设置：${refusal}`);
    assert.ok(toast().classList.contains('error'));

    toast().remove();
    switchOf('desktop.autoArrange').click();
    await settle();
    assert.equal(switchOf('desktop.autoArrange').getAttribute('aria-checked'), 'true');
    assert.equal(switchOf('desktop.autoArrange').disabled, false);
    assert.equal(toast().textContent, `无法保存设置：${refusal}`);

    // The select is usable again and offers the stored value as chosen.
    triggerOf('desktop.iconSize').click();
    const chosen = document.querySelector('.ds-select-option[aria-selected="true"]');
    assert.equal(chosen.textContent, '大图标');
  });

  test('a failing take-over callback after a good save shows the save toast over the saved value', async () => {
    await openSettingsDialog({
      onTakeoverChange: async () => {
        throw new Error('桌面层没有打开');
      },
    });
    await navTo('桌面');
    switchOf('desktop.takeover').click();
    await settle();
    assert.equal(switchOf('desktop.takeover').getAttribute('aria-checked'), 'false');
    assert.equal(toast().textContent, '无法保存设置：桌面层没有打开');
  });

  test('a save that answers after the section was left and shown again lands on the new control', async () => {
    await openSettingsDialog();
    await navTo('桌面');
    host.hold.settings_set = deferred();
    switchOf('desktop.autoArrange').click();
    await navTo('通用');
    await navTo('桌面');
    assert.equal(switchOf('desktop.autoArrange').disabled, true, 'still busy after rendering again');
    host.hold.settings_set.resolve();
    await settle();
    assert.equal(switchOf('desktop.autoArrange').getAttribute('aria-checked'), 'true');
    assert.equal(switchOf('desktop.autoArrange').disabled, false);
  });
});

describe('autostart row', () => {
  test('the switch waits for the host, ignores clicks while a change runs, and says what happened', async () => {
    host.hold.autostart_get = deferred();
    await openSettingsDialog();
    const toggle = switchOf('general.autostart');
    assert.equal(toggle.disabled, true);
    toggle.click();
    host.hold.autostart_get.resolve();
    await settle();
    assert.equal(toggle.disabled, false);
    assert.equal(toggle.getAttribute('aria-checked'), 'false');
    assert.equal(host.calls.filter(([cmd]) => cmd === 'autostart_set').length, 0);

    host.hold.autostart_set = deferred();
    toggle.click();
    toggle.click();
    await settle();
    assert.equal(toggle.disabled, true);
    host.hold.autostart_set.resolve();
    await settle();
    assert.deepEqual(
      host.calls.filter(([cmd]) => cmd === 'autostart_set'),
      [['autostart_set', { enabled: true }]],
    );
    assert.equal(toggle.getAttribute('aria-checked'), 'true');
    assert.equal(toast().textContent, '已开启开机自启：登录后直接进入桌面层');
    delete host.hold.autostart_set;
    toggle.click();
    await settle();
    assert.equal(toast().textContent, '已关闭开机自启');
    assert.equal(host.autostart, false);
  });

  test('a refused change keeps the switch; an unreadable entry shows off and stays usable', async () => {
    host = fakeHost({ autostart: true });
    host.refuse.autostart_set = '无法打开 XDG 自启项（错误码 20）';
    await openSettingsDialog();
    await settle();
    const toggle = switchOf('general.autostart');
    assert.equal(toggle.getAttribute('aria-checked'), 'true');
    toggle.click();
    await settle();
    assert.equal(toggle.getAttribute('aria-checked'), 'true');
    assert.equal(toggle.disabled, false);
    assert.equal(toast().textContent, '无法修改开机自启：无法打开 XDG 自启项（错误码 20）');
    assert.ok(toast().classList.contains('error'));

    box().querySelector('.settings-close').click();
    host.refuse.autostart_get = 'no entry';
    await openSettingsDialog();
    await settle();
    assert.equal(switchOf('general.autostart').getAttribute('aria-checked'), 'false');
    assert.equal(switchOf('general.autostart').disabled, false);
    assert.equal(logged.warn[0][0], '读取开机自启状态失败');
  });
});

describe('local switches', () => {
  test('a local switch writes local storage and asks the main window to reload its panes', async () => {
    let reloads = 0;
    await openSettingsDialog({ onDisplaySettingsChange: () => (reloads += 1) });
    switchOf('display.showHidden').click();
    switchOf('display.colorFilter').click();
    await settle();
    const stored = JSON.parse(storageData.get('kelo.settings'));
    assert.equal(stored.showHidden, true);
    assert.equal(stored.colorFilter, false);
    assert.equal(reloads, 2);
    assert.equal(switchOf('display.showHidden').getAttribute('aria-checked'), 'true');
    assert.equal(sets().length, 0, 'the settings document is not touched');
  });

  test("another page's save is taken in: shown at once and kept by this page's next save", async () => {
    await openSettingsDialog();
    const other = { ...JSON.parse(JSON.stringify(localStore.settings)), showHidden: true, groupKey: 'size' };
    storageData.set('kelo.settings', JSON.stringify(other));
    window.dispatchEvent(new window.StorageEvent('storage', { key: 'kelo.settings' }));
    assert.equal(switchOf('display.showHidden').getAttribute('aria-checked'), 'true');
    switchOf('display.colorFilter').click();
    await settle();
    const stored = JSON.parse(storageData.get('kelo.settings'));
    assert.deepEqual(
      [stored.showHidden, stored.groupKey, stored.colorFilter],
      [true, 'size', false],
    );
  });
});

describe('action row and About', () => {
  test('the recovery button waits for its callback and shows a refusal', async () => {
    const call = deferred();
    let calls = 0;
    await openSettingsDialog({
      onRecoverDesktopTiles: () => {
        calls += 1;
        return call.promise;
      },
    });
    await navTo('桌面');
    const button = row('desktop.recoverTiles').querySelector('button.btn.settings-action');
    assert.equal(button.textContent, '移回当前屏幕');
    button.click();
    button.click();
    assert.equal(button.disabled, true);
    call.reject('没有桌面层');
    await settle();
    assert.equal(calls, 1);
    assert.equal(button.disabled, false);
    assert.equal(toast().textContent, '恢复失败：没有桌面层');
  });

  test('About shows the version and runs the manual check on its button', async () => {
    const version = deferred();
    globalThis.__KELO_IPC__ = {
      label: 'main',
      invokeFramework: async (op) => {
        if (op === 'app.version') return version.promise;
        if (op === 'updater.check') return null;
        throw `unexpected ${op}`;
      },
    };
    await openSettingsDialog();
    await navTo('关于');
    assert.equal(box().querySelector('.settings-group-title').textContent, '关于 Kelo');
    assert.equal(box().querySelectorAll('.settings-row').length, 0);
    const shown = box().querySelector('.settings-about-version');
    assert.equal(shown.textContent, '…');
    version.resolve('1.0.3');
    await until(() => shown.textContent !== '…');
    assert.equal(box().querySelector('.settings-about-version-line').textContent, '当前版本 v1.0.3');
    assert.equal(box().querySelectorAll('.settings-about-list li').length, 3);
    const update = box().querySelector('button.btn.settings-about-update');
    update.click();
    assert.equal(update.textContent, '检查中…');
    await until(() => toast());
    assert.equal(toast().textContent, '已是最新版本 v1.0.3');
    assert.equal(box().querySelector('.settings-about-update').textContent, '检查更新');
  });

  test('every section and About, as shown, name what this build does, never another system\'s parts', async () => {
    globalThis.__KELO_IPC__ = { label: 'main', invokeFramework: async () => '1.0.3' };
    await openSettingsDialog();
    const labels = [...box().querySelectorAll('.settings-nav-item')].map((b) => b.textContent);
    assert.ok(labels.includes('关于'));
    for (const label of labels) {
      await navTo(label);
      assert.doesNotMatch(box().textContent, /Windows|资源管理器|注册项/, label);
    }
    await navTo(labels[0]);
    assert.match(row('general.autostart').textContent, /登录桌面会话后.*XDG 自启动项/);
  });

  test('About says 未知 when the version cannot be read', async () => {
    globalThis.__KELO_IPC__ = {
      label: 'main',
      invokeFramework: async () => {
        throw 'no version';
      },
    };
    await openSettingsDialog();
    await navTo('关于');
    await until(() => box().querySelector('.settings-about-version').textContent !== '…');
    assert.equal(box().querySelector('.settings-about-version').textContent, '未知');
  });
});
