// Which shown views a change on disk concerns, and which folders a page asks the host to watch. Pure.
//
// Every view of a page (a folder pane, a fence, a smart tile, the desktop's loose icons) names the folders
// its items live in; a change names a path, and a finished transfer names its sources and its target. Paths
// are compared by a key without trailing separators, so "/a/b/" and "/a/b" are one folder.
import { isFinalStatus } from './fileActionRules.js';
import { IS_WINDOWS, pathRules } from './pathUtils.js';

/** Folders watched per page at most: beyond that, a view is brought up to date when it becomes active. */
export const WATCH_LIMIT = 64;

/** The folder's key: the path without trailing separators; a root keeps its own. */
export function folderKey(path, windows = IS_WINDOWS) {
  const text = String(path ?? '');
  // Most paths end in a name and are their own key.
  const last = text.at(-1);
  if (last && last !== '/' && !(windows && (last === '\\' || text.length === 2))) return text;
  const trimmed = text.replace(windows ? /[\\/]+$/ : /\/+$/, '');
  if (!trimmed) return text.slice(0, 1);
  if (windows && /^[A-Za-z]:$/.test(trimmed)) return `${trimmed}\\`;
  return trimmed;
}

/** The keys of the changed paths and of the folders that hold them. */
export function changedFolders(paths, windows = IS_WINDOWS) {
  const { parentPath } = pathRules(windows);
  const keys = new Set();
  // The paths of one folder come in runs: a path that is the path before's folder, a separator and a name
  // has that folder, whose key is in already.
  let prefix = null;
  for (const path of paths) {
    if (typeof path !== 'string' || !path) continue;
    keys.add(folderKey(path, windows));
    if (prefix !== null && path.startsWith(prefix) && !hasSeparator(path, prefix.length, windows)) continue;
    const parent = parentPath(path);
    if (parent) keys.add(folderKey(parent, windows));
    prefix = parent ? runPrefix(path, parent, windows) : null;
  }
  return keys;
}

const isSeparator = (char, windows) => char === '/' || (windows && char === '\\');

function hasSeparator(text, from, windows) {
  return text.indexOf('/', from) >= 0 || (windows && text.indexOf('\\', from) >= 0);
}

// "<folder><separator>" of a path that is its folder, one separator and a non-empty name; null otherwise.
function runPrefix(path, parent, windows) {
  if (!path.startsWith(parent)) return null;
  const at = isSeparator(parent.at(-1), windows) ? parent.length - 1 : parent.length;
  if (!isSeparator(path[at], windows) || path.length === at + 1 || hasSeparator(path, at + 1, windows)) return null;
  return path.slice(0, at + 1);
}

/**
 * The folders that a transfer job changed, once its record tells of a final status; null while it runs.
 * A job that failed or was cancelled may have done part of its work, so it counts as well.
 */
export function finishedJobFolders(job, windows = IS_WINDOWS) {
  if (!job || !isFinalStatus(job.status)) return null;
  const paths = [];
  if (typeof job.dest_dir === 'string') paths.push(job.dest_dir);
  for (const source of Array.isArray(job.sources) ? job.sources : []) paths.push(source);
  // Sources before targets, so that each folder's paths stay in one run.
  const results = Array.isArray(job.results) ? job.results : [];
  for (const result of results) paths.push(result?.source);
  for (const result of results) paths.push(result?.dest);
  return changedFolders(paths, windows);
}

/**
 * The folders a view's items live in, and whether its items also come from their subfolders.
 *
 * @param {{kind: 'folder'|'fence'|'smart'|'blank', path?: string, fenceItems?: string[], smartRule?: object}} view
 */
export function viewFolders(view, windows = IS_WINDOWS) {
  const { parentPath } = pathRules(windows);
  const keys = (paths) => [...new Set(paths.filter((p) => typeof p === 'string' && p).map((p) => folderKey(p, windows)))];
  switch (view?.kind) {
    case 'folder':
      return { folders: keys([view.path]), deep: false };
    case 'fence':
      return { folders: keys((view.fenceItems ?? []).map((item) => parentPath(item))), deep: false };
    case 'smart': {
      const rule = view.smartRule ?? {};
      if (rule.source === 'recent' || !Array.isArray(rule.roots)) return { folders: [], deep: false };
      return { folders: keys(rule.roots), deep: rule.recursive !== false };
    }
    default:
      return { folders: [], deep: false };
  }
}

/** Whether a change of the folders `changed` (keys) concerns a view with these folders. */
export function concerns({ folders, deep }, changed, windows = IS_WINDOWS) {
  const separator = windows ? '\\' : '/';
  for (const raw of folders) {
    const folder = folderKey(raw, windows);
    if (!folder) continue;
    if (changed.has(folder)) return true;
    if (!deep) continue;
    const prefix = folder.endsWith(separator) || folder.endsWith('/') ? folder : folder + separator;
    for (const key of changed) if (key.startsWith(prefix)) return true;
  }
  return false;
}

/** The folders to watch: the active view's first, then the others' in order, each once, at most `limit`. */
export function watchList(folderLists, limit = WATCH_LIMIT, windows = IS_WINDOWS) {
  const out = [];
  const seen = new Set();
  for (const folders of folderLists) {
    for (const raw of folders) {
      const folder = folderKey(raw, windows);
      if (!folder || seen.has(folder)) continue;
      seen.add(folder);
      out.push(folder);
      if (out.length >= limit) return out;
    }
  }
  return out;
}
