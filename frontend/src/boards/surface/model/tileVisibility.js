// Which tiles of a board a user can see, so that only those list their folders and draw their lists while
// a board opens: a tile rolled up, outside the visible part of the canvas, or whose pane lies wholly under
// one opaque frame drawn above it, is out of view until that changes.

function contains(outer, inner) {
  return (
    outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w && outer.y + outer.h >= inner.y + inner.h
  );
}

function meets(a, b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The nearest frames above are tried first: where frames pile up, the one just above is the one that hides.
function coveredBy(covers, pane) {
  for (let i = covers.length - 1; i >= 0; i -= 1) if (contains(covers[i], pane)) return true;
  return false;
}

/**
 * The ids of the tiles in view.
 * - order: tile ids from the bottom of the stack to its top;
 * - boxes: Map id → the box its frame is drawn in ({x, y, w, h}; a rolled-up frame only its title bar);
 * - bar: the height of a frame's title bar, above its pane: a frame whose bar alone shows is out of view;
 * - rolledUp: Set of ids whose pane is hidden;
 * - seeThrough: Set of ids whose frame lets what lies under it show (opacity);
 * - area: the visible part of the canvas in canvas pixels, or null for all of it;
 * - occlusion: whether frames hide what lies under them at all (false where every frame is translucent).
 *
 * A pane is compared with the frames above it from the nearest up, so that a board whose frames pile up
 * (as a first layout of many tiles does) is sorted out in near linear time: only a pane in view is
 * compared with every frame above it.
 */
export function tilesInView(options) {
  return tileVisibility(options).panes;
}

/**
 * What of each tile shows: `panes`, the ids whose pane is in view (as tilesInView answers), and `frames`,
 * the ids whose frame shows at all (a frame wholly under one opaque frame above it, or outside the visible
 * area, does not; one whose title bar alone peeks out does).
 */
export function tileVisibility({
  order,
  boxes,
  bar = 0,
  rolledUp = new Set(),
  seeThrough = new Set(),
  area = null,
  occlusion = true,
}) {
  const panes = new Set();
  const frames = new Set();
  const covers = [];
  for (let i = order.length - 1; i >= 0; i -= 1) {
    const id = order[i];
    const box = boxes.get(id);
    if (!box || !(box.w > 0) || !(box.h > 0)) continue;
    if (area && !meets(box, area)) continue;
    if (occlusion && coveredBy(covers, box)) continue;
    frames.add(id);
    const pane = { x: box.x, y: box.y + bar, w: box.w, h: Math.max(0, box.h - bar) };
    const shown = !rolledUp.has(id) && pane.h > 0 && (!area || meets(pane, area));
    if (shown && !(occlusion && coveredBy(covers, pane))) panes.add(id);
    if (occlusion && !seeThrough.has(id)) covers.push(box);
  }
  return { panes, frames };
}
