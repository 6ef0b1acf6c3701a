import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  RENAME_REFUSED,
  closableLockerNames,
  closeFailureText,
  closeTargets,
  deleteReport,
  failureDialogLine,
  isSameOrInside,
  lockerMeta,
  moveBackGroups,
  opLabel,
  pasteSources,
  permanentDeleteMessage,
  placedInFolder,
  renameRefusal,
  splitFailurePath,
} from '../../../frontend/src/files/model/fileActionRules.js';
import { pathRules } from '../../../frontend/src/files/model/pathUtils.js';

const posix = pathRules(false);
const windows = pathRules(true);

test('a rename text with the separator, or one that names the folder or its parent, is refused', () => {
  const cases = [
    ['b.txt', null],
    ['a\\b', null],
    ['..hidden', null],
    ['...', null],
    ['a/b', RENAME_REFUSED],
    ['/', RENAME_REFUSED],
    ['.', RENAME_REFUSED],
    ['..', RENAME_REFUSED],
  ];
  for (const [text, expected] of cases) assert.equal(renameRefusal(text, posix), expected, text);
  assert.equal(renameRefusal('a\\b', windows), RENAME_REFUSED, 'a backslash separates on Windows');
});

test('inside-or-same compares whole components, with roots included', () => {
  const cases = [
    ['/a/b', '/a/b', true],
    ['/a/b/', '/a/b', true],
    ['/a/b/c', '/a/b//', true],
    ['/a/bc', '/a/b', false],
    ['/a/b\\c', '/a/b', false],
    ['/a/b\\c', '/a', true],
    ['/home/u', '/', true],
    ['/', '/', true],
    ['/a', '/a/b', false],
    ['/a', '', false],
  ];
  for (const [folder, source, expected] of cases) assert.equal(isSameOrInside(folder, source, posix), expected, `${folder} in ${source}`);
  assert.equal(isSameOrInside('c:\\Data\\x', 'C:/data', windows), true);
  assert.equal(isSameOrInside('C:\\data2', 'C:\\data', windows), false);
});

test('of the items an undo left in place, a pane selects those lying directly in its folder', () => {
  const placed = ['/a/b/x', '/a/b/sub/y', '/a/bc/z', '/top', '/a/b'];
  const cases = [
    ['/a/b', ['/a/b/x']],
    ['/a/b//', ['/a/b/x']],
    ['/a', ['/a/b']],
    ['/', ['/top']],
    ['', []],
  ];
  for (const [folder, expected] of cases) assert.deepEqual(placedInFolder(placed, folder, posix), expected, folder);
  assert.deepEqual(placedInFolder(['C:\\Data\\x.txt', 'D:\\x'], 'c:/data', windows), ['C:\\Data\\x.txt']);
  assert.deepEqual(placedInFolder(null, '/a', posix), []);
});

test('a paste takes only the sources it may: not the folder or its ancestors, not a cut onto itself', () => {
  const cases = [
    { sources: ['/t/a', '/t/b'], folder: '/t/dest', cut: false, want: ['/t/a', '/t/b'], self: false },
    { sources: ['/t/dest'], folder: '/t/dest', cut: false, want: [], self: true },
    { sources: ['/t'], folder: '/t/dest/deeper', cut: true, want: [], self: true },
    { sources: ['/t/dest', '/t/a'], folder: '/t/dest', cut: false, want: ['/t/a'], self: false },
    { sources: ['/'], folder: '/t', cut: false, want: [], self: true },
    { sources: ['/t/dest/x', '/t/dest/y'], folder: '/t/dest', cut: true, want: [], self: false },
    { sources: ['/t/dest/x', '/t/other/y'], folder: '/t/dest/', cut: true, want: ['/t/other/y'], self: false },
    { sources: ['/t/dest/x'], folder: '/t/dest', cut: false, want: ['/t/dest/x'], self: false },
    { sources: [], folder: '/t', cut: false, want: [], self: false },
  ];
  for (const c of cases) {
    const got = pasteSources(c.sources, c.folder, c.cut, posix);
    assert.deepEqual(got, { sources: c.want, intoItself: c.self }, JSON.stringify(c));
  }
});

test('labels of finished jobs name the first destination and count the rest', () => {
  assert.equal(opLabel('copy', [{ source: '/a/x', dest: '/b/x (1)' }]), '复制 "x (1)"');
  assert.equal(
    opLabel('move', [{ dest: '/b/x' }, { dest: '/b/y' }, { dest: '/b/z' }]),
    '移动 "x" 等 3 项',
  );
});

