// One drop of files on the desktop or on a fence, turned into a plan without touching anything: which files
// must be copied or moved into the desktop folder, and which fences gain or lose members, some of them only
// once a transfer has finished and the files have their new paths. The board surface carries it out.
import { parentPath } from '../../files/model/pathUtils.js';
import { pathKey } from './iconKey.js';

export { pathKey };

// The key of a folder as a prefix of the keys inside it.
const innerPrefix = (key) => (key.endsWith('\\') ? key : `${key}\\`);

/** Directly in one of the desktop folders (not deeper). */
export function isOnDesktop(path, desktopFolders) {
  if (typeof path !== 'string' || path === '') return false;
  const parent = parentPath(path);
  if (parent === '') return false;
  const key = pathKey(parent);
  return desktopFolders.some((folder) => pathKey(folder) === key);
}

// A desktop folder itself or a folder above one: moving or copying it to the desktop would put it inside
// itself.
function holdsDesktopFolder(key, desktopFolders) {
  return desktopFolders.some((folder) => {
    const folderKey = pathKey(folder);
    return folderKey === key || folderKey.startsWith(innerPrefix(key));
  });
}

/** Transfers of one op to one destination become one, sources in order; first appearance keeps its place. */
export function mergeTransfers(transfers) {
  const merged = [];
  const byTarget = new Map();
  for (const transfer of transfers) {
    const target = `${transfer.op}\n${pathKey(transfer.destDir)}`;
    const into = byTarget.get(target);
    if (into) {
      into.sources.push(...transfer.sources);
      continue;
    }
    const copy = { sources: [...transfer.sources], destDir: transfer.destDir, op: transfer.op };
    byTarget.set(target, copy);
    merged.push(copy);
  }
  return merged;
}

function distinctPaths(paths) {
  const seen = new Set();
  const kept = [];
  for (const path of Array.isArray(paths) ? paths : []) {
    if (typeof path !== 'string' || path === '') continue;
    const key = pathKey(path);
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(path);
  }
  return kept;
}

/**
 * source {paths, copy}: only copy === true copies. target {kind: "desktop"} or {kind: "fence", fenceId}.
 * fences: [{id, items}] of the board in board order.
 */
export function planDrop(source, target, desktopFolders, fences) {
  const plan = { transfers: [], membership: [], addAfterTransfer: [], removeAfterTransfer: [], noop: [] };
  const paths = distinctPaths(source?.paths);
  const folders = (Array.isArray(desktopFolders) ? desktopFolders : []).filter((f) => typeof f === 'string' && f);
  const fenceList = Array.isArray(fences) ? fences : [];
  const toFence = target?.kind === 'fence';
  const targetFence = toFence ? fenceList.find((fence) => fence.id === target.fenceId) : null;
  if (toFence && !targetFence) {
    plan.noop.push(...paths);
    return plan;
  }
  const op = source?.copy === true ? 'copy' : 'move';
  const desktopFolder = folders[0] ?? null;
  const memberKeys = new Map(fenceList.map((fence) => [fence.id, new Set((fence.items ?? []).map(pathKey))]));
  const transfers = [];

  for (const path of paths) {
    const key = pathKey(path);
    const onDesktop = isOnDesktop(path, folders);
    const holder = fenceList.find((fence) => memberKeys.get(fence.id).has(key))?.id ?? null;

    if (onDesktop) {
      if (!toFence) {
        // The item leaves its fence and shows as a loose desktop icon.
        if (holder !== null) plan.membership.push({ fenceId: holder, add: [], remove: [path] });
        else plan.noop.push(path);
        continue;
      }
      if (memberKeys.get(targetFence.id).has(key)) {
        plan.noop.push(path);
        continue;
      }
      if (holder !== null) plan.membership.push({ fenceId: holder, add: [], remove: [path] });
      plan.membership.push({ fenceId: targetFence.id, add: [path], remove: [] });
      continue;
    }

    if (desktopFolder === null || holdsDesktopFolder(key, folders)) {
      plan.noop.push(path);
      continue;
    }
    transfers.push({ sources: [path], destDir: desktopFolder, op });
    if (toFence) {
      plan.addAfterTransfer.push({ fenceId: targetFence.id, source: path });
      if (holder !== null) plan.removeAfterTransfer.push({ fenceId: holder, source: path });
    }
  }
  plan.transfers = mergeTransfers(transfers);
  return plan;
}
