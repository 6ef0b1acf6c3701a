// Tests that keep keys where they belong.

/** A key press that is part of an input method's composition (Chinese users confirm candidates with Enter). */
export function isComposingKey(event) {
  return Boolean(event && (event.isComposing || event.keyCode === 229));
}

const TEXT_FIELD_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

/** Keys typed into an address bar, a filter, a rename field or editable text belong to that field. */
export function isTextFieldTarget(target) {
  if (!target || typeof target !== 'object') return false;
  if (target.isContentEditable) return true;
  return TEXT_FIELD_TAGS.has(String(target.tagName ?? '').toUpperCase());
}

const OVERLAY_CONTAINERS = '#modal-layer, #menu-layer, .ds-select-menu';
/** Every open dialog, context menu and select list. */
export const OPEN_OVERLAYS = '.modal-backdrop, .ctx-menu, .ds-select-menu';

/**
 * True when a key press belongs to a dialog, a context menu or a select list rather than to the
 * page behind it. Page key listeners return early on it, so that, say, a Delete pressed in a
 * confirmation never trashes the selection.
 */
export function keyBelongsToOverlay(event, doc = globalThis.document) {
  const target = event && event.target;
  if (target && typeof target.nodeType === 'number' && target.nodeType !== 9) {
    // A dialog settled by this very key has already taken its input out of the page.
    if (!target.isConnected) return true;
    const element = target.nodeType === 1 ? target : target.parentElement;
    if (element && element.closest(OVERLAY_CONTAINERS)) return true;
  }
  return Boolean(doc && doc.querySelector(OPEN_OVERLAYS));
}
