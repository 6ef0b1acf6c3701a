// Browser mode has no web views of its own: the host tells the main page of each window it opens (a board
// window, the desktop layer), and the main page opens that window's page as a browser tab, where it boots
// under that window's label as it would in its own web view.
import { isBrowserMode, listen } from './core.js';

export const OPEN_PAGE_EVENT = 'window://open-page';

/** The address of a window's page, on this page's origin; null for anything but one of our pages. */
export function pageTabAddress(url, origin = globalThis.location?.origin ?? '') {
  if (typeof url !== 'string' || !/^index\.html(\?|$)/.test(url)) return null;
  return `${origin}/${url}`;
}

/**
 * Opens a tab for every window page the host asks for; onBlocked(address) runs when the browser refused the
 * tab, so that the page can offer the address to the user. Resolves with the function that ends it; in the
 * native host there is nothing to do.
 */
export async function openWindowPagesAsTabs(
  { onBlocked } = {},
  { open = (address, name) => globalThis.open(address, name), subscribe = listen, browserMode = isBrowserMode() } = {},
) {
  if (!browserMode) return () => {};
  return subscribe(OPEN_PAGE_EVENT, (event) => {
    const address = pageTabAddress(event.payload?.url);
    if (!address) return;
    // Named after the window, so that a window opened again reuses its tab.
    const tab = open(address, String(event.payload?.label ?? ''));
    if (!tab) onBlocked?.(address);
  });
}
