// The page's own title bar behaviour, resize handles and window buttons.
// Every window operation is best effort: a failure leaves the window as it is.

import { getCurrentWindow } from '../framework/window.js';
import { buildElement } from './domKit.js';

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

const svg = (body) => `<svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">${body}</svg>`;
export const WINDOW_ICONS = Object.freeze({
  minimize: svg('<rect x="0" y="4.6" width="10" height="0.9" fill="currentColor"/>'),
  maximize: svg(
    '<rect x="0.7" y="0.7" width="8.6" height="8.6" fill="none" stroke="currentColor" stroke-width="0.9"/>',
  ),
  restore: svg(
    '<path d="M0.7 7.6V0.7H7.6" fill="none" stroke="currentColor" stroke-width="0.9" stroke-linejoin="round"/>' +
      '<rect x="2.4" y="2.4" width="6.9" height="6.9" fill="none" stroke="currentColor" stroke-width="0.9" ' +
      'stroke-linejoin="round"/>',
  ),
  close: svg('<path d="M0.7 0.7L9.3 9.3M9.3 0.7L0.7 9.3" fill="none" stroke="currentColor" stroke-width="0.95"/>'),
});

/** The page's own window, or null when the page runs outside the application. */
function currentWindow() {
  try {
    return getCurrentWindow() || null;
  } catch {
    return null;
  }
}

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

export function bindTitleBarDrag(element, appWindow = currentWindow()) {
  if (!appWindow || !element) return;
  let lastClick = null;

  element.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !isTitlePressTarget(event.target)) return;
    event.preventDefault();
    const x0 = event.clientX;
    const y0 = event.clientY;

    const stopListening = () => {
      document.removeEventListener('mousemove', onMove, true);
      document.removeEventListener('mouseup', onUp, true);
    };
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
  });
}

export function createResizeHandles(appWindow = currentWindow()) {
  const layer = buildElement('div.window-resize-handles', { 'aria-hidden': 'true' });
  if (!appWindow) return layer;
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

export function createWindowButtons(appWindow = currentWindow()) {
  // Outside the application the buttons are drawn but do nothing.
  const handler = (operation) => (appWindow ? () => attempt(() => operation(appWindow)) : null);
  const button = (kind, title, icon, onclick) =>
    buildElement(`button.win-btn.win-${kind}`, { type: 'button', title, innerHTML: icon, onclick });
  const minimize = button('minimize', '最小化', WINDOW_ICONS.minimize, handler((win) => win.minimize()));
  const maximize = button('maximize', '最大化', WINDOW_ICONS.maximize, handler((win) => win.toggleMaximize()));
  const close = button('close', '关闭', WINDOW_ICONS.close, handler((win) => win.close()));
  const controls = buildElement('div.win-controls', { role: 'group', 'aria-label': '窗口控制' }, [
    minimize,
    maximize,
    close,
  ]);
  if (!appWindow) return controls;

  const showState = (maximized) => {
    maximize.classList.toggle('is-maximized', maximized);
    maximize.title = maximized ? '向下还原' : '最大化';
    maximize.innerHTML = maximized ? WINDOW_ICONS.restore : WINDOW_ICONS.maximize;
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
  attempt(() => appWindow.onResized(follow));
  return controls;
}

export function hideOnCloseRequest(appWindow = currentWindow()) {
  if (!appWindow) return;
  attempt(() =>
    appWindow.onCloseRequested((event) => {
      event.preventDefault();
      attempt(() => appWindow.hide());
    }),
  );
}
