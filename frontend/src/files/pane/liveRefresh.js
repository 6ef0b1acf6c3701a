// Keeps every view of a page showing what is on disk: the host watches the folders the page's views show
// (the active pane's first), every "fs://changed" restarts a 120 ms timer, and when it runs out each view
// whose folders the collected changes touch reloads; a folder pane whose changes all named a few of its
// entries reads only those again. A transfer job's final update touches its sources and
// its target the same way, and a pane that becomes active reloads, since it may have missed a change while
// its folder was not watched (beyond the watch limit, a watch that failed, a subfolder of a smart tile).
import { ipc, onFsChanged, onTransferUpdate } from '../../host/ipcClient.js';
import { WATCH_LIMIT, changedFolders, concerns, finishedJobFolders, folderKey, watchList } from '../model/folderSync.js';
import { baseName, parentPath } from '../model/pathUtils.js';

export const LIVE_REFRESH_MS = 120;
// More changed entries than this in one folder: the folder is listed anew.
const ENTRY_REFRESH_LIMIT = 32;
// Job ids already handled: a final status may be told more than once.
const SEEN_JOBS_KEPT = 200;

/**
 * A view that the page keeps up to date.
 *
 * @typedef {object} SyncedView
 * @property {() => {folders: string[], deep: boolean}} syncFolders  where its items live
 * @property {() => unknown} [refresh]  reloads for a change on disk (else `reload`)
 * @property {(names: string[]) => unknown} [refreshEntries]  reads again only these entries of its one folder
 * @property {() => unknown} [reload]
 * @property {boolean} [destroyed]
 */

export class LiveRefresh {
  /**
   * @param {{activePane: () => (SyncedView | null), views?: () => SyncedView[]}} host
   * @param {{delayMs?: number, subscribe?: (handler: (path: string) => void) => () => void,
   *          subscribeTransfers?: (handler: (job: object) => void) => () => void,
   *          api?: {watchDir: Function, unwatchDir: Function}, limit?: number}} options
   */
  constructor(
    host,
    { delayMs = LIVE_REFRESH_MS, subscribe = onFsChanged, subscribeTransfers = onTransferUpdate, api = ipc, limit = WATCH_LIMIT } = {},
  ) {
    this.host = host;
    this.delayMs = delayMs;
    this.api = api;
    this.limit = limit;
    this.timer = null;
    this.changed = new Set();
    // Folders that changed as a whole (named themselves, or touched by a job), and the entries named in others.
    this.whole = new Set();
    this.entries = new Map();
    // The folders of each finished job since the last flush, kept as the job's own sets: a big job names tens
    // of thousands of paths, which are not copied again.
    this.jobFolders = [];
    this.seenJobs = [];
    this.lastActive = null;
    this.sent = null;
    this.syncQueued = false;
    this.disposed = false;
    this.unsubscribe = subscribe((path) => this.onChange(path));
    this.unsubscribeTransfers = subscribeTransfers((job) => this.onTransfer(job));
  }

  views() {
    const views = this.host.views?.() ?? [];
    if (views.length) return views;
    const active = this.host.activePane();
    return active ? [active] : [];
  }

  onChange(path) {
    if (typeof path === 'string' && path) {
      this.whole.add(folderKey(path));
      const parent = parentPath(path);
      if (parent) {
        const key = folderKey(parent);
        if (!this.entries.has(key)) this.entries.set(key, new Set());
        this.entries.get(key).add(baseName(path));
      }
    }
    this.collect(changedFolders([path]));
  }

  onTransfer(job) {
    if (!job || this.seenJobs.includes(job.id)) return;
    const folders = finishedJobFolders(job);
    if (!folders) return;
    this.seenJobs.push(job.id);
    if (this.seenJobs.length > SEEN_JOBS_KEPT) this.seenJobs.shift();
    this.jobFolders.push(folders);
    this.collect([]);
  }

  collect(folders) {
    if (this.disposed) return;
    for (const folder of folders) this.changed.add(folder);
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.flush(), this.delayMs);
  }

  flush() {
    this.timer = null;
    const { whole, entries, jobFolders } = this;
    const changed = united([this.changed, ...jobFolders]);
    this.changed = new Set();
    this.whole = new Set();
    this.entries = new Map();
    this.jobFolders = [];
    if (this.disposed || !changed.size) return;
    const changedWhole = (key) => whole.has(key) || jobFolders.some((folders) => folders.has(key));
    // A folder that was removed and made again lost its watch: the next request names it anew.
    this.sent = null;
    for (const view of this.views()) {
      if (view.destroyed) continue;
      const folders = view.syncFolders();
      if (!concerns(folders, changed)) continue;
      const only = folders.folders.length === 1 && !folders.deep ? folderKey(folders.folders[0]) : null;
      const names = only && !changedWhole(only) ? entries.get(only) : null;
      if (names && names.size <= ENTRY_REFRESH_LIMIT && typeof view.refreshEntries === 'function') {
        this.refreshView(view, [...names]);
      } else {
        this.refreshView(view);
      }
    }
    this.syncWatch();
  }

  refreshView(view, names = null) {
    Promise.resolve()
      .then(() => {
        if (names) return view.refreshEntries(names);
        return typeof view.refresh === 'function' ? view.refresh() : view.reload?.();
      })
      .catch((error) => console.error('live refresh failed', error));
  }

  /** The page made another pane active: that pane reloads, unless it is the one that was active already. */
  activeChanged() {
    const active = this.host.activePane();
    const previous = this.lastActive;
    if (active && active !== previous) {
      this.lastActive = active;
      if (previous && !previous.destroyed) this.refreshView(active);
    }
    this.syncWatch();
  }

  /** Asks the host, soon, to watch the folders the page's views show now (nothing when they are unchanged). */
  syncWatch() {
    if (this.syncQueued || this.disposed) return;
    this.syncQueued = true;
    queueMicrotask(() => {
      this.syncQueued = false;
      if (this.disposed) return;
      const active = this.host.activePane();
      // A page that just came up, or whose board was replaced, has its active pane as the one it starts from.
      if (!this.lastActive || this.lastActive.destroyed) this.lastActive = active;
      const views = this.views().filter((view) => !view.destroyed);
      const ordered = active ? [active, ...views.filter((view) => view !== active)] : views;
      const folders = watchList(ordered.map((view) => view.syncFolders().folders), this.limit);
      const key = folders.join('\n');
      if (key === this.sent) return;
      this.sent = key;
      const done = folders.length ? this.api.watchDir(folders[0], folders.slice(1)) : this.api.unwatchDir();
      Promise.resolve(done).catch(() => {});
    });
  }

  dispose() {
    this.disposed = true;
    clearTimeout(this.timer);
    this.timer = null;
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.unsubscribeTransfers?.();
    this.unsubscribeTransfers = null;
  }
}

// The keys of all the sets: the one set itself when the others are empty.
function united(sets) {
  const filled = sets.filter((set) => set.size);
  if (filled.length <= 1) return filled[0] ?? new Set();
  const all = new Set();
  for (const set of filled) for (const key of set) all.add(key);
  return all;
}
