// The page entry with a page builder that fails: the start-up failure page takes the place of the splash.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import * as esbuild from 'esbuild';
import { JSDOM } from 'jsdom';

const frontend = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../frontend');

async function bundleWithFailingMainWindow() {
  const result = await esbuild.build({
    entryPoints: [path.join(frontend, 'src/main.js')],
    bundle: true,
    write: false,
    format: 'iife',
    plugins: [
      {
        name: 'failing-main-window',
        setup(build) {
          build.onResolve({ filter: /mainWindow\.js$/ }, () => ({ path: 'failing', namespace: 'stub' }));
          build.onLoad({ filter: /.*/, namespace: 'stub' }, () => ({
            contents: 'export class MainWindow { async start() { throw new Error("盘符丢失"); } }',
          }));
        },
      },
    ],
  });
  return result.outputFiles[0].text;
}

test('a failing page builder shows the failure and a button that reloads the same address', async () => {
  const html = await readFile(path.join(frontend, 'index.html'), 'utf8');
  const dom = new JSDOM(html.replace(/<script type="module"[^>]*><\/script>/, ''), {
    url: 'http://127.0.0.1:9/index.html?token=t',
    runScripts: 'outside-only',
  });
  const { window } = dom;
  const logged = [];
  window.console.error = (...args) => logged.push(args);
  window.__KELO_NATIVE__ = { label: 'main', post() {} };
  window.eval(await bundleWithFailingMainWindow());
  await new Promise((r) => setTimeout(r, 20));

  const app = window.document.getElementById('app');
  assert.equal(app.children.length, 1);
  const page = app.firstElementChild;
  assert.equal(page.className, 'startup-status');
  assert.equal(page.getAttribute('role'), 'alert');
  assert.equal(page.querySelector('p').textContent, '启动失败：Error: 盘符丢失');
  assert.equal(page.querySelector('button').textContent, '重新加载');
  assert.equal(logged[0][0], 'Kelo startup failed');
  // The layers keep their place after the page root.
  assert.deepEqual(
    [...window.document.body.children].map((e) => e.id).filter(Boolean),
    ['app', 'menu-layer', 'modal-layer'],
  );
});
