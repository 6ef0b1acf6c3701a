// Tests that keep keys where they belong.
import { keyName } from './keyNames.js';
import { DisposableStore, addDisposableListener } from './lifecycle.js';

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

// Controls that act on Enter or Space themselves: a button presses, a link follows, a box ticks, an option is
// picked. Text fields are the text-field rule's.
const SELF_ACTING_CONTROLS =
  "button, a[href], summary, [role='button'], [role='link'], [role='checkbox'], [role='radio'], " +
  "[role='switch'], [role='option'], [role='menuitem'], [role='menuitemcheckbox'], [role='menuitemradio'], " +
  "[role='tab'], input[type='checkbox'], input[type='radio'], input[type='button'], input[type='submit'], " +
  "input[type='reset']";

/**
 * True when the key is one that the focused control acts on itself: Enter or Space, without Ctrl, Alt or
 * Meta, on a button, a link, a checkbox or an option that the keyboard went to (see `watchPointerFocus`).
 * Page key rules leave it to the control, as they leave keys typed into a text field, so that Enter on a
 * tile's ▾ rolls that tile up instead of opening what another tile has selected.
 */
export function keyBelongsToControl(event) {
  if (!event || event.ctrlKey || event.altKey || event.metaKey) return false;
  const key = keyName(event);
  if (key !== 'Enter' && key !== ' ') return false;
  const target = event.target;
  if (!target || typeof target !== 'object' || target.nodeType !== 1 || typeof target.closest !== 'function') return false;
  const control = target.closest(SELF_ACTING_CONTROLS);
  if (!control || control.disabled || control.getAttribute?.('aria-disabled') === 'true') return false;
  return !focusedByPointer.has(control);
}

// A button that the mouse pressed keeps the focus in a browser, yet the keys that follow (an arrow, then
// Enter to open the entry it chose) are still aimed at the list, as in a file manager whose toolbar never
// takes the focus. Only a control the keyboard went to takes its keys. (A browser's :focus-visible cannot
// tell: the first key pressed on a clicked button makes it match.)
const focusedByPointer = new WeakSet();

/** The element has the focus, and the keyboard took it there (see `watchPointerFocus`), not a press of the pointer. */
export function focusedByKeyboard(element) {
  return Boolean(element && element === element.ownerDocument?.activeElement && !focusedByPointer.has(element));
}

/**
 * Notes, for `keyBelongsToControl`, which elements of the window took the focus from a press of the
 * pointer. A page starts it once; the disposable ends it.
 */
export function watchPointerFocus(win = globalThis.window) {
  const store = new DisposableStore();
  let pressed = false;
  const press = () => {
    pressed = true;
  };
  const release = () => {
    pressed = false;
  };
  for (const type of ['pointerdown', 'mousedown']) store.add(addDisposableListener(win, type, press, true));
  for (const type of ['pointerup', 'mouseup', 'pointercancel', 'dragend']) {
    store.add(addDisposableListener(win, type, release, true));
  }
  // A release outside the window never arrives: leaving the window ends the press too.
  store.add(addDisposableListener(win, 'blur', (event) => event.target === win && release()));
  store.add(
    addDisposableListener(
      win,
      'focusin',
      (event) => {
        if (pressed) focusedByPointer.add(event.target);
        else focusedByPointer.delete(event.target);
      },
      true,
    ),
  );
  return store;
}

// Everything that belongs to one tile carries its id: the frame and the pane inside it.
const TILE = '[data-tile]';

/**
 * The one gate of a board page's keys: true when a key press that reached the window may act on the board's
 * active tile (`tile`, its id), through the page's own keys or that tile's pane. It may while the focus is in
 * that tile, or on the page itself: nothing holds it, or a control outside the tiles that the pointer pressed
 * (a toolbar button never takes the keys). It may not while the focus is anywhere in another tile, or on a
 * control outside the tiles that the keyboard went to: the key is that element's or nobody's. Nor while
 * `popupOpen` (the page's own drop-down panels), a dialog, a menu or a select list is open; nor when it is
 * typed into a field, or is the Enter or Space of a control that acts on it.
 */
export function keyReachesActiveTile(event, { tile, popupOpen = false } = {}) {
  if (!event || popupOpen || keyBelongsToOverlay(event) || isTextFieldTarget(event.target) || keyBelongsToControl(event)) {
    return false;
  }
  const target = event.target;
  if (!target || target.nodeType !== 1 || typeof target.closest !== 'function') return true;
  const doc = target.ownerDocument;
  if (target === doc?.body || target === doc?.documentElement) return true;
  const owner = target.closest(TILE);
  if (owner) return owner.dataset.tile === tile;
  return focusedByPointer.has(target);
}

/**
 * Gives the focus back to an element that had it before (a closed dialog to its opener), as it had it: a
 * control that the pointer had focused still leaves Enter and Space to the page.
 */
export function restoreFocus(element) {
  const byPointer = focusedByPointer.has(element);
  element.focus({ preventScroll: true });
  if (byPointer) focusedByPointer.add(element);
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
