import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeFramework } from '../support/fake-framework.mjs';

const {
  DEFAULT_APP_SETTINGS,
  iconSizeFromPixels,
  loadAppSettings,
  normalizeAppSettings,
  onAppSettingsChanged,
  saveAppSettings,
} = await import('../../../frontend/src/app/settings/appSettings.js');

const DEFAULT_DESKTOP = {
  takeover: true,
  iconSize: 'auto',
  sortBy: 'none',
  sortDescending: false,
  autoArrange: false,
};
const tick = () => new Promise((resolve) => setImmediate(resolve));

/** A fake event channel whose subscriptions complete only when the test says so. */
function deferredListen() {
  const pending = [];
  const handlers = new Set();
  const channel = {
    subscriptions: 0,
    unlistened: 0,
    listen(event, handler, options) {
      assert.equal(event, 'settings://changed');
      assert.equal(options, undefined, 'any target');
      channel.subscriptions += 1;
      return new Promise((resolve) => {
        pending.push(() => {
          handlers.add(handler);
          resolve(() => {
            channel.unlistened += 1;
            handlers.delete(handler);
          });
        });
      });
    },
    complete: () => pending.splice(0).forEach((finish) => finish()),
    emit: (payload) => [...handlers].forEach((handler) => handler({ event: 'settings://changed', payload })),
  };
  return channel;
}

beforeEach(() => {
  fakeFramework.invoke = async () => {
    throw new Error('unexpected invoke');
  };
  fakeFramework.listen = async () => () => {};
});

test('normalisation keeps valid members one by one and drops everything else', () => {
  const cases = [
    [{}, DEFAULT_DESKTOP],
    [null, DEFAULT_DESKTOP],
    [[], DEFAULT_DESKTOP],
    ['x', DEFAULT_DESKTOP],
    [{ desktop: [] }, DEFAULT_DESKTOP],
    [{ desktop: null }, DEFAULT_DESKTOP],
    [{ desktop: { iconSize: 'Large', sortBy: 3, takeover: 'false', autoArrange: 0 } }, DEFAULT_DESKTOP],
    [
      { desktop: { iconSize: 'small', sortBy: 'size', sortDescending: true, autoArrange: true, takeover: false } },
      { takeover: false, iconSize: 'small', sortBy: 'size', sortDescending: true, autoArrange: true },
    ],
    [
      { desktop: { takeover: false, zoom: 2 }, other: 1 },
      { ...DEFAULT_DESKTOP, takeover: false },
    ],
  ];
  for (const [value, desktop] of cases) {
    assert.deepEqual(normalizeAppSettings(value), { desktop }, JSON.stringify(value));
  }
  const result = normalizeAppSettings({});
  result.desktop.takeover = false;
  assert.equal(DEFAULT_APP_SETTINGS.desktop.takeover, true, 'results never share the defaults');
});

test('loading: the host answer normalised; a failure gives the defaults and a warning', async (t) => {
  const calls = [];
  fakeFramework.invoke = async (cmd, args) => {
    calls.push([cmd, args]);
    return { desktop: { sortBy: 'name', iconSize: 7 } };
  };
  assert.deepEqual(await loadAppSettings(), { desktop: { ...DEFAULT_DESKTOP, sortBy: 'name' } });
  assert.deepEqual(calls, [['settings_get', undefined]]);

  const warn = t.mock.method(console, 'warn', () => {});
  fakeFramework.invoke = async () => {
    throw 'settings.json: permission denied';
  };
  assert.deepEqual(await loadAppSettings(), { desktop: DEFAULT_DESKTOP });
  assert.deepEqual(warn.mock.calls[0].arguments, [
    'failed to load settings; using defaults',
    'settings.json: permission denied',
  ]);
});

test('saving sends the patch and answers the merged document; a failure passes unchanged', async () => {
  const calls = [];
  fakeFramework.invoke = async (cmd, args) => {
    calls.push([cmd, args]);
    return { desktop: { takeover: false, sortBy: 'type' }, other: true };
  };
  const patch = { desktop: { takeover: false } };
  assert.deepEqual(await saveAppSettings(patch), {
    desktop: { ...DEFAULT_DESKTOP, takeover: false, sortBy: 'type' },
  });
  assert.deepEqual(calls, [['settings_set', { patch }]]);

  fakeFramework.invoke = async () => {
    throw '无法写入设置';
  };
  await assert.rejects(saveAppSettings(patch), (error) => error === '无法写入设置');
});

test('change notices arrive normalised, in order, until unsubscribed', async () => {
  const channel = deferredListen();
  fakeFramework.listen = channel.listen;
  const seen = [];
  const stop = onAppSettingsChanged((settings) => seen.push(settings));
  channel.complete();
  await tick();
  channel.emit({ desktop: { iconSize: 'large' } });
  channel.emit('garbage');
  assert.deepEqual(seen, [
    { desktop: { ...DEFAULT_DESKTOP, iconSize: 'large' } },
    { desktop: DEFAULT_DESKTOP },
  ]);
  stop();
  stop();
  assert.equal(channel.unlistened, 1);
  channel.emit({ desktop: { iconSize: 'small' } });
  assert.equal(seen.length, 2);
});

test('unsubscribing before the subscription exists ends it as soon as it is made', async () => {
  const channel = deferredListen();
  fakeFramework.listen = channel.listen;
  const seen = [];
  const stop = onAppSettingsChanged((settings) => seen.push(settings));
  stop();
  assert.equal(channel.unlistened, 0);
  channel.complete();
  await tick();
  assert.equal(channel.unlistened, 1);
  channel.emit({ desktop: {} });
  assert.deepEqual(seen, []);
});

test('a failed subscription is swallowed', async () => {
  fakeFramework.listen = () => {
    throw new Error('no bridge');
  };
  const stop = onAppSettingsChanged(() => {});
  fakeFramework.listen = async () => {
    throw new Error('denied');
  };
  const stopAsync = onAppSettingsChanged(() => {});
  await tick();
  assert.doesNotThrow(stop);
  assert.doesNotThrow(stopAsync);
});

test('icon sizes from pixels: 28 and 44 are the steps; the setting does not matter', () => {
  const cases = [
    [27, 'small'],
    [28, 'medium'],
    [43, 'medium'],
    [44, 'large'],
    [48, 'large'],
  ];
  for (const [pixels, size] of cases) {
    assert.equal(iconSizeFromPixels('auto', pixels), size, `${pixels}`);
    assert.equal(iconSizeFromPixels('small', pixels), size, `${pixels} with another setting`);
    assert.equal(iconSizeFromPixels(pixels), size, `${pixels} alone`);
  }
});
