// The page bridge opens nothing when imported: only a page that starts it talks to the host, so that views
// can be built against a fake host. Browser-mode window pages open as tabs of the main page.
import assert from 'node:assert/strict';
import { test } from 'node:test';

const posted = [];
const native = { label: 'main', post: (text) => posted.push(JSON.parse(text)) };
globalThis.__KELO_NATIVE__ = native;

const core = await import('../../../frontend/src/framework/core.js');
const { OPEN_PAGE_EVENT, openWindowPagesAsTabs, pageTabAddress } = await import(
  '../../../frontend/src/framework/pageTabs.js'
);

test('importing the bridge opens no transport; starting it does, once', async () => {
  await assert.rejects(core.invoke('roots'), (error) => error === 'no host to talk to');
  assert.equal(globalThis.__KELO_IPC__, undefined);
  assert.deepEqual(posted, []);

  assert.equal(core.startBridge(), 'main');
  assert.equal(core.startBridge(), 'main', 'a second start keeps the first transport');
  const answer = core.invoke('roots');
  assert.deepEqual(posted, [{ id: posted[0].id, cmd: 'roots', args: {} }]);
  native.receive({ id: posted[0].id, ok: ['/'] });
  assert.deepEqual(await answer, ['/']);
  assert.equal(globalThis.__KELO_IPC__.label, 'main');
});

test('window pages: only our own page addresses, opened in a tab named after the window', async () => {
  const cases = [
    ['index.html?host=board&id=b1', 'http://127.0.0.1:9/index.html?host=board&id=b1'],
    ['index.html?host=desktop', 'http://127.0.0.1:9/index.html?host=desktop'],
    ['index.html', 'http://127.0.0.1:9/index.html'],
    ['https://elsewhere.example/index.html', null],
    ['//elsewhere/index.html', null],
    ['javascript:alert(1)', null],
    [undefined, null],
  ];
  for (const [url, expected] of cases) assert.equal(pageTabAddress(url, 'http://127.0.0.1:9'), expected, String(url));

  // In the native host every window has its own web view: nothing to open.
  let subscribed = 0;
  const subscribe = async () => {
    subscribed += 1;
    return () => {};
  };
  await openWindowPagesAsTabs({}, { subscribe, browserMode: false });
  assert.equal(subscribed, 0);

  const opened = [];
  const blocked = [];
  let allow = true;
  let deliver = null;
  await openWindowPagesAsTabs(
    { onBlocked: (address) => blocked.push(address) },
    {
      browserMode: true,
      subscribe: async (event, handler) => {
        assert.equal(event, OPEN_PAGE_EVENT);
        deliver = handler;
        return () => {};
      },
      open: (address, name) => {
        opened.push([address, name]);
        return allow ? {} : null;
      },
    },
  );
  const request = (label, url) => deliver({ event: OPEN_PAGE_EVENT, payload: { label, url } });
  request('board-b1', 'index.html?host=board&id=b1');
  allow = false;
  request('desktop', 'index.html?host=desktop');
  request('board-x', 'file:///etc/passwd');
  assert.deepEqual(
    opened.map(([address, name]) => [address.replace(/^[^/]*\/\/[^/]*/, ''), name]),
    [
      ['/index.html?host=board&id=b1', 'board-b1'],
      ['/index.html?host=desktop', 'desktop'],
    ],
  );
  assert.equal(blocked.length, 1);
  assert.match(blocked[0], /\/index\.html\?host=desktop$/);
});
