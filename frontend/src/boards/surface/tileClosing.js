// Tiles leaving the board: closed after the user confirmed (the waiting save lands first, the page releases
// what it holds for the tile, a fence's items moved in from elsewhere go back), or sent on to another window
// or the desktop. One close question at a time.
import { confirmDialog } from '../../kit/dialogs.js';
import { activeAfterRemoval, closeQuestion, removeTileFromBoard } from './model/surfaceModel.js';
import { frameBox } from './tileFrame.js';

export async function openBoardInWindow(surface) {
  if (typeof surface.host.openInWindow !== 'function') return;
  // The window loads the board from its file: what was edited in the last 500 ms must be there.
  await surface.saves.settle();
  if (!surface.disposed) surface.host.openInWindow(surface.board);
}

export async function moveTileToDesktop(surface, id) {
  if (typeof surface.host.onMoveToDesktop !== 'function' || !surface.tileById(id)) return;
  await surface.saves.settle();
  if (!surface.disposed && surface.tileById(id)) await surface.host.onMoveToDesktop(id);
}

/** Asks first; answers true when the tile was closed. */
export async function requestCloseTile(surface, id) {
  const pane = surface.panes.get(id);
  if (!pane || surface.closeDialogOpen) return false;
  surface.closeDialogOpen = true;
  let confirmed = false;
  try {
    confirmed = await confirmDialog({
      title: '关闭格子',
      message: closeQuestion(pane.displayTitle, pane.tabCount),
      confirmText: '关闭格子',
      danger: true,
      anchor: pageCentreOf(surface, id),
    });
  } finally {
    surface.closeDialogOpen = false;
  }
  if (!confirmed || surface.disposed || !surface.panes.has(id)) return false;
  await surface.saves.settle();
  const tile = surface.tileById(id);
  if (!tile) return false;
  try {
    await surface.host.onTileClosing?.(tile);
  } catch (error) {
    console.error('failed to release native icons before closing', error);
  }
  await surface.restoreFenceOrigins(id);
  return surface.closeTile(id);
}

// The dialog sits in the page, the frames in the canvas: the canvas's own place in the page is added.
function pageCentreOf(surface, id) {
  const tile = surface.tileById(id);
  const drawn = surface.drawnRect(id);
  if (!tile || !drawn) return undefined;
  const box = frameBox(tile, drawn);
  const canvas = surface.root.getBoundingClientRect();
  return { x: canvas.left + box.x + box.w / 2, y: canvas.top + box.y + box.h / 2 };
}

/** Takes the tile out of the board, the layouts and the panes, and gives the active mark to another tile. */
export function removeTile(surface, id) {
  if (!removeTileFromBoard(surface.board, id)) return false;
  delete surface.layout.rects[id];
  surface.destroyPane(id);
  const next = activeAfterRemoval(surface.board.tiles, surface.activeId);
  if (next !== surface.activeId) {
    surface.activeId = next;
    surface.board.activeTileId = next || null;
    if (next) surface.host.onActiveChange?.(next);
    else {
      surface.host.watch?.('');
      surface.host.onActiveChange?.('');
    }
  }
  return true;
}

export function closeTile(surface, id) {
  if (!surface.panes.has(id)) return false;
  removeTile(surface, id);
  surface.render();
  surface.markActive();
  surface.scheduleSave('content', 'layout');
  return true;
}
