// The pages' view of the host's settings document: schema, defaults, load,
// save as a merge patch, and change notices.

import { SETTINGS_CHANGED_EVENT, settingsApi } from '../../host/settingsApi.js';

export { SETTINGS_CHANGED_EVENT };

export const ICON_SIZES = Object.freeze(['auto', 'large', 'medium', 'small']);
export const SORT_BY = Object.freeze(['none', 'name', 'modified', 'type', 'size']);

export const DEFAULT_APP_SETTINGS = Object.freeze({
  desktop: Object.freeze({
    takeover: true,
    iconSize: 'auto',
    sortBy: 'none',
    sortDescending: false,
    autoArrange: false,
  }),
});

function asObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? value : {};
}

const pickBoolean = (value, fallback) => (typeof value === 'boolean' ? value : fallback);
const pickOneOf = (allowed, value, fallback) =>
  typeof value === 'string' && allowed.includes(value) ? value : fallback;

/** A complete, valid settings object; each member is judged on its own. */
export function normalizeAppSettings(value, defaults = DEFAULT_APP_SETTINGS) {
  const stored = asObject(asObject(value).desktop);
  const base = defaults.desktop;
  return {
    ...defaults,
    desktop: {
      takeover: pickBoolean(stored.takeover, base.takeover),
      iconSize: pickOneOf(ICON_SIZES, stored.iconSize, base.iconSize),
      sortBy: pickOneOf(SORT_BY, stored.sortBy, base.sortBy),
      sortDescending: pickBoolean(stored.sortDescending, base.sortDescending),
      autoArrange: pickBoolean(stored.autoArrange, base.autoArrange),
    },
  };
}

/** Never rejects: a failed read gives the defaults. */
export async function loadAppSettings() {
  try {
    return normalizeAppSettings(await settingsApi.get());
  } catch (error) {
    console.warn('failed to load settings; using defaults', error);
    return normalizeAppSettings({});
  }
}

/** Sends a JSON Merge Patch; resolves with the whole merged document as the host wrote it. */
export async function saveAppSettings(patch) {
  return normalizeAppSettings(await settingsApi.set(patch));
}

/** Returns the function that ends the subscription, also when called before it is in place. */
export function onAppSettingsChanged(callback) {
  let disposed = false;
  let unlisten = null;
  const end = (stop) => {
    try {
      Promise.resolve(stop()).catch(() => {});
    } catch {
      // Nothing to do: the subscription is gone either way.
    }
  };
  new Promise((resolve) => {
    resolve(
      settingsApi.listenChanged((event) => {
        if (!disposed) callback(normalizeAppSettings(event && event.payload));
      }),
    );
  })
    .then((stop) => {
      if (typeof stop !== 'function') return;
      if (disposed) end(stop);
      else unlisten = stop;
    })
    .catch(() => {});
  return () => {
    if (disposed) return;
    disposed = true;
    if (unlisten) {
      const stop = unlisten;
      unlisten = null;
      end(stop);
    }
  };
}

export const ICON_SIZE_LARGE_PX = 44;
export const ICON_SIZE_MEDIUM_PX = 28;

/**
 * Only the pixel size decides. Some callers pass the pixel size alone; the setting is then absent
 * and the single argument is the size.
 */
export function iconSizeFromPixels(setting, pixels) {
  const size = arguments.length < 2 ? setting : pixels;
  if (size >= ICON_SIZE_LARGE_PX) return 'large';
  if (size >= ICON_SIZE_MEDIUM_PX) return 'medium';
  return 'small';
}
