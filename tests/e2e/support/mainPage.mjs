// The real main page over boards written straight into the host's data folder: the board files, the page
// opened on them, and the few looks at the page that the main-window tests share.
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { eventually, openPage } from './host.mjs';

export const boardsDir = (host) => path.join(host.home.env.XDG_DATA_HOME, 'com.kelo.app', 'boards');

/** Writes `board` and makes it the current board, so that the main page opens on it. */
export function seedBoard(host, board) {
  mkdirSync(boardsDir(host), { recursive: true });
  writeFileSync(path.join(boardsDir(host), `${board.id}.json`), JSON.stringify(board));
  writeFileSync(path.join(boardsDir(host), 'current'), board.id);
}

/**
 * A board of the given tiles ({id, data, title?, rect?}); tiles with a rect are placed there in the main
 * window's view of `viewSize`, the others where the surface puts them.
 */
export function boardOf(id, name, tiles, viewSize = null) {
  const rects = {};
  for (const tile of tiles) if (tile.rect) rects[tile.id] = tile.rect;
  const now = Date.now();
  return {
    id,
    name,
    tiles: tiles.map(({ id: tileId, data, title = null }) => ({ id: tileId, data, title })),
    activeTileId: tiles[0]?.id ?? null,
    layouts: { main: rects, board: {}, desktop: {} },
    ...(viewSize ? { viewSizes: { main: viewSize } } : {}),
    createdMs: now,
    updatedMs: now,
  };
}

export const folderTile = (id, paths, active = 0, rect) => ({ id, data: { kind: 'folder', tabs: { paths, active } }, rect });

/** A page of its own on the main window, once the board's panes are drawn. */
export async function openMainPage(browser, host, { colorScheme = 'light', viewport = { width: 1100, height: 700 } } = {}) {
  const context = await browser.newContext({ colorScheme, viewport });
  const page = await openPage(context, host);
  await page.waitForSelector('.board-surface .pane', { timeout: 10000 });
  return { context, page };
}

/**
 * The names in the boards folder, sorted, without the "<name>.json.tmp" of a write still on its way: the host
 * writes every board file (and the current-board file) through such a sibling and renames it into place.
 */
export function boardFileNames(host) {
  const dir = boardsDir(host);
  return existsSync(dir) ? readdirSync(dir).filter((name) => !name.endsWith('.tmp')).sort() : [];
}

// The board files as they stand: their names, sizes and times.
function boardFilesNow(host) {
  const dir = boardsDir(host);
  if (!existsSync(dir)) return '';
  return readdirSync(dir)
    .sort()
    .map((name) => {
      const stat = statSync(path.join(dir, name), { throwIfNoEntry: false });
      return stat ? `${name}:${stat.size}:${stat.mtimeMs}` : name;
    })
    .join('|');
}

/**
 * Waits until the host has written nothing to the board files for a while: a closed page's last save, and the
 * making current of its board that follows it, may still be on their way through the host when the page is
 * gone, and would make the next page open on the old board.
 */
export async function boardFilesSettled(host) {
  let last = boardFilesNow(host);
  let quietSince = Date.now();
  for (const end = Date.now() + 5000; Date.now() < end && Date.now() - quietSince < 400; ) {
    await new Promise((r) => setTimeout(r, 50));
    const now = boardFilesNow(host);
    if (now !== last) [last, quietSince] = [now, Date.now()];
  }
}

/**
 * Main pages one at a time, each on a board written just before it opens: a page left open could still save
 * its board over the next one's, so the last page is closed and what it left for the host is written first.
 * `open(board, {on: another browser, colorScheme, viewport})`; `closeAll()`.
 */
export function mainPages(getHost, getBrowser) {
  const contexts = [];
  const closeAll = async () => {
    for (const context of contexts.splice(0)) await context.close();
  };
  return {
    closeAll,
    async open(board, options = {}) {
      await closeAll();
      await boardFilesSettled(getHost());
      seedBoard(getHost(), board);
      const { context, page } = await openMainPage(options.on ?? getBrowser(), getHost(), options);
      contexts.push(context);
      return page;
    },
  };
}

export const toastText = (page) => page.evaluate(() => document.querySelector('#toast-bar')?.textContent ?? '');
export const toastIs = (page, text) => eventually(async () => (await toastText(page)) === text, { timeout: 8000 });

/** The tile's pane element, by tile id. */
export const tilePane = (page, tileId) => page.locator(`.float-tile[data-tile="${tileId}"] .pane`);

/** The row (or cell) of the entry named `name` in a pane. */
export const rowOf = (pane, name) => pane.locator('.vrow', { has: pane.page().locator(`.file-name:text-is("${name}")`) });

/** Whether the whole of `inner` lies inside `outer` (rectangles of the page, 0.5 px of slack). */
export async function liesWithin(inner, outer) {
  const a = await inner.boundingBox();
  const b = await outer.boundingBox();
  if (!a || !b) return false;
  return a.x >= b.x - 0.5 && a.y >= b.y - 0.5 && a.x + a.width <= b.x + b.width + 0.5 && a.y + a.height <= b.y + b.height + 0.5;
}
