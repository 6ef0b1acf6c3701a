// Test pages: one component of the front end on a page of its own that talks to the real host. A test entry
// (a module that mounts the component into #app) is bundled with the real page bridge and the real style sheet,
// written to the host's test-page folder, served under /__test__/ and opened under its own window label, so that
// nothing else of the product runs on that page and no other page's connection is touched.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const bootModule = path.join(here, 'fixture/boot.js');

let styleSheet = null;
const bundles = new Map();
let pageCount = 0;

function bundleStyles() {
  styleSheet ??= esbuild
    .build({
      entryPoints: [path.join(repo, 'frontend/styles/main.css')],
      bundle: true,
      write: false,
      logLevel: 'warning',
      loader: { '.svg': 'dataurl', '.png': 'dataurl', '.woff2': 'dataurl' },
    })
    .then((result) => result.outputFiles[0].text);
  return styleSheet;
}

function bundleEntry(entry) {
  const file = path.resolve(entry);
  if (!bundles.has(file)) {
    // The bridge starts first, then the entry: imports run in the order they are written.
    const contents = `import ${JSON.stringify(bootModule)};\nimport ${JSON.stringify(file)};\n`;
    bundles.set(
      file,
      esbuild
        .build({
          stdin: { contents, resolveDir: repo, sourcefile: 'fixture-entry.js' },
          bundle: true,
          write: false,
          format: 'esm',
          target: ['es2022'],
          logLevel: 'warning',
        })
        .then((result) => result.outputFiles[0].text),
    );
  }
  return bundles.get(file);
}

/** The query under which a page boots as the window of that label, the way the host names its windows. */
export function queryForLabel(label) {
  if (label === 'main') return {};
  if (label === 'desktop') return { host: 'desktop' };
  const board = /^board-(.+)$/.exec(label);
  if (board) return { host: 'board', id: board[1] };
  throw new Error(`not a window label: ${label}`);
}

function pageHtml(name) {
  return (
    '<!doctype html><html lang="zh-CN"><head><meta charset="UTF-8" /><title>Kelo test page</title>' +
    `<link rel="stylesheet" href="${name}.css" /><script type="module" src="${name}.js"></script></head>` +
    '<body><div id="app"></div><div id="menu-layer"></div><div id="modal-layer"></div></body></html>'
  );
}

/**
 * Opens the entry on a test page in a new context of browser: resolves with {context, page} once the page's
 * bridge is up and the entry's optional `window.__fixtureReady` promise has settled.
 */
export async function openFixturePage(
  browser,
  host,
  { entry, label = 'board-fixture', viewport = { width: 1000, height: 700 }, colorScheme = 'light', query = {} },
) {
  if (!host.testPages) throw new Error('the host was started without a test-page folder');
  const name = `page${++pageCount}`;
  const [script, styles] = await Promise.all([bundleEntry(entry), bundleStyles()]);
  await Promise.all([
    writeFile(path.join(host.testPages, `${name}.js`), script),
    writeFile(path.join(host.testPages, `${name}.css`), styles),
    writeFile(path.join(host.testPages, `${name}.html`), pageHtml(name)),
  ]);
  const url = new URL(`/__test__/${name}.html`, host.origin);
  url.searchParams.set('token', host.token);
  for (const [key, value] of Object.entries({ ...queryForLabel(label), ...query })) url.searchParams.set(key, value);

  const context = await browser.newContext({ viewport, colorScheme });
  context.setDefaultTimeout(5000);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error(`[${label}] page error:`, error.message));
  await page.goto(url.href);
  await page.waitForFunction(() => typeof window.__KELO_IPC__?.invoke === 'function');
  await page.evaluate(() => window.__fixtureReady);
  return { context, page };
}
