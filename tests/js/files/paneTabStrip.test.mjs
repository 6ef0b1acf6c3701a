// The tab strip of a pane keeps its elements while what it shows stays the same: a pane draws its chrome
// several times as it opens, and a strip built anew between a press and its release would swallow the click.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import '../support/fake-framework.mjs';
import { installPaneDocument } from '../support/dom.mjs';

installPaneDocument({ width: 1200, height: 900 });
const { TilePane } = await import('../../../frontend/src/files/pane/TilePane.js');

const panes = [];
afterEach(() => {
  for (const pane of panes.splice(0)) pane.destroy();
});

function openPane() {
  const api = {
    listDir: async () => [],
    entriesForPaths: async () => [],
    systemDoubleClickTime: async () => 500,
    calcDirSizes: async () => ({}),
  };
  const pane = new TilePane({}, { api, id: `s${panes.length}` });
  panes.push(pane);
  document.getElementById('app').append(pane.root);
  pane.restore('/d');
  return pane;
}

const strip = (pane) => ({
  nodes: [...pane.tabStrip.children],
  labels: [...pane.tabStrip.querySelectorAll('.tab-label')].map((node) => node.textContent),
  active: pane.tabStrip.querySelector('.tab.active')?.dataset.index,
});

test('the strip is built anew only when its tabs, their labels or the current one change', async () => {
  const pane = openPane();
  await pane.reload();
  const before = strip(pane);
  pane.renderChrome();
  pane.renderChrome();
  const again = strip(pane);
  assert.equal(again.nodes.length, before.nodes.length);
  again.nodes.forEach((node, i) => assert.equal(node, before.nodes[i], 'the same elements'));

  const changes = [
    ['a new tab', () => pane.newTab('/e'), { labels: ['d', 'e'], active: '1' }],
    ['another current tab', () => pane.switchTab(0), { labels: ['d', 'e'], active: '0' }],
  ];
  for (const [name, change, want] of changes) {
    await change();
    pane.renderChrome();
    const now = strip(pane);
    assert.deepEqual({ labels: now.labels, active: now.active }, want, name);
    assert.ok(now.nodes.includes(pane.tabStrip.querySelector('.tab-add')), `${name}: "+" is in the strip`);
  }
});
