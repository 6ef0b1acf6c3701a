// A tab dragged out of one tile's strip and dropped on another tile's strip (a merge, at a slot) or beside a
// tile (a dock: a new folder tile of its own). The only tab of a tile takes its tile along.
import { makeFolderTile, makeTileId } from '../model/boardModel.js';
import { cascadeRect } from '../model/boardGeometry.js';
import { removeTile } from './tileClosing.js';

/** target: {kind: 'merge', tileId, slot} or {kind: 'dock', …}; answers whether the tab moved. */
export function commitTabDrag(surface, sourceId, tabIndex, target) {
  const source = surface.builtPane(sourceId);
  if (!source || !target) return false;
  if (target.kind === 'merge' && target.tileId === sourceId) return false;
  const path = source.tabPaths?.[tabIndex];
  if (typeof path !== 'string') return false;
  const single = source.tabCount === 1;
  if (target.kind === 'merge') {
    const into = surface.builtPane(target.tileId);
    if (!into) return false;
    const slot = Number.isInteger(target.slot) ? target.slot : into.tabCount;
    if (single) {
      into.newTab(path, Math.min(slot, into.tabCount));
      removeTile(surface, sourceId);
    } else {
      source.detachTabForDrag(tabIndex);
      into.newTab(path, slot);
    }
    surface.render();
    surface.setActive(target.tileId);
    surface.markActive();
  } else if (target.kind === 'dock') {
    const tile = makeFolderTile(makeTileId(), [path]);
    surface.board.tiles.push(tile);
    const pane = surface.createPaneFor(tile);
    const size = surface.canvasSize();
    surface.layout.rects[tile.id] = cascadeRect(surface.board.tiles.length, size.w, size.h);
    if (single) removeTile(surface, sourceId);
    else source.detachTabForDrag(tabIndex);
    surface.render();
    surface.setActive(tile.id);
    surface.markActive();
    pane.reload();
  } else {
    return false;
  }
  surface.scheduleSave('content', 'layout');
  return true;
}
