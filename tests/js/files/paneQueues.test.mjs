// The page-wide folder-size queue and the picture queue of a pane.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DirSizeQueue } from '../../../frontend/src/files/pane/dirSizeQueue.js';
import { FAILED, ImageQueue } from '../../../frontend/src/files/pane/imageQueue.js';
import { isPicture } from '../../../frontend/src/files/pane/paneRows.js';

const tick = (ms = 0) => new Promise((r) => setTimeout(r, ms));

test('folder sizes: one request at a time, and folders a cut answer left out are asked for again', async () => {
  const calls = [];
  const fresh = [];
  let running = 0;
  let cut = true;
  const calc = async (paths, options) => {
    calls.push(paths);
    fresh.push(options.fresh);
    running += 1;
    assert.equal(running, 1, 'never two requests at once');
    await tick(2);
    running -= 1;
    // The first answer is cut short after one folder, as when another window starts its own walk.
    const answered = cut ? paths.slice(0, 1) : paths;
    cut = false;
    return answered.map((path) => ({ path, bytes: path.length, file_count: 1 }));
  };
  const queue = new DirSizeQueue(calc, { pauseMs: 1 });
  const [one, two] = await Promise.all([
    queue.request(['/a', '/bb', '/ccc'], undefined, { fresh: true }),
    queue.request(['/dddd']),
  ]);
  assert.deepEqual([...one], [['/a', 2], ['/bb', 3], ['/ccc', 4]]);
  assert.deepEqual([...two], [['/dddd', 5]]);
  assert.deepEqual(calls, [['/a', '/bb', '/ccc'], ['/bb', '/ccc'], ['/dddd']]);
  // A request to measure anew asks so in every round, another request not at all.
  assert.deepEqual(fresh, [true, true, false]);
});

test('folder sizes: a request whose pane has loaded again ends; a host that answers nothing is not asked forever', async () => {
  const calls = [];
  const queue = new DirSizeQueue(async (paths) => (calls.push(paths), []), { pauseMs: 1 });
  assert.equal((await queue.request(['/x'], () => false)).size, 0);
  assert.equal(calls.length, 0);
  assert.equal((await queue.request(['/x'])).size, 0);
  assert.equal(calls.length, 3);
});

test('folder sizes: a folder the host could not list is answered, with no size, and not asked for again', async () => {
  const calls = [];
  const calc = async (paths) => {
    calls.push(paths);
    return paths.map((path) =>
      path === '/shut' ? { path, error: '无法读取目录 /shut: 权限不够 (os error 13)' } : { path, bytes: 0, file_count: 0 },
    );
  };
  const sizes = await new DirSizeQueue(calc, { pauseMs: 1 }).request(['/shut', '/empty']);
  // An empty folder is 0 B; the unreadable one has no size at all.
  assert.deepEqual([...sizes], [['/empty', 0]]);
  assert.deepEqual(calls, [['/shut', '/empty']]);
});

test('pictures: a few at a time, a failure remembered until forget(), "already-generating" tried once more', async () => {
  const asked = [];
  let inFlight = 0;
  let most = 0;
  const busy = new Set(['/busy.png']);
  const queue = new ImageQueue(
    async (entry) => {
      asked.push(entry.path);
      inFlight += 1;
      most = Math.max(most, inFlight);
      await tick(1);
      inFlight -= 1;
      if (entry.path === '/broken.png') throw 'decode failed';
      if (busy.delete(entry.path)) throw 'already-generating';
      return `url:${entry.path}`;
    },
    () => {},
    { concurrency: 3 },
  );
  const entries = ['/a.png', '/b.png', '/c.png', '/d.png', '/broken.png', '/busy.png'].map((path) => ({ path }));
  queue.want(entries);
  await tick(600);
  assert.equal(most, 3);
  assert.equal(queue.url('/a.png'), 'url:/a.png');
  assert.equal(queue.url('/busy.png'), 'url:/busy.png', 'made on the second try');
  assert.equal(queue.state.get('/broken.png'), FAILED);
  const before = asked.length;
  queue.want(entries);
  await tick(5);
  assert.equal(asked.length, before, 'a redraw asks for nothing again');
  queue.forget();
  queue.want(entries);
  await tick(5);
  assert.deepEqual(asked.slice(before), ['/broken.png'], 'after a new load the failed one is asked once more');
  queue.dispose();
});

test('pictures: rows no longer drawn when their turn comes are let go unasked, and asked for once drawn again', async () => {
  const asked = [];
  const drawn = new Set(['/a.png', '/b.png', '/c.png', '/d.png']);
  const queue = new ImageQueue(
    async (entry) => {
      asked.push(entry.path);
      await tick(1);
      return `url:${entry.path}`;
    },
    () => {},
    { concurrency: 1, drawn: (path) => drawn.has(path) },
  );
  const entries = (...paths) => paths.map((path) => ({ path }));
  queue.want(entries('/a.png', '/b.png', '/c.png'));
  // The list moved on while the first was being made: its neighbours went out of view, others came in.
  drawn.delete('/b.png');
  drawn.delete('/c.png');
  drawn.add('/z.png');
  queue.want(entries('/z.png'));
  await tick(20);
  assert.deepEqual(asked, ['/a.png', '/z.png'], 'the rows in view come next, those left behind are not asked');
  drawn.add('/b.png');
  queue.want(entries('/b.png'));
  await tick(20);
  assert.deepEqual(asked, ['/a.png', '/z.png', '/b.png']);
  assert.equal(queue.url('/b.png'), 'url:/b.png');
  queue.dispose();
});

test('pictures: only a regular file named as one is thumbnailed', () => {
  const cases = [
    [{ name: 'a.png', is_dir: false, is_file: true, ext: 'png' }, true],
    [{ name: 'A.JPG', is_dir: false, is_file: true, ext: 'JPG' }, true],
    // A FIFO, socket or device keeps its name but is no file; opening it for a picture could wait forever.
    [{ name: 'p.png', is_dir: false, is_file: false, ext: 'png' }, false],
    [{ name: 'p.png', is_dir: false, is_file: false, ext: '' }, false],
    [{ name: 'd.png', is_dir: true, is_file: false, ext: '' }, false],
    [{ name: 'n.txt', is_dir: false, is_file: true, ext: 'txt' }, false],
  ];
  for (const [entry, picture] of cases) assert.equal(isPicture(entry), picture, entry.name);
});
