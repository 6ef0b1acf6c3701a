// Opens a page of the real host with the frame kit injected, so that the tests drive the real modules with the
// page's own style sheet, layers and bridge.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { openPage } from './host.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

let bundle = null;

/** The frame kit as one script, with the page bridge replaced by a forwarder to the page's own. */
export function frameKitBundle() {
  bundle ??= esbuild
    .build({
      entryPoints: [path.join(here, 'framekit/entry.js')],
      bundle: true,
      write: false,
      format: 'iife',
      target: ['es2021'],
      logLevel: 'warning',
      plugins: [
        {
          name: 'page-bridge',
          setup(build) {
            build.onResolve({ filter: /framework\/core\.js$/ }, () => ({
              path: path.join(here, 'framekit/bridgeCore.js'),
            }));
          },
        },
      ],
    })
    .then((result) => result.outputFiles[0].text);
  return bundle;
}

/**
 * A new context with a page of the host that has booted and holds the kit on window.__KELO_TEST__; the
 * page's #app is emptied for the test's own fixture.
 */
export async function openFrameKitPage(browser, host, { query = '', viewport, colorScheme = 'light' } = {}) {
  const context = await browser.newContext({ viewport: viewport ?? { width: 1000, height: 700 }, colorScheme });
  // Everything here answers in milliseconds; a missing element should fail the test quickly.
  context.setDefaultTimeout(5000);
  const page = await openPage(context, host, query);
  await page.waitForFunction(() => !document.querySelector('#app .boot'));
  await page.addScriptTag({ content: await frameKitBundle() });
  await page.evaluate(() => document.getElementById('app').replaceChildren());
  return { context, page };
}
