// The recovery loop of a delete, the following of a transfer job and the undo entries, against stand-ins for
// the host and the dialogs.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { deleteWithRecovery } from '../../../frontend/src/files/actions/deleteWithRecovery.js';
import { waitForTransfer } from '../../../frontend/src/files/actions/transferTracker.js';
import { copyEntry, moveEntry, newItemEntry, renameEntry } from '../../../frontend/src/files/actions/undoEntries.js';
import { placedInFolder } from '../../../frontend/src/files/model/fileActionRules.js';
import { pathRules } from '../../../frontend/src/files/model/pathUtils.js';
import { UndoStack } from '../../../frontend/src/files/model/undoStack.js';

const posix = pathRules(false);

const holder = { pid: 7, name: 'vim', app_type: '进程', window_title: null, shutdownable: true, critical: false };
const lockedFailure = (path, lockers = [holder]) => ({ path, code: 'locked', message: 'm', detail: '', lockers });

const answered = (answer) => {
  if (answer instanceof Error) throw answer;
  return answer;
};

/** A host whose removals answer the queued results in turn (an Error rejects), and that logs every call. */
function fakeHost({ removals, close = [] }) {
  const log = [];
  return {
    log,
    trashPaths: async (paths) => {
      log.push(['trash', paths]);
      return answered(removals.shift());
    },
    deletePaths: async (paths) => {
      log.push(['delete', paths]);
      return answered(removals.shift());
    },
    closePathLockers: async (paths, force) => {
      log.push(['close', paths, force]);
      const answer = close.shift();
      if (answer instanceof Error) throw answer;
      return answer;
    },
  };
}

function scriptedUi(choices, confirms = []) {
  const shown = [];
  const toasts = [];
  return {
    shown,
    toasts,
    dialog: async (result, offerForce) => {
      shown.push({ failed: result.failed.map((f) => f.path), succeeded: result.succeeded.slice(), offerForce });
      return choices.shift() ?? { action: 'cancel' };
    },
    confirm: async (options) => {
      toasts.push(['confirm', options.title, options.message]);
      return confirms.shift() ?? false;
    },
    toast: (message, kind) => toasts.push([kind, message]),
  };
}

test('no failure: no dialog, every path gone', async () => {
  const host = fakeHost({ removals: [{ succeeded: ['/t/a', '/t/b'], failed: [] }] });
  const ui = scriptedUi([]);
  assert.deepEqual(await deleteWithRecovery(host, ['/t/a', '/t/b'], false, ui), { succeeded: ['/t/a', '/t/b'], failed: [] });
  assert.equal(ui.shown.length, 0);
});

test('a close that does not release warns, retries, and offers force in the next round; force asks first', async () => {
  const host = fakeHost({
    removals: [
      { succeeded: ['/t/ok'], failed: [lockedFailure('/t/held')] },
      { succeeded: [], failed: [lockedFailure('/t/held')] },
      { succeeded: ['/t/held'], failed: [] },
    ],
    close: [{ released: false }, { released: true }],
  });
  const ui = scriptedUi(
    [{ action: 'close', force: false }, { action: 'close', force: true }, { action: 'close', force: true }],
    [false, true],
  );
  const result = await deleteWithRecovery(host, ['/t/ok', '/t/held'], true, ui);
  assert.deepEqual(result, { succeeded: ['/t/ok', '/t/held'], failed: [] });
  assert.deepEqual(ui.shown.map((s) => s.offerForce), [false, true, true]);
  assert.deepEqual(ui.shown[0].succeeded, ['/t/ok']);
  assert.deepEqual(host.log, [
    ['delete', ['/t/ok', '/t/held']],
    ['close', ['/t/held'], false],
    ['delete', ['/t/held']],
    ['close', ['/t/held'], true],
    ['delete', ['/t/held']],
  ]);
  assert.deepEqual(ui.toasts[0], ['error', '程序未能及时关闭，可选择强制结束']);
  assert.equal(ui.toasts[1][1], '强制结束占用程序？');
  assert.match(ui.toasts[1][2], /^将立即结束：vim。\n\n强制结束不会保存/);
  assert.equal(ui.toasts.length, 3, 'a declined force shows the dialog again without closing anything');
});

