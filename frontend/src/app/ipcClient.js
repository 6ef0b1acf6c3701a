// The front end's doorway to the host's commands: one wrapper per command, the file URL helper, and the
// subscriptions to folder changes, transfer progress and files dragged in from other programs. Wrappers pass
// the framework's promise through untouched; what to do with a failure is the caller's choice.
import { convertFileSrc, invoke, listen } from '../framework/core.js';
import { DRAG_DROP_EVENTS, getCurrentWindow } from '../framework/window.js';

export function fileSrc(path) {
  return convertFileSrc(path, 'asset');
}

export const ipc = {
  listDir: (path, showHidden) => (path ? invoke('list_dir', { path, showHidden }) : Promise.resolve([])),
  entriesForPaths: (paths) => invoke('entries_for_paths', { paths }),
  desktopIconsSnapshot: () => invoke('desktop_icons_snapshot', {}),
  desktopViewState: () => invoke('desktop_view_state', {}),
  desktopSetViewFlags: (flags) => {
    const args = {};
    if (flags?.autoArrange !== undefined) args.autoArrange = flags.autoArrange;
    if (flags?.snapToGrid !== undefined) args.snapToGrid = flags.snapToGrid;
    return invoke('desktop_set_view_flags', args);
  },
  desktopSetShowIcons: (show) => invoke('desktop_set_show_icons', { show }),
  desktopIconsMove: (items) => invoke('desktop_icons_move', { items }),
  desktopLooseGet: () => invoke('desktop_loose_get', {}),
  desktopLooseSet: (data) => invoke('desktop_loose_set', { data }),
  desktopNativeOverlayHidden: () => invoke('desktop_native_overlay_hidden', {}),
  cursorOverOtherApp: () => invoke('cursor_over_other_app', {}),
  openWindowsSettings: (page) => invoke('open_windows_settings', { page }),
  desktopExplorerIconSize: () => invoke('desktop_explorer_icon_size', {}),
  emptyRecycleBin: () => invoke('empty_recycle_bin', {}),
  desktopShellItems: () => invoke('desktop_shell_items', {}),
  shellItemIcon: (key, modifiedMs = 0, size = 64) => invoke('shell_item_icon', { key, modifiedMs, size }),
  openShellItem: (key) => invoke('open_shell_item', { key }),
  pickFolder: (title = '选择文件夹') => invoke('pick_folder', { title }),
  roots: () => invoke('roots', {}),
  knownDirs: () => invoke('known_dirs', {}),
  canonicalize: (path) => invoke('canonicalize', { path }),
  submitAddress: (input, currentDir) => invoke('submit_address', { input, currentDir }),
  openPath: (path) => invoke('open_path', { path }),
  trashPaths: (paths) => invoke('trash_paths', { paths }),
  deletePaths: (paths) => invoke('delete_paths', { paths }),
  showProperties: (paths) => invoke('show_properties_cmd', { paths }),
  systemDoubleClickTime: () => invoke('double_click_time', {}),
  closePathLockers: (paths, force) => invoke('close_path_lockers', { paths, force }),
  newFolder: (path) => invoke('new_folder', { path }),
  newFile: (path) => invoke('new_file', { path }),
  renamePath: (oldPath, newPath) => invoke('rename_path', { oldPath, newPath }),
  copyPaths: (sources, destDir) => invoke('copy_paths', { sources, destDir }),
  movePaths: (sources, destDir) => invoke('move_paths', { sources, destDir }),
  openTerminal: (path) => invoke('open_terminal', { path }),
  watchDir: (path) => invoke('watch_dir', { path }),
  unwatchDir: () => invoke('unwatch_dir', {}),
  getThumbnail: (source, modifiedMs, size = 128) => invoke('get_thumbnail', { source, modifiedMs, size }),
  shellIcon: (source, modifiedMs, size = 64) => invoke('shell_icon', { source, modifiedMs, size }),
  transferEnqueue: (sources, destDir, op, conflict = 'rename') =>
    invoke('transfer_enqueue', { sources, destDir, op, conflict }),
  transferCancel: () => invoke('transfer_cancel', {}),
  transferList: () => invoke('transfer_list', {}),
  transferDismiss: (id) => invoke('transfer_dismiss', { id }),
  shellMenuItems: (paths, x, y, extended = false) => invoke('shell_menu_items', { paths, x, y, extended }),
  shellMenuBackground: (folder, x, y, custom = []) =>
    invoke('shell_menu_background', { folder, x, y, custom: custom ?? [] }),
  shellMenuDesktopBackground: (desktopPath, x, y, custom = []) =>
    invoke('shell_menu_desktop_background', { desktopPath, x, y, custom: custom ?? [] }),
  pruneThumbnails: (keep = 800) => invoke('prune_thumbnails', { keep }),
  readFileMeta: (path) => invoke('read_file_meta', { path }),
  fileSrc,
  calcDirSizes: (paths) => invoke('calc_dir_sizes', { paths }),
  cancelDirSizes: () => invoke('cancel_dir_sizes', {}),
  searchFiles: (root, query, limit = 300, skipHidden = true) =>
    invoke('search_files', { root, query, limit, skipHidden }),
  smartQuery: (rule) => invoke('smart_query', { rule }),
  autostartGet: () => invoke('autostart_get', {}),
  autostartSet: (enabled) => invoke('autostart_set', { enabled }),
  desktopRecoverTiles: () => invoke('desktop_recover_tiles', {}),
  clipboardSetFiles: (paths, cut) => invoke('clipboard_set_files', { paths, cut }),
  clipboardGetFiles: () => invoke('clipboard_get_files', {}),
  dragOut: (paths, forceCopy = false) => invoke('drag_out', { paths, forceCopy }),
};

// A subscription that is made in the background while its caller already holds the function that ends it;
// ending it before it is in place ends it as soon as it arrives.
function subscribe(event, handler, options) {
  let ended = false;
  let unlisten = null;
  listen(event, handler, options).then(
    (stop) => {
      if (ended) stop();
      else unlisten = stop;
    },
    () => {},
  );
  return () => {
    ended = true;
    unlisten?.();
    unlisten = null;
  };
}

export function onFsChanged(handler) {
  return subscribe('fs://changed', (event) => handler(event.payload));
}

export function onTransferUpdate(handler) {
  return subscribe('transfer://update', (event) => handler(event.payload));
}

function ownLabel() {
  try {
    return getCurrentWindow().label || null;
  } catch {
    return null;
  }
}

/** Connects files dragged in from other programs to target: over(point), drop({paths, position}), leave(). */
export function bindNativeDragDrop(target) {
  const label = ownLabel();
  const options = label ? { target: label } : {};
  const toPage = (position) => {
    const ratio = globalThis.devicePixelRatio || 1;
    return { x: (position?.x ?? 0) / ratio, y: (position?.y ?? 0) / ratio };
  };
  const stops = [
    subscribe(DRAG_DROP_EVENTS.enter, (event) => target.over(toPage(event.payload?.position)), options),
    subscribe(DRAG_DROP_EVENTS.over, (event) => target.over(toPage(event.payload?.position)), options),
    subscribe(
      DRAG_DROP_EVENTS.drop,
      (event) => target.drop({ paths: event.payload?.paths ?? [], position: toPage(event.payload?.position) }),
      options,
    ),
    subscribe(DRAG_DROP_EVENTS.leave, () => target.leave(), options),
  ];
  return () => stops.forEach((stop) => stop());
}
