// The name of the key a press means. WebKitGTK hands the page some keys without a name: Shift+Tab arrives as
// key "Unidentified" with code "Tab" (the keyboard sends ISO_Left_Tab for it). Every key table reads the name
// here, so that such a key is taken where the browser's name for it would be; the tables of the model folders
// get it as the plain press of `namedKey`.

// Codes whose key name is the code itself.
const NAMED_CODES = new Set([
  'Tab',
  'Enter',
  'Escape',
  'Backspace',
  'Delete',
  'Insert',
  'Home',
  'End',
  'PageUp',
  'PageDown',
  'ArrowUp',
  'ArrowDown',
  'ArrowLeft',
  'ArrowRight',
  'ContextMenu',
]);

function nameOfCode(code, shift) {
  if (NAMED_CODES.has(code) || /^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  if (code === 'NumpadEnter') return 'Enter';
  if (code === 'Space') return ' ';
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return shift ? letter[1] : letter[1].toLowerCase();
  // With Shift a digit key types a sign that depends on the layout: no name is better than a wrong one.
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit && !shift) return digit[1];
  return null;
}

/** The key's name as the browser gives it ("Tab", "a", "F2", ...), read from its code where the web view gives none. */
export function keyName(event) {
  const key = String(event?.key ?? '');
  if (key !== '' && key !== 'Unidentified') return key;
  return nameOfCode(String(event?.code ?? ''), Boolean(event?.shiftKey)) ?? (key || 'Unidentified');
}

/** The press as the key tables of the model folders read it: its name and its modifiers, as plain values. */
export function namedKey(event) {
  return {
    key: keyName(event),
    ctrlKey: Boolean(event?.ctrlKey),
    shiftKey: Boolean(event?.shiftKey),
    altKey: Boolean(event?.altKey),
    metaKey: Boolean(event?.metaKey),
  };
}
