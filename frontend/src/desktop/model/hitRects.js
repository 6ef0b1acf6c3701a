// The clickable region of the desktop window: the page's opaque elements as rectangles in screen pixels.

/**
 * Everything that takes the mouse on the desktop page. The icon layer covers the whole window, so while it
 * exists the whole window does; a start that failed shows only its status, which must stay clickable.
 */
export const HIT_SELECTOR = [
  '.float-tile',
  '.ctx-menu',
  '.modal-backdrop',
  '.desktop-empty',
  '.desk-loose-icon',
  '.desktop-loose-layer',
  '.float-guide',
  '.float-snap-preview',
  '.snap-layouts',
  '.drag-ghost',
  '.toast.show',
  '.startup-status',
].join(', ');

/** CSS-pixel boxes {x, y, width, height} as whole device pixels, edges rounded so that neighbours meet. */
export function toPhysicalRects(rects, ratio) {
  const r = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  return rects.map(({ x, y, width, height }) => {
    const left = Math.round(x * r);
    const top = Math.round(y * r);
    const right = Math.round((x + width) * r);
    const bottom = Math.round((y + height) * r);
    return { x: left, y: top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
  });
}

/** Window-relative device pixels moved by the bounds' origin: the screen pixels the host expects. */
export function toScreenRects(rects, ratio, bounds) {
  const ox = Number(bounds?.origin_x) || 0;
  const oy = Number(bounds?.origin_y) || 0;
  return toPhysicalRects(rects, ratio).map((rect) => ({ ...rect, x: rect.x + ox, y: rect.y + oy }));
}
