// Bundles the front end into dist/: index.html, one main script, one style sheet, and the two modules that
// pages load on demand (the app version and the updater). With --cpp it also writes the C++ table that embeds
// them, Brotli-compressed.
//
//   node frontend/build.mjs [--outdir DIR] [--cpp FILE]
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { writeEmbeddedTable } from './embed.mjs';

const frontendDir = path.dirname(fileURLToPath(import.meta.url));
const rootDir = path.dirname(frontendDir);

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? path.resolve(process.argv[i + 1]) : fallback;
}

const outDir = option('--outdir', path.join(rootDir, 'dist'));
const cppFile = option('--cpp', null);
const assetsDir = path.join(outDir, 'assets');

// The HTML refers to its sources by these paths; the build puts the hashed bundle names in their place.
const SCRIPT_SOURCE = '/src/main.js';
const STYLE_SOURCE = '/styles/main.css';

const common = {
  bundle: true,
  minify: true,
  sourcemap: false,
  target: ['es2022'],
  outdir: assetsDir,
  entryNames: '[name]-[hash]',
  metafile: true,
  logLevel: 'warning',
  legalComments: 'none',
};

function outputsOf(result) {
  return Object.entries(result.metafile.outputs).map(([file, meta]) => ({
    url: '/' + path.relative(outDir, path.resolve(rootDir, file)).split(path.sep).join('/'),
    entry: meta.entryPoint ? path.resolve(rootDir, meta.entryPoint) : null,
  }));
}

async function build() {
  await rm(outDir, { recursive: true, force: true });
  await mkdir(assetsDir, { recursive: true });

  const scripts = await esbuild.build({
    ...common,
    absWorkingDir: rootDir,
    entryPoints: {
      index: path.join(frontendDir, 'src/main.js'),
      app: path.join(frontendDir, 'src/framework/app.js'),
      updater: path.join(frontendDir, 'src/framework/updater.js'),
    },
    format: 'esm',
    splitting: true,
    chunkNames: 'chunk-[hash]',
  });
  const scriptOutputs = outputsOf(scripts);
  // The two on-demand modules must stay self-contained: a shared chunk would be a file the page does not
  // expect.
  if (scriptOutputs.length !== 3) {
    throw new Error(`expected 3 script files, got ${scriptOutputs.map((o) => o.url).join(', ')}`);
  }
  const mainScript = scriptOutputs.find((o) => o.entry === path.join(frontendDir, 'src/main.js'));

  const styles = await esbuild.build({
    ...common,
    absWorkingDir: rootDir,
    entryPoints: { index: path.join(frontendDir, 'styles/main.css') },
    loader: { '.svg': 'dataurl', '.png': 'dataurl', '.woff2': 'dataurl' },
  });
  const styleOutputs = outputsOf(styles);
  if (styleOutputs.length !== 1) throw new Error('expected one style sheet');

  let html = await readFile(path.join(frontendDir, 'index.html'), 'utf8');
  for (const [source, target] of [
    [SCRIPT_SOURCE, mainScript.url],
    [STYLE_SOURCE, styleOutputs[0].url],
  ]) {
    if (!html.includes(`"${source}"`)) throw new Error(`index.html does not refer to ${source}`);
    html = html.replace(`"${source}"`, `"${target}"`);
  }
  await writeFile(path.join(outDir, 'index.html'), html);

  if (cppFile) await writeEmbeddedTable(outDir, cppFile);
}

build().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});
