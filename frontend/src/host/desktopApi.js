// The desktop layer's commands that the pages call through `ipc`.
import { invoke } from '../framework/core.js';

export const desktopApi = {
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
  desktopExplorerIconSize: () => invoke('desktop_explorer_icon_size', {}),
  desktopShellItems: () => invoke('desktop_shell_items', {}),
  desktopRecoverTiles: () => invoke('desktop_recover_tiles', {}),
};
