// The undo entries a pane pushes. Each entry can also be done again: its redo repeats the operation and
// records where the items are now, so that the next undo takes back what the redo did, not what the first
// run did.
import { baseName } from '../model/pathUtils.js';
import { fsOpFailureText, moveBackGroups, newItemLabel, opLabel, renameLabel } from '../model/fileActionRules.js';
import { transferToCompletion } from './transferTracker.js';

// trash_paths answers its failures instead of rejecting; an undo that left files behind has failed.
async function trashAll(api, paths) {
  const result = await api.trashPaths(paths);
  if (Array.isArray(result?.failed) && result.failed.length) throw new Error(fsOpFailureText(result));
}

// Whether none of `paths` exists any more: then an operation on them can never succeed, however often it is
// tried. A check that cannot be made answers false, so the entry stays.
async function allGone(api, paths) {
  if (!paths.length || typeof api.entriesForPaths !== 'function') return false;
  try {
    const found = await api.entriesForPaths(paths);
    return Array.isArray(found) && found.length === 0;
  } catch {
    return false;
  }
}

async function runTransfer(api, sources, destDir, op, wait) {
  const id = await api.transferEnqueue(sources, destDir, op, 'rename');
  const job = await transferToCompletion(api, id, wait);
  const results = Array.isArray(job.results) ? job.results : [];
  if (!results.length) throw new Error('没有项目被处理');
  return results;
}

export function renameEntry(api, oldPath, newPath) {
  return {
    label: renameLabel(baseName(newPath)),
    undo: () => api.renamePath(newPath, oldPath),
    redo: () => api.renamePath(oldPath, newPath),
    gone: (direction) => allGone(api, [direction === 'undo' ? newPath : oldPath]),
    placed: (direction) => [direction === 'undo' ? oldPath : newPath],
  };
}

export function newItemEntry(api, createdPath, folder) {
  const entry = {
    created: createdPath,
    label: newItemLabel(folder, createdPath),
    undo: () => trashAll(api, [entry.created]),
    redo: async () => {
      // The same name again; the host picks a free one when something took it meanwhile.
      const created = await (folder ? api.newFolder(entry.created) : api.newFile(entry.created));
      entry.created = created;
      entry.label = newItemLabel(folder, created);
    },
    // Undone, it is in the trash: nothing is left in place.
    placed: (direction) => (direction === 'undo' ? [] : [entry.created]),
  };
  return entry;
}

/** A finished copy job: undone by trashing the copies, redone by copying the same sources again. */
export function copyEntry(api, job, wait) {
  const entry = {
    results: job.results,
    label: opLabel('copy', job.results),
    undo: () => trashAll(api, entry.results.map((r) => r.dest)),
    redo: async () => {
      entry.results = await runTransfer(api, entry.results.map((r) => r.source), job.dest_dir, 'copy', wait);
      entry.label = opLabel('copy', entry.results);
    },
    gone: (direction) => allGone(api, entry.results.map((r) => (direction === 'undo' ? r.dest : r.source))),
    placed: (direction) => (direction === 'undo' ? [] : entry.results.map((r) => r.dest)),
  };
  return entry;
}

/**
 * A finished move job: undone by moving each item back into the folder it came from, one job per folder,
 * and redone by moving them from there into the destination again.
 */
export function moveEntry(api, job, wait) {
  const entry = {
    results: job.results,
    back: null,
    label: opLabel('move', job.results),
    undo: async () => {
      const back = [];
      for (const { folder, paths } of moveBackGroups(entry.results)) {
        back.push(...(await runTransfer(api, paths, folder, 'move', wait)));
      }
      entry.back = back;
    },
    redo: async () => {
      const sources = (entry.back ?? []).map((r) => r.dest);
      entry.results = await runTransfer(api, sources, job.dest_dir, 'move', wait);
      entry.back = null;
      entry.label = opLabel('move', entry.results);
    },
    gone: (direction) => allGone(api, (direction === 'undo' ? entry.results : (entry.back ?? [])).map((r) => r.dest)),
    placed: (direction) => (direction === 'undo' ? (entry.back ?? []) : entry.results).map((r) => r.dest),
  };
  return entry;
}
