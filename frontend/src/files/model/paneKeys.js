// The pane's keyboard table: which command a key press names. Checked from top to bottom; the first row
// that matches wins. Ctrl means Ctrl or Meta; letters compare in lower case.

const ctrlOf = (event) => Boolean(event.ctrlKey || event.metaKey);
const keyOf = (event) => (String(event.key ?? '').length === 1 ? event.key.toLowerCase() : String(event.key ?? ''));

const TABLE = [
  ['copy', (e, k, c) => c && k === 'c'],
  ['cut', (e, k, c) => c && k === 'x'],
  ['paste', (e, k, c) => c && k === 'v'],
  ['undo', (e, k, c) => c && k === 'z' && !e.shiftKey],
  ['redo', (e, k, c) => c && (k === 'y' || (k === 'z' && e.shiftKey))],
  ['newFolder', (e, k, c) => c && e.shiftKey && k === 'n'],
  ['selectAll', (e, k, c) => c && k === 'a'],
  ['focusFilter', (e, k, c) => c && k === 'f'],
  ['editAddress', (e, k, c) => (c && k === 'l') || (e.altKey && !c && k === 'd')],
  ['newTab', (e, k, c) => c && k === 't'],
  ['closeTab', (e, k, c) => c && k === 'w'],
  ['previousTab', (e, k, c) => c && e.shiftKey && k === 'Tab'],
  ['nextTab', (e, k, c) => c && k === 'Tab'],
  ['back', (e, k) => e.altKey && k === 'ArrowLeft'],
  ['forward', (e, k) => e.altKey && k === 'ArrowRight'],
  ['up', (e, k) => k === 'Backspace'],
  ['reload', (e, k) => k === 'F5'],
  ['delete', (e, k) => k === 'Delete'],
  ['properties', (e, k, c) => e.altKey && !c && k === 'Enter'],
  ['rename', (e, k) => k === 'F2'],
  ['activate', (e, k) => k === 'Enter'],
  ['selectPrevious', (e, k) => k === 'ArrowUp'],
  ['selectNext', (e, k) => k === 'ArrowDown'],
];

// What a smart, fence or blank pane lets through to the table; they have nothing to cut, paste, delete,
// rename or navigate.
const VIRTUAL_ALLOWED = (event, key, ctrl) =>
  (ctrl && ['c', 'a', 'f'].includes(key)) ||
  key === 'F5' ||
  (key === 'Enter' && !event.altKey) ||
  ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(key);

/** The command of the first matching row of the table, or null. */
export function matchPaneKey(event) {
  const key = keyOf(event);
  const ctrl = ctrlOf(event);
  for (const [command, test] of TABLE) if (test(event, key, ctrl)) return command;
  return null;
}

/**
 * How the pane treats a key: {command, handled}. `command` is what to do (null for nothing), `handled`
 * what `handleKey` answers, `table` whether the key is one of the pane's own (its browser default is then
 * prevented, so that F5, Alt+Left, Ctrl+L or Backspace act once, in the pane).
 */
export function paneKeyAction(event, virtual) {
  const command = matchPaneKey(event);
  if (virtual && !VIRTUAL_ALLOWED(event, keyOf(event), ctrlOf(event))) {
    return { command: null, handled: true, table: command !== null };
  }
  return { command, handled: command !== null, table: command !== null };
}
