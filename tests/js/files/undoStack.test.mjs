import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ItemsGoneError, MAX_UNDO, UndoStack } from '../../../frontend/src/files/model/undoStack.js';

const entry = (label, log = [], { fail = false, redo = true } = {}) => ({
  label,
  undo: async () => {
    log.push(`undo ${label}`);
    if (fail) throw new Error(`cannot undo ${label}`);
  },
  redo: redo
    ? async () => {
        log.push(`redo ${label}`);
      }
    : undefined,
});

test('at most 20 entries, the oldest dropped; a push empties the redo list', async () => {
  const stack = new UndoStack();
  for (let i = 1; i <= MAX_UNDO + 1; i += 1) stack.push(entry(`e${i}`));
  assert.equal(stack.stack.length, 20);
  assert.equal(stack.stack[0].label, 'e2');
  assert.equal(stack.topLabel(), 'e21');

  assert.equal(await stack.undo(), 'e21');
  assert.equal(stack.redoLabel(), 'e21');
  stack.push(entry('e22'));
  assert.equal(stack.canRedo(), false);
  assert.equal(stack.redoLabel(), null);
});

test('undo and redo move entries between the lists in order, and tell the listeners', async () => {
  const stack = new UndoStack();
  const log = [];
  let notified = 0;
  const stop = stack.subscribe(() => (notified += 1));
  stack.push(entry('a', log));
  stack.push(entry('b', log));
  assert.equal(await stack.undo(), 'b');
  assert.equal(await stack.undo(), 'a');
  assert.equal(await stack.redo(), 'a');
  assert.deepEqual(log, ['undo b', 'undo a', 'redo a']);
  assert.deepEqual([stack.topLabel(), stack.redoLabel()], ['a', 'b']);
  assert.equal(notified, 5);
  stop();
  stack.push(entry('c'));
  assert.equal(notified, 5);
});

test('empty lists answer null; a failing entry stays where it was and the failure reaches the caller', async () => {
  const stack = new UndoStack();
  assert.equal(await stack.undo(), null);
  assert.equal(await stack.redo(), null);
  stack.push(entry('ok'));
  stack.push(entry('broken', [], { fail: true }));
  await assert.rejects(stack.undo(), { message: 'cannot undo broken' });
  assert.deepEqual(stack.stack.map((e) => e.label), ['ok', 'broken']);
  assert.equal(stack.canRedo(), false);
});

test('overlapping undo calls run one after the other, each on its own entry', async () => {
  const stack = new UndoStack();
  const log = [];
  let release;
  const slow = {
    label: 'slow',
    undo: () =>
      new Promise((resolve) => {
        log.push('undo slow begins');
        release = () => {
          log.push('undo slow ends');
          resolve();
        };
      }),
    redo: async () => {},
  };
  stack.push(entry('first', log));
  stack.push(slow);
  const one = stack.undo();
  const two = stack.undo();
  await new Promise((r) => setTimeout(r, 5));
  assert.deepEqual(log, ['undo slow begins'], 'the second call waits for the first');
  release();
  assert.deepEqual(await Promise.all([one, two]), ['slow', 'first']);
  assert.deepEqual(log, ['undo slow begins', 'undo slow ends', 'undo first']);
  assert.equal(stack.canUndo(), false);
});

test('the second of two quick calls on a one-entry list finds it empty and answers null, not a failure', async () => {
  for (const direction of ['undo', 'redo']) {
    const stack = new UndoStack();
    stack.push(entry('only'));
    if (direction === 'redo') await stack.undo();
    const results = await Promise.allSettled([stack[direction](), stack[direction]()]);
    assert.deepEqual(
      results.map((r) => [r.status, r.value]),
      [
        ['fulfilled', 'only'],
        ['fulfilled', null],
      ],
      direction,
    );
  }
});

test('a failed undo does not stop the calls queued behind it', async () => {
  const stack = new UndoStack();
  const log = [];
  stack.push(entry('fine', log));
  stack.push(entry('bad', log, { fail: true }));
  const results = await Promise.allSettled([stack.undo(), stack.undo()]);
  assert.deepEqual(results.map((r) => r.status), ['rejected', 'rejected']);
  assert.deepEqual(log, ['undo bad', 'undo bad'], 'the failed entry stays newest, so it is tried again');
});

test('an entry pushed while an undo runs is not the one that moves', async () => {
  const stack = new UndoStack();
  let release;
  stack.push({ label: 'old', undo: () => new Promise((r) => (release = r)), redo: async () => {} });
  const pending = stack.undo();
  await new Promise((r) => setTimeout(r, 0));
  stack.push(entry('new'));
  release();
  assert.equal(await pending, 'old');
  assert.deepEqual(stack.stack.map((e) => e.label), ['new']);
  assert.equal(stack.canRedo(), false, 'the newer push ended the redo list');
});

test('an entry that cannot be repeated leaves both lists once undone', async () => {
  const stack = new UndoStack();
  stack.push(entry('once', [], { redo: false }));
  await stack.undo();
  assert.equal(stack.canUndo(), false);
  assert.equal(stack.canRedo(), false);
});

