// How windows that show one board stay in step: what a save sends, which change a window takes over, and how
// much of it. Every window edits its own copy and sends only what changed; every window showing the board
// reloads it on "board://changed" and adopts only a strictly newer revision, and only the part that changed.

/**
 * The patch for the change kinds pending ({content, layout}) of a surface's snapshot in one view, or null
 * when nothing is pending. A content patch carries the whole tile list, a layout patch the whole view, so a
 * failed save is made good by the next one of its kind.
 */
export function buildBoardPatch(snapshot, pending, view) {
  if (!pending?.content && !pending?.layout) return null;
  const patch = { rev: snapshot.updatedMs };
  if (pending.content) {
    patch.name = snapshot.name;
    patch.tiles = snapshot.tiles;
    patch.activeTileId = snapshot.activeTileId ?? null;
  }
  if (pending.layout) {
    const layout = { view, rects: snapshot.layouts?.[view] ?? {} };
    const size = snapshot.viewSizes?.[view];
    if (size) layout.size = size;
    patch.layout = layout;
  }
  return patch;
}

/** True when the change is a save of the shown board and the board loaded after it is strictly newer. */
export function isNewerSave(shown, change, loaded) {
  return (
    change?.reason === 'saved' &&
    change.id === shown?.id &&
    loaded?.id === shown.id &&
    loaded.updatedMs > shown.updatedMs
  );
}

/**
 * What a window showing `view` takes from a newer board after changes that touched `domains` (the union of
 * every change the loaded board carries): the whole board, or its name and/or that view's layout. Missing or
 * empty domains come from whole-board saves. The revision is always taken.
 */
export function adoptionOf(domains, view) {
  const list = Array.isArray(domains) ? domains : [];
  const whole = list.length === 0 || list.includes('content');
  return {
    whole,
    name: !whole && list.includes('name'),
    layouts: !whole && list.includes(`layout:${view}`),
  };
}

/** The host's refusal of a patch whose base revision is no longer the stored one. */
export const STALE_BASE_TEXT = '画板已在别处更新';

export function isStaleBase(error) {
  const text = typeof error === 'string' ? error : error?.message;
  return text === STALE_BASE_TEXT;
}
