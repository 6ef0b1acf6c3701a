// What each kind of tile makes of its pane, and the host object through which a pane reaches its surface.
// The host answers by tile id at the time of the call, never by a captured tile record: a blank tile turned
// into a folder keeps its id but gets a new record and a new pane.
import { showToast } from '../../kit/dialogs.js';
import { isOnDesktop } from '../model/fenceDropPlanner.js';
import { FENCE_TEXTS } from './fenceDrops.js';
import { FENCE_DEFAULT_TITLE, SMART_DEFAULT_TITLE, fixedViewModeFor } from './model/surfaceModel.js';

/** The pane's host for the tile `id` on the surface. */
export function paneHostFor(surface, id) {
  const tile = surface.tileById(id);
  return {
    setActive: () => surface.setActive(id),
    watch: (path) => surface.host.watch?.(path),
    fixedViewMode: fixedViewModeFor(surface.view, tile),
    onFixedViewModeChange: (mode) => surface.setTileViewMode(id, mode),
    onSelectionChange: () => surface.host.onSelectionChange?.(),
    onTabsChange: () => surface.takeTabsOf(id),
    // Its own frame only: every pane redraws its chrome as it loads, and a board has many.
    onTitleChange: () => surface.refreshTitle(id),
    onBlankConfigure: (_paneId, choice) => surface.configureBlankTile(id, choice),
    onFenceAdd: (paths) => surface.addFenceItems(id, paths),
    onFenceRemove: (paths) => surface.removeFenceItems(id, paths),
    onFenceReorder: (fenceId, paths, index) => surface.reorderFenceItems(fenceId, paths, index),
    onFenceDrop: (fenceId, paths, copy, payload) => surface.dropOnFence(fenceId, paths, copy, payload),
    onFenceMissing: (paths) => {
      if (surface.removeFenceItems(id, paths)) showToast(FENCE_TEXTS.missing(paths.length));
    },
    onTransferDone: (_payload, _destination, op, results) => surface.removeMovedFenceMembers(op, results),
    shouldMoveExternal: (paths) =>
      Array.isArray(paths) && paths.length > 0 && paths.every((path) => isOnDesktop(path, surface.desktopRoots)),
    provideCrossTile: (tabIndex) => ({
      sourceTile: id,
      tiles: () =>
        surface.visiblePanes.map((pane) => ({
          id: pane.id,
          root: pane.root,
          strip: pane.root.querySelector('.tab-strip') ?? pane.root,
        })),
      commit: (target) => surface.commitTabDrag(id, tabIndex, target),
    }),
  };
}

/** Puts the tile's kind, content and title into a fresh pane. */
export function restorePane(pane, tile) {
  const { data } = tile;
  switch (data.kind) {
    case 'smart':
      pane.restoreSmart(data.rule, tile.title || SMART_DEFAULT_TITLE);
      break;
    case 'fence':
      pane.restoreFence(data.items, tile.title || FENCE_DEFAULT_TITLE);
      break;
    case 'blank':
      pane.restoreBlank();
      break;
    default: {
      const tabs = data.tabs ?? { paths: [''], active: 0 };
      pane.restore(tabs.paths[tabs.active] ?? '', tabs);
    }
  }
  // A fresh pane has no title of its own, and the kind's title is already in place: drawing the pane's
  // chrome once more for nothing costs a board of many tiles dearly.
  if (tile.title != null || pane.userTitle != null) pane.setUserTitle(tile.title ?? null);
}