test('a refused close toasts and shows the dialog again without retrying; nothing closable only toasts', async () => {
  const failure = lockedFailure('/t/held');
  const host = fakeHost({
    removals: [{ succeeded: [], failed: [failure] }, { succeeded: [], failed: [failure] }],
    close: [new Error('不允许的操作 (os error 1)'), new Error('boom'), { released: false }],
  });
  const ui = scriptedUi([
    { action: 'close', force: false },
    { action: 'close', force: false },
    { action: 'close', force: true },
  ], [true]);
  const result = await deleteWithRecovery(host, ['/t/held'], false, ui);
  assert.deepEqual(result.failed.map((f) => f.path), ['/t/held']);
  assert.deepEqual(ui.toasts.filter(([kind]) => kind === 'error').map(([, m]) => m), [
    '无法自动关闭（占用程序可能以管理员身份运行），请手动退出后重试',
    '关闭占用程序失败：boom',
    '仍有程序占用该文件，请手动退出后重试',
  ]);
  assert.deepEqual(host.log.map(([what]) => what), ['trash', 'close', 'close', 'close', 'trash']);

  const stuck = fakeHost({ removals: [{ succeeded: [], failed: [lockedFailure('/t/x', [{ ...holder, shutdownable: false, critical: true }])] }] });
  const ui2 = scriptedUi([{ action: 'close', force: false }, { action: 'retry' }]);
  stuck.trashPaths = async (paths) => {
    stuck.log.push(['trash', paths]);
    return stuck.log.length === 1 ? { succeeded: [], failed: [lockedFailure('/t/x', [])] } : { succeeded: ['/t/x'], failed: [] };
  };
  assert.deepEqual(await deleteWithRecovery(stuck, ['/t/x'], false, ui2), { succeeded: ['/t/x'], failed: [] });
  assert.deepEqual(ui2.toasts, [['error', '这些程序无法自动关闭，请手动退出后重试']]);
  assert.equal(ui2.shown.length, 2);
});

test('a retry that fails ends the loop with what the first round removed; a failed first round rejects', async () => {
  const host = fakeHost({
    removals: [{ succeeded: ['/t/ok'], failed: [lockedFailure('/t/held')] }, new Error('the host went away')],
    close: [{ released: true }],
  });
  const ui = scriptedUi([{ action: 'close', force: false }]);
  const result = await deleteWithRecovery(host, ['/t/ok', '/t/held'], false, ui);
  assert.deepEqual(result.succeeded, ['/t/ok']);
  assert.deepEqual(result.failed.map((f) => f.path), ['/t/held']);
  assert.deepEqual(ui.toasts, [['error', 'the host went away']]);
  assert.equal(ui.shown.length, 1);

  const refused = fakeHost({ removals: [new Error('refused')] });
  await assert.rejects(deleteWithRecovery(refused, ['/t/ok'], false, scriptedUi([])), /refused/);
});

test('following a job: a job that ended before the listener only shows in the list; others are ignored', async () => {
  let handler = null;
  const subscribe = (h) => {
    handler = h;
    return () => (handler = null);
  };
  let polls = 0;
  const api = {
    transferList: async () => {
      polls += 1;
      return [{ id: 4, status: 'done' }, { id: 5, status: polls < 2 ? 'running' : 'done', results: [1] }];
    },
  };
  const job = await waitForTransfer(api, 5, { subscribe, firstMs: 1, everyMs: 1 });
  assert.equal(job.id, 5);
  assert.equal(polls, 2);
  assert.equal(handler, null, 'the subscription ends with the wait');

  const events = { transferList: async () => [] };
  const waiting = waitForTransfer(events, 9, { subscribe, firstMs: 50, everyMs: 50 });
  handler({ id: 8, status: 'done' });
  handler({ id: 9, status: 'running' });
  handler({ id: 9, status: 'canceled' });
  assert.equal((await waiting).status, 'canceled');

  let asked = 0;
  const never = { transferList: async () => (asked += 1, [{ id: 3, status: 'running' }]) };
  assert.equal(await waitForTransfer(never, 3, { subscribe, firstMs: 1, everyMs: 1, maxPolls: 5 }), null);
  assert.equal(asked, 5, 'polling stops at the cap');
});

/** A host whose transfers finish at once, moving names in a set of existing paths. */
function fileHost(files) {
  let nextId = 1;
  const jobs = [];
  const log = [];
  const freeName = (dir, name) => {
    let candidate = `${dir}/${name}`;
    for (let n = 1; files.has(candidate); n += 1) candidate = `${dir}/${name} (${n})`;
    return candidate;
  };
  return {
    files,
    log,
    transferEnqueue: async (sources, destDir, op) => {
      log.push([op, sources, destDir]);
      const results = sources.map((source) => {
        const dest = freeName(destDir, source.split('/').pop());
        if (op === 'move') files.delete(source);
        files.add(dest);
        return { source, dest, action: op === 'move' ? 'moved' : 'copied' };
      });
      jobs.push({ id: nextId, op, status: 'done', dest_dir: destDir, results });
      return nextId++;
    },
    transferList: async () => jobs,
    trashPaths: async (paths) => {
      log.push(['trash', paths]);
      const failed = paths.filter((p) => !files.has(p) || p.includes('stuck'));
      for (const p of paths) if (!failed.includes(p)) files.delete(p);
      return {
        succeeded: paths.filter((p) => !failed.includes(p)),
        failed: failed.map((path) => ({ path, code: 'read_only', message: '文件为只读，无法删除', detail: '', lockers: [] })),
      };
    },
    renamePath: async (from, to) => {
      log.push(['rename', from, to]);
      files.delete(from);
      files.add(to);
    },
    newFolder: async (path) => {
      const created = freeName(path.slice(0, path.lastIndexOf('/')), path.split('/').pop());
      files.add(created);
      return created;
    },
    newFile(path) {
      return this.newFolder(path);
    },
  };
}

