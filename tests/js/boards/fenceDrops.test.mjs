// Fence drops carried out by the board surface over stand-in panes and a scripted transfer queue: a file from
// another program is moved into the desktop folder and joins the fence only once its job ended "done" (a job
// that fails, is cancelled or is never seen to end leaves the fence as it was); memberships move between
// fences without a transfer; closing the fence moves what came from elsewhere back; a move from a pane
// takes its sources out of every fence.
import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import '../support/fake-framework.mjs';
import { installDom, stubRects } from '../support/dom.mjs';

const window = installDom({ width: 1400, height: 900 });
globalThis.requestAnimationFrame = (fn) => setTimeout(fn, 0);
globalThis.cancelAnimationFrame = (id) => clearTimeout(id);
const { BoardSurface } = await import('../../../frontend/src/boards/surface/BoardSurface.js');
const { el } = await import('../../../frontend/src/kit/domKit.js');

const DESKTOP = '/home/u/Desktop';

class StubPane {
  constructor(id, host) {
    this.id = id;
    this.host = host;
    this.root = el('div.pane', {}, [el('div.tab-strip')]);
    this.items = null;
  }
  restore() {}
  restoreSmart() {}
  restoreFence(items) {
    this.items = items.slice();
  }
  restoreBlank() {}
  setUserTitle() {}
  get displayTitle() {
    return '网格';
  }
  get tabsState() {
    return { paths: [''], active: 0 };
  }
  get tabCount() {
    return 1;
  }
  reloadFence(items) {
    this.items = items.slice();
  }
  async reload() {}
  onResize() {}
  destroy() {
    this.root.remove();
  }
}

// The queue: every enqueue is recorded and answers the next id; the test says how each job ends.
function scriptedQueue() {
  const jobs = new Map();
  const enqueued = [];
  let nextId = 1;
  let refuse = null;
  return {
    enqueued,
    jobs,
    refuseWith(text) {
      refuse = text;
    },
    finish(id, status, results) {
      jobs.set(id, { id, status, ...(results ? { results } : {}) });
    },
    api: {
      transferEnqueue: async (sources, destDir, op, conflict) => {
        if (refuse) throw refuse;
        const id = nextId++;
        enqueued.push({ id, sources, destDir, op, conflict });
        jobs.set(id, { id, status: 'running' });
        return id;
      },
      transferList: async () => [...jobs.values()],
    },
  };
}

const toastText = () => document.getElementById('toast-bar')?.textContent ?? '';
const waitFor = async (check, ms = 2000) => {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 5));
  }
};

const surfaces = [];
function mount(tiles, { desktopRoots = [DESKTOP], queue = scriptedQueue() } = {}) {
  stubRects(window, [['.board-surface', { left: 0, top: 0, width: 1200, height: 800 }]]);
  const panes = new Map();
  const surface = new BoardSurface(
    { view: 'main', desktopRoots, watch: () => {}, onBoardChange: () => {} },
    {
      board: { id: 'b', name: 'b', tiles, updatedMs: 1 },
      paneOptions: { api: queue.api, subscribeTransfers: () => () => {}, transferWait: { firstMs: 1, everyMs: 2, maxPolls: 20 } },
      createPane: (id, host) => {
        const pane = new StubPane(id, host);
        panes.set(id, pane);
        return pane;
      },
    },
  );
  document.getElementById('app').append(surface.root);
  surfaces.push(surface);
  return { surface, panes, queue };
}

const fence = (id, items = [], extra = {}) => ({ id, data: { kind: 'fence', items, ...extra } });
const external = { sourceKind: 'external' };
const itemsOf = (surface, id) => surface.tileById(id).data.items;

afterEach(() => {
  for (const surface of surfaces.splice(0)) surface.dispose();
  document.getElementById('app').replaceChildren();
  document.getElementById('modal-layer').replaceChildren();
});

