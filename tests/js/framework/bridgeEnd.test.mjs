// How a browser-mode page's bridge meets the end of its WebSocket: every call in flight fails with a text, and
// the page is told how the connection ended, unless the host closed its window (the tab goes) or the page is
// being left (the end is its own).
import assert from 'node:assert/strict';
import { test } from 'node:test';

class FakeSocket {
  static OPEN = 1;
  static last = null;
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.sent = [];
    this.handlers = new Map();
    FakeSocket.last = this;
  }
  addEventListener(type, handler) {
    this.handlers.set(type, [...(this.handlers.get(type) ?? []), handler]);
  }
  send(text) {
    this.sent.push(JSON.parse(text));
  }
  fire(type, event = {}) {
    for (const handler of this.handlers.get(type) ?? []) handler(event);
  }
}
globalThis.WebSocket = FakeSocket;

let pages = 0;
/** A page of its own (a fresh bridge module, window and socket) under the query given, connected. */
async function openPage(search) {
  const page = new EventTarget();
  globalThis.addEventListener = page.addEventListener.bind(page);
  globalThis.location = { protocol: 'http:', host: '127.0.0.1:9', origin: 'http://127.0.0.1:9', search };
  const tab = { closed: 0 };
  globalThis.close = () => (tab.closed += 1);
  pages += 1;
  const core = await import(`../../../frontend/src/framework/core.js?page=${pages}`);
  const told = [];
  core.onConnectionEnd((how) => told.push(how));
  core.startBridge();
  const socket = FakeSocket.last;
  socket.readyState = FakeSocket.OPEN;
  socket.fire('open');
  const settled = (promise) =>
    promise.then(
      (value) => ({ value }),
      (error) => ({ error }),
    );
  const pageEvent = (type, persisted = false) => page.dispatchEvent(Object.assign(new Event(type), { persisted }));
  return { core, socket, told, tab, settled, pageEvent };
}

test('the end of the connection: how the page is told, by the reason the host gave', async () => {
  const cases = [
    // The host went away: its process ended (no close frame) or it restarted.
    { name: 'host gone', search: '', reason: '', told: ['lost'], tabClosed: 0 },
    { name: 'host gone, board page', search: '?host=board&id=b', reason: '', told: ['lost'], tabClosed: 0 },
    { name: 'host gone, desktop page', search: '?host=desktop', reason: '', told: ['lost'], tabClosed: 0 },
    { name: 'replaced', search: '?host=board&id=b', reason: 'replaced by a newer page', told: ['replaced'], tabClosed: 0 },
    { name: 'board window closed', search: '?host=board&id=b', reason: 'window closed', told: [], tabClosed: 1 },
    { name: 'main window closed', search: '', reason: 'window closed', told: [], tabClosed: 0 },
  ];
  for (const c of cases) {
    const { core, socket, told, tab, settled } = await openPage(c.search);
    const inFlight = settled(core.invoke('roots'));
    assert.equal(socket.sent.length, 1, c.name);
    socket.fire('close', { code: c.reason ? 1000 : 1006, reason: c.reason });
    assert.deepEqual(await inFlight, { error: 'IPC connection closed' }, c.name);
    assert.deepEqual(await settled(core.invoke('roots')), { error: 'IPC connection closed' }, c.name);
    assert.deepEqual(told, c.told, c.name);
    assert.equal(tab.closed, c.tabClosed, c.name);
  }
});

test('a page being left is told nothing; kept by the browser and shown again, it is told then, once', async () => {
  const left = await openPage('');
  const inFlight = left.settled(left.core.invoke('roots'));
  left.pageEvent('pagehide');
  left.socket.fire('close', { code: 1001, reason: '' });
  assert.deepEqual(await inFlight, { error: 'IPC connection closed' });
  assert.deepEqual(left.told, []);
  left.pageEvent('pageshow', true);
  assert.deepEqual(left.told, ['lost']);
  left.pageEvent('pagehide');
  left.pageEvent('pageshow', true);
  assert.deepEqual(left.told, ['lost']);

  // Told before it was left: shown again, it is not told a second time.
  const told = await openPage('?host=board&id=b');
  told.socket.fire('close', { code: 1000, reason: 'replaced by a newer page' });
  told.pageEvent('pagehide');
  told.pageEvent('pageshow', true);
  assert.deepEqual(told.told, ['replaced']);
});