const wait = { subscribe: () => () => {}, firstMs: 1, everyMs: 1 };

test('a move is undone per source folder and redone from where the undo put the items', async () => {
  const host = fileHost(new Set(['/p/a', '/q/b']));
  const stack = new UndoStack();
  const id = await host.transferEnqueue(['/p/a', '/q/b'], '/d', 'move');
  stack.push(moveEntry(host, (await host.transferList()).find((j) => j.id === id), wait));
  assert.equal(stack.topLabel(), '移动 "a" 等 2 项');

  assert.equal(await stack.undo(), '移动 "a" 等 2 项');
  assert.deepEqual([...host.files].sort(), ['/p/a', '/q/b']);
  assert.deepEqual(host.log.slice(1), [['move', ['/d/a'], '/p'], ['move', ['/d/b'], '/q']]);

  host.files.add('/d/a');
  assert.equal(await stack.redo(), '移动 "a (1)" 等 2 项', 'the redo names where the items went this time');
  assert.deepEqual([...host.files].sort(), ['/d/a', '/d/a (1)', '/d/b']);
  await stack.undo();
  // The moved item keeps the name it had in the destination.
  assert.deepEqual([...host.files].sort(), ['/d/a', '/p/a (1)', '/q/b'], 'the second undo takes back the redo');
});

test('undoing a copy trashes the copies; a copy left behind fails the undo and the entry stays', async () => {
  const host = fileHost(new Set(['/s/x', '/s/stuck']));
  const stack = new UndoStack();
  await host.transferEnqueue(['/s/x', '/s/stuck'], '/d', 'copy');
  stack.push(copyEntry(host, (await host.transferList())[0], wait));
  await assert.rejects(stack.undo(), /stuck：文件为只读，无法删除/);
  assert.equal(stack.topLabel(), '复制 "x" 等 2 项');
  assert.equal(stack.canRedo(), false);
});

test('rename and new item: undo takes back, redo does again and the entry returns to the undo list', async () => {
  const host = fileHost(new Set(['/t/old']));
  const stack = new UndoStack();
  await host.renamePath('/t/old', '/t/new');
  stack.push(renameEntry(host, '/t/old', '/t/new'));
  assert.equal(stack.topLabel(), '重命名 "new"');
  await stack.undo();
  assert.ok(host.files.has('/t/old'));
  await stack.redo();
  assert.ok(host.files.has('/t/new') && !host.files.has('/t/old'));
  assert.equal(stack.topLabel(), '重命名 "new"');

  const created = await host.newFolder('/t/新建文件夹');
  stack.push(newItemEntry(host, created, true));
  assert.equal(stack.topLabel(), '新建文件夹 "新建文件夹"');
  await stack.undo();
  assert.ok(!host.files.has('/t/新建文件夹'));
  host.files.add('/t/新建文件夹');
  await stack.redo();
  assert.equal(stack.topLabel(), '新建文件夹 "新建文件夹 (1)"');
  await stack.undo();
  assert.ok(!host.files.has('/t/新建文件夹 (1)'), 'the undo after a redo trashes what the redo made');
});

/** fileHost, answering for missing paths as the host does: gone from the trash, no job results, no records. */
function checkingHost(files) {
  const host = fileHost(files);
  const trash = host.trashPaths;
  host.trashPaths = async (paths) => {
    const result = await trash(paths.filter((p) => files.has(p)));
    return { ...result, succeeded: paths.filter((p) => !result.failed.some((f) => f.path === p)) };
  };
  host.renamePath = async (from, to) => {
    host.log.push(['rename', from, to]);
    if (!files.has(from)) throw new Error('重命名失败: 没有那个文件或目录 (os error 2)');
    files.delete(from);
    files.add(to);
  };
  const enqueue = host.transferEnqueue;
  host.transferEnqueue = (sources, destDir, op) => enqueue(sources.filter((p) => files.has(p)), destDir, op);
  host.entriesForPaths = async (paths) => paths.filter((p) => files.has(p)).map((path) => ({ path }));
  return host;
}

