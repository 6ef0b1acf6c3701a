// The rules behind a pane's drops: which dropped paths a destination takes (never a folder into itself or
// below itself, roots included; one path dropped twice counts once), copy or move, which paths may open as
// tabs, and what a drag from the pane carries.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  acceptDest,
  dragSelection,
  dropOperation,
  dropSources,
  filterSelfDrops,
  folderChoice,
  mayBeFolder,
  openedAsTabsText,
} from '../../../frontend/src/files/model/dropRules.js';
import { pathRules } from '../../../frontend/src/files/model/pathUtils.js';
import { EXTERNAL_MARKER } from '../../../frontend/src/shell/model/dropZones.js';

const posix = pathRules(false);
const windows = pathRules(true);

describe('which dropped paths a destination takes', () => {
  test('a folder never goes into itself or below itself; the others still go', () => {
    const cases = [
      // [paths, destination, kept]
      [['/a/b'], '/a/b', []],
      [['/a/b'], '/a/b/c/d', []],
      [['/a/b/'], '/a/b/c', []],
      [['/a/b', '/x/f.txt'], '/a/b/c', ['/x/f.txt']],
      // "/" lies above every folder, and only "/" separates: "/a\b" is a name inside "/", not below "/a".
      [['/'], '/home/u', []],
      [['/a'], '/a\\b', ['/a']],
      [['/a/b'], '/a/bc', ['/a/b']],
      [['/a/b', '/a/b', '/a/b/', '/a/c'], '/x', ['/a/b', '/a/c']],
      [[EXTERNAL_MARKER], '/x', [EXTERNAL_MARKER]],
      [['', null, 7], '/x', []],
    ];
    for (const [paths, destination, kept] of cases) {
      assert.deepEqual(filterSelfDrops(paths, destination, posix), kept, `${paths} → ${destination}`);
    }
  });

  test('Windows paths: either separator, any case, drive roots', () => {
    assert.deepEqual(filterSelfDrops(['C:\\'], 'C:\\Users', windows), []);
    assert.deepEqual(filterSelfDrops(['c:/data/A'], 'C:\\Data\\a\\sub', windows), []);
    assert.deepEqual(filterSelfDrops(['C:\\a', 'c:/A/'], 'D:\\', windows), ['C:\\a']);
  });

  test('acceptDest: nothing in a virtual pane, for no folder, for the source folder or when nothing is left', () => {
    const payload = { paths: ['/a/b', '/a/c.txt'], sourceDir: '/a' };
    const cases = [
      [payload, '/a', {}, null],
      [payload, '/a/', {}, null],
      [payload, '', {}, null],
      [payload, '/x', { virtual: true }, null],
      [{ paths: ['/a/b'], sourceDir: '/a' }, '/a/b', {}, null],
      [{ paths: ['/a/b'], sourceDir: '/a' }, '/a/b/deep', {}, null],
      [payload, '/a/b', {}, '/a/b'],
      [{ paths: [EXTERNAL_MARKER], sourceDir: EXTERNAL_MARKER }, '/x', {}, '/x'],
      [{ paths: [], sourceDir: '/a' }, '/x', {}, null],
    ];
    for (const [p, destination, options, expected] of cases) {
      assert.equal(acceptDest(p, destination, options, posix), expected, `${p.paths} → ${destination}`);
    }
  });

  test('what goes to the queue: no markers, no self drops, and a move leaves what already is in the folder', () => {
    const payload = { paths: ['/d/a', '/x/b', '/x/b', EXTERNAL_MARKER, '/x'], sourceKind: 'external' };
    assert.deepEqual(dropSources(payload, '/x', 'copy', posix), ['/d/a', '/x/b']);
    assert.deepEqual(dropSources(payload, '/x', 'move', posix), ['/d/a']);
  });
});

describe('copy or move', () => {
  test('external files copy unless the owner moves them; internal drags follow the copy flag', () => {
    const always = () => true;
    const never = () => false;
    const cases = [
      [{ sourceKind: 'external' }, true, never, 'copy'],
      [{ sourceKind: 'external' }, true, always, 'move'],
      [{}, true, always, 'move'],
      [{ sourceKind: 'folder' }, false, always, 'move'],
      [{ sourceKind: 'folder' }, true, always, 'copy'],
      [{ sourceKind: 'smart', forceCopy: true }, true, never, 'copy'],
    ];
    for (const [payload, copy, shouldMove, op] of cases) {
      assert.equal(dropOperation(payload, copy, ['/p'], shouldMove), op, JSON.stringify([payload, copy]));
    }
  });
});

describe('folders as tabs', () => {
  const listed = new Map([
    ['/l/dir', { path: '/l/dir', is_dir: true }],
    ['/l/file', { path: '/l/file', is_dir: false }],
  ]);
  const hint = new Map([
    ['/h/dir', true],
    ['/h/file', false],
    // The listing knows better than an old hint.
    ['/l/dir', false],
  ]);

  test('which paths may be folders and which are taken, skipped or asked about', () => {
    const cases = [
      [EXTERNAL_MARKER, true, 'ask'],
      ['/l/dir', true, 'take'],
      ['/l/file', false, 'skip'],
      ['/h/dir', true, 'take'],
      ['/h/file', false, 'skip'],
      ['/unknown', true, 'ask'],
    ];
    for (const [path, may, choice] of cases) {
      assert.equal(mayBeFolder(path, listed, hint), may, path);
      if (path !== EXTERNAL_MARKER) assert.equal(folderChoice(path, listed, hint), choice, path);
    }
  });

  test('the report names the count only for several', () => {
    assert.equal(openedAsTabsText(3), '已在新标签页打开 3 个文件夹');
    assert.equal(openedAsTabsText(1), '已在新标签页打开');
  });
});

describe('what a drag takes', () => {
  const a = { path: '/d/a.lnk', name: 'a.lnk' };
  const b = { path: '/d/b', name: 'b' };
  const c = { path: '/d/c', name: 'c' };

  test('the selection in drawing order when the pressed entry is in it, else the pressed entry alone', () => {
    assert.deepEqual(dragSelection([a, b], b), { entries: [a, b], paths: ['/d/a.lnk', '/d/b'], label: 'a' });
    assert.deepEqual(dragSelection([a, b], c).paths, ['/d/c']);
    assert.equal(dragSelection([], c).label, 'c');
  });
});
