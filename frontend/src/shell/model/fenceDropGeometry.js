// Where a drop lands inside a fence frame: its title band, and the insertion index among its item cells when
// items are reordered inside the fence.

export const FENCE_TITLE_HEIGHT = 27;

/**
 * cells: boxes {left, top, width, height} in item order. The cell under the point decides (its left and top
 * edges inside, right and bottom outside): its index, or the next one past its middle, measured along the
 * flow (vertical in the list and details views). Off every cell: the end.
 */
export function fenceInsertIndex(cells, x, y, vertical) {
  for (let index = 0; index < cells.length; index += 1) {
    const { left, top, width, height } = cells[index];
    if (x < left || x >= left + width || y < top || y >= top + height) continue;
    const past = vertical ? y > top + height / 2 : x > left + width / 2;
    return past ? index + 1 : index;
  }
  return cells.length;
}
