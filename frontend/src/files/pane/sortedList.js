// The listing a pane holds and the list it draws from it: the entries of the last load, their order under
// the pane's sort (sorted a few milliseconds at a time, or patched in when a new listing of the same folder
// differs in a few entries), and the filtered, grouped list with its rows, rebuilt only when an input changed.
// The first part of a big folder's listing is held as a listing of its own: its rows stay drawn while the
// whole listing that follows it is sorted.
import { filterEntries, groupEntries, sortEntriesSteps } from '../model/listModel.js';
import { patchListing, patchSortedSteps } from '../model/listPatch.js';
import { runInSlices } from './slicedWork.js';

/**
 * @typedef {object} ListingState
 * @property {object[]} rawEntries  the entries as the last load or patch gave them
 * @property {string|null} shownPath  the path they were listed for
 * @property {boolean} rootsMode  they are This PC's roots
 * @property {Map<string, string>} rootKinds  root path to its kind ('home', 'drive', ...)
 * @property {object[]|null} patchBase  the entries held before the newest listing of the same folder
 * @property {object[]} sorted  the entries of `sortedFor.raw` in its order
 * @property {{raw: object[], sortKey: string, sortAsc: boolean, fence: boolean}|null} sortedFor
 */

/** @returns {ListingState} */
export function emptyListing() {
  return { rawEntries: [], shownPath: null, rootsMode: false, rootKinds: new Map(), patchBase: null, sorted: [], sortedFor: null };
}

/** A load's answer. A new listing of the folder shown is taken in by patching what is held with what changed. */
export function listingLoaded(state, { path, entries, rootsMode, rootKinds }) {
  const patchBase = path === state.shownPath && rootsMode === state.rootsMode ? state.rawEntries : null;
  return { ...state, patchBase, rawEntries: entries, rootsMode, rootKinds, shownPath: path };
}

/** A few entries read again: `fresh` holds those of `names` that still exist. */
export function listingPatched(state, names, fresh) {
  return { ...state, patchBase: state.rawEntries, rawEntries: patchListing(state.rawEntries, names, fresh) };
}

export function listingSorted(state, key, sorted) {
  return { ...state, patchBase: null, sorted, sortedFor: key };
}

const sameSort = (a, key) =>
  Boolean(a) && a.raw === key.raw && a.sortKey === key.sortKey && a.sortAsc === key.sortAsc && a.fence === key.fence;

export class SortedList {
  /** @param {import('./TilePane.js').TilePane} pane */
  constructor(pane) {
    this.pane = pane;
    /** @type {ListingState} */
    this.state = emptyListing();
    this.sortJob = null;
    this.listCache = null;
    this.rowIndexHint = 0;
  }

  take(listing) {
    this.state = listingLoaded(this.state, listing);
  }

  patch(names, fresh) {
    this.state = listingPatched(this.state, names, fresh);
  }

  sortKeyOf() {
    const pane = this.pane;
    return { raw: this.state.rawEntries, sortKey: pane.sortKey, sortAsc: pane.sortAsc, fence: pane.isFence };
  }

  /** Resolves once `sorted` holds the listing in the current order. */
  sort() {
    const pane = this.pane;
    const key = this.sortKeyOf();
    if (sameSort(this.state.sortedFor, key)) return Promise.resolve();
    if (this.sortJob && sameSort(this.sortJob.key, key)) return this.sortJob.promise;
    const previous = this.sortJob;
    let resolve;
    const job = { key, promise: new Promise((r) => (resolve = r)), cancel: () => {} };
    this.sortJob = job;
    if (previous) {
      previous.cancel();
      job.promise.then(previous.resolve);
    }
    job.resolve = resolve;
    const finish = (sorted) => {
      if (this.sortJob === job) this.sortJob = null;
      this.state = listingSorted(this.state, key, sorted);
      pane.invalidateList();
      resolve();
      if (!pane.loading && !pane.destroyed) pane.renderRows();
    };
    // A fence keeps its own order.
    if (key.fence) {
      finish(key.raw);
      return job.promise;
    }
    const options = { sortKey: key.sortKey, asc: key.sortAsc };
    const { sortedFor: held, patchBase, sorted } = this.state;
    const patch = held && patchBase && held.raw === patchBase && held.sortKey === key.sortKey && held.sortAsc === key.sortAsc;
    const steps = patch ? patchSortedSteps(sorted, key.raw, options) : sortEntriesSteps(key.raw, options);
    job.cancel = runInSlices(steps, finish);
    return job.promise;
  }

  invalidate() {
    this.listCache = null;
  }

  /** The drawn entries in drawing order, their groups, and the rows of the details view. */
  view() {
    if (this.listCache) return this.listCache;
    const pane = this.pane;
    const { rawEntries, sortedFor, patchBase, sorted } = this.state;
    const sortedCurrent = sortedFor && sortedFor.raw === rawEntries;
    // While a new listing of the folder shown is being sorted in, the rows stay those of the last one.
    const held = !sortedCurrent && patchBase !== null && sortedFor?.raw === patchBase;
    const base = pane.isFence || !(sortedCurrent || held) ? rawEntries : sorted;
    // Unfiltered, the list is the sorted listing itself rather than a copy of it.
    const filtered = pane.filter ? filterEntries(base, pane.filter) : base;
    const groups = pane.groupKey !== 'none' ? groupEntries(filtered, pane.groupKey, pane.groupAsc) : null;
    let entries = filtered;
    let rows = filtered;
    if (groups) {
      entries = [];
      rows = [];
      for (const group of groups) {
        rows.push({ header: group });
        for (const entry of group.entries) {
          entries.push(entry);
          rows.push(entry);
        }
      }
    }
    this.listCache = { entries, groups, rows };
    return this.listCache;
  }

  /** The paths of the drawn entries in drawing order, made for the caller: the list keeps no copy of them. */
  drawnPaths() {
    return this.view().entries.map((entry) => entry.path);
  }

  // The row of a path is looked for where the last one was found and beside it (a key step), then through
  // the rows: an index of every path would hold as much again as the list.
  rowIndexOf(path) {
    const { rows } = this.view();
    const hint = this.rowIndexHint;
    for (const at of [hint, hint + 1, hint - 1]) {
      if (rows[at]?.path === path) return (this.rowIndexHint = at);
    }
    const index = rows.findIndex((row) => row.path === path);
    if (index < 0) return undefined;
    return (this.rowIndexHint = index);
  }

  dispose() {
    this.sortJob?.cancel();
  }
}
