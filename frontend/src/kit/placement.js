// Where floating layers go inside the window. Plain arithmetic on rectangles
// in window CSS pixels, so that it can be checked without a browser.

export const MENU_MARGIN = 8;
export const SUBMENU_MARGIN = 2;
export const ANCHOR_MARGIN = 12;
export const ANCHOR_FALLBACK_WIDTH = 360;
export const ANCHOR_FALLBACK_HEIGHT = 160;
export const SELECT_MIN_WIDTH = 176;
export const SELECT_GAP = 4;
export const SELECT_MARGIN = 8;
export const FALLBACK_VIEWPORT = Object.freeze({ width: 1024, height: 768 });

/** Top-left corner of a context menu opened at (x, y). A menu larger than the window keeps its corner inside. */
export function placeMenu(x, y, width, height, viewWidth, viewHeight) {
  return {
    left: Math.max(MENU_MARGIN, Math.min(x, viewWidth - width - MENU_MARGIN)),
    top: Math.max(MENU_MARGIN, Math.min(y, viewHeight - height - MENU_MARGIN)),
  };
}

/**
 * A submenu beside its item (a DOMRect-like {left, right, top}), flipped to the left when it would
 * cross the right edge.
 */
export function placeSubmenu(item, width, height, viewWidth, viewHeight) {
  let left = item.right - 1;
  if (item.right + width > viewWidth - SUBMENU_MARGIN) left = item.left - width + 1;
  left = Math.max(SUBMENU_MARGIN, Math.min(left, viewWidth - width - SUBMENU_MARGIN));
  const top = Math.max(SUBMENU_MARGIN, Math.min(item.top - 5, viewHeight - height - SUBMENU_MARGIN));
  return { left, top };
}

/**
 * Centre of an anchored modal box. A box not laid out yet (size 0) counts as the fallback size;
 * in a window too small for the box and both margins the far bound wins.
 */
export function anchorCentre(anchor, width, height, viewWidth, viewHeight) {
  const halfWidth = (width || ANCHOR_FALLBACK_WIDTH) / 2;
  const halfHeight = (height || ANCHOR_FALLBACK_HEIGHT) / 2;
  const x = Math.min(Math.max(anchor.x, halfWidth + ANCHOR_MARGIN), viewWidth - halfWidth - ANCHOR_MARGIN);
  const y = Math.min(Math.max(anchor.y, halfHeight + ANCHOR_MARGIN), viewHeight - halfHeight - ANCHOR_MARGIN);
  return { x: Math.round(x), y: Math.round(y) };
}

/** Width of a select list for a trigger of the given width. */
export function selectListWidth(triggerWidth) {
  return Math.max(Math.round(triggerWidth), SELECT_MIN_WIDTH);
}

/** A window that reports no size is taken as 1024 × 768. */
export function effectiveViewport(width, height) {
  return { width: width || FALLBACK_VIEWPORT.width, height: height || FALLBACK_VIEWPORT.height };
}

/** Below the trigger when it fits, otherwise above it, never closer than 8 px to the top or the sides. */
export function placeSelectList(trigger, width, height, viewWidth, viewHeight) {
  const below = trigger.bottom + SELECT_GAP;
  const top =
    below + height <= viewHeight - SELECT_MARGIN
      ? below
      : Math.max(SELECT_MARGIN, trigger.top - SELECT_GAP - height);
  const left = Math.max(SELECT_MARGIN, Math.min(Math.round(trigger.left), viewWidth - width - SELECT_MARGIN));
  return { left, top: Math.round(top) };
}
