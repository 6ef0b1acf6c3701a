// The keys that a label may name as its shortcut. A browser keeps some keys for itself and never hands them
// to a page: new tab, close tab, next and previous tab, new window, new private window, close window, reopen
// a closed tab. In browser mode a hint naming one of them would send the user to the browser's own command
// (Ctrl+W closes Kelo's page), so there the label names no key.

const BROWSER_KEPT_KEYS = new Set([
  'Ctrl+T',
  'Ctrl+W',
  'Ctrl+Tab',
  'Ctrl+Shift+Tab',
  'Ctrl+N',
  'Ctrl+Shift+N',
  'Ctrl+Shift+W',
  'Ctrl+Shift+T',
]);

/** Whether a press of `key` ("Ctrl+Shift+N") reaches the page in this mode. */
export function keyReachesPage(key, browserMode) {
  return !(browserMode && BROWSER_KEPT_KEYS.has(key));
}

/** "label (key)", or the label alone when the key does not reach the page. */
export function withKeyHint(label, key, browserMode) {
  return keyReachesPage(key, browserMode) ? `${label} (${key})` : label;
}

/** The shell menu's form, "label\tkey", or the label alone when the key does not reach the page. */
export function withMenuKeyHint(label, key, browserMode) {
  return keyReachesPage(key, browserMode) ? `${label}\t${key}` : label;
}
