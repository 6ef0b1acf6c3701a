// Which views a change on disk or a finished transfer concerns, which folders a page watches, and the page's
// live refresh that puts them together.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  changedFolders,
  concerns,
  finishedJobFolders,
  folderKey,
  viewFolders,
  watchList,
} from '../../../frontend/src/files/model/folderSync.js';
import { LiveRefresh } from '../../../frontend/src/files/pane/liveRefresh.js';

const tick = (ms = 0) => new Promise((r) => setTimeout(r, ms));

describe('folder keys and what a change touches', () => {
  test('keys drop trailing separators, roots keep theirs', () => {
    const cases = [
      ['/a/b/', false, '/a/b'],
      ['/a/b', false, '/a/b'],
      ['/', false, '/'],
      ['//', false, '/'],
      ['', false, ''],
      ['C:\\Users\\', true, 'C:\\Users'],
      ['C:\\', true, 'C:\\'],
      ['C:', true, 'C:\\'],
      ['/a/b\\', false, '/a/b\\'], // a backslash is part of a name on "/" paths
    ];
    for (const [path, windows, key] of cases) assert.equal(folderKey(path, windows), key, path);
  });

  test('a change names its path and the folder holding it', () => {
    assert.deepEqual([...changedFolders(['/w/report.pdf', '/w/', '/', 42, ''], false)], ['/w/report.pdf', '/w', '/']);
  });

  test('paths in runs of one folder give the keys that each path alone gives', () => {
    const lists = [
      [['/w/a', '/w/b', '/w/c/', '/w/c/d', '/w/e', '/x/f', '/w/g', '/w', '/', '/h', '//i', '/w/a'], false],
      [['/w/a\\b', '/w/c', '/w//d', '/w/./e', '/w/..', '/w/f'], false],
      [['C:\\a\\b', 'C:\\a\\c', 'C:\\a/d', 'C:\\a\\e\\', 'C:\\f', 'C:\\g', 'C:', 'D:\\a', '\\\\?\\C:\\a\\h', 'C:\\a\\i'], true],
      [['\\\\srv\\share\\a', '\\\\srv\\share\\b', '\\\\srv\\share\\c\\d'], true],
    ];
    for (const [paths, windows] of lists) {
      const alone = new Set(paths.flatMap((path) => [...changedFolders([path], windows)]));
      assert.deepEqual(new Set(changedFolders(paths, windows)), alone, paths.join(' '));
    }
  });

  test('a job counts once final, with its target, its sources and their folders, and its results', () => {
    const job = {
      id: 1,
      status: 'running',
      sources: ['/a/x', '/b/y/'],
      dest_dir: '/t',
      results: [{ source: '/a/x', dest: '/t/x (1)' }],
    };
    assert.equal(finishedJobFolders(job, false), null);
    for (const status of ['done', 'canceled', 'error']) {
      const folders = finishedJobFolders({ ...job, status }, false);
      for (const key of ['/t', '/a', '/a/x', '/b', '/b/y', '/t/x (1)']) assert.ok(folders.has(key), `${status} ${key}`);
    }
    assert.deepEqual([...finishedJobFolders({ status: 'done' }, false)], []);
  });
});

describe('the folders of a view', () => {
  test('folder, fence, smart and blank views', () => {
    const cases = [
      [{ kind: 'folder', path: '/home/u/docs/' }, { folders: ['/home/u/docs'], deep: false }],
      [{ kind: 'folder', path: '' }, { folders: [], deep: false }], // This PC
      [{ kind: 'fence', fenceItems: ['/d/a.txt', '/d/b', '/e/c'] }, { folders: ['/d', '/e'], deep: false }],
      [{ kind: 'smart', smartRule: { roots: ['/p', '/q/'] } }, { folders: ['/p', '/q'], deep: true }],
      [{ kind: 'smart', smartRule: { roots: ['/p'], recursive: false } }, { folders: ['/p'], deep: false }],
      [{ kind: 'smart', smartRule: { roots: ['/p'], source: 'recent' } }, { folders: [], deep: false }],
      [{ kind: 'blank' }, { folders: [], deep: false }],
    ];
    for (const [view, want] of cases) assert.deepEqual(viewFolders(view, false), want, JSON.stringify(view));
  });

  test('a change concerns the views of its folder, and deep views of the folders above it', () => {
    const changed = changedFolders(['/p/sub/new.txt'], false);
    const cases = [
      [{ folders: ['/p/sub'], deep: false }, true],
      [{ folders: ['/p/sub/'], deep: false }, true],
      [{ folders: ['/p'], deep: false }, false],
      [{ folders: ['/p'], deep: true }, true],
      [{ folders: ['/ps'], deep: true }, false], // a sibling that shares the prefix is not above it
      [{ folders: ['/'], deep: true }, true],
      [{ folders: [], deep: true }, false],
    ];
    for (const [view, want] of cases) assert.equal(concerns(view, changed, false), want, JSON.stringify(view));
  });

  test('the watch list puts the active view first, names each folder once and stops at the limit', () => {
    assert.deepEqual(watchList([['/b'], ['/a', '/b/'], [], ['/c', '']], 64, false), ['/b', '/a', '/c']);
    assert.deepEqual(watchList([['/a', '/b', '/c']], 2, false), ['/a', '/b']);
  });
});

