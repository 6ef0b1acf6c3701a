// A page document like the real one (root, menu layer, modal layer) as the
// global `window` and `document` the front-end modules use.
import { JSDOM } from 'jsdom';

const GLOBALS = [
  'window',
  'document',
  'Node',
  'Element',
  'HTMLElement',
  'Event',
  'KeyboardEvent',
  'MouseEvent',
  'FocusEvent',
];

export function installDom({ width = 1024, height = 768 } = {}) {
  const dom = new JSDOM(
    '<!doctype html><html lang="zh-CN"><body><div id="app"></div><div id="menu-layer"></div>' +
      '<div id="modal-layer"></div></body></html>',
    { pretendToBeVisual: true },
  );
  const { window } = dom;
  window.innerWidth = width;
  window.innerHeight = height;
  for (const name of GLOBALS) {
    globalThis[name] = name === 'window' ? window : window[name];
  }
  return window;
}

/**
 * A page document for a tile pane: the DOM, a local storage of its own, animation frames on timeouts, and no
 * message ports (one that listens would hold the node process open), so the pane's sliced work runs on timeouts.
 */
export function installPaneDocument(size) {
  const window = installDom(size);
  const storage = new Map();
  globalThis.localStorage = {
    getItem: (key) => storage.get(key) ?? null,
    setItem: (key, value) => storage.set(key, String(value)),
    removeItem: (key) => storage.delete(key),
  };
  globalThis.requestAnimationFrame = (fn) => setTimeout(fn, 0);
  globalThis.MessageChannel = undefined;
  return window;
}

/** Gives every element matching `selector` the given size (and position) as its laid-out rectangle. */
export function stubRects(window, entries) {
  window.HTMLElement.prototype.getBoundingClientRect = function rect() {
    for (const [selector, box] of entries) {
      if (this.matches(selector)) {
        const { left = 0, top = 0, width = 0, height = 0 } = typeof box === 'function' ? box(this) : box;
        return { left, top, width, height, right: left + width, bottom: top + height, x: left, y: top };
      }
    }
    return { left: 0, top: 0, width: 0, height: 0, right: 0, bottom: 0, x: 0, y: 0 };
  };
}

export function key(target, keyName, init = {}) {
  const event = new globalThis.KeyboardEvent('keydown', {
    key: keyName,
    bubbles: true,
    cancelable: true,
    ...init,
  });
  target.dispatchEvent(event);
  return event;
}

export function mouse(target, type, init = {}) {
  const event = new globalThis.MouseEvent(type, { bubbles: true, cancelable: true, button: 0, ...init });
  target.dispatchEvent(event);
  return event;
}
