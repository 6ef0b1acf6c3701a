// What a pane makes of files dropped on it, as plain functions: which dropped paths a destination may take,
// whether a drop copies or moves, which paths may open as tabs, and what a drag from the pane carries.
// No DOM, no host; never throws.
import { EXTERNAL_MARKER } from '../../shell/model/dropZones.js';
import { isSameOrInside, pasteSources, samePath } from './fileActionRules.js';
import { displayName, pathRules } from './pathUtils.js';

// One key per folder however its end is written, so that "/a/b" and "/a/b/" count once in a drop.
function dropKey(path, rules) {
  const separators = rules.windows ? ['\\', '/'] : ['/'];
  let text = rules.windows ? path.replaceAll('/', '\\').toLowerCase() : path;
  let end = text.length;
  while (end > 1 && separators.includes(text[end - 1])) end -= 1;
  text = text.slice(0, end);
  return text;
}

/** The dropped paths without blanks and without the same path twice, in the order given. */
export function distinctDropPaths(paths, rules = pathRules()) {
  const seen = new Set();
  const kept = [];
  for (const path of Array.isArray(paths) ? paths : []) {
    if (typeof path !== 'string' || path === '') continue;
    const key = dropKey(path, rules);
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(path);
  }
  return kept;
}

/**
 * The paths that may go into `destination`: not the destination itself and not a folder above it, roots
 * included ("/" lies above every folder). The marker of files not named yet is kept: it is no folder.
 */
export function filterSelfDrops(paths, destination, rules = pathRules()) {
  return distinctDropPaths(paths, rules).filter((path) => !isSameOrInside(destination, path, rules));
}

/** The destination when the pane may take the payload there, else null. */
export function acceptDest(payload, destination, { virtual = false } = {}, rules = pathRules()) {
  if (virtual || typeof destination !== 'string' || destination === '') return null;
  const sourceDir = payload?.sourceDir;
  if (typeof sourceDir === 'string' && sourceDir !== '' && samePath(destination, sourceDir, rules)) return null;
  return filterSelfDrops(payload?.paths, destination, rules).length ? destination : null;
}

/** Files from another program, or a payload that names no source at all. */
export const isExternalPayload = (payload) => !payload?.sourceKind || payload.sourceKind === 'external';

/**
 * "copy" or "move". Files from another program are copied unless the owner says they are to be moved (they
 * all lie on the desktop); the framework's copy flag decides for drags inside the page.
 */
export function dropOperation(payload, copy, paths, shouldMoveExternal) {
  if (isExternalPayload(payload) && shouldMoveExternal?.(paths) === true) return 'move';
  return copy ? 'copy' : 'move';
}

/**
 * What a drop sends to the transfer queue. Moving an item into the folder it already is in would only
 * rename it to "x (1)", so such items stay where they are (as a cut and paste leaves them).
 */
export function dropSources(payload, destination, op, rules = pathRules()) {
  const paths = filterSelfDrops(payload?.paths, destination, rules).filter((path) => path !== EXTERNAL_MARKER);
  return pasteSources(paths, destination, op === 'move', rules).sources;
}

/**
 * Whether a dropped path may be a folder, for the tab strip: files not named yet may be, a path the pane
 * lists is one when its entry says so, and any other path is unless a drag recorded it as a file.
 * listed: path → entry; hint: path → is a folder.
 */
export function mayBeFolder(path, listed, hint) {
  if (path === EXTERNAL_MARKER) return true;
  const entry = listed?.get(path);
  if (entry) return Boolean(entry.is_dir);
  return hint?.get(path) !== false;
}

/** "take" a known folder, "skip" a known file, "ask" the host about any other path. */
export function folderChoice(path, listed, hint) {
  const entry = listed?.get(path);
  if (entry) return entry.is_dir ? 'take' : 'skip';
  const known = hint?.get(path);
  if (known === true) return 'take';
  if (known === false) return 'skip';
  return 'ask';
}

export const NOT_FOLDERS_TEXT = '只有文件夹能作为新标签页打开';

export function openedAsTabsText(count) {
  return count > 1 ? `已在新标签页打开 ${count} 个文件夹` : '已在新标签页打开';
}

/**
 * The entries a press on `pressed` drags: the selection in drawing order when the pressed entry is part of
 * it, else the pressed entry alone; the ghost's label names the first of them.
 */
export function dragSelection(selectedEntries, pressed) {
  const selected = Array.isArray(selectedEntries) ? selectedEntries : [];
  const entries = selected.some((entry) => entry.path === pressed.path) ? selected : [pressed];
  const first = entries[0];
  return { entries, paths: entries.map((entry) => entry.path), label: displayName(first.name ?? '') };
}