describe('a drop on a fence', () => {
  test('a file from another program moves to the desktop and joins the fence once its job is done; closing moves it back', async () => {
    const { surface, panes, queue } = mount([fence('f1')]);
    // Ctrl or not, files from another program are moved.
    await panes.get('f1').host.onFenceDrop('f1', ['/tmp/in/a.txt'], true, external);
    assert.deepEqual(queue.enqueued, [{ id: 1, sources: ['/tmp/in/a.txt'], destDir: DESKTOP, op: 'move', conflict: 'rename' }]);
    assert.deepEqual(itemsOf(surface, 'f1'), [], 'nothing before the file has arrived');

    queue.finish(1, 'done', [{ source: '/tmp/in/a.txt', dest: `${DESKTOP}/a (1).txt`, action: 'moved' }]);
    await waitFor(() => toastText() === '已收纳到桌面网格');
    assert.deepEqual(itemsOf(surface, 'f1'), [`${DESKTOP}/a (1).txt`]);
    assert.deepEqual(panes.get('f1').items, [`${DESKTOP}/a (1).txt`]);
    assert.deepEqual(surface.tileById('f1').data.origins, { [`${DESKTOP}/a (1).txt`]: '/tmp/in/a.txt' });

    const closing = surface.requestCloseTile('f1');
    document.querySelector('#modal-layer .btn-primary').click();
    assert.equal(await closing, true);
    assert.deepEqual(queue.enqueued.at(-1), { id: 2, sources: [`${DESKTOP}/a (1).txt`], destDir: '/tmp/in', op: 'move', conflict: 'rename' });
    assert.equal(surface.tileById('f1'), null);
  });

  test('a job that fails, is cancelled, or is never seen to end leaves the fence as it was', async () => {
    for (const [status, results] of [['error', null], ['canceled', [{ source: '/tmp/in/a.txt', dest: `${DESKTOP}/a.txt` }]], ['done', null], [null]]) {
      const { surface, queue } = mount([fence('f1', [`${DESKTOP}/old`])]);
      await surface.dropOnFence('f1', ['/tmp/in/a.txt'], false, { sourceKind: 'folder' });
      if (status) queue.finish(1, status, results);
      await waitFor(() => toastText() === '收纳失败：文件没有移动');
      assert.deepEqual(itemsOf(surface, 'f1'), [`${DESKTOP}/old`], String(status));
      assert.equal(surface.tileById('f1').data.origins, undefined);
      document.getElementById('toast-bar').textContent = '';
    }
  });

  test('desktop items change fences without a transfer; a second drop is already there', async () => {
    const { surface, queue } = mount([fence('f1', [`${DESKTOP}/a`], { iconOrigins: { [`${DESKTOP}/a`]: { x: 5, y: 6 } } }), fence('f2')]);
    await surface.dropOnFence('f2', [`${DESKTOP}/a`, `${DESKTOP}/b`], false, { sourceKind: 'fence', sourceFenceId: 'f1' });
    assert.equal(toastText(), '已加入桌面网格');
    assert.deepEqual([itemsOf(surface, 'f1'), itemsOf(surface, 'f2')], [[], [`${DESKTOP}/a`, `${DESKTOP}/b`]]);
    // The old fence let go first, so its icon position stayed behind.
    assert.equal(surface.tileById('f2').data.iconOrigins, undefined);
    await surface.dropOnFence('f2', [`${DESKTOP}/b`], false, { sourceKind: 'folder' });
    assert.equal(toastText(), '已在目标网格');
    assert.deepEqual(queue.enqueued, []);
  });

  test('no desktop folder, or a queue that refuses: a toast and nothing changes', async () => {
    const bare = mount([fence('f1')], { desktopRoots: [] });
    await bare.surface.dropOnFence('f1', ['/tmp/x'], false, external);
    assert.equal(toastText(), '找不到桌面目录，暂时无法收纳到网格');
    assert.deepEqual(bare.queue.enqueued, []);

    const { surface, queue } = mount([fence('f1')]);
    queue.refuseWith('磁盘已满');
    await surface.dropOnFence('f1', ['/tmp/x'], false, external);
    assert.equal(toastText(), '无法收纳：磁盘已满');
    assert.deepEqual(itemsOf(surface, 'f1'), []);
  });
});

describe('the fence callbacks of a pane', () => {
  test('a move that a pane drop started takes its sources out of every fence; items found missing are dropped', () => {
    const { surface, panes } = mount([fence('f1', [`${DESKTOP}/a`, `${DESKTOP}/b`]), fence('f2', [`${DESKTOP}/a`])]);
    const host = panes.get('f1').host;
    host.onTransferDone({}, '/x', 'copy', [{ source: `${DESKTOP}/a`, dest: '/x/a' }]);
    assert.deepEqual(itemsOf(surface, 'f1'), [`${DESKTOP}/a`, `${DESKTOP}/b`]);
    host.onTransferDone({}, '/x', 'move', [{ source: `${DESKTOP}/a`, dest: '/x/a' }]);
    assert.deepEqual([itemsOf(surface, 'f1'), itemsOf(surface, 'f2')], [[`${DESKTOP}/b`], []]);
    assert.deepEqual(panes.get('f2').items, []);

    host.onFenceMissing([`${DESKTOP}/b`, `${DESKTOP}/gone`]);
    assert.equal(toastText(), '已移除 2 个失效的网格成员');
    assert.deepEqual(itemsOf(surface, 'f1'), []);
  });

  test('reorder, add and remove go to this fence and reload its pane', () => {
    const { surface, panes } = mount([fence('f1', ['/d/a', '/d/b', '/d/c'])]);
    const host = panes.get('f1').host;
    host.onFenceReorder('f1', ['/d/a'], 2);
    assert.deepEqual(panes.get('f1').items, ['/d/b', '/d/c', '/d/a']);
    host.onFenceAdd(['/d/z']);
    host.onFenceRemove(['/d/b']);
    assert.deepEqual(itemsOf(surface, 'f1'), ['/d/c', '/d/a', '/d/z']);
    assert.deepEqual(panes.get('f1').items, itemsOf(surface, 'f1'));
  });
});