// A fake page: views with folders, a host that records what it is asked to watch, and events fed by hand.
function fakePage(views, active = views[0]) {
  const calls = [];
  let change = null;
  let transfer = null;
  const live = new LiveRefresh(
    { activePane: () => active, views: () => views },
    {
      delayMs: 5,
      subscribe: (handler) => ((change = handler), () => {}),
      subscribeTransfers: (handler) => ((transfer = handler), () => {}),
      api: {
        watchDir: async (path, paths) => calls.push(['watch', path, ...paths]),
        unwatchDir: async () => calls.push(['unwatch']),
      },
    },
  );
  return {
    live,
    calls,
    change: (path) => change(path),
    transfer: (job) => transfer(job),
    activate(view) {
      active = view;
      live.activeChanged();
    },
  };
}

function view(name, folders, deep = false) {
  return { name, refreshed: 0, syncFolders: () => ({ folders, deep }), refresh() { this.refreshed += 1; } };
}

describe('live refresh of a page', () => {
  test('a burst of changes reloads, once, only the views they concern', async () => {
    const a = view('a', ['/a']);
    const b = view('b', ['/b']);
    const fence = view('fence', ['/d']);
    const page = fakePage([a, b, fence]);
    for (const path of ['/b/1', '/b/2', '/d/item', '/elsewhere/x']) {
      page.change(path);
      await tick(1);
    }
    await tick(20);
    assert.deepEqual([a.refreshed, b.refreshed, fence.refreshed], [0, 1, 1]);
    page.live.dispose();
  });

  test('changes that name entries of a folder read only those entries again; anything more lists it anew', async () => {
    const pane = view('pane', ['/b/']);
    pane.entryCalls = [];
    pane.refreshEntries = function (names) {
      this.entryCalls.push(names.sort());
    };
    const page = fakePage([pane]);
    const round = async (paths) => {
      for (const path of paths) page.change(path);
      await tick(20);
    };
    await round(['/b/1.txt', '/b/2.txt', '/b/1.txt']);
    assert.deepEqual([pane.entryCalls, pane.refreshed], [[['1.txt', '2.txt']], 0]);
    await round(['/b/3.txt', '/b']); // the folder itself: the trailing event of a burst
    assert.deepEqual([pane.entryCalls.length, pane.refreshed], [1, 1]);
    await round(Array.from({ length: 40 }, (_, i) => `/b/many-${i}`));
    assert.deepEqual([pane.entryCalls.length, pane.refreshed], [1, 2]);
    page.transfer({ id: 9, status: 'done', sources: ['/elsewhere/x'], dest_dir: '/b', results: [] });
    await tick(20);
    assert.deepEqual([pane.entryCalls.length, pane.refreshed], [1, 3]);
    page.change('/b/5.txt'); // with a job's end in the same burst, the folder is listed anew
    page.transfer({ id: 10, status: 'done', sources: ['/elsewhere/y'], dest_dir: '/b', results: [] });
    await round(['/elsewhere/z']);
    assert.deepEqual([pane.entryCalls.length, pane.refreshed], [1, 4]);
    page.live.dispose();
  });

  test('a finished job reloads its target and source views once, however often its end is told', async () => {
    const target = view('target', ['/t']);
    const source = view('source', ['/s']);
    const other = view('other', ['/o']);
    const page = fakePage([target, source, other]);
    const job = { id: 7, op: 'move', status: 'running', sources: ['/s/f'], dest_dir: '/t', results: [] };
    page.transfer(job);
    await tick(20);
    assert.equal(target.refreshed + source.refreshed, 0, 'a running job changes nothing yet');
    page.transfer({ ...job, status: 'done', results: [{ source: '/s/f', dest: '/t/f' }] });
    page.transfer({ ...job, status: 'done' });
    await tick(20);
    assert.deepEqual([target.refreshed, source.refreshed, other.refreshed], [1, 1, 0]);
    page.live.dispose();
  });

  test('the page watches the folders of every view, active first; a pane that becomes active reloads', async () => {
    const a = view('a', ['/a']);
    const b = view('b', ['/b']);
    const empty = view('this pc', []);
    const page = fakePage([a, b, empty]);
    page.live.syncWatch();
    page.live.syncWatch();
    await tick();
    assert.deepEqual(page.calls, [['watch', '/a', '/b']]);
    page.activate(a); // still the same pane: no reload, nothing new to watch
    await tick();
    assert.equal(a.refreshed, 0);
    assert.equal(page.calls.length, 1);
    page.activate(b);
    await tick();
    assert.equal(b.refreshed, 1);
    assert.deepEqual(page.calls.at(-1), ['watch', '/b', '/a']);
    page.activate(empty);
    await tick();
    assert.deepEqual(page.calls.at(-1), ['watch', '/a', '/b']);
    page.live.dispose();

    const bare = fakePage([empty]);
    bare.live.syncWatch();
    await tick();
    assert.deepEqual(bare.calls, [['unwatch']]);
    bare.live.dispose();
  });
});
