// Where the pane and the desktop icon layer delete: nothing can be undone while the host works, a delete that
// removed anything leaves nothing older to undo or redo, one that removed nothing leaves both lists as they
// were.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { installDom } from '../support/dom.mjs';

installDom();
const { PaneFileActions } = await import('../../../frontend/src/files/actions/paneActions.js');
const { deleteWithRecovery } = await import('../../../frontend/src/files/actions/deleteWithRecovery.js');
const { IconActions } = await import('../../../frontend/src/desktop/iconLayer/iconActions.js');
const { UndoStack } = await import('../../../frontend/src/files/model/undoStack.js');

const PATHS = ['/t/a', '/t/b'];
const held = { path: '/t/b', code: 'locked', message: '文件正被占用', detail: '', lockers: [] };
const refused = new Error('invalid args `paths` for command `trash_paths`');

// [case, permanent, confirmed, the host's answer, whether the lists are emptied]
const CASES = [
  ['to the trash, all removed', false, true, { succeeded: PATHS, failed: [] }, true],
  ['for good, all removed', true, true, { succeeded: PATHS, failed: [] }, true],
  ['one removed, one held open', false, true, { succeeded: ['/t/a'], failed: [held] }, true],
  ['nothing removed', false, true, { succeeded: [], failed: [{ ...held, path: '/t/a' }, held] }, false],
  ['the host refused the call', true, true, refused, false],
  ['the confirmation declined', true, false, null, false],
];

function scriptedHost(answer, stack) {
  const calls = [];
  const remove = (name) => async (paths) => {
    calls.push([name, paths, stack.topLabel()]);
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return { calls, api: { trashPaths: remove('trash'), deletePaths: remove('delete') } };
}

function stackWithHistory() {
  const stack = new UndoStack();
  const entry = (label) => ({ label, undo: async () => {}, redo: async () => {} });
  stack.push(entry('复制 "a"'));
  stack.push(entry('重命名 "c"'));
  return stack.undo().then(() => stack);
}

const callers = {
  pane(api, undoStack, confirmed) {
    const pane = { isVirtual: false, path: '/t', selectedEntries: PATHS.map((path) => ({ path })), clearSelection() {}, reload() {} };
    const actions = new PaneFileActions(pane, { api, store: {}, undoStack });
    actions.confirmPermanentDelete = async () => confirmed;
    // The failure dialog is closed at once ("我知道了").
    actions.deleteWithRecovery = (paths, permanent) =>
      deleteWithRecovery(api, paths, permanent, { dialog: async () => ({ action: 'cancel' }), toast() {}, confirm: async () => false });
    return (permanent) => actions.deleteSelection(permanent);
  },
  'desktop icon layer'(api, undoStack, confirmed) {
    const layer = { host: { notice() {} }, confirmFileDelete: false, refresh() {} };
    const actions = new IconActions(layer, { api, undoStack, confirm: async () => confirmed });
    return (permanent) => actions.deletePaths(PATHS, permanent);
  },
};

for (const [caller, make] of Object.entries(callers)) {
  test(`a delete from the ${caller} empties the undo lists only when it removed something`, async (t) => {
    for (const [name, permanent, confirmed, answer, emptied] of CASES) {
      await t.test(name, async () => {
        const stack = await stackWithHistory();
        const { api, calls } = scriptedHost(answer, stack);
        await make(api, stack, confirmed)(permanent);
        assert.deepEqual(calls, confirmed ? [[permanent ? 'delete' : 'trash', PATHS, null]] : []);
        assert.deepEqual(
          [stack.topLabel(), stack.redoLabel()],
          emptied ? [null, null] : ['复制 "a"', '重命名 "c"'],
        );
      });
    }
  });
}
