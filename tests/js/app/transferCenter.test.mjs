// The transfer centre over fake events: what it shows of each job, when it comes back after being
// collapsed, and what its buttons ask of the host.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import '../support/fake-framework.mjs';
import { installDom } from '../support/dom.mjs';

installDom();
const { TransferCenter } = await import('../../../frontend/src/app/transfers/transferCenter.js');
const { splitDestination, transferPercent, transferTitle, transferMeta, statusLabel } = await import(
  '../../../frontend/src/app/transfers/model/transferModel.js'
);

const flush = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

function job(id, change = {}) {
  return {
    id,
    op: 'copy',
    sources: ['/a/x', '/a/y'],
    dest_dir: '/backup',
    conflict: 'rename',
    total_bytes: 2048,
    done_bytes: 0,
    total_files: 2,
    done_files: 0,
    status: 'queued',
    message: '',
    ...change,
  };
}

describe('a job\'s texts', () => {
  test('percent from the bytes, or from the status when there are none', () => {
    const cases = [
      [{ total_bytes: 0, status: 'running' }, 0],
      [{ total_bytes: 0, status: 'done' }, 100],
      [{ total_bytes: 200, done_bytes: 1, status: 'running' }, 1], // 0.5 rounds up
      [{ total_bytes: 300, done_bytes: 1, status: 'running' }, 0],
      [{ total_bytes: 100, done_bytes: 250, status: 'running' }, 100],
      [{ total_bytes: 3, done_bytes: 2, status: 'error' }, 67],
    ];
    for (const [change, n] of cases) assert.equal(transferPercent(job(1, change)), n, JSON.stringify(change));
  });

  test('a destination is cut at the separator before its last name, and the parts give it back whole', () => {
    // [destination, the folders above the last name, the last name]
    const cases = [
      ['/home/u/Downloads/备份', '/home/u/Downloads', '/备份'],
      ['/backup', '', '/backup'],
      ['/', '', '/'],
      ['', '', ''],
      ['/a/b/', '/a', '/b/'],
      ['/a//b', '/a/', '/b'],
      ['/mnt/my disk/new\nline', '/mnt/my disk', '/new\nline'],
      ['/x/\udcff名', '/x', '/\udcff名'],
      ['relative', '', 'relative'],
    ];
    for (const [destination, above, last] of cases) {
      assert.deepEqual(splitDestination(destination), [above, last], JSON.stringify(destination));
      assert.equal(transferTitle(job(1, { dest_dir: destination })), `复制 · 2 项 → ${destination}`);
    }
  });

  test('title, meta line and status labels', () => {
    assert.equal(transferTitle(job(1)), '复制 · 2 项 → /backup');
    assert.equal(transferTitle(job(1, { op: 'move', sources: ['/a'] })), '移动 · 1 项 → /backup');
    // A move that could only copy, its sources left where they were, reads as the copy it was.
    const copiedOnly = [{ source: '/a', dest: '/backup/a', action: 'copied' }];
    assert.equal(transferTitle(job(1, { op: 'move', sources: ['/a'], results: copiedOnly })), '复制 · 1 项 → /backup');
    const mixed = [...copiedOnly, { source: '/b', dest: '/backup/b', action: 'moved' }];
    assert.equal(transferTitle(job(1, { op: 'move', sources: ['/a', '/b'], results: mixed })), '移动 · 2 项 → /backup');
    assert.equal(transferMeta(job(1, { done_bytes: 1024, done_files: 1 })), '50% · 1.0 KB / 2.0 KB · 1/2 文件');
    assert.deepEqual(
      ['queued', 'running', 'done', 'canceled', 'error', 'paused'].map(statusLabel),
      ['排队中', '进行中', '已完成', '已取消', '出错', 'paused'],
    );
  });
});