test('a move goes back into each source folder, one group per folder in first-seen order', () => {
  const results = [
    { source: '/p/a', dest: '/d/a' },
    { source: '/q/b', dest: '/d/b' },
    { source: '/p/c', dest: '/d/c (1)' },
  ];
  assert.deepEqual(moveBackGroups(results), [
    { folder: '/p', paths: ['/d/a', '/d/c (1)'] },
    { folder: '/q', paths: ['/d/b'] },
  ]);
});

test('delete reports: all gone, some left, only failures', () => {
  const cases = [
    [false, 2, 0, { message: '已将 2 项移入回收站', kind: 'info' }],
    [true, 3, 0, { message: '已永久删除 3 项', kind: 'info' }],
    [false, 2, 1, { message: '已移入回收站 2 项，1 项未能删除', kind: 'error' }],
    [true, 1, 2, { message: '已永久删除 1 项，2 项未能删除', kind: 'error' }],
    [false, 0, 2, null],
  ];
  for (const [permanent, s, f, want] of cases) {
    assert.deepEqual(deleteReport(permanent, Array(s).fill('p'), Array(f).fill({})), want, `${permanent} ${s} ${f}`);
  }
});

test('the permanent-delete question names three items and counts the rest', () => {
  assert.equal(
    permanentDeleteMessage(['/t/a', '/t/b', '/t/c', '/t/d']),
    '即将彻底删除 a、b、c 等 4 项。\n\n这些项目不会进入回收站，删除后无法恢复。',
  );
  assert.equal(permanentDeleteMessage(['/t/a', '/t/b', '/t/c']), '即将彻底删除 a、b、c。\n\n这些项目不会进入回收站，删除后无法恢复。');
});

test('close targets are failed paths with a closable holder; names are those holders, once each', () => {
  const locker = (pid, name, shutdownable = true) => ({ pid, name, shutdownable, critical: !shutdownable });
  const failed = [
    { path: '/t/a', lockers: [locker(1, 'vim'), locker(2, 'init', false)] },
    { path: '/t/b', lockers: [locker(3, 'init', false)] },
    { path: '/t/c', lockers: [locker(4, 'vim'), locker(5, 'less')] },
    { path: '/t/a', lockers: [locker(1, 'vim')] },
    { path: '/t/d', lockers: [] },
  ];
  const targets = closeTargets(failed);
  assert.deepEqual(targets, ['/t/a', '/t/c']);
  assert.deepEqual(closableLockerNames(failed, targets), ['vim', 'less']);
});

test('a refused close says "run as administrator" for the access-denied texts of both systems', () => {
  const denied = '无法自动关闭（占用程序可能以管理员身份运行），请手动退出后重试';
  const cases = [
    ['拒绝访问。 (os error 5)', denied],
    ['Access is denied. (os error 5)', denied],
    ['不允许的操作 (os error 1)', denied],
    ['权限不够 (os error 13)', denied],
    ['没有那个进程 (os error 3)', '关闭占用程序失败：没有那个进程 (os error 3)'],
    ['输入/输出错误 (os error 5)', '关闭占用程序失败：输入/输出错误 (os error 5)'],
  ];
  for (const [text, want] of cases) assert.equal(closeFailureText(text), want, text);
});

test('the dialog\'s texts: the line, the path split, and what each holder can be told', () => {
  assert.equal(failureDialogLine(['x', 'y'], [{}]), '本次已将 2 项移入回收站，以下 1 项未能删除。');
  assert.equal(failureDialogLine([], [{}, {}]), '以下 2 项未能移入回收站：');
  assert.deepEqual(splitFailurePath('/t/dir/a.txt', posix), { name: 'a.txt', dir: '/t/dir/' });
  assert.deepEqual(splitFailurePath('/t/dir/', posix), { name: 'dir', dir: '/t/' });
  assert.deepEqual(splitFailurePath('/t/a\\b', posix), { name: 'a\\b', dir: '/t/' });
  assert.deepEqual(splitFailurePath('C:\\x\\y.txt', windows), { name: 'y.txt', dir: 'C:\\x\\' });
  const base = { pid: 42, app_type: '应用程序', window_title: null, shutdownable: true, critical: false };
  assert.equal(lockerMeta(base), '应用程序 · PID 42');
  assert.equal(lockerMeta({ ...base, window_title: 'notes — 编辑器' }), '应用程序 · PID 42 · notes — 编辑器');
  assert.equal(lockerMeta({ ...base, shutdownable: false }), '应用程序 · PID 42 · 不可自动关闭');
  assert.equal(
    lockerMeta({ ...base, app_type: '关键系统进程', shutdownable: false, critical: true }),
    '关键系统进程 · PID 42 · 关键系统进程，不可自动关闭',
  );
});
