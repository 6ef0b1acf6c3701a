import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createLocalStore,
  defaultViewState,
  followStorageEvents,
  getFolderView,
  jsonStorage,
  normalizeFolderViews,
  normalizeLocalSettings,
  normalizePaneTabs,
  normalizeViewState,
  rememberFolderView,
} from '../../../frontend/src/store/localSettings.js';

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => (data.has(key) ? data.get(key) : null),
    setItem: (key, value) => data.set(key, String(value)),
  };
}

function withStorage(storage, body) {
  const saved = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
  Object.defineProperty(globalThis, 'localStorage', { configurable: true, get: () => storage });
  try {
    return body();
  } finally {
    if (saved) Object.defineProperty(globalThis, 'localStorage', saved);
    else delete globalThis.localStorage;
  }
}

const DEFAULTS = {
  showHidden: false,
  colorFilter: true,
  groupKey: 'none',
  groupAsc: true,
  folderViews: {},
};
const EMPTY_TABS = [0, 1, 2, 3].map(() => ({ paths: [], active: 0 }));
const view = (overrides = {}) => ({ ...defaultViewState('none', true), ...overrides });

test('json storage: fallbacks for absent, unreadable and unparsable values; null stays null', () => {
  const storage = memoryStorage({ good: '{"a":1}', bad: '{oops', nothing: 'null' });
  withStorage(storage, () => {
    assert.deepEqual(jsonStorage.get('good', 'fb'), { a: 1 });
    assert.equal(jsonStorage.get('bad', 'fb'), 'fb');
    assert.equal(jsonStorage.get('absent', 'fb'), 'fb');
    assert.equal(jsonStorage.get('nothing', 'fb'), null);
    jsonStorage.set('k', { b: [1] });
    assert.equal(storage.data.get('k'), '{"b":[1]}');
  });
  const broken = {
    getItem() {
      throw new Error('SecurityError');
    },
    setItem() {
      throw new Error('QuotaExceededError');
    },
  };
  withStorage(broken, () => {
    assert.equal(jsonStorage.get('good', 'fb'), 'fb');
    assert.doesNotThrow(() => jsonStorage.set('k', 1));
  });
  withStorage(undefined, () => assert.equal(jsonStorage.get('k', 7), 7));
});

test('the store built from empty storage holds the defaults', () => {
  const store = withStorage(memoryStorage(), () => createLocalStore());
  assert.deepEqual(store.settings, DEFAULTS);
  assert.deepEqual(store.favorites, []);
  assert.deepEqual(store.paneTabs, EMPTY_TABS);
  assert.equal(store.clipboard, null);
});

test('local settings are repaired member by member', () => {
  const cases = [
    ['{oops', DEFAULTS],
    [null, DEFAULTS],
    [[], DEFAULTS],
    [{ showHidden: 'true', groupKey: 'Size', colorFilter: 0 }, DEFAULTS],
    [
      { showHidden: true, colorFilter: false, groupKey: 'size', groupAsc: false, zoom: 3 },
      { showHidden: true, colorFilter: false, groupKey: 'size', groupAsc: false, folderViews: {} },
    ],
  ];
  for (const [value, expected] of cases) {
    assert.deepEqual(normalizeLocalSettings(value), expected, JSON.stringify(value));
  }
  const fresh = normalizeLocalSettings({});
  fresh.folderViews['/a'] = view();
  assert.deepEqual(normalizeLocalSettings({}).folderViews, {}, 'every result has its own map');
});

test('folder views take their defaults from the stored global grouping', () => {
  const settings = normalizeLocalSettings({
    groupKey: 'type',
    groupAsc: false,
    folderViews: {
      '/home/u': { sortKey: 'size', viewMode: 'tiles' },
      '': { sortKey: 'size' },
      '/bad': 'details',
      '/null': null,
      '/list': { viewMode: 'list', sortAsc: false, groupKey: 'Name', groupAsc: 1 },
    },
  });
  assert.deepEqual(settings.folderViews, {
    '/home/u': { sortKey: 'size', sortAsc: true, groupKey: 'type', groupAsc: false, viewMode: 'details' },
    '/list': { sortKey: 'name', sortAsc: false, groupKey: 'type', groupAsc: false, viewMode: 'list' },
  });
  assert.deepEqual(normalizeViewState('x', view()), view());
  assert.deepEqual(normalizeFolderViews('x', view()), {});
});

