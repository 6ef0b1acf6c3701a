// Selection rules of a pane over the entries it draws (after filter and sort). A selection state is
// {selection: Set of paths, anchor: path or null}; every function answers a new state and leaves its input
// alone. `drawn` is the list of drawn paths in drawing order.

export function selectOnly(path) {
  return { selection: new Set([path]), anchor: path };
}

export function emptySelection() {
  return { selection: new Set(), anchor: null };
}

/** A left mouse-down: a plain press on an unselected entry makes it the selection; anything else keeps it. */
export function mouseDownSelection(state, path, { ctrl = false, shift = false } = {}) {
  if (ctrl || shift || state.selection.has(path)) return null;
  return selectOnly(path);
}

/**
 * A click on an entry. Answers the new state and `wasOnly`: the entry was already the only selected one
 * before a plain click (the start of a slow-click rename).
 */
export function clickSelection(state, path, { ctrl = false, shift = false } = {}, drawn = []) {
  if (ctrl) {
    const selection = new Set(state.selection);
    if (selection.has(path)) selection.delete(path);
    else selection.add(path);
    return { selection, anchor: path, wasOnly: false };
  }
  if (shift && state.anchor !== null && state.anchor !== undefined) {
    const selection = new Set(state.selection);
    const from = drawn.indexOf(state.anchor);
    const to = drawn.indexOf(path);
    if (from >= 0 && to >= 0) {
      const [lo, hi] = from <= to ? [from, to] : [to, from];
      for (let i = lo; i <= hi; i += 1) selection.add(drawn[i]);
    }
    return { selection, anchor: state.anchor, wasOnly: false };
  }
  const wasOnly = state.selection.size === 1 && state.selection.has(path);
  return { ...selectOnly(path), wasOnly };
}

/**
 * Up (-1) or Down (+1): the entry before or after the first selected drawn entry (the first entry when none
 * is selected), kept inside the list. Answers {selection, anchor, path}, or null with nothing drawn.
 */
export function arrowSelection(state, drawn, step) {
  if (!drawn.length) return null;
  const current = drawn.findIndex((path) => state.selection.has(path));
  const index = current < 0 ? 0 : Math.min(Math.max(current + step, 0), drawn.length - 1);
  const path = drawn[index];
  return { ...selectOnly(path), path };
}

export function selectAll(state, drawn) {
  return { selection: new Set(drawn), anchor: state.anchor };
}

/** The drawn entries whose paths are selected, in drawing order; paths that the filter hides are not. */
export function selectedOf(entries, selection) {
  if (!selection.size) return [];
  return entries.filter((entry) => selection.has(entry.path));
}

/** After a reload: the wanted paths when given, else those of the previous selection that are still listed. */
export function selectionAfterReload(previous, listedPaths, wanted) {
  const listed = listedPaths instanceof Set ? listedPaths : new Set(listedPaths);
  if (wanted && wanted.length) return { selection: new Set(wanted), anchor: wanted[0] };
  const selection = new Set([...previous.selection].filter((path) => listed.has(path)));
  const anchor = previous.anchor !== null && listed.has(previous.anchor) ? previous.anchor : null;
  return { selection, anchor };
}

/** The part of a name that the rename field selects: up to the last ".", all of it for ".gitignore". */
export function renameSelectionRange(name) {
  const text = String(name ?? '');
  const dot = text.lastIndexOf('.');
  return dot > 0 ? [0, dot] : [0, text.length];
}
