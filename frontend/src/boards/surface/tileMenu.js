// The tile menu under a frame's "⋯" button: the surface's entries turned into context-menu items.
import { showContextMenu } from '../../kit/contextMenu.js';
import { MENU_ICONS } from '../../kit/icons.js';
import { DESKTOP_BOARD_ID } from '../model/boardModel.js';
import { tileMenuEntries } from './model/surfaceModel.js';

export const MENU_GAP = 2;

function actionOf(surface, id, entry) {
  switch (entry.act) {
    case 'rename':
      return () => surface.beginTitleEdit(id);
    case 'openInWindow':
      return () => surface.openBoardInWindow();
    case 'moveToDesktop':
      return () => surface.moveTileToDesktop(id);
    case 'viewMode':
      return () => surface.setTileViewMode(id, entry.value);
    case 'chromePinned':
      return () => surface.setTileChromePinned(id, entry.value);
    case 'opacity':
      return () => surface.setTileOpacity(id, entry.value);
    case 'close':
      return () => surface.requestCloseTile(id);
    default:
      return undefined;
  }
}

function toItems(surface, id, entries) {
  return entries.map((entry) => {
    if (entry.separator) return { separator: true };
    const item = { label: entry.label, icon: MENU_ICONS[entry.icon], checked: entry.checked, danger: entry.danger };
    if (entry.submenu) item.submenu = toItems(surface, id, entry.submenu);
    else item.action = actionOf(surface, id, entry);
    return item;
  });
}

export function tileMenuItems(surface, id) {
  const tile = surface.tileById(id);
  if (!tile) return [];
  const entries = tileMenuEntries({
    tile,
    view: surface.view,
    boardId: surface.id,
    desktopBoardId: DESKTOP_BOARD_ID,
    canOpenInWindow: typeof surface.host.openInWindow === 'function',
    canMoveToDesktop: typeof surface.host.onMoveToDesktop === 'function',
  });
  return toItems(surface, id, entries);
}

/** Opens the menu at the button's left edge, just below it. */
export function openTileMenu(surface, id, button) {
  const items = tileMenuItems(surface, id);
  if (!items.length || !button) return null;
  const box = button.getBoundingClientRect();
  return showContextMenu(box.left, box.bottom + MENU_GAP, items);
}
