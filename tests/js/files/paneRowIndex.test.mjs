// Where a path's row lies in a pane's details list, asked the way key steps and reveals ask: one path after
// the other, beside the last, far from it, after the list changed under the last answer, and with group
// rows between the entries.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import '../support/fake-framework.mjs';
import { installPaneDocument } from '../support/dom.mjs';

installPaneDocument({ width: 1200, height: 900 });
const { TilePane } = await import('../../../frontend/src/files/pane/TilePane.js');
const { localStore } = await import('../../../frontend/src/store/localSettings.js');

const EXTS = ['txt', 'md', 'zip'];
const listing = Array.from({ length: 90 }, (_, i) => {
  const ext = EXTS[i % EXTS.length];
  const name = `f-${String(i).padStart(3, '0')}.${ext}`;
  const flags = { is_dir: false, is_file: true, is_symlink: false, hidden: false };
  return { name, path: `/d/${name}`, ...flags, size: i, modified_ms: 1, ext };
});

const panes = [];
afterEach(() => {
  for (const pane of panes.splice(0)) pane.destroy();
});

async function loadedPane() {
  localStore.settings.folderViews = {};
  const api = {
    listDir: async () => listing,
    entriesForPaths: async () => [],
    systemDoubleClickTime: async () => 500,
    calcDirSizes: async () => ({}),
  };
  const pane = new TilePane({}, { api, id: `r${panes.length}` });
  panes.push(pane);
  document.getElementById('app').append(pane.root);
  pane.restore('/d');
  assert.equal(await pane.reload(), true);
  return pane;
}

// Every entry's row, asked in the order given, is the row that holds it; a path not drawn has none.
function assertRowsFound(pane, order, label) {
  const rows = pane.viewRows;
  for (const entry of order) assert.equal(pane.rowIndexOf(entry.path), rows.indexOf(entry), `${label}: ${entry.path}`);
  assert.equal(pane.rowIndexOf('/d/none.txt'), undefined, `${label}: a path not listed`);
}

test('a path is found at its row whatever was asked before it and however the list changed', async () => {
  const pane = await loadedPane();
  const drawn = () => pane.listView().entries;
  const cases = [
    ['steps down', () => drawn()],
    ['steps up', () => drawn().slice().reverse()],
    ['jumps', () => drawn().filter((_, i) => i % 7 === 0).concat(drawn().filter((_, i) => i % 7 === 3).reverse())],
  ];
  const lists = [
    ['ungrouped', () => {}],
    ['grouped by type', () => pane.setGroup('type')],
    ['grouped and filtered', () => pane.setFilter('.md')],
    ['filter cleared, still grouped', () => pane.setFilter('')],
    ['ungrouped again', () => pane.setGroup('none')],
  ];
  for (const [list, change] of lists) {
    // The last answer was given for the list before this change.
    change();
    for (const [kind, order] of cases) assertRowsFound(pane, order(), `${list}, ${kind}`);
  }
  pane.setGroup('type');
  assert.ok(pane.viewRows.some((row) => row.header), 'the grouped list has group rows');
});

test('the drawn paths are those of the list in its order, a new array for each caller', async () => {
  const pane = await loadedPane();
  pane.setFilter('.zip');
  const paths = pane.list.drawnPaths();
  assert.deepEqual(paths, pane.listView().entries.map((entry) => entry.path));
  assert.equal(paths.length, 30);
  assert.notEqual(pane.list.drawnPaths(), paths);
});
