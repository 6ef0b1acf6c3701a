// The page's own title bar behaviour, resize handles and window buttons, for the window object the page
// passes in (null outside the application: drawn, but bound to nothing).
// Every window operation is best effort: a failure leaves the window as it is.

import { buildElement } from './domKit.js';
import { windowIcon } from './icons.js';
import { DisposableStore, addDisposableListener, toDisposable } from './lifecycle.js';

export const INTERACTIVE_SELECTOR =
  "button, a, input, select, textarea, label, summary, [contenteditable=''], " +
  "[contenteditable='true'], [role='button'], [role='menuitem'], [tabindex]";
export const TITLE_DRAG_DISTANCE = 4;
export const TITLE_DOUBLE_CLICK_MS = 500;
export const TITLE_DOUBLE_CLICK_SLOP = 4;
export const RESIZE_DIRECTIONS = Object.freeze([
  Object.freeze({ direction: 'North', suffix: 'n' }),
  Object.freeze({ direction: 'NorthEast', suffix: 'ne' }),
  Object.freeze({ direction: 'East', suffix: 'e' }),
  Object.freeze({ direction: 'SouthEast', suffix: 'se' }),
  Object.freeze({ direction: 'South', suffix: 's' }),
  Object.freeze({ direction: 'SouthWest', suffix: 'sw' }),
  Object.freeze({ direction: 'West', suffix: 'w' }),
  Object.freeze({ direction: 'NorthWest', suffix: 'nw' }),
]);

function attempt(operation) {
  try {
    Promise.resolve(operation()).catch(() => {});
  } catch {
    // Ignored like a rejected operation.
  }
}

/** Whether a press on `target` may move the window: on the bar or the brand, not on a control. */
export function isTitlePressTarget(target) {
  if (!target || target.nodeType !== 1) return false;
  return Boolean(target.closest('.topbar, .brand')) && !target.closest(INTERACTIVE_SELECTOR);
}

export function hasMovedEnoughToDrag(x0, y0, x, y) {
  return Math.abs(x - x0) + Math.abs(y - y0) >= TITLE_DRAG_DISTANCE;
}

/** A click at (x, y) released at `time` completes a double click with the remembered one. */
export function completesDoubleClick(lastClick, time, x, y) {
  return (
    Boolean(lastClick) &&
    time - lastClick.time <= TITLE_DOUBLE_CLICK_MS &&
    Math.abs(x - lastClick.x) <= TITLE_DOUBLE_CLICK_SLOP &&
    Math.abs(y - lastClick.y) <= TITLE_DOUBLE_CLICK_SLOP
  );
}

/** Moves the window from presses on the bar and maximises it on a double click; answers a disposable. */
export function bindTitleBarDrag(element, appWindow) {
  const store = new DisposableStore();
  if (!appWindow || !element) return store;
  let lastClick = null;
  let stopPress = null;
  store.add(() => stopPress?.());

  store.add(addDisposableListener(element, 'mousedown', (event) => {
    if (event.button !== 0 || !isTitlePressTarget(event.target)) return;
    event.preventDefault();
    const x0 = event.clientX;
    const y0 = event.clientY;

    stopPress?.();
    const stopListening = () => {
      stopPress = null;
      document.removeEventListener('mousemove', onMove, true);
      document.removeEventListener('mouseup', onUp, true);
    };
    stopPress = stopListening;
    function onMove(move) {
      if (move.buttons === 0 || !hasMovedEnoughToDrag(x0, y0, move.clientX, move.clientY)) return;
      stopListening();
      lastClick = null;
      attempt(() => appWindow.startDragging());
    }
    function onUp() {
      stopListening();
      const time = performance.now();
      if (completesDoubleClick(lastClick, time, x0, y0)) {
        lastClick = null;
        attempt(() => appWindow.toggleMaximize());
      } else {
        lastClick = { time, x: x0, y: y0 };
      }
    }
    document.addEventListener('mousemove', onMove, true);
    document.addEventListener('mouseup', onUp, true);
  }));
  return store;
}

// An open dialog, menu or select list takes every press, at the window's edges too: a press there closes it
// or lands on its backdrop instead of starting a resize. They open in the page's layers or in the body. A
// style rule over the whole page (body:has(…)) would do the same, but be matched again on every change
// anywhere in the page, at a cost that grows with it (a board of a thousand tiles).
const EDGE_OVERLAYS = ':is(.modal-backdrop, .search-overlay.open, .ctx-menu, .ds-select-menu)';
const OVERLAY_LAYERS = ['modal-layer', 'menu-layer'];