test('an undo entry whose items are gone leaves the stack, so the entry below it is undone next', async (t) => {
  // [entry, what the user did to its items meanwhile, what the undo answers]; what is gone is trashed already
  const cases = [
    ['rename', (host) => host.files.delete('/t/renamed'), 'gone'],
    ['move', (host) => (host.files.delete('/d/x'), host.files.delete('/d/y')), 'gone'],
    ['new folder', (host) => host.files.delete('/t/新建文件夹'), '新建文件夹 "新建文件夹"'],
    ['copy, all copies gone', (host) => (host.files.delete('/d/x'), host.files.delete('/d/y')), '复制 "x" 等 2 项'],
    ['rename, file still there', () => {}, '重命名 "renamed"'],
  ];
  for (const [name, meddle, expected] of cases) {
    await t.test(name, async () => {
      const host = checkingHost(new Set(['/s/x', '/s/y', '/t/older', '/t/plain']));
      const stack = new UndoStack();
      await host.renamePath('/t/plain', '/t/older-renamed');
      stack.push(renameEntry(host, '/t/plain', '/t/older-renamed'));
      if (name.startsWith('rename')) {
        await host.renamePath('/t/older', '/t/renamed');
        stack.push(renameEntry(host, '/t/older', '/t/renamed'));
      } else if (name === 'new folder') {
        stack.push(newItemEntry(host, await host.newFolder('/t/新建文件夹'), true));
      } else {
        const op = name === 'move' ? 'move' : 'copy';
        await host.transferEnqueue(['/s/x', '/s/y'], '/d', op);
        const job = (await host.transferList())[0];
        stack.push(op === 'move' ? moveEntry(host, job, wait) : copyEntry(host, job, wait));
      }
      meddle(host);
      const answer = await stack.undo().then(
        (label) => label,
        (error) => (error.name === 'ItemsGoneError' ? 'gone' : error.message),
      );
      assert.equal(answer, expected);
      assert.equal(stack.topLabel(), '重命名 "older-renamed"', 'the entry below is next');
      assert.equal(await stack.undo(), '重命名 "older-renamed"');
      assert.ok(host.files.has('/t/plain'));
    });
  }
});

test('an undo or a redo names the items it left in place, which the pane showing their folder selects', async (t) => {
  // [entry, how it is made, what undo leaves in place, what the redo after it leaves]; every job starts in /p or /q
  const cases = [
    [
      'rename',
      async (host) => (await host.renamePath('/p/b.txt', '/p/c.txt'), renameEntry(host, '/p/b.txt', '/p/c.txt')),
      ['/p/b.txt'],
      ['/p/c.txt'],
    ],
    ['new file', async (host) => newItemEntry(host, await host.newFile('/p/新建文本.txt'), false), [], ['/p/新建文本.txt']],
    [
      'copy',
      async (host) => copyEntry(host, await jobOf(host, ['/p/b.txt', '/q/x'], '/d', 'copy'), wait),
      [],
      ['/d/b.txt', '/d/x'],
    ],
    [
      'move out of two folders',
      async (host) => moveEntry(host, await jobOf(host, ['/p/b.txt', '/q/x'], '/d', 'move'), wait),
      ['/p/b.txt', '/q/x'],
      ['/d/b.txt', '/d/x'],
    ],
  ];
  const jobOf = async (host, sources, dest, op) => {
    const id = await host.transferEnqueue(sources, dest, op);
    return (await host.transferList()).find((job) => job.id === id);
  };
  for (const [name, make, afterUndo, afterRedo] of cases) {
    await t.test(name, async () => {
      const host = fileHost(new Set(['/p/b.txt', '/q/x']));
      const stack = new UndoStack();
      stack.push(await make(host));
      const undone = await stack.undoPlacing();
      assert.deepEqual(undone.placed, afterUndo);
      assert.equal(typeof undone.label, 'string');
      for (const path of undone.placed) assert.ok(host.files.has(path), `${path} is there after the undo`);
      const redone = await stack.redoPlacing();
      assert.deepEqual(redone.placed, afterRedo);
      for (const path of redone.placed) assert.ok(host.files.has(path), `${path} is there after the redo`);
      // The pane on /p selects only what lies directly in /p.
      assert.deepEqual(placedInFolder(undone.placed, '/p/', posix), afterUndo.filter((p) => p.startsWith('/p/')));
    });
  }

  await t.test('an entry that names nothing, and two quick presses each on their own entry', async () => {
    const host = fileHost(new Set(['/p/a', '/p/b']));
    const stack = new UndoStack();
    stack.push({ label: 'plain', undo: async () => {}, redo: async () => {} });
    await host.renamePath('/p/a', '/p/a2');
    stack.push(renameEntry(host, '/p/a', '/p/a2'));
    const [first, second, third] = await Promise.all([stack.undoPlacing(), stack.undoPlacing(), stack.undoPlacing()]);
    assert.deepEqual(first, { label: '重命名 "a2"', placed: ['/p/a'] });
    assert.deepEqual(second, { label: 'plain', placed: [] });
    assert.equal(third, null);
  });
});
