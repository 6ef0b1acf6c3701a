// The front end's layers, checked over every import statement of frontend/src: model modules import only
// model modules and touch no DOM, the kit only the kit, host clients only the page bridge, the bridge only
// itself, and no module but the page entry imports a page. The feature folders stand in one order, and a
// feature imports only from its own folder or from the folders below it, so that no import runs back up.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const src = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../frontend/src');

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.m?js$/.test(entry.name) ? [full] : [];
  });
}

const withoutComments = (text) => text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`\\])\/\/.*$/gm, '$1');

/** Every module specifier the text imports: static imports, re-exports and dynamic imports. */
export function importedSpecifiers(text) {
  const code = withoutComments(text);
  const found = [];
  const patterns = [
    /\bimport\s+(?:[\w*{}\s,$]+\s+from\s+)?['"]([^'"]+)['"]/g,
    /\bexport\s+(?:\*(?:\s+as\s+\w+)?|\{[^}]*\})\s+from\s+['"]([^'"]+)['"]/g,
    /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g,
  ];
  for (const pattern of patterns) for (const match of code.matchAll(pattern)) found.push(match[1]);
  return found;
}

// The folders of frontend/src that hold no feature: the page bridge, the host clients, the kit and the pages.
const FRAME_FOLDERS = ['framework', 'host', 'kit', 'pages'];

/** The layer of a module path relative to frontend/src. */
export function layerOf(relative) {
  const parts = relative.split('/');
  if (parts.length === 1) return 'entry';
  if (parts.includes('model')) return 'model';
  if (FRAME_FOLDERS.includes(parts[0])) return parts[0];
  return 'feature';
}

/** The feature folders from the top down: each may import from the ones after it, never from the ones before. */
export const FEATURE_ORDER = ['desktop', 'app', 'boards', 'files', 'shell', 'store'];

/** The feature folder of a module path relative to frontend/src, its model modules included; null outside one. */
export function featureOf(relative) {
  const parts = relative.split('/');
  return parts.length === 1 || FRAME_FOLDERS.includes(parts[0]) ? null : parts[0];
}

/** The path under src that a specifier of the module at `relative` names. */
const resolveImport = (relative, specifier) =>
  path.posix.normalize(path.posix.join(path.posix.dirname(relative), specifier));

const withoutStrings = (code) => code.replace(/'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"|`(?:[^`\\]|\\.)*`/g, "''");

const USES_DOM = /\b(document|window|localStorage|HTMLElement|requestAnimationFrame)\b/;

/** The broken rules of one module, as texts; `text` is its source, `relative` its path under src. */
export function ruleBreaks(relative, text) {
  const breaks = [];
  const layer = layerOf(relative);
  for (const specifier of importedSpecifiers(text)) {
    if (!specifier.startsWith('.')) {
      breaks.push(`${relative} imports the package ${specifier}`);
      continue;
    }
    const target = resolveImport(relative, specifier);
    if (target.startsWith('..')) {
      breaks.push(`${relative} imports ${specifier}, outside the front end`);
      continue;
    }
    const targetLayer = layerOf(target);
    const allowed = {
      model: ['model'],
      kit: ['kit'],
      host: ['host', 'framework'],
      framework: ['framework'],
    }[layer];
    if (allowed && !allowed.includes(targetLayer)) breaks.push(`${relative} (${layer}) imports ${target}`);
    if (targetLayer === 'pages' && layer !== 'entry') breaks.push(`${relative} imports the page ${target}`);
  }
  if (layer === 'model' && USES_DOM.test(withoutStrings(withoutComments(text)))) breaks.push(`${relative} (model) uses the DOM`);
  return breaks;
}

/** The imports of one module that run up the feature order, or leave it, as texts; as in `ruleBreaks`. */
export function orderBreaks(relative, text) {
  const feature = featureOf(relative);
  if (feature === null) return [];
  const rank = FEATURE_ORDER.indexOf(feature);
  if (rank < 0) return [`${relative} stands in ${feature}/, a feature folder with no place in the order`];
  const breaks = [];
  for (const specifier of importedSpecifiers(text)) {
    if (!specifier.startsWith('.')) continue;
    const target = resolveImport(relative, specifier);
    const targetFeature = target.startsWith('..') ? null : featureOf(target);
    if (targetFeature === null || targetFeature === feature) continue;
    const targetRank = FEATURE_ORDER.indexOf(targetFeature);
    if (targetRank < 0) breaks.push(`${relative} imports ${target}, from a feature folder with no place in the order`);
    else if (targetRank < rank) breaks.push(`${relative} (${feature}) imports ${target}, from ${targetFeature} above it`);
  }
  return breaks;
}

test('the checker sees each kind of broken rule', () => {
  const cases = [
    ['files/model/listModel.js', "import { el } from '../../kit/domKit.js';", 1],
    ['files/model/listModel.js', "import { join } from './pathUtils.js';\nimport { x } from '../../boards/model/a.js';", 0],
    ['boards/model/boardGeometry.js', 'export const w = () => window.innerWidth;', 1],
    ['boards/model/boardGeometry.js', '// the window is not ours\nexport const w = 1;', 0],
    ['boards/model/boardModel.js', "const KEYS = ['document', `window`];", 0],
    ['kit/dialogs.js', "import { ipc } from '../host/ipcClient.js';", 1],
    ['kit/dialogs.js', "import { buildElement } from './domKit.js';", 0],
    ['host/filesApi.js', "import { showToast } from '../kit/dialogs.js';", 1],
    ['host/filesApi.js', "import { invoke } from '../framework/core.js';", 0],
    ['framework/core.js', "export { ipc } from '../host/ipcClient.js';", 1],
    ['files/pane/tilePane.js', "import { MainWindow } from '../../pages/mainWindow.js';", 1],
    ['app/settings/settingsDialog.js', "const m = await import('../../pages/boardWindow.js');", 1],
    ['main.js', "import { MainWindow } from './pages/mainWindow.js';", 0],
    ['kit/icons.js', "import x from 'some-package';", 1],
  ];
  for (const [relative, text, count] of cases) {
    assert.equal(ruleBreaks(relative, text).length, count, `${relative}: ${text}`);
  }
});

test('the checker sees each import that runs up the feature order', () => {
  const cases = [
    // Up the order, by every form of import, models included.
    ['files/pane/TilePane.js', "import { localStore } from '../../app/settings/localSettings.js';", 1],
    ['files/drops/paneDrops.js', "import { reorderSlot } from '../../boards/model/fenceMembership.js';", 1],
    ['shell/model/fenceDropPlanner.js', "import { parentPath } from '../../files/model/pathUtils.js';", 1],
    ['files/model/listModel.js', "export { pathKey } from '../../boards/model/iconKey.js';", 1],
    ['shell/dragDrop.js', "const { BoardStore } = await import('../boards/boardStore.js');", 1],
    ['store/localSettings.js', "import { el } from '../kit/domKit.js';\nimport { x } from '../desktop/model/keys.js';", 1],
    // Down the order, within one folder, and into the folders that hold no feature.
    ['desktop/iconLayer/iconActions.js', "import { undoStack } from '../../files/model/undoStack.js';", 0],
    ['boards/surface/BoardSurface.js', "import { TilePane } from '../../files/pane/TilePane.js';", 0],
    ['app/search/searchOverlay.js', "import { localStore } from '../../store/localSettings.js';", 0],
    ['boards/model/fenceMembership.js', "import { pathKey } from './iconKey.js';", 0],
    ['shell/dragDrop.js', "import { el } from '../kit/domKit.js';\nimport { ipc } from '../host/ipcClient.js';", 0],
    ['pages/mainWindow.js', "import { BoardSurface } from '../boards/surface/BoardSurface.js';", 0],
    ['main.js', "import { MainWindow } from './pages/mainWindow.js';", 0],
    // A feature folder the order does not place, as the importer and as the imported.
    ['widgets/thing.js', "import { el } from '../kit/domKit.js';", 1],
    ['files/pane/TilePane.js', "import { thing } from '../../widgets/thing.js';", 1],
  ];
  for (const [relative, text, count] of cases) {
    assert.equal(orderBreaks(relative, text).length, count, `${relative}: ${text}`);
  }
});

test('every module of the front end keeps the rules of its layer', () => {
  const files = sourceFiles(src);
  assert.ok(files.length > 20, 'the front end was found');
  const breaks = files.flatMap((file) =>
    ruleBreaks(path.relative(src, file).split(path.sep).join('/'), readFileSync(file, 'utf8')),
  );
  assert.deepEqual(breaks, []);
});

test('every import of a feature runs down the order of the feature folders', () => {
  const breaks = sourceFiles(src).flatMap((file) =>
    orderBreaks(path.relative(src, file).split(path.sep).join('/'), readFileSync(file, 'utf8')),
  );
  assert.deepEqual(breaks, []);
});
