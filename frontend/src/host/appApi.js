// The application host's own commands that the pages call through `ipc`: system settings pages, the trash,
// the double-click time, autostart.
import { invoke } from '../framework/core.js';

export const appApi = {
  openWindowsSettings: (page) => invoke('open_windows_settings', { page }),
  emptyRecycleBin: () => invoke('empty_recycle_bin', {}),
  systemDoubleClickTime: () => invoke('double_click_time', {}),
  autostartGet: () => invoke('autostart_get', {}),
  autostartSet: (enabled) => invoke('autostart_set', { enabled }),
};