test('only the newest 200 folder views are kept', () => {
  const stored = {};
  for (let index = 0; index < 250; index += 1) stored[`/f${index}`] = { sortKey: 'size' };
  const views = normalizeFolderViews(stored, view());
  const keys = Object.keys(views);
  assert.equal(keys.length, 200);
  assert.equal(keys[0], '/f50');
  assert.equal(keys[199], '/f249');
  assert.deepEqual(Object.keys(normalizeFolderViews(stored, view(), 3)), ['/f247', '/f248', '/f249']);
});

test('remembering a folder view makes it the newest and drops the oldest beyond 200', () => {
  const map = { '/a': view(), '/b': view(), '/c': view() };
  const moved = rememberFolderView(map, '/a', view({ viewMode: 'list' }));
  assert.deepEqual(Object.keys(moved), ['/b', '/c', '/a']);
  assert.equal(moved['/a'].viewMode, 'list');
  assert.deepEqual(Object.keys(map), ['/a', '/b', '/c'], 'the given map is never changed');
  assert.equal(map['/a'].viewMode, 'details');
  assert.equal(rememberFolderView(map, '', view()), map);

  const full = {};
  for (let index = 0; index < 200; index += 1) full[`/f${index}`] = view();
  const trimmed = rememberFolderView(full, '/new', view());
  assert.equal(Object.keys(trimmed).length, 200);
  assert.equal(Object.keys(trimmed)[0], '/f1');
  assert.equal(Object.keys(trimmed)[199], '/new');

  const state = view();
  const kept = rememberFolderView({}, '/x', state);
  state.sortKey = 'size';
  assert.equal(kept['/x'].sortKey, 'name', 'the state is copied');

  const odd = rememberFolderView({}, '__proto__', view());
  assert.deepEqual(Object.keys(odd), ['__proto__'], 'an odd path is an ordinary member');
  assert.equal(Object.getPrototypeOf(odd), Object.prototype);
});

test('getFolderView answers copies', () => {
  const defaults = view();
  const map = { '/a': view({ sortKey: 'size' }) };
  const got = getFolderView(map, '/a', defaults);
  got.sortKey = 'type';
  assert.equal(map['/a'].sortKey, 'size');
  const fallback = getFolderView(map, '/missing', defaults);
  assert.deepEqual(fallback, defaults);
  assert.notEqual(fallback, defaults);
  assert.deepEqual(getFolderView(map, '', defaults), defaults);
  assert.deepEqual(getFolderView(map, 'toString', defaults), defaults);
});

test('legacy pane tabs: strings, tab sets, clamping and the older path record', () => {
  const cases = [
    [['/a', '/b', '/c', '/d'], ['/a', '/b', '/c', '/d'].map((path) => ({ paths: [path], active: 0 }))],
    [
      [
        { paths: ['/a', 3, '/b'], active: 7 },
        { paths: [5] },
        { paths: ['/a', '/b'], active: '1.9' },
        { paths: ['/a', '/b'], active: -3 },
      ],
      [
        { paths: ['/a', '/b'], active: 1 },
        { paths: [], active: 0 },
        { paths: ['/a', '/b'], active: 1 },
        { paths: ['/a', '/b'], active: 0 },
      ],
    ],
    [
      [{ paths: ['/a'], active: 'x' }, { paths: '/a' }, 7, null, '/extra'],
      [{ paths: ['/a'], active: 0 }, { paths: [], active: 0 }, { paths: [], active: 0 }, { paths: [], active: 0 }],
    ],
    [{ paths: ['/a'] }, EMPTY_TABS],
    [null, EMPTY_TABS],
  ];
  for (const [value, expected] of cases) {
    assert.deepEqual(normalizePaneTabs(value), expected, JSON.stringify(value));
  }
  const many = Array.from({ length: 70 }, (_, index) => `/p${index}`);
  const [set] = normalizePaneTabs([{ paths: many, active: 69 }], 1);
  assert.equal(set.paths.length, 64);
  assert.equal(set.paths[63], '/p63');
  assert.equal(set.active, 63);
});

