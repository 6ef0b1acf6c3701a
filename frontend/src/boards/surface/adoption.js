// Taking a newer board saved elsewhere into a surface in place: the tiles that did not change keep their
// panes and frames (and with them their navigation, selection and focus), new frames are put in beside them,
// and the surface's own edits not yet stored (already merged into the board by the page) stay pending. Also
// the lighter adoptions (the layouts only, the revision only) and replacing the shown board by another.
import { sameJson } from '../model/boardMerge.js';
import { normalizeBoard, normalizeLayouts, normalizeViewSizes } from '../model/boardModel.js';
import { fixedViewModeFor } from './model/surfaceModel.js';
import { applyFrameFlags, buildTileFrame, frameBox, placeBox, setFrameTitle } from './tileFrame.js';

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

/** A full render may move frames to put them in a new order, which takes the focus from what held it: it goes back. */
export function renderKeepingFocus(surface) {
  const focused = typeof document === 'undefined' ? null : document.activeElement;
  surface.render();
  if (focused && focused !== document.body && focused.isConnected && document.activeElement !== focused) {
    focused.focus?.({ preventScroll: true });
  }
}

// The panes of tiles that went or whose kind or content changed go; answers the tiles that need a new
// pane, the tiles whose other fields changed (with their record before), and whether the tiles that stay
// changed their order.
function sortTiles(surface, next) {
  const before = new Map(surface.board.tiles.map((tile) => [tile.id, tile]));
  const nextIds = new Set(next.tiles.map((tile) => tile.id));
  const stayed = (tiles) => tiles.map((tile) => tile.id).filter((id) => before.has(id) && nextIds.has(id));
  const reordered = !sameJson(stayed(surface.board.tiles), stayed(next.tiles));
  for (const id of [...surface.panes.keys()]) if (!nextIds.has(id)) surface.destroyPane(id);
  const fresh = [];
  const changed = [];
  for (const tile of next.tiles) {
    const old = before.get(tile.id);
    const pane = surface.panes.get(tile.id);
    if (!old || !pane || !sameJson(contentOf(old, pane), tile.data)) {
      surface.destroyPane(tile.id);
      fresh.push(tile);
    } else if (!sameJson(old, tile)) {
      changed.push([old, tile]);
    }
  }
  return { fresh, changed, reordered };
}

// Frames of tiles that went (or got a new pane) go, new ones are put in at their place in board order, the
// others are patched where they stand: a frame that moved in the page would take the focus from a field
// inside it (a rename, the address line), and its blur would end what the user was typing.
function patchFrames(surface) {
  surface.layout.fillMissing();
  const { frames } = surface.canvas;
  const wanted = new Set(surface.board.tiles.map((tile) => tile.id));
  for (const [id, frame] of [...frames]) {
    const pane = surface.panes.get(id);
    if (wanted.has(id) && pane && frame.contains(pane.root)) continue;
    frame.remove();
    frames.delete(id);
  }
  let previous = null;
  for (const tile of surface.board.tiles) {
    const pane = surface.panes.get(tile.id);
    if (!pane) continue;
    let frame = frames.get(tile.id);
    if (frame) {
      applyFrameFlags(frame, tile);
    } else {
      frame = buildTileFrame(tile, pane.root, surface.view);
      setFrameTitle(frame, pane.displayTitle);
      frames.set(tile.id, frame);
      if (previous) previous.after(frame);
      else surface.root.prepend(frame);
    }
    placeBox(frame, frameBox(tile, surface.drawnRect(tile.id)));
    previous = frame;
  }
  surface.applyStacking();
  surface.refreshTitles();
  surface.host.onRendered?.();
  surface.resizeAll();
}

/**
 * Takes the board in; `keep` ({content, layout}) names the kinds still to send: the surface's edits that
 * survived the merge, and its own view's layout while that is unsent (its working rectangles then stay).
 * Resolves when the new panes have listed.
 */
export function adoptInPlace(surface, raw, keep = {}) {
  const next = normalizeBoard(raw);
  const { layout } = surface;
  const localWorking = layout.rects;
  const wasEmpty = surface.board.tiles.length === 0;
  const { fresh, changed, reordered } = sortTiles(surface, next);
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
    layout.rects = {};
    for (const id of ids) if (localWorking[id]) layout.rects[id] = localWorking[id];
  } else {
    layout.load();
  }
  // A tile this window placed and the other one has no rectangle for keeps its place here.
  for (const id of ids) if (!layout.rects[id] && localWorking[id]) layout.rects[id] = localWorking[id];

  const previousActive = surface.activeId;
  if (!surface.panes.has(surface.activeId)) surface.activeId = surface.initialActiveId();
  surface.board.activeTileId = surface.activeId || null;
  surface.saves.keep(keep);

  // A new order of the frames, or the empty board's notice coming or going, is drawn afresh.
  if (reordered || wasEmpty || next.tiles.length === 0) renderKeepingFocus(surface);
  else patchFrames(surface);
  surface.markActive();
  if (surface.activeId !== previousActive) surface.host.onActiveChange?.(surface.activeId);
  if (surface.board.tiles.length === 0) surface.host.watch?.('');
  return Promise.all(fresh.map((tile) => surface.panes.get(tile.id)?.reload()));
}

/**
 * Another board takes the surface's place: the old board's waiting save is sent first (its snapshot taken
 * now, so that it can never name the new board), then the new board is drawn afresh. Answers that save.
 */
export function replaceBoard(surface, raw) {
  const flushed = surface.flushSave();
  surface.saves.forget();
  surface.destroyPanes();
  surface.board = normalizeBoard(raw);
  surface.layout.reset();
  surface.createPanes();
  surface.activeId = surface.initialActiveId();
  surface.layout.fillIfNew();
  surface.render();
  surface.markActive();
  surface.host.onActiveChange?.(surface.activeId);
  if (surface.board.tiles.length === 0) surface.host.watch?.('');
  return flushed;
}

/** Only the layouts (and the revision) changed elsewhere. */
export function adoptLayouts(surface, document) {
  const { board, view } = surface;
  if (surface.saves.pending.layout) {
    // This window's own view is waiting to be sent: it stays; the other views and the revision are taken.
    const own = board.layouts?.[view];
    const ownSize = board.viewSizes?.[view];
    board.layouts = normalizeLayouts(document ?? {}, board.tiles);
    board.layouts[view] = own ?? {};
    board.viewSizes = normalizeViewSizes(document?.viewSizes);
    if (ownSize) board.viewSizes[view] = ownSize;
    else delete board.viewSizes[view];
    adoptRevision(surface, document);
    return;
  }
  surface.dropPending('layout');
  board.layouts = normalizeLayouts(document ?? {}, board.tiles);
  board.viewSizes = normalizeViewSizes(document?.viewSizes);
  if (Number.isFinite(document?.updatedMs)) board.updatedMs = document.updatedMs;
  surface.layout.takeMeasure();
  surface.layout.load();
  renderKeepingFocus(surface);
  surface.markActive();
}

/** Only the revision changed elsewhere (a save of the same content). */
export function adoptRevision(surface, document) {
  if (Number.isFinite(document?.updatedMs)) surface.board.updatedMs = document.updatedMs;
}
