// The keys that act on a board in the pages that show one, as plain decisions; the pages carry them out.

const hasCommand = (event) => Boolean(event.ctrlKey || event.metaKey);

/**
 * {kind: 'activate', index} for a digit 1 to 9 without Ctrl, Alt or Meta (index 0 is the first tile),
 * {kind: 'closeTile'} for Ctrl or Meta with Shift and W, {kind: 'search'} for Ctrl or Meta with Shift and F
 * (only where `search` is offered); null for every other key.
 */
export function boardKeyAction(event, { search = false } = {}) {
  if (!event) return null;
  const key = String(event.key ?? '');
  if (/^[1-9]$/.test(key) && !event.ctrlKey && !event.altKey && !event.metaKey) {
    return { kind: 'activate', index: Number(key) - 1 };
  }
  if (hasCommand(event) && event.shiftKey) {
    const lower = key.toLowerCase();
    if (lower === 'w') return { kind: 'closeTile' };
    if (search && lower === 'f') return { kind: 'search' };
  }
  return null;
}

/** The board named in a board window's address: 1 to 64 letters, digits, "_" and "-"; else null. */
export function boardIdFromQuery(search) {
  const id = new URLSearchParams(String(search ?? '')).get('id');
  return typeof id === 'string' && /^[A-Za-z0-9_-]{1,64}$/.test(id) ? id : null;
}
