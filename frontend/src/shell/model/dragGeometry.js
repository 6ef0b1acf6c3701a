// Where a dragged tab goes: its slot in a strip, the tile it docks beside or merges into, and the boxes of
// the caret and the dock overlay. Pure: every element is given as its box {left, top, width, height}.
import { boxContains } from './dropZones.js';

/** The outer share of a tile, on every side, in which a dragged tab docks instead of merging. */
export const DOCK_EDGE_FRACTION = 0.28;

/** The index of the first chip whose horizontal middle lies right of x; past them all, the chip count. */
export function tabSlotAt(chipBoxes, x) {
  for (let index = 0; index < chipBoxes.length; index += 1) {
    const box = chipBoxes[index];
    if (box.left + box.width / 2 > x) return index;
  }
  return chipBoxes.length;
}

/** The index a tab taken from `from` ends at when it is put down at slot: its own place no longer counts. */
export function reorderIndex(slot, from) {
  return slot > from ? slot - 1 : slot;
}

/**
 * tiles: {id, box} in order; slotIn(tile) gives the slot under the pointer in that tile's strip. The first
 * tile that contains the point decides: near any edge (its own included) a dock on the nearest side, in the
 * middle of another tile a merge, in the middle of the source tile nothing.
 */
export function crossTileTarget(tiles, x, y, sourceTile, slotIn) {
  for (const tile of tiles) {
    const box = tile.box;
    if (!boxContains(box, x, y)) continue;
    const fx = (x - box.left) / box.width;
    const fy = (y - box.top) / box.height;
    const k = Math.min(fx, 1 - fx, fy, 1 - fy);
    if (k <= DOCK_EDGE_FRACTION) {
      let place = 'bottom';
      if (k === fx) place = 'left';
      else if (k === 1 - fx) place = 'right';
      else if (k === fy) place = 'top';
      return { tileId: tile.id, kind: 'dock', place };
    }
    if (tile.id === sourceTile) return null;
    return { tileId: tile.id, kind: 'merge', slot: slotIn(tile) };
  }
  return null;
}

const INSET = 2;

/** The dock overlay over tile box b for a target: its class and its box, 2 px inside the tile. */
export function dockOverlayBox(b, target) {
  if (target.kind === 'merge') {
    return {
      className: 'tab-dock-overlay merge',
      left: b.left + INSET,
      top: b.top + INSET,
      width: b.width - 2 * INSET,
      height: b.height - 2 * INSET,
    };
  }
  const halfW = b.width / 2;
  const halfH = b.height / 2;
  const boxes = {
    left: [b.left + INSET, b.top + INSET, halfW - INSET, b.height - 2 * INSET],
    right: [b.left + halfW, b.top + INSET, halfW - INSET, b.height - 2 * INSET],
    top: [b.left + INSET, b.top + INSET, b.width - 2 * INSET, halfH - INSET],
    bottom: [b.left + INSET, b.top + halfH, b.width - 2 * INSET, halfH - INSET],
  };
  const [left, top, width, height] = boxes[target.place] ?? boxes.bottom;
  return { className: `tab-dock-overlay dock-${target.place}`, left, top, width, height };
}

/**
 * The caret's left inside a strip for slot, in the strip's scrolled content: the left edge of the chip at
 * the slot, or the right edge of the last chip past them all. A strip without chips gives null (the caret
 * stays where it was).
 */
export function caretLeft(chipBoxes, slot, stripLeft, scrollLeft) {
  const count = chipBoxes.length;
  if (!count) return null;
  const chip = chipBoxes[Math.min(slot, count - 1)];
  const edge = slot >= count ? chip.left + chip.width : chip.left;
  return edge - stripLeft + scrollLeft;
}
