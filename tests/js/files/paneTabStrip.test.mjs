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

test('the tabs are one Tab stop: arrows move the focus, Enter and Space show, Delete closes, by keyboard only', async () => {
  const { key, mouse } = await import('../support/dom.mjs');
  const { watchPointerFocus } = await import('../../../frontend/src/kit/keyGuards.js');
  const watch = watchPointerFocus(window);
  const pane = openPane();
  pane.restore('/d', { paths: ['/d', '/e', '/f', '/g'], active: 0 });
  pane.renderChrome();
  const chip = (index) => pane.tabStrip.querySelector(`.tab[data-index="${index}"]`);
  const seen = () => ({
    stops: [...pane.tabStrip.querySelectorAll('.tab')].map((node) => node.getAttribute('tabindex')).join(''),
    selected: [...pane.tabStrip.querySelectorAll('[aria-selected="true"]')].map((node) => node.dataset.index).join(),
    shown: pane.tabIndex,
    tabs: pane.tabPaths.join(),
    focus: document.activeElement?.dataset?.index ?? null,
  });
  try {
    assert.equal(pane.tabStrip.getAttribute('role'), 'tablist');
    assert.equal(chip(0).getAttribute('role'), 'tab');
    chip(0).focus();
    const steps = [
      ['ArrowRight', { stops: '0-1-1-1', selected: '0', shown: 0, tabs: '/d,/e,/f,/g', focus: '1' }],
      ['Enter', { stops: '-10-1-1', selected: '1', shown: 1, tabs: '/d,/e,/f,/g', focus: '1' }],
      ['ArrowRight', { stops: '-10-1-1', selected: '1', shown: 1, tabs: '/d,/e,/f,/g', focus: '2' }],
      ['Delete', { stops: '-10-1', selected: '1', shown: 1, tabs: '/d,/e,/g', focus: '1' }],
      ['ArrowLeft', { stops: '-10-1', selected: '1', shown: 1, tabs: '/d,/e,/g', focus: '0' }],
      ['ArrowLeft', { stops: '-10-1', selected: '1', shown: 1, tabs: '/d,/e,/g', focus: '2' }],
      [' ', { stops: '-1-10', selected: '2', shown: 2, tabs: '/d,/e,/g', focus: '2' }],
      ['Delete', { stops: '-10', selected: '1', shown: 1, tabs: '/d,/e', focus: '1' }],
    ];
    for (const [name, want] of steps) {
      const event = key(document.activeElement, name);
      assert.equal(event.defaultPrevented, true, `${name} is the chip's`);
      assert.deepEqual(seen(), want, `after ${JSON.stringify(name)}`);
    }
    // Keys that are not the strip's go on to the page.
    assert.equal(key(document.activeElement, 'F2').defaultPrevented, false);
    // A chip the mouse pressed keeps the focus, not the keys.
    chip(0).blur();
    mouse(chip(0), 'mousedown');
    chip(0).focus();
    mouse(chip(0), 'mouseup');
    assert.equal(key(chip(0), 'Delete').defaultPrevented, false);
    assert.deepEqual(pane.tabPaths, ['/d', '/e']);
  } finally {
    watch.dispose();
  }
});
