// The one key of a desktop item, shared by fences, icon positions and drop plans, and equal to the host's.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { iconKey, pathKey } from '../../../frontend/src/boards/model/iconKey.js';

test('paths the host sends key exactly as the host keys them: case kept, "/" written "\\"', () => {
  const cases = [
    ['/home/u/Desktop/Report.PDF', '\\home\\u\\Desktop\\Report.PDF'],
    ['/home/u/Desktop/ÄRGER.txt', '\\home\\u\\Desktop\\ÄRGER.txt'],
    // Linux names are case-sensitive: two names that differ only in case are two items.
    ['/home/u/Desktop/Readme.txt', '\\home\\u\\Desktop\\Readme.txt'],
    ['/home/u/Desktop/README.txt', '\\home\\u\\Desktop\\README.txt'],
    ['/', '\\'],
    ['::trash', '::trash'],
    ['', ''],
    // A backslash is a character of a Linux name; the host keeps it as it is, never collapsed or trimmed.
    ['/home/u/Desktop/a\\b', '\\home\\u\\Desktop\\a\\b'],
    ['/home/u/Desktop/a\\\\b\\', '\\home\\u\\Desktop\\a\\\\b\\'],
    ['/home/u/Desktop/a\\/b', '\\home\\u\\Desktop\\a\\\\b'],
    // A key is its own key: stored keys read back unchanged.
    ['\\home\\u\\Desktop\\Note.txt', '\\home\\u\\Desktop\\Note.txt'],
  ];
  for (const [path, key] of cases) assert.equal(iconKey(path), key, path);
  assert.notEqual(iconKey('/d/Readme.txt'), iconKey('/d/README.txt'));
});

test('other spellings of one path get its key: repeated "/" collapsed, a trailing "/" dropped but the root kept', () => {
  const cases = [
    ['/home//u///Desktop/a', '\\home\\u\\Desktop\\a'],
    ['/home/u/Desktop/', '\\home\\u\\Desktop'],
    ['/home/u/Desktop//', '\\home\\u\\Desktop'],
    ['//', '\\'],
  ];
  for (const [path, key] of cases) assert.equal(iconKey(path), key, path);
  assert.equal(pathKey, iconKey);
  assert.equal(iconKey(undefined), '');
});
