// The desktop page's frame: a transparent page whose toasts stand on the primary monitor's work area, and a
// watch on the page's pixel ratio, which changes when the window moves to a monitor of another scale.
import { toastAnchor } from '../model/desktopBounds.js';

export function makePageTransparent(doc = globalThis.document) {
  for (const element of [doc.documentElement, doc.body]) {
    element.classList.add('desktop-host');
    element.style.background = 'transparent';
  }
  doc.getElementById('app')?.replaceChildren();
}

export function applyToastAnchor(bounds, doc = globalThis.document) {
  const style = doc.documentElement.style;
  const anchor = toastAnchor(bounds);
  if (!anchor) {
    style.removeProperty('--toast-left');
    style.removeProperty('--toast-bottom');
    return;
  }
  style.setProperty('--toast-left', `${anchor.left}px`);
  style.setProperty('--toast-bottom', `${anchor.bottom}px`);
}

/** callback() on every change of the pixel ratio; answers the function that stops the watch. */
export function watchDpiChange(callback, win = globalThis.window) {
  let query = null;
  let stopped = false;
  const onChange = () => {
    disarm();
    if (stopped) return;
    arm();
    callback();
  };
  const disarm = () => query?.removeEventListener?.('change', onChange);
  const arm = () => {
    if (typeof win.matchMedia !== 'function') return;
    query = win.matchMedia(`(resolution: ${win.devicePixelRatio || 1}dppx)`);
    query.addEventListener?.('change', onChange);
  };
  arm();
  return () => {
    stopped = true;
    disarm();
  };
}