describe('transfer centre', () => {
  let handlers;
  let calls;
  let dismissAnswer;
  let centre;
  let root;
  const items = () => [...root.querySelectorAll('.tc-item')];
  const emit = (event, payload) => handlers.get(event)(payload);
  const shown = () => root.style.display === 'block';

  beforeEach(() => {
    handlers = new Map();
    calls = [];
    dismissAnswer = () => Promise.resolve(null);
    centre = new TransferCenter({
      subscribe: (event, handler) => {
        handlers.set(event, handler);
        return { dispose: () => handlers.delete(event) };
      },
      transferCancel: async (id) => calls.push(['cancel', id]),
      transferDismiss: (id) => {
        calls.push(['dismiss', id]);
        return dismissAnswer();
      },
    });
    root = centre.build();
    document.body.append(root);
  });

  test('hidden until a job is listed; updates add at the end or replace in place', () => {
    assert.equal(root.style.display, 'none');
    assert.deepEqual([...handlers.keys()].sort(), ['transfer://list', 'transfer://update']);
    emit('transfer://list', []);
    assert.equal(shown(), false);

    emit('transfer://list', [job(1)]);
    assert.equal(shown(), true);
    emit('transfer://update', job(2, { status: 'running', done_bytes: 1024, done_files: 1 }));
    emit('transfer://update', job(1, { status: 'running' }));
    assert.deepEqual(items().map((item) => item.dataset.id), ['1', '2']);
    const second = items()[1];
    assert.equal(second.querySelector('.tc-item-title').textContent, '复制 · 2 项 → /backup');
    assert.equal(second.querySelector('.tc-item-status').className, 'tc-item-status tc-running');
    assert.equal(second.querySelector('.tc-item-status').textContent, '进行中');
    assert.equal(second.querySelector('.tc-bar-fill').style.width, '50%');
    assert.equal(second.querySelector('.tc-item-meta span').textContent, '50% · 1.0 KB / 2.0 KB · 1/2 文件');
    assert.equal(second.querySelector('.tc-btn').textContent, '取消');

    // A list event replaces the map: a job it does not name is gone.
    emit('transfer://list', [job(2, { status: 'done', done_bytes: 2048, done_files: 2 })]);
    assert.deepEqual(items().map((item) => item.dataset.id), ['2']);
    assert.equal(items()[0].querySelector('.tc-btn').textContent, '关闭');
  });

  test('progress updates an item in place, so a press that spans an event still lands on its button', () => {
    emit('transfer://list', [job(1, { status: 'running' }), job(2)]);
    const [first, second] = items();
    const button = first.querySelector('.tc-btn');
    const fill = first.querySelector('.tc-bar-fill');
    emit('transfer://update', job(1, { status: 'running', done_bytes: 1536 }));
    assert.equal(items()[0], first);
    assert.equal(first.querySelector('.tc-btn'), button);
    assert.equal(fill.style.width, '75%');

    // A finished job's button turns into "关闭" and dismisses; a message comes and goes with the job.
    emit('transfer://update', job(1, { status: 'error', message: '磁盘已满' }));
    assert.deepEqual([button.textContent, first.querySelector('.tc-item-err').textContent], ['关闭', '磁盘已满']);
    button.click();
    assert.deepEqual(calls, [['dismiss', 1]]);

    // The list event's order is the drawn order.
    emit('transfer://list', [job(2), job(1, { status: 'done' })]);
    assert.deepEqual(items(), [second, first]);
    assert.equal(first.querySelector('.tc-item-err'), null);
  });

  test('collapsed by "收起", back with the next event', () => {
    emit('transfer://update', job(1, { status: 'running' }));
    root.querySelector('.tc-head .icon-btn').click();
    assert.equal(shown(), false);
    emit('transfer://update', job(1, { status: 'running', done_bytes: 10 }));
    assert.equal(shown(), true);
  });

  test('"取消" asks the host to cancel its own job; "关闭" dismisses, and a refused dismiss keeps the job', async () => {
    emit('transfer://list', [
      job(1, { status: 'running' }),
      job(2, { status: 'error', message: '<i>磁盘已满</i>' }),
      job(3, { status: 'running' }),
      job(4),
    ]);
    items()[2].querySelector('.tc-btn').click();
    items()[3].querySelector('.tc-btn').click();
    items()[0].querySelector('.tc-btn').click();
    await flush();
    assert.deepEqual(calls, [['cancel', 3], ['cancel', 4], ['cancel', 1]]);

    const failed = items()[1];
    assert.equal(failed.querySelector('.tc-item-err').textContent, '<i>磁盘已满</i>');
    assert.equal(failed.querySelector('i'), null);
    dismissAnswer = () => Promise.reject('no such job');
    failed.querySelector('.tc-btn').click();
    await flush();
    assert.deepEqual(items().map((item) => item.dataset.id), ['1', '2', '3', '4']);

    dismissAnswer = () => Promise.resolve(null);
    items()[1].querySelector('.tc-btn').click();
    await flush();
    assert.deepEqual(calls.at(-1), ['dismiss', 2]);
    assert.deepEqual(items().map((item) => item.dataset.id), ['1', '3', '4']);
  });

  test('the centre goes once no job is left: the last one closed, or a list without any', async () => {
    emit('transfer://list', [job(1, { status: 'done' }), job(2, { status: 'error', message: '磁盘已满' })]);
    items()[0].querySelector('.tc-btn').click();
    await flush();
    assert.equal(shown(), true, 'one job is left');
    items()[0].querySelector('.tc-btn').click();
    await flush();
    assert.deepEqual([items().length, shown()], [0, false]);

    emit('transfer://update', job(3, { status: 'running' }));
    assert.equal(shown(), true);
    emit('transfer://list', []);
    assert.deepEqual([items().length, shown()], [0, false]);
  });

  test('a row closed from the keyboard hands the focus to the row beside it; one closed with the mouse does not', async () => {
    const { watchPointerFocus } = await import('../../../frontend/src/kit/keyGuards.js');
    emit('transfer://list', [1, 2, 3, 4].map((id) => job(id, { status: 'done' })));
    const button = (id) => root.querySelector(`.tc-item[data-id="${id}"] .tc-btn`);
    const closeFromKeyboard = async (id) => {
      button(id).focus();
      button(id).click();
      await flush();
    };
    await closeFromKeyboard(2);
    assert.equal(document.activeElement, button(3), 'the next row');
    await closeFromKeyboard(4);
    assert.equal(document.activeElement, button(3), 'the last row gone: the one before it');

    const pointer = watchPointerFocus(window);
    try {
      window.dispatchEvent(new window.MouseEvent('mousedown'));
      button(1).focus();
      window.dispatchEvent(new window.MouseEvent('mouseup'));
      button(1).click();
      await flush();
      assert.notEqual(document.activeElement, button(3), 'a mouse user is not handed a button that takes Enter');
    } finally {
      pointer.dispose();
    }
  });

  test('an unknown status is shown as it is; dispose ends the subscriptions and removes the panel', () => {
    emit('transfer://update', job(1, { status: 'paused' }));
    assert.equal(shown(), false);
    const status = items()[0].querySelector('.tc-item-status');
    assert.deepEqual([status.className, status.textContent], ['tc-item-status tc-paused', 'paused']);
    emit('transfer://update', null);
    assert.equal(items().length, 1);

    centre.dispose();
    assert.equal(handlers.size, 0);
    assert.equal(root.isConnected, false);
  });
});
