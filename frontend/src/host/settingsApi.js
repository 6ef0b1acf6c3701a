// The settings document's commands and change notice.
import { invoke, listen } from '../framework/core.js';

export const SETTINGS_CHANGED_EVENT = 'settings://changed';

export const settingsApi = {
  get: () => invoke('settings_get'),
  set: (patch) => invoke('settings_set', { patch }),
  /** Resolves with the function that ends the subscription, as the bridge's listen does. */
  listenChanged: (handler) => listen(SETTINGS_CHANGED_EVENT, handler),
};
