// Files dropped on a fence or on the desktop, carried out on the board surface: the drop is planned first
// (which memberships change now, which files go into the desktop folder, which memberships wait for a
// transfer), then the memberships change, then the transfers are queued. A fence gains an item for a
// transferred file only once its job has ended "done" and named the file's new path: a job that fails, is
// cancelled or is never seen to end leaves the fence as it was.
import { showToast } from '../../kit/dialogs.js';
import { ipc } from '../../host/ipcClient.js';
import { waitForTransfer } from '../../files/actions/transferTracker.js';
import { isExternalPayload } from '../../files/model/dropRules.js';
import { isOnDesktop, planDrop } from '../model/fenceDropPlanner.js';
import { originMoves } from '../model/fenceMembership.js';

export const FENCE_TEXTS = Object.freeze({
  noDesktopForFence: '找不到桌面目录，暂时无法收纳到网格',
  noDesktop: '找不到桌面目录，无法移动到桌面',
  alreadyInFence: '已在目标网格',
  added: '已加入桌面网格',
  enqueueFailed: '无法收纳：',
  transferFailed: '收纳失败：文件没有移动',
  stored: '已收纳到桌面网格',
  desktopFailed: '无法移动到桌面：',
  alreadyOnDesktop: '已经在桌面上了',
  missing: (count) => `已移除 ${count} 个失效的网格成员`,
  restoreFailed: (item, text) => `无法还原「${item}」：${text}`,
});

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

function apiOf(surface) {
  return surface.paneOptions?.api ?? ipc;
}

function waitOptions(surface) {
  const subscribe = surface.paneOptions?.subscribeTransfers;
  return { ...(subscribe ? { subscribe } : {}), ...(surface.paneOptions?.transferWait ?? {}) };
}

// Each entry names one fence and one path: additions before removals, entries in plan order.
function applyMembership(surface, plan) {
  let changed = false;
  for (const entry of plan.membership) {
    if (entry.add.length && surface.addFenceItems(entry.fenceId, entry.add)) changed = true;
    if (entry.remove.length && surface.removeFenceItems(entry.fenceId, entry.remove)) changed = true;
  }
  return changed;
}

/** A drop of files on the fence `fenceId`. Resolves once every transfer has been queued (not finished). */
export async function dropOnFence(surface, fenceId, paths, copy, payload) {
  if (surface.tileById(fenceId)?.data.kind !== 'fence') return;
  if (!surface.desktopRoots.length) {
    showToast(FENCE_TEXTS.noDesktopForFence, 'error');
    return;
  }
  const plan = planDrop(
    { paths, fenceId: payload?.sourceFenceId, copy: isExternalPayload(payload) ? false : copy === true },
    { kind: 'fence', fenceId },
    surface.desktopRoots,
    surface.fenceSnapshots(),
  );
  applyMembership(surface, plan);
  if (!plan.transfers.length) {
    const asked = new Set(paths.filter((path) => typeof path === 'string' && path !== '')).size;
    showToast(plan.noop.length >= asked ? FENCE_TEXTS.alreadyInFence : FENCE_TEXTS.added);
    return;
  }
  const api = apiOf(surface);
  for (const transfer of plan.transfers) {
    let id;
    try {
      id = await api.transferEnqueue(transfer.sources, transfer.destDir, transfer.op, 'rename');
    } catch (error) {
      showToast(`${FENCE_TEXTS.enqueueFailed}${errorText(error)}`, 'error');
      continue;
    }
    watchFenceTransfer(surface, id, plan, transfer).catch((error) =>
      console.error('failed to follow a fence transfer', error),
    );
  }
}

/** Follows one queued transfer of a fence drop and adds the files it delivered to their fences. */
export async function watchFenceTransfer(surface, jobId, plan, transfer) {
  const job = await waitForTransfer(apiOf(surface), jobId, waitOptions(surface));
  if (surface.disposed) return;
  if (!job || job.status !== 'done' || !Array.isArray(job.results) || !job.results.length) {
    showToast(FENCE_TEXTS.transferFailed, 'error');
    return;
  }
  const destinations = new Map();
  for (const result of job.results) {
    if (typeof result?.source === 'string' && typeof result?.dest === 'string' && result.dest) {
      destinations.set(result.source, result.dest);
    }
  }
  // Only this transfer's sources: a plan with several transfers must not add one job's files twice.
  const ours = new Set(transfer.sources);
  for (const { fenceId, source } of plan.addAfterTransfer) {
    if (!ours.has(source)) continue;
    const dest = destinations.get(source);
    if (!dest) continue;
    surface.addFenceItems(fenceId, [dest]);
    if (transfer.op === 'move' && surface.rememberFenceOrigin(fenceId, dest, source)) surface.scheduleSave('content');
  }
  for (const { fenceId, source } of plan.removeAfterTransfer) {
    if (ours.has(source) && destinations.has(source)) surface.removeFenceItems(fenceId, [source]);
  }
  showToast(FENCE_TEXTS.stored);
}

/** A drop of files on the desktop itself (the desktop host's own zone). */
export async function dropOnDesktop(surface, paths, copy, payload) {
  if (!surface.desktopRoots.length) {
    showToast(FENCE_TEXTS.noDesktop, 'error');
    return;
  }
  const roots = surface.desktopRoots;
  let copies = copy === true;
  if (isExternalPayload(payload)) {
    const real = paths.filter((path) => typeof path === 'string' && path !== '');
    copies = !(real.length > 0 && real.every((path) => isOnDesktop(path, roots)));
  }
  const plan = planDrop({ paths, copy: copies }, { kind: 'desktop' }, roots, surface.fenceSnapshots());
  const changed = applyMembership(surface, plan);
  const api = apiOf(surface);
  for (const transfer of plan.transfers) {
    try {
      await api.transferEnqueue(transfer.sources, transfer.destDir, transfer.op, 'rename');
    } catch (error) {
      showToast(`${FENCE_TEXTS.desktopFailed}${errorText(error)}`, 'error');
    }
  }
  if (!plan.transfers.length && !changed && plan.noop.length) showToast(FENCE_TEXTS.alreadyOnDesktop);
}

/** Moves the fence's items that were moved in from elsewhere back to their folders, one job each, in order. */
export async function restoreFenceOrigins(surface, id) {
  const api = apiOf(surface);
  for (const { item, folder } of originMoves(surface.tileById(id))) {
    try {
      await api.transferEnqueue([item], folder, 'move', 'rename');
    } catch (error) {
      showToast(FENCE_TEXTS.restoreFailed(item, errorText(error)), 'error');
    }
  }
}