function overlayOpen(doc) {
  if (doc.body?.querySelector(`:scope > ${EDGE_OVERLAYS}`)) return true;
  return OVERLAY_LAYERS.some((id) => doc.getElementById(id)?.querySelector(EDGE_OVERLAYS));
}

// The handles' layer is marked `overlay-open` while an overlay is open, until it leaves the page.
function followOverlays(layer) {
  const doc = layer.ownerDocument;
  const mark = () => layer.classList.toggle('overlay-open', overlayOpen(doc));
  mark();
  const Observer = doc.defaultView?.MutationObserver;
  if (typeof Observer !== 'function') return;
  let shown = false;
  const observer = new Observer(() => {
    if (layer.isConnected) shown = true;
    else if (shown) {
      observer.disconnect();
      return;
    }
    mark();
  });
  if (doc.body) observer.observe(doc.body, { childList: true });
  for (const id of OVERLAY_LAYERS) {
    const holder = doc.getElementById(id);
    if (holder) observer.observe(holder, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
  }
}

export function createResizeHandles(appWindow) {
  const layer = buildElement('div.window-resize-handles', { 'aria-hidden': 'true' });
  if (!appWindow) return layer;
  followOverlays(layer);
  for (const { direction, suffix } of RESIZE_DIRECTIONS) {
    layer.append(
      buildElement(`div.resize-handle.resize-${suffix}`, {
        onmousedown: (event) => {
          if (event.button !== 0) return;
          event.preventDefault();
          event.stopPropagation();
          attempt(() => appWindow.startResizeDragging(direction));
        },
      }),
    );
  }
  return layer;
}

/**
 * The minimise, maximise/restore and close buttons: `element` to place, `dispose()` to end the following of
 * the window's maximised state and take the buttons out.
 */
export function createWindowButtons(appWindow) {
  const store = new DisposableStore();
  // Outside the application the buttons are drawn but do nothing.
  const handler = (operation) => (appWindow ? () => attempt(() => operation(appWindow)) : null);
  const button = (kind, title, icon, onclick) =>
    buildElement(`button.win-btn.win-${kind}`, { type: 'button', title, onclick }, windowIcon(icon));
  const minimize = button('minimize', '最小化', 'minimize', handler((win) => win.minimize()));
  const maximize = button('maximize', '最大化', 'maximize', handler((win) => win.toggleMaximize()));
  const close = button('close', '关闭', 'close', handler((win) => win.close()));
  const controls = buildElement('div.win-controls', { role: 'group', 'aria-label': '窗口控制' }, [
    minimize,
    maximize,
    close,
  ]);
  store.add(() => controls.remove());
  const buttons = { element: controls, dispose: () => store.dispose() };
  if (!appWindow) return buttons;

  const showState = (maximized) => {
    maximize.classList.toggle('is-maximized', maximized);
    maximize.title = maximized ? '向下还原' : '最大化';
    maximize.replaceChildren(windowIcon(maximized ? 'restore' : 'maximize'));
  };
  // Answers to overlapping queries may come back out of order: only the latest one counts.
  let query = 0;
  const follow = () => {
    const ticket = ++query;
    attempt(() =>
      Promise.resolve(appWindow.isMaximized()).then((maximized) => {
        if (ticket === query) showState(Boolean(maximized));
      }),
    );
  };
  follow();
  store.add(endWhenSettled(() => appWindow.onResized(follow)));
  store.add(() => {
    query += 1;
  });
  return buttons;
}

/**
 * A close of the window hides it instead; answers a disposable that ends this. A close that ends the program
 * (no tray could bring the window back) goes on once `beforeQuit` (the page's pending saves) has settled.
 */
export function hideOnCloseRequest(appWindow, { beforeQuit } = {}) {
  if (!appWindow) return toDisposable(() => {});
  return endWhenSettled(() =>
    appWindow.onCloseRequested(async (event) => {
      if (event.payload?.quits) {
        try {
          await beforeQuit?.();
        } catch (error) {
          console.error('failed to settle before quitting', error);
        }
        return;
      }
      event.preventDefault();
      attempt(() => appWindow.hide());
    }),
  );
}

// A subscription that resolves with its end function: disposing ends it now or as soon as it is in place.
function endWhenSettled(subscribe) {
  let ended = false;
  let stop = null;
  try {
    Promise.resolve(subscribe()).then(
      (end) => {
        if (typeof end !== 'function') return;
        if (ended) end();
        else stop = end;
      },
      () => {},
    );
  } catch {
    // Like a rejected subscription: nothing to end.
  }
  return toDisposable(() => {
    ended = true;
    stop?.();
    stop = null;
  });
}
