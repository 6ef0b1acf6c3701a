// Tooltips never stand over an open menu or dialog. The web view shows an element's `title` as a tooltip of
// its own, at the pointer, whatever the page draws there since: the button that opened a menu would show
// its title over the menu below it as soon as the pointer moved a pixel. While a menu, dialog or select
// list is open, the titles of everything outside it rest in an attribute of their own, so there is none
// to show; they come back when the last one closes.
import { OPEN_OVERLAYS } from './keyGuards.js';

export const RESTING_TITLE = 'data-kelo-title';

function outsideOverlays(element) {
  return !element.closest(OPEN_OVERLAYS);
}

/** Moves the titles outside the open overlays aside; a title set again meanwhile replaces the rested one. */
export function restTitles(root) {
  for (const element of root.querySelectorAll('[title]')) {
    if (!outsideOverlays(element)) continue;
    element.setAttribute(RESTING_TITLE, element.getAttribute('title'));
    element.removeAttribute('title');
  }
}

export function restoreTitles(root) {
  for (const element of root.querySelectorAll(`[${RESTING_TITLE}]`)) {
    if (!element.hasAttribute('title')) element.setAttribute('title', element.getAttribute(RESTING_TITLE));
    element.removeAttribute(RESTING_TITLE);
  }
}

/** Watches the page for overlays opening and closing (and titles set while one is open); answers a stop function. */
export function guardTooltips(doc = globalThis.document) {
  const body = doc?.body;
  const View = doc?.defaultView;
  if (!body || typeof View?.MutationObserver !== 'function') return () => {};
  let resting = false;
  const check = () => {
    const open = Boolean(doc.querySelector(OPEN_OVERLAYS));
    if (open) restTitles(body);
    else if (resting) restoreTitles(body);
    resting = open;
  };
  const observer = new View.MutationObserver(check);
  observer.observe(body, { childList: true, subtree: true, attributes: true, attributeFilter: ['title'] });
  check();
  return () => observer.disconnect();
}