test('a failing entry whose items are gone leaves its list; one that may still succeed stays', async (t) => {
  const cases = [
    // [what the entry says of its items, whether it leaves the list]
    ['gone', true, true],
    ['still there', false, false],
    ['no answer', undefined, false],
    ['check fails', new Error('cannot look'), false],
  ];
  for (const [name, gone, leaves] of cases) {
    await t.test(name, async () => {
      for (const direction of ['undo', 'redo']) {
        const stack = new UndoStack();
        const log = [];
        stack.push(entry('older', log));
        const broken = { label: 'broken', undo: async () => {}, redo: async () => {} };
        broken[direction] = async () => {
          throw new Error('没有那个文件或目录 (os error 2)');
        };
        if (gone !== undefined) {
          broken.gone = async (asked) => {
            assert.equal(asked, direction);
            if (gone instanceof Error) throw gone;
            return gone;
          };
        }
        stack.push(broken);
        if (direction === 'redo') await stack.undo();
        let notified = 0;
        stack.subscribe(() => (notified += 1));
        const failure = await stack[direction]().then(() => null, (error) => error);
        const list = direction === 'undo' ? stack.stack : stack.redoStack;
        assert.equal(list.includes(broken), !leaves, direction);
        if (leaves) {
          assert.ok(failure instanceof ItemsGoneError);
          assert.equal(failure.message, '“broken”的项目已不存在，已从撤销列表中移除');
          assert.equal(notified, 1);
        } else {
          assert.equal(failure.message, '没有那个文件或目录 (os error 2)');
        }
      }
    });
  }
  // After a gone entry left, the older one is undone by the next call.
  const stack = new UndoStack();
  const log = [];
  stack.push(entry('older', log));
  stack.push({ label: 'gone', undo: async () => Promise.reject(new Error('x')), gone: async () => true });
  await assert.rejects(stack.undo(), ItemsGoneError);
  assert.equal(await stack.undo(), 'older');
  assert.deepEqual(log, ['undo older']);
});

test('while a delete runs the stack answers as an empty one; after one that removed anything nothing older is left', async () => {
  const stack = new UndoStack();
  const log = [];
  let notified = 0;
  stack.subscribe(() => (notified += 1));
  stack.push(entry('older', log));
  stack.push(entry('undone', log));
  await stack.undo();
  notified = 0;
  const looks = () => [stack.canUndo(), stack.canRedo(), stack.topLabel(), stack.redoLabel()];

  const end = stack.beginDelete();
  assert.deepEqual(looks(), [false, false, null, null], 'while it runs');
  assert.equal(await stack.undo(), null);
  assert.equal(await stack.redo(), null);
  end(true);
  end(false);
  assert.equal(notified, 2);
  assert.deepEqual(looks(), [false, false, null, null], 'after it');
  assert.equal(await stack.undo(), null);
  assert.deepEqual(log, ['undo undone'], 'nothing older ran');

  // What is done after the delete undoes and redoes as before, and reaches no further.
  stack.push(entry('newer', log));
  assert.equal(await stack.undo(), 'newer');
  assert.equal(await stack.redo(), 'newer');
  assert.equal(await stack.undo(), 'newer');
  assert.equal(await stack.undo(), null);
  assert.deepEqual(log, ['undo undone', 'undo newer', 'redo newer', 'undo newer']);
});

test('a delete that removed nothing leaves the lists as they were; what was pushed while it ran stays', async (t) => {
  // [case, whether it removed anything, whether an entry is pushed while it runs, undo list, redo list after]
  const cases = [
    ['removed nothing', false, false, ['older'], ['undone']],
    ['removed nothing, a push meanwhile', false, true, ['older', 'during'], []],
    ['removed something, a push meanwhile', true, true, ['during'], []],
  ];
  for (const [name, removed, pushMeanwhile, undoList, redoList] of cases) {
    await t.test(name, async () => {
      const stack = new UndoStack();
      stack.push(entry('older'));
      stack.push(entry('undone'));
      await stack.undo();
      const end = stack.beginDelete();
      if (pushMeanwhile) stack.push(entry('during'));
      end(removed);
      assert.deepEqual(stack.stack.map((e) => e.label), undoList);
      assert.deepEqual(stack.redoStack.map((e) => e.label), redoList);
      assert.equal(stack.topLabel(), undoList.at(-1));
    });
  }
});

test('an undo or redo asked for before a delete takes its turn; its entry stays only if the delete removed nothing', async (t) => {
  for (const direction of ['undo', 'redo']) {
    for (const removed of [true, false]) {
      for (const finishesFirst of [true, false]) {
        const name = `${direction}, ${removed ? 'something' : 'nothing'} removed, ${finishesFirst ? 'done before' : 'done after'} the delete`;
        await t.test(name, async () => {
          const stack = new UndoStack();
          let release;
          const slow = { label: 'slow', undo: async () => {}, redo: async () => {} };
          stack.push(slow);
          if (direction === 'redo') await stack.undo();
          slow[direction] = () => new Promise((resolve) => (release = resolve));
          const pending = stack[direction]();
          await new Promise((r) => setTimeout(r, 0));
          const end = stack.beginDelete();
          if (finishesFirst) {
            release();
            assert.equal(await pending, 'slow');
            end(removed);
          } else {
            end(removed);
            release();
            assert.equal(await pending, 'slow');
          }
          const landed = direction === 'undo' ? stack.redoStack : stack.stack;
          assert.deepEqual(landed, removed ? [] : [slow]);
          assert.equal(stack.stack.length + stack.redoStack.length, removed ? 0 : 1);
        });
      }
    }
  }
});
