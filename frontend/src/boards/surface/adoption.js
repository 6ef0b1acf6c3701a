// Taking a newer board saved elsewhere into a surface in place: the tiles that did not change keep their
// panes (and with them their navigation, selection and focus), frames are patched where they stand, and the
// surface's own edits not yet stored (already merged into the board by the page) stay pending.
import { sameJson } from '../model/boardMerge.js';
import { normalizeBoard } from '../model/boardModel.js';
import { fixedViewModeFor } from './model/surfaceModel.js';
import { applyFrameFlags } from './tileFrame.js';

const copyJson = (value) => JSON.parse(JSON.stringify(value));

/** A tile's data as its pane holds it: a folder tile's tabs follow the pane's navigation. */
export function contentOf(tile, pane) {
  const data = copyJson(tile.data);
  if (pane && data.kind === 'folder') data.tabs = pane.tabsState;
  return data;
}

/** The surface's tiles as they are now, with the folder tiles' tabs from their panes; a copy. */
export function currentContent(surface) {
  const tiles = surface.board.tiles.map((tile) => ({
    ...copyJson(tile),
    data: contentOf(tile, surface.panes.get(tile.id)),
  }));
  return { name: surface.board.name, activeTileId: surface.activeId || null, tiles };
}

/** A full render moves every pane into a new frame, which takes the focus from whatever held it: it goes back. */
export function renderKeepingFocus(surface) {
  const focused = typeof document === 'undefined' ? null : document.activeElement;
  surface.render();
  if (focused && focused !== document.body && focused.isConnected && document.activeElement !== focused) {
    focused.focus?.({ preventScroll: true });
  }
}

// The panes of tiles that went or whose kind or content changed go; answers the tiles that need a new
// pane, the tiles whose other fields changed (with their record before), and whether frames came or went.
function sortTiles(surface, next) {
  const before = new Map(surface.board.tiles.map((tile) => [tile.id, tile]));
  const ids = next.tiles.map((tile) => tile.id);
  let structural = ids.length !== surface.board.tiles.length || ids.some((id, i) => surface.board.tiles[i].id !== id);
  const nextIds = new Set(ids);
  for (const id of [...surface.panes.keys()]) {
    if (nextIds.has(id)) continue;
    surface.destroyPane(id);
    structural = true;
  }
  const fresh = [];
  const changed = [];
  for (const tile of next.tiles) {
    const old = before.get(tile.id);
    const pane = surface.panes.get(tile.id);
    if (!old || !pane || !sameJson(contentOf(old, pane), tile.data)) {
      surface.destroyPane(tile.id);
      fresh.push(tile);
      structural = true;
    } else if (!sameJson(old, tile)) {
      changed.push([old, tile]);
    }
  }
  return { fresh, changed, structural };
}

/**
 * Takes the board in; `keep` ({content, layout}) names the kinds still to send: the surface's edits that
 * survived the merge, and its own view's layout while that is unsent (its working rectangles then stay).
 * Resolves when the new panes have listed.
 */
export function adoptInPlace(surface, raw, keep = {}) {
  const next = normalizeBoard(raw);
  const localWorking = surface.working;
  const { fresh, changed, structural } = sortTiles(surface, next);
  surface.board = next;
  for (const tile of fresh) surface.createPaneFor(tile);
  for (const [old, tile] of changed) {
    const pane = surface.panes.get(tile.id);
    if (old.title !== tile.title) pane?.setUserTitle(tile.title ?? null);
    const fixed = fixedViewModeFor(surface.view, tile);
    if (fixed && old.viewMode !== tile.viewMode) pane?.setFixedViewMode?.(fixed);
    if (old.rolledUp !== tile.rolledUp || old.chromePinned !== tile.chromePinned) pane?.onResize?.();
  }
  const ids = next.tiles.map((tile) => tile.id);
  if (keep.layout) {
    surface.working = {};
    for (const id of ids) if (localWorking[id]) surface.working[id] = localWorking[id];
  } else {
    surface.loadWorking();
  }
  // A tile this window placed and the other one has no rectangle for keeps its place here.
  for (const id of ids) if (!surface.working[id] && localWorking[id]) surface.working[id] = localWorking[id];

  const previousActive = surface.activeId;
  if (!surface.panes.has(surface.activeId)) surface.activeId = surface.initialActiveId();
  surface.board.activeTileId = surface.activeId || null;
  surface.pending = { content: Boolean(keep.content), layout: Boolean(keep.layout) };
  if (!surface.pending.content && !surface.pending.layout) surface.stopSaveTimer();
  else if (surface.saveTimer === null) surface.scheduleSave();

  if (structural) {
    renderKeepingFocus(surface);
  } else {
    for (const [id, frame] of surface.frames) {
      const tile = surface.tileById(id);
      if (tile) applyFrameFlags(frame, tile);
      surface.updateFrameBox(id);
    }
    surface.refreshTitles();
    surface.host.onRendered?.();
  }
  surface.markActive();
  if (surface.activeId !== previousActive) surface.host.onActiveChange?.(surface.activeId);
  if (surface.board.tiles.length === 0) surface.host.watch?.('');
  return Promise.all(fresh.map((tile) => surface.panes.get(tile.id)?.reload()));
}
