// A tile's stand-in answers what the tile's pane, built and restored from the same tile, answers: the title
// on the frame, the tabs a save stores, the folders the page watches. A stand-in that told another story
// would show a wrong title, or save other tabs, until the tile came into view.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import '../support/fake-framework.mjs';
import { installDom } from '../support/dom.mjs';

installDom();
const { TilePane } = await import('../../../frontend/src/files/pane/TilePane.js');
const { PaneStandIn } = await import('../../../frontend/src/boards/surface/paneStandIn.js');
const { restorePane } = await import('../../../frontend/src/boards/surface/tileKinds.js');

// Nothing the pane asks of the host answers: only what restoring it does counts here.
const api = new Proxy({}, { get: () => () => new Promise(() => {}) });
const host = { setActive() {}, watch() {} };

const folder = (tabs, extra = {}) => ({ data: { kind: 'folder', tabs }, ...extra });
const tiles = [
  ['two tabs, the second active', folder({ paths: ['/srv/a', '/srv/b'], active: 1 })],
  ['an active tab past the last', folder({ paths: ['/srv/a', '/srv/b'], active: 5 })],
  ['no tabs stored', { data: { kind: 'folder' } }],
  ['an empty tab list and a blank title', folder({ paths: [], active: 0 }, { title: '   ' })],
  ['the root folder', folder({ paths: ['/'], active: 0 })],
  ['the top of all folders', folder({ paths: [''], active: 0 })],
  ['paths that are not texts', folder({ paths: [7, '/srv/c', null], active: 0 })],
  ['a titled folder', folder({ paths: ['/srv/a'], active: 0 }, { title: ' Work ' })],
  ['a smart tile', { data: { kind: 'smart', rule: { roots: ['/srv/a', '/srv/a/'], recursive: false } } }],
  ['a titled smart tile over recent files', { data: { kind: 'smart', rule: { source: 'recent' } }, title: 'Recent' }],
  ['a fence', { data: { kind: 'fence', items: ['/d/x.txt', '/e/y', '/d/z'] } }],
  ['a titled fence without items', { data: { kind: 'fence' }, title: 'Desk' }],
  ['a blank tile', { data: { kind: 'blank' } }],
  ['a titled blank tile', { data: { kind: 'blank' }, title: 'Later' }],
  ['a kind unknown here', { data: { kind: 'other', tabs: { paths: ['/srv/o'], active: 0 } } }],
];

test('a stand-in answers what the pane restored from its tile answers', () => {
  for (const [name, fields] of tiles) {
    const tile = { id: 't', ...fields };
    const pane = new TilePane(host, { id: 't', api });
    restorePane(pane, tile);
    const standIn = new PaneStandIn('t', () => tile);
    const answers = (view) => ({
      kind: view.kind,
      path: view.path,
      title: view.displayTitle,
      tabs: view.tabsState,
      tabPaths: view.tabPaths,
      tabCount: view.tabCount,
      folders: view.syncFolders(),
    });
    assert.deepEqual(answers(standIn), answers(pane), name);
    pane.destroy();
  }
});

test('a stand-in reads its tile anew each time, and has nothing to list or draw', async () => {
  let tile = { id: 't', data: { kind: 'folder', tabs: { paths: ['/srv/a'], active: 0 } } };
  const standIn = new PaneStandIn('t', () => tile);
  assert.equal(standIn.displayTitle, 'a');
  tile = { ...tile, title: 'Renamed' };
  assert.equal(standIn.displayTitle, 'Renamed');
  for (const call of ['reload', 'refresh', 'refreshEntries', 'reloadFence']) assert.equal(await standIn[call](), false, call);
  const frame = document.createElement('div');
  frame.append(standIn.root);
  standIn.destroy();
  assert.deepEqual([standIn.destroyed, frame.childElementCount], [true, 0]);
});
