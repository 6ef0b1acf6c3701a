// The board store's commands and the desktop window's, one wrapper each, answering the command's promise
// unchanged (resolved with the JSON answer, rejected with the host's error text); beside them the board
// events as subscriptions that hand back a disposable.
import { invoke } from '../framework/core.js';
import { subscribe } from './events.js';

export const boardClient = Object.freeze({
  list: () => invoke('board_list', {}),
  load: (id) => invoke('board_load', { id }),
  save: (board) => invoke('board_save', { id: board?.id, board }),
  patch: (id, patch) => invoke('board_patch', { id, patch }),
  remove: (id) => invoke('board_delete', { id }),
  current: () => invoke('board_current', {}),
  // No id (or null) clears the current board.
  setCurrent: (id) => invoke('board_set_current', { id }),
  desktop: () => invoke('board_desktop', {}),
  moveTile: (from, to, tileId) => invoke('board_move_tile', { from, to, tileId }),
  openWindow: (id) => invoke('open_board_window', { id }),
  openDesktop: () => invoke('open_desktop_window', {}),
  closeDesktopWindow: () => invoke('close_desktop_window', {}),
  screenBounds: () => invoke('desktop_screen_bounds', {}),
  desktopLayoutProfiles: () => invoke('desktop_layout_profiles_get', {}),
  desktopLayoutProfileSave: (fingerprint, rects) => invoke('desktop_layout_profile_save', { fingerprint, rects }),
  setDesktopHitRects: (rects) => invoke('desktop_set_hit_rects', { rects }),
});

/** Tells the host's watchdog that this board window came up; nobody waits for the answer. */
export function notifyBoardWindowReady() {
  try {
    invoke('board_window_ready', {}).catch(() => {});
  } catch {
    // Without a bridge there is no watchdog to tell.
  }
}

/** handler({id, reason, rev, domains}) for every "board://changed". */
export function onBoardChanged(handler) {
  return subscribe('board://changed', (payload) => handler(payload));
}

/** handler(text) for every "board://window-failed" (sent to the main window alone). */
export function onBoardWindowFailed(handler) {
  return subscribe('board://window-failed', (payload) => handler(payload));
}

/** handler(bounds) for every "desktop://bounds" (sent to the desktop window alone). */
export function onDesktopBounds(handler) {
  return subscribe('desktop://bounds', (payload) => handler(payload));
}

/** handler() once a second while the desktop layer is up. */
export function onDesktopTick(handler) {
  return subscribe('desktop://tick', () => handler());
}
