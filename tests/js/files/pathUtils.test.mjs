import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  displayName,
  formatDate,
  formatSize,
  kindOf,
  pathRules,
} from '../../../frontend/src/files/model/pathUtils.js';

const win = pathRules(true);
const posix = pathRules(false);

function table(fn, rows) {
  for (const [args, expected] of rows) {
    assert.deepEqual(fn(...args), expected, `${fn.name || 'fn'}(${JSON.stringify(args)})`);
  }
}

describe('Windows rules', () => {
  test('joinPath', () => {
    table(win.joinPath, [
      [['C:\\', 'a'], 'C:\\a'],
      [['C:', 'x'], 'C:\\x'],
      [['c:/', 'x'], 'c:\\x'],
      [['C:\\a\\', 'b'], 'C:\\a\\b'],
      [['C:\\a', 'b'], 'C:\\a\\b'],
      [['', 'b'], 'b'],
    ]);
  });

  test('parentPath', () => {
    table(win.parentPath, [
      [['C:\\a'], 'C:\\'],
      [['C:\\'], ''],
      [['C:'], ''],
      [['\\\\?\\C:\\a\\b'], 'C:\\a'],
      [['C:\\a\\b\\'], 'C:\\a'],
      [['C:/a/b'], 'C:/a'],
      [['name'], ''],
      [[''], ''],
    ]);
  });

  test('baseName and the long-path prefix', () => {
    table(win.baseName, [
      [['C:\\a\\b\\'], 'b'],
      [['C:\\'], 'C:'],
      [['C:\\a/b'], 'b'],
      [[''], ''],
    ]);
    table(win.stripLongPathPrefix, [
      [['\\\\?\\UNC\\srv\\share\\x'], '\\\\srv\\share\\x'],
      [['\\\\?\\C:\\a'], 'C:\\a'],
      [['C:\\a'], 'C:\\a'],
      [[''], ''],
    ]);
  });

  test('breadcrumbs from This PC through the drive', () => {
    assert.deepEqual(win.breadcrumbs('C:\\Users\\a'), [
      { name: '此电脑', path: '' },
      { name: 'C:', path: 'C:\\' },
      { name: 'Users', path: 'C:\\Users' },
      { name: 'a', path: 'C:\\Users\\a' },
    ]);
    assert.deepEqual(win.breadcrumbs(''), [{ name: '此电脑', path: '' }]);
    assert.deepEqual(win.breadcrumbs('\\\\?\\D:\\x\\'), [
      { name: '此电脑', path: '' },
      { name: 'D:', path: 'D:\\' },
      { name: 'x', path: 'D:\\x' },
    ]);
  });

  test('a network share is one crumb whose path the listing can open', () => {
    assert.deepEqual(win.breadcrumbs('\\\\srv\\share\\docs'), [
      { name: '此电脑', path: '' },
      { name: '\\\\srv\\share', path: '\\\\srv\\share\\' },
      { name: 'docs', path: '\\\\srv\\share\\docs' },
    ]);
  });
});

describe('"/" rules: a backslash is part of a name', () => {
  test('joinPath', () => {
    table(posix.joinPath, [
      [['/', 'a'], '/a'],
      [['/home/u', 'b'], '/home/u/b'],
      [['/home/u/', 'b'], '/home/u/b'],
      [['/tmp', 'a\\b'], '/tmp/a\\b'],
      [['', 'b'], 'b'],
    ]);
  });

  test('parentPath', () => {
    table(posix.parentPath, [
      [['/'], ''],
      [['//'], ''],
      [['/a'], '/'],
      [['/a/b/'], '/a'],
      [['/a/b\\c'], '/a'],
      [['a\\b'], ''],
      [['C:\\a'], ''],
      [[''], ''],
    ]);
  });

  test('baseName and the long-path prefix stay as they are', () => {
    table(posix.baseName, [
      [['/a/b/'], 'b'],
      [['/a/b\\c'], 'b\\c'],
      [['/'], ''],
      [['x'], 'x'],
    ]);
    assert.equal(posix.stripLongPathPrefix('\\\\?\\C:\\a'), '\\\\?\\C:\\a');
  });

  test('breadcrumbs start at This PC, then the root', () => {
    assert.deepEqual(posix.breadcrumbs('/home/u\\x/docs/'), [
      { name: '此电脑', path: '' },
      { name: '/', path: '/' },
      { name: 'home', path: '/home' },
      { name: 'u\\x', path: '/home/u\\x' },
      { name: 'docs', path: '/home/u\\x/docs' },
    ]);
    assert.deepEqual(posix.breadcrumbs('/'), [
      { name: '此电脑', path: '' },
      { name: '/', path: '/' },
    ]);
    assert.deepEqual(posix.breadcrumbs(''), [{ name: '此电脑', path: '' }]);
  });
});

test('displayName drops a link extension only when a name is left', () => {
  table(displayName, [
    [['Word.lnk'], 'Word'],
    [['a.LNK'], 'a'],
    [['site.url'], 'site'],
    [['.lnk'], '.lnk'],
    [['notes.txt'], 'notes.txt'],
  ]);
});

test('formatSize', () => {
  table(formatSize, [
    [[0], '0 B'],
    [[1023], '1023 B'],
    [[1024], '1.0 KB'],
    [[1536], '1.5 KB'],
    [[102400], '100 KB'],
    [[1048576], '1.0 MB'],
    [[1572864], '1.5 MB'],
    [[1024 ** 5], '1.0 PB'],
    [[1024 ** 6], '1024 PB'],
  ]);
});

test('formatDate writes local time, two digits per field, 24 hours', () => {
  assert.equal(formatDate(0), '');
  assert.equal(formatDate(undefined), '');
  assert.equal(formatDate(new Date(2024, 2, 5, 9, 7).getTime()), '2024-03-05 09:07');
  assert.equal(formatDate(new Date(2024, 11, 31, 23, 59, 59).getTime()), '2024-12-31 23:59');
});

test('kindOf', () => {
  table(kindOf, [
    [['JPG'], 'image'],
    [['jpg'], 'image'],
    [['Mp4'], 'video'],
    [['ps1'], 'app'],
    [['toml'], 'code'],
    [['constructor'], 'file'],
    [['weird'], 'file'],
    [[''], 'file'],
    [[undefined], 'file'],
    [['txt', true], 'folder'],
  ]);
});
