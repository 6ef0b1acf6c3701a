// Following one job of the host's transfer queue to its end.
//
// The update events alone can miss a job: a small copy may end before the subscription is in place, and its
// last update then reaches nobody. So the list is polled as well, and whichever tells of a final status
// first ends the wait.
import { onTransferUpdate } from '../../host/ipcClient.js';
import { isFinalStatus } from '../model/fileActionRules.js';

export const POLL_FIRST_MS = 120;
export const POLL_EVERY_MS = 300;
export const MAX_POLLS = 200;

/**
 * Resolves with the job's record once its status is final, or with null when no final status was seen
 * within the polls. Never rejects: a failed poll is only a poll that learnt nothing.
 *
 * @param {{transferList: () => Promise<object[]>}} api
 * @param {number} jobId
 * @param {{subscribe?: (handler: (job: object) => void) => () => void, firstMs?: number, everyMs?: number,
 *          maxPolls?: number}} [options]
 */
export function waitForTransfer(api, jobId, options = {}) {
  const subscribe = options.subscribe ?? onTransferUpdate;
  const firstMs = options.firstMs ?? POLL_FIRST_MS;
  const everyMs = options.everyMs ?? POLL_EVERY_MS;
  const maxPolls = options.maxPolls ?? MAX_POLLS;
  return new Promise((resolve) => {
    let finished = false;
    let timer = null;
    let polls = 0;
    let unsubscribe = null;
    const finish = (job) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      unsubscribe?.();
      resolve(job);
    };
    const consider = (job) => {
      if (job && job.id === jobId && isFinalStatus(job.status)) finish(job);
    };
    unsubscribe = subscribe(consider);
    if (finished) unsubscribe();
    const poll = async () => {
      if (finished) return;
      polls += 1;
      try {
        const list = await api.transferList();
        if (Array.isArray(list)) list.forEach(consider);
      } catch {
        // The next poll asks again.
      }
      if (finished) return;
      if (polls >= maxPolls) finish(null);
      else timer = setTimeout(poll, everyMs);
    };
    timer = setTimeout(poll, firstMs);
  });
}

/** Resolves with the job when it ended "done", else rejects with a text that says how it ended. */
export async function transferToCompletion(api, jobId, options) {
  const job = await waitForTransfer(api, jobId, options);
  if (!job) throw new Error('任务未结束');
  if (job.status === 'done') return job;
  if (job.status === 'canceled') throw new Error('任务已取消');
  throw new Error(job.message || '任务失败');
}
