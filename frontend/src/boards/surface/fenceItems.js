// A fence tile's items as the surface changes them: the membership itself is fenceMembership's, over the
// board's tiles; here the fences' panes show the change, the save is marked and the page is told.
import {
  addFenceItems,
  removeFenceItems,
  removeMovedMembers,
  reorderFenceItems,
} from '../model/fenceMembership.js';

/** The fence tile's pane shows its items again. */
export function reloadFencePane(surface, id) {
  const tile = surface.tileById(id);
  const pane = surface.panes.get(id);
  if (tile?.data.kind === 'fence' && pane) pane.reloadFence(tile.data.items);
}

/** Adds the paths the fence does not hold yet; fences that held them let them go. */
export function addItems(surface, id, paths) {
  const change = addFenceItems(surface.board.tiles, id, paths);
  if (!change) return false;
  for (const other of change.touched) reloadFencePane(surface, other);
  reloadFencePane(surface, id);
  surface.scheduleSave('content');
  surface.host.onFenceItemsAdded?.(id, change.added.slice());
  return true;
}

export function removeItems(surface, id, paths) {
  if (!removeFenceItems(surface.board.tiles, id, paths)) return false;
  reloadFencePane(surface, id);
  surface.scheduleSave('content');
  surface.host.onFenceItemsRemoved?.(id, [...paths]);
  return true;
}

export function reorderItems(surface, id, paths, index) {
  if (!reorderFenceItems(surface.board.tiles, id, paths, index)) return false;
  reloadFencePane(surface, id);
  surface.scheduleSave('content');
  return true;
}

/** A move that a drop on a pane started took its sources away: no fence keeps them. */
export function removeMovedItems(surface, op, results) {
  const changed = removeMovedMembers(surface.board.tiles, op, results);
  for (const id of changed) reloadFencePane(surface, id);
  if (changed.length) surface.scheduleSave('content');
  return changed.length > 0;
}