test('the store falls back to the older path record only when the tab record is absent or null', () => {
  const paths = JSON.stringify(['/a', '/b', '/c', '/d']);
  const fromPaths = withStorage(memoryStorage({ 'kelo.panePaths': paths }), () => createLocalStore());
  assert.deepEqual(fromPaths.paneTabs.map((set) => set.paths), [['/a'], ['/b'], ['/c'], ['/d']]);
  const nullTabs = withStorage(memoryStorage({ 'kelo.paneTabs': 'null', 'kelo.panePaths': paths }), () =>
    createLocalStore(),
  );
  assert.equal(nullTabs.paneTabs[0].paths[0], '/a');
  const unreadable = withStorage(memoryStorage({ 'kelo.paneTabs': '{x', 'kelo.panePaths': paths }), () =>
    createLocalStore(),
  );
  assert.equal(unreadable.paneTabs[0].paths[0], '/a');
  const tabs = withStorage(
    memoryStorage({ 'kelo.paneTabs': '[{"paths":["/t"],"active":0}]', 'kelo.panePaths': paths }),
    () => createLocalStore(),
  );
  assert.deepEqual(tabs.paneTabs[0], { paths: ['/t'], active: 0 });
  assert.deepEqual(tabs.paneTabs[1], { paths: [], active: 0 });
});

test('favourites are kept as stored and settings are saved whole', () => {
  const storage = memoryStorage({
    'kelo.favorites': '[{"name":"工作","paths":["/w"]},"odd"]',
    'kelo.settings': '{"showHidden":true,"extra":1}',
  });
  const store = withStorage(storage, () => createLocalStore());
  assert.deepEqual(store.favorites, [{ name: '工作', paths: ['/w'] }, 'odd']);
  store.settings.colorFilter = false;
  store.settings.folderViews = rememberFolderView(store.settings.folderViews, '/w', view());
  withStorage(storage, () => store.saveSettings());
  assert.deepEqual(JSON.parse(storage.data.get('kelo.settings')), {
    showHidden: true,
    colorFilter: false,
    groupKey: 'none',
    groupAsc: true,
    folderViews: { '/w': view() },
  });
});

test("reload takes in another page's save into the same settings object, so the next save keeps it", () => {
  const storage = memoryStorage({ 'kelo.settings': '{"showHidden":false,"colorFilter":true}' });
  const store = withStorage(storage, () => createLocalStore());
  const held = store.settings;
  const reloaded = [];
  const stop = store.onReload((settings) => reloaded.push(settings.showHidden));
  const other = { showHidden: true, groupKey: 'size', folderViews: { '/w': view() } };
  storage.data.set('kelo.settings', JSON.stringify(other));
  withStorage(storage, () => store.reload());
  assert.equal(store.settings, held);
  assert.deepEqual(held, { ...DEFAULTS, ...other });
  assert.deepEqual(reloaded, [true]);
  held.colorFilter = false;
  withStorage(storage, () => store.saveSettings());
  const saved = JSON.parse(storage.data.get('kelo.settings'));
  assert.deepEqual([saved.showHidden, saved.groupKey, saved.colorFilter], [true, 'size', false]);
  stop();
  storage.data.set('kelo.settings', '{oops');
  withStorage(storage, () => store.reload());
  assert.deepEqual(reloaded, [true], 'an ended listener hears nothing');
  assert.deepEqual(held, DEFAULTS, 'unreadable storage reloads as the defaults');
});

test('storage events reload the store for its own key and for a cleared storage only', () => {
  const target = new EventTarget();
  const storeEvent = (key) => Object.assign(new Event('storage'), { key });
  let reloads = 0;
  const store = { reload: () => (reloads += 1) };
  const stop = followStorageEvents(store, target);
  for (const key of ['kelo.settings', null, 'kelo.favorites', 'other']) target.dispatchEvent(storeEvent(key));
  assert.equal(reloads, 2);
  stop();
  target.dispatchEvent(storeEvent('kelo.settings'));
  assert.equal(reloads, 2);
  assert.doesNotThrow(() => followStorageEvents(store, undefined)());
});
