// The frame kit on a test page of the real host: the tests drive the real modules with the page's own style
// sheet, layers and bridge, under a window label of their own.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openFixturePage } from './fixturePage.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function labelOfQuery(query) {
  const params = new URLSearchParams(query);
  if (params.get('host') === 'board') return `board-${params.get('id') ?? ''}`;
  if (params.get('host') === 'desktop') return 'desktop';
  return 'main';
}

/** A new context with a test page that holds the kit on window.__KELO_TEST__ and an empty #app. */
export async function openFrameKitPage(browser, host, { query = '', viewport, colorScheme = 'light' } = {}) {
  return openFixturePage(browser, host, {
    entry: path.join(here, 'framekit/entry.js'),
    label: labelOfQuery(query),
    viewport: viewport ?? { width: 1000, height: 700 },
    colorScheme,
  });
}
