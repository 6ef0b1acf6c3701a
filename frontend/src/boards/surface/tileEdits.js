// Edits of one tile on the surface: what a blank tile becomes, a smart tile's rule, titles, and the flags its
// frame shows (locked, rolled up, opacity, view, pinned chrome). Each changes the tile record in the board,
// brings the pane and the frame in line, and marks the content for the next save.
import { promptDialog, showToast } from '../../kit/dialogs.js';
import { ipc } from '../../host/ipcClient.js';
import { normalizeTileTitle } from './model/surfaceModel.js';
import { applyFrameFlags, setFrameTitle } from './tileFrame.js';

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

/** A blank tile's choice: a fence at once, or a folder picked by the user (one picker per tile at a time). */
export async function configureBlankTile(surface, id, choice) {
  const tile = surface.tileById(id);
  if (!tile || tile.data.kind !== 'blank') return;
  if (choice === 'fence') {
    surface.setTileFence(id);
    return;
  }
  if (choice !== 'folder' || surface.blankConfiguring.has(id)) return;
  surface.blankConfiguring.add(id);
  const api = surface.paneOptions.api ?? ipc;
  try {
    let path;
    try {
      path = await api.pickFolder('选择要映射到格子的文件夹');
    } catch {
      console.warn('native folder picker unavailable');
      path = await promptDialog({
        title: '映射到文件夹',
        label: '输入目录路径',
        initial: surface.desktopRoots[0] ?? '',
        confirmText: '映射',
      });
    }
    if (!path) return;
    const canonical = await api.canonicalize(path);
    if (surface.tileById(id)?.data.kind === 'blank') surface.setTileFolder(id, canonical);
  } catch (error) {
    showToast(`无法映射到文件夹：${errorText(error)}`, 'error');
  } finally {
    surface.blankConfiguring.delete(id);
  }
}

/** The tile gets new data and, with it, a new pane of its kind; answers the pane. */
export function replaceTileData(surface, id, data) {
  const tile = surface.tileById(id);
  if (!tile) return null;
  tile.data = data;
  tile.title = null;
  surface.destroyPane(id);
  const pane = surface.createPaneFor(tile);
  surface.render();
  surface.markActive();
  pane.reload();
  surface.scheduleSave('content');
  return pane;
}

export function updateSmartRule(surface, id, rule, title) {
  const tile = surface.tileById(id);
  const pane = surface.builtPane(id);
  if (!tile || tile.data.kind !== 'smart') return false;
  tile.data.rule = structuredClone(rule);
  tile.title = title;
  if (pane) {
    pane.restoreSmart(tile.data.rule, title);
    pane.setUserTitle(title || null);
    pane.reload();
  }
  const frame = surface.frameOf(id);
  if (frame) setFrameTitle(frame, pane?.displayTitle ?? String(title ?? ''));
  surface.scheduleSave('content');
  return true;
}

export function setTileTitle(surface, id, text) {
  const tile = surface.tileById(id);
  if (!tile) return false;
  const title = normalizeTileTitle(text);
  if (title !== tile.title) {
    tile.title = title;
    surface.panes.get(id)?.setUserTitle(title);
    surface.refreshTitles();
    surface.scheduleSave('content');
  }
  return true;
}

// ---- flags ----

/** Changes the tile's flags by `change` and shows them on its frame; answers the tile, or null. */
export function changeFlag(surface, id, change) {
  const tile = surface.tileById(id);
  if (!tile) return null;
  change(tile);
  const frame = surface.frameOf(id);
  if (frame) applyFrameFlags(frame, tile);
  surface.scheduleSave('content');
  return tile;
}

export function toggleLocked(surface, id) {
  changeFlag(surface, id, (tile) => (tile.locked = !tile.locked));
}

export function toggleRolledUp(surface, id) {
  if (!changeFlag(surface, id, (tile) => (tile.rolledUp = !tile.rolledUp))) return;
  surface.updateFrameBox(id);
  surface.panes.get(id)?.onResize?.();
}

export function setTileOpacity(surface, id, value) {
  changeFlag(surface, id, (tile) => {
    if (value === null || value === undefined || !Number.isFinite(Number(value))) delete tile.opacity;
    else tile.opacity = Math.min(100, Math.max(0, Math.round(Number(value))));
  });
}

export function setTileViewMode(surface, id, mode) {
  if (!changeFlag(surface, id, (tile) => (tile.viewMode = mode))) return;
  surface.panes.get(id)?.setFixedViewMode?.(mode);
}

export function setTileChromePinned(surface, id, pinned) {
  if (!changeFlag(surface, id, (tile) => (tile.chromePinned = Boolean(pinned)))) return;
  surface.panes.get(id)?.onResize?.();
}
