// The shell integration's commands: menus, Properties, icons and thumbnails, lockers, clipboard, drag-out.
import { invoke } from '../framework/core.js';

export const shellApi = {
  shellItemIcon: (key, modifiedMs = 0, size = 64) => invoke('shell_item_icon', { key, modifiedMs, size }),
  showProperties: (paths) => invoke('show_properties_cmd', { paths }),
  closePathLockers: (paths, force) => invoke('close_path_lockers', { paths, force }),
  getThumbnail: (source, modifiedMs, size = 128) => invoke('get_thumbnail', { source, modifiedMs, size }),
  shellIcon: (source, modifiedMs, size = 64) => invoke('shell_icon', { source, modifiedMs, size }),
  shellMenuItems: (paths, x, y, extended = false) => invoke('shell_menu_items', { paths, x, y, extended }),
  shellMenuBackground: (folder, x, y, custom = []) =>
    invoke('shell_menu_background', { folder, x, y, custom: custom ?? [] }),
  shellMenuDesktopBackground: (desktopPath, x, y, custom = []) =>
    invoke('shell_menu_desktop_background', { desktopPath, x, y, custom: custom ?? [] }),
  pruneThumbnails: (keep = 800) => invoke('prune_thumbnails', { keep }),
  clipboardSetFiles: (paths, cut) => invoke('clipboard_set_files', { paths, cut }),
  clipboardGetFiles: () => invoke('clipboard_get_files', {}),
  dragOut: (paths, forceCopy = false) => invoke('drag_out', { paths, forceCopy }),
};
