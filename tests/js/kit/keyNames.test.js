import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyName, namedKey } from '../../../frontend/src/kit/keyNames.js';
import { paneKeyAction } from '../../../frontend/src/files/model/paneKeys.js';
import { boardKeyAction } from '../../../frontend/src/boards/panel/model/boardKeys.js';
import { desktopKeyAction } from '../../../frontend/src/desktop/model/keys.js';
import { isTypeAheadKey } from '../../../frontend/src/kit/typeAhead.js';

const unnamed = (code, mods = {}) => ({ key: 'Unidentified', code, ...mods });

// [event, the name every key table reads]
const CASES = [
  // What a browser names stays as it is, whatever the code says.
  [{ key: 'Tab', code: 'Tab', shiftKey: true }, 'Tab'],
  [{ key: 'a', code: 'KeyQ' }, 'a'],
  [{ key: 'ü', code: 'BracketLeft' }, 'ü'],
  [{ key: 'Dead', code: 'Quote' }, 'Dead'],
  // The web view's unnamed keys, read from their code.
  [unnamed('Tab', { ctrlKey: true, shiftKey: true }), 'Tab'],
  [unnamed('Tab', { shiftKey: true }), 'Tab'],
  [unnamed('Enter'), 'Enter'],
  [unnamed('NumpadEnter'), 'Enter'],
  [unnamed('Escape'), 'Escape'],
  [unnamed('F2'), 'F2'],
  [unnamed('F12'), 'F12'],
  [unnamed('ArrowLeft', { altKey: true }), 'ArrowLeft'],
  [unnamed('Space'), ' '],
  [unnamed('KeyL', { ctrlKey: true }), 'l'],
  [unnamed('KeyW', { ctrlKey: true, shiftKey: true }), 'W'],
  [unnamed('Digit3'), '3'],
  // Shift on a digit types a sign that depends on the layout; a code that names no key leaves it unnamed.
  [unnamed('Digit3', { shiftKey: true }), 'Unidentified'],
  [unnamed('F25'), 'Unidentified'],
  [unnamed('IntlBackslash'), 'Unidentified'],
  [unnamed(''), 'Unidentified'],
  [{ key: '', code: 'Tab' }, 'Tab'],
  [{}, 'Unidentified'],
  [null, 'Unidentified'],
];

test('a key is named as the browser names it, and from its code where the web view gives no name', () => {
  for (const [event, expected] of CASES) assert.equal(keyName(event), expected, JSON.stringify(event));
});

test('the key tables take an unnamed key, as their views hand it on, where they take its name', () => {
  const ctrlShiftTab = namedKey(unnamed('Tab', { ctrlKey: true, shiftKey: true }));
  assert.deepEqual(ctrlShiftTab, { key: 'Tab', ctrlKey: true, shiftKey: true, altKey: false, metaKey: false });
  assert.equal(paneKeyAction(ctrlShiftTab, false).command, 'previousTab');
  assert.equal(paneKeyAction(namedKey(unnamed('Tab', { ctrlKey: true })), false).command, 'nextTab');
  assert.equal(paneKeyAction(namedKey(unnamed('KeyL', { ctrlKey: true })), false).command, 'editAddress');
  assert.equal(paneKeyAction(namedKey(unnamed('KeyD', { altKey: true })), false).command, 'editAddress');
  assert.equal(paneKeyAction(namedKey(unnamed('F2')), false).command, 'rename');
  // A smart pane still keeps the tab keys from doing anything.
  assert.deepEqual(paneKeyAction(ctrlShiftTab, true), { command: null, handled: true, table: true });
  assert.deepEqual(boardKeyAction(namedKey(unnamed('KeyW', { ctrlKey: true, shiftKey: true }))), { kind: 'closeTile' });
  const search = namedKey(unnamed('KeyF', { metaKey: true, shiftKey: true }));
  assert.deepEqual(boardKeyAction(search, { search: true }), { kind: 'search' });
  assert.deepEqual(boardKeyAction(namedKey(unnamed('Digit2'))), { kind: 'activate', index: 1 });
  assert.equal(boardKeyAction(namedKey(unnamed('Digit2', { shiftKey: true }))), null);
  assert.deepEqual(desktopKeyAction(namedKey(unnamed('F5')), { owns: true }), { type: 'refresh' });
  assert.equal(isTypeAheadKey(unnamed('KeyK')), true);
  assert.equal(isTypeAheadKey(unnamed('Tab')), false);
});
