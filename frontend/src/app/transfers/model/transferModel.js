// The transfer centre's reading of the host's job records: which jobs it knows, and the texts of one job.
import { formatSize } from '../../../files/model/pathUtils.js';

export const STATUS_LABELS = Object.freeze({
  queued: '排队中',
  running: '进行中',
  done: '已完成',
  canceled: '已取消',
  error: '出错',
});

export const TRANSFER_TEXTS = Object.freeze({
  title: '传输队列',
  collapse: '收起',
  cancel: '取消',
  dismiss: '关闭',
});

const isJob = (job) => typeof job === 'object' && job !== null && job.id !== undefined && job.id !== null;

/** The map after one "transfer://update": the job replaced in place, or added at the end. */
export function applyUpdate(jobs, job) {
  if (!isJob(job)) return jobs;
  const next = new Map(jobs);
  next.set(job.id, job);
  return next;
}

/** The map that one "transfer://list" describes, in the list's order. */
export function applyList(list) {
  return new Map((Array.isArray(list) ? list : []).filter(isJob).map((job) => [job.id, job]));
}

export function withoutJob(jobs, id) {
  const next = new Map(jobs);
  next.delete(id);
  return next;
}

/** Whether the panel comes back: some job carries one of the statuses it knows. */
export function hasListedJob(jobs) {
  for (const job of jobs.values()) if (Object.hasOwn(STATUS_LABELS, job.status)) return true;
  return false;
}

export function statusLabel(status) {
  return Object.hasOwn(STATUS_LABELS, status) ? STATUS_LABELS[status] : String(status ?? '');
}

const count = (value) => Number(value) || 0;

/** Whole percent of the bytes handled, at most 100; without a byte total, all or nothing by the status. */
export function transferPercent(job) {
  const total = count(job.total_bytes);
  if (total !== 0) return Math.min(100, Math.round((count(job.done_bytes) / total) * 100));
  return job.status === 'done' ? 100 : 0;
}

// A move whose sources all stayed where they were (they could not be removed after their copies) was a copy,
// and reads as one.
const onlyCopied = (job) =>
  Array.isArray(job.results) && job.results.length > 0 && job.results.every((r) => r?.action === 'copied');

/**
 * A destination cut at the separator before its last name: [the folders above it, that separator with the last
 * name and any separators after it]. Joined, they give the destination back; a destination without a name
 * after a separator ("/", "") is all last part.
 */
export function splitDestination(destination) {
  const text = String(destination ?? '');
  const cut = /^(.*)(\/[^/]+\/*)$/s.exec(text);
  return cut ? [cut[1], cut[2]] : ['', text];
}

/**
 * The row's title in the three parts it is drawn in: the operation and count, the folders above the
 * destination, and its last name. A row too narrow for all of it shortens the middle part, so that the last
 * name, the one that says where the files go, stays in view.
 */
export function transferTitleParts(job) {
  const sources = Array.isArray(job.sources) ? job.sources.length : 0;
  const moved = job.op === 'move' && !onlyCopied(job);
  const [above, last] = splitDestination(job.dest_dir ?? '');
  return { lead: `${moved ? '移动' : '复制'} · ${sources} 项 → `, above, last };
}

export function transferTitle(job) {
  const { lead, above, last } = transferTitleParts(job);
  return lead + above + last;
}

export function transferMeta(job) {
  return (
    `${transferPercent(job)}% · ${formatSize(count(job.done_bytes))} / ${formatSize(count(job.total_bytes))}` +
    ` · ${count(job.done_files)}/${count(job.total_files)} 文件`
  );
}

/** A job that can still be stopped offers "取消"; every other one "关闭". */
export function isCancellable(job) {
  return job.status === 'running' || job.status === 'queued';
}
