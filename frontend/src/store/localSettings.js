// The front end's own view preferences, kept in the web view's local storage,
// and the page's in-memory file clipboard.

export const SETTINGS_KEY = 'kelo.settings';
export const FAVORITES_KEY = 'kelo.favorites';
export const PANE_TABS_KEY = 'kelo.paneTabs';
export const PANE_PATHS_KEY = 'kelo.panePaths';

export const MAX_FOLDER_VIEWS = 200;
export const MAX_TABS = 64;

export const GROUP_KEYS = Object.freeze(['none', 'name', 'type', 'modified', 'size']);
export const SORT_KEYS = Object.freeze(['name', 'size', 'modified', 'type']);
export const VIEW_MODES = Object.freeze(['details', 'large', 'small', 'list']);

export const DEFAULT_LOCAL_SETTINGS = Object.freeze({
  showHidden: false,
  colorFilter: true,
  groupKey: 'none',
  groupAsc: true,
  folderViews: Object.freeze({}),
});

function isObject(value) {
  return typeof value === 'object' && value !== null;
}

function isMap(value) {
  return isObject(value) && !Array.isArray(value);
}

const isBoolean = (value) => typeof value === 'boolean';
const oneOf = (allowed) => (value) => typeof value === 'string' && allowed.includes(value);

export const jsonStorage = {
  get(key, fallback) {
    try {
      const text = globalThis.localStorage.getItem(key);
      return text === null ? fallback : JSON.parse(text);
    } catch {
      return fallback;
    }
  },
  set(key, value) {
    try {
      globalThis.localStorage.setItem(key, JSON.stringify(value));
    } catch {
      // Storage unavailable or full: the page goes on with its in-memory values.
    }
  },
};

export function defaultViewState(groupKey, groupAsc) {
  return { sortKey: 'name', sortAsc: true, groupKey, groupAsc, viewMode: 'details' };
}

const VIEW_STATE_RULES = {
  sortKey: oneOf(SORT_KEYS),
  sortAsc: isBoolean,
  groupKey: oneOf(GROUP_KEYS),
  groupAsc: isBoolean,
  viewMode: oneOf(VIEW_MODES),
};

export function normalizeViewState(value, defaults) {
  const state = { ...defaults };
  if (!isObject(value)) return state;
  for (const [member, valid] of Object.entries(VIEW_STATE_RULES)) {
    if (valid(value[member])) state[member] = value[member];
  }
  return state;
}

function lastEntries(entries, max) {
  return entries.slice(Math.max(0, entries.length - max));
}

// Object.fromEntries keeps odd keys such as "__proto__" as ordinary members.
export function normalizeFolderViews(value, defaults, max = MAX_FOLDER_VIEWS) {
  if (!isMap(value)) return {};
  const entries = [];
  for (const [path, state] of Object.entries(value)) {
    if (path === '' || !isObject(state)) continue;
    entries.push([path, normalizeViewState(state, defaults)]);
  }
  return Object.fromEntries(lastEntries(entries, max));
}

export function normalizeLocalSettings(value) {
  const settings = { ...DEFAULT_LOCAL_SETTINGS, folderViews: {} };
  if (!isMap(value)) return settings;
  for (const member of ['showHidden', 'colorFilter', 'groupAsc']) {
    if (isBoolean(value[member])) settings[member] = value[member];
  }
  if (oneOf(GROUP_KEYS)(value.groupKey)) settings.groupKey = value.groupKey;
  settings.folderViews = normalizeFolderViews(
    value.folderViews,
    defaultViewState(settings.groupKey, settings.groupAsc),
  );
  return settings;
}

export function getFolderView(map, path, defaults) {
  if (path && isMap(map) && Object.hasOwn(map, path)) return { ...map[path] };
  return { ...defaults };
}

export function rememberFolderView(map, path, state, max = MAX_FOLDER_VIEWS) {
  if (!path) return map;
  const entries = Object.entries(map || {}).filter(([key]) => key !== path);
  entries.push([path, { ...state }]);
  return Object.fromEntries(lastEntries(entries, max));
}

function emptyTabSet() {
  return { paths: [], active: 0 };
}

function normalizeTabSet(value) {
  if (typeof value === 'string') return { paths: [value], active: 0 };
  if (!isObject(value) || !Array.isArray(value.paths)) return emptyTabSet();
  const paths = value.paths.filter((path) => typeof path === 'string').slice(0, MAX_TABS);
  if (paths.length === 0) return emptyTabSet();
  const wanted = Number(value.active);
  const active = Number.isFinite(wanted) ? Math.min(Math.max(Math.trunc(wanted), 0), paths.length - 1) : 0;
  return { paths, active };
}

export function normalizePaneTabs(value, count = 4) {
  const sets = [];
  for (let index = 0; index < count; index += 1) {
    sets.push(Array.isArray(value) ? normalizeTabSet(value[index]) : emptyTabSet());
  }
  return sets;
}

/**
 * The page's store, read from `storage` at start. Components change `settings` in place, then save. Another
 * page's save reaches this one through reload() (see followStorageEvents), so that this page's next save
 * writes its change over the other page's values instead of over an old copy of them.
 */
export function createLocalStore(storage = jsonStorage) {
  const storedTabs = storage.get(PANE_TABS_KEY, null);
  const reloadListeners = new Set();
  const store = {
    settings: normalizeLocalSettings(storage.get(SETTINGS_KEY, null)),
    favorites: storage.get(FAVORITES_KEY, []),
    paneTabs: normalizePaneTabs(storedTabs !== null ? storedTabs : storage.get(PANE_PATHS_KEY, null)),
    clipboard: null,
    saveSettings() {
      storage.set(SETTINGS_KEY, store.settings);
    },
    /** Takes in the stored settings; the object keeps its identity, for the views that hold it. */
    reload() {
      const fresh = normalizeLocalSettings(storage.get(SETTINGS_KEY, null));
      for (const member of Object.keys(store.settings)) {
        if (!Object.hasOwn(fresh, member)) delete store.settings[member];
      }
      Object.assign(store.settings, fresh);
      for (const listener of [...reloadListeners]) {
        try {
          listener(store.settings);
        } catch (error) {
          console.error('local settings reload listener failed', error);
        }
      }
    },
    /** Calls listener(settings) after every reload; answers the function that ends it. */
    onReload(listener) {
      reloadListeners.add(listener);
      return () => reloadListeners.delete(listener);
    },
  };
  return store;
}

/**
 * Reloads the store whenever another page of the program writes or clears its key (a page never hears
 * its own writes). Answers the function that stops following.
 */
export function followStorageEvents(store, target = globalThis.window) {
  if (!target || typeof target.addEventListener !== 'function') return () => {};
  const onStorage = (event) => {
    if (event.key === SETTINGS_KEY || event.key === null) store.reload();
  };
  target.addEventListener('storage', onStorage);
  return () => target.removeEventListener('storage', onStorage);
}

export const localStore = createLocalStore();
followStorageEvents(localStore);
