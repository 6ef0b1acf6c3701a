// The one key of a desktop item, shared by fences, icon positions and drop plans, and equal to the host's.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { iconKey, pathKey } from '../../../frontend/src/boards/model/iconKey.js';

test('paths the host sends key exactly as the host keys them: "/" written "\\", lower-cased', () => {
  const cases = [
    ['/home/u/Desktop/Report.PDF', '\\home\\u\\desktop\\report.pdf'],
    ['/home/u/Desktop/ÄRGER.txt', '\\home\\u\\desktop\\ärger.txt'],
    ['/', '\\'],
    ['::trash', '::trash'],
    ['', ''],
    // A backslash is a character of a Linux name; the host keeps it as it is.
    ['/home/u/Desktop/a\\b', '\\home\\u\\desktop\\a\\b'],
  ];
  for (const [path, key] of cases) assert.equal(iconKey(path), key, path);
});

test('other spellings of one path get its key: repeated "/" collapsed, a trailing "/" dropped but the root kept', () => {
  const cases = [
    ['/home//u///Desktop/a', '\\home\\u\\desktop\\a'],
    ['/home/u/Desktop/', '\\home\\u\\desktop'],
    ['/home/u/Desktop//', '\\home\\u\\desktop'],
    ['//', '\\'],
  ];
  for (const [path, key] of cases) assert.equal(iconKey(path), key, path);
  assert.equal(pathKey, iconKey);
  assert.equal(iconKey(undefined), '');
});
