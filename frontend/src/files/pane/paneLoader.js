// Loading what a pane shows: a folder's listing, This PC's roots, a smart rule's results or a fence's items,
// then sorting it in and drawing it. Reloads keep the selection that is still listed; a change on disk
// reloads, or reads again only the few entries it named. A big folder's first screen is drawn from the first
// part of its listing, before the rest has arrived.
//
// Every load has a generation: a load that a newer one overtook ends without touching the pane. Loads go
// through the pane's own load(), reload() and refresh(), so that whoever holds the pane sees each of them.
import { prepareTextOrder } from '../model/listModel.js';
import { joinPath } from '../model/pathUtils.js';
import { selectionAfterReload } from '../model/paneSelection.js';
import { takeEarlyListing } from './earlyListing.js';
import { inNextTask, nextTask } from './slicedWork.js';

// The collation that the sort compares names under takes tens of milliseconds to make: the first load makes
// it in a task of its own while its listing is on the way.
let textOrderAsked = false;

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

// A larger answer is parsed in a task of its own, before the sort starts.
const PARSE_TASK_ENTRIES = 2000;

/**
 * @typedef {object} LoadState
 * @property {boolean} loading
 * @property {string} loadError  the last load's failure, or ''
 * @property {number} loadGeneration  moves with every load
 * @property {boolean} refreshOwed  a change on disk came while a load was under way
 */

// The host lists a folder's entries folders first, then by name: the pane's own order when it sorts by name,
// ascending, in no groups.
const showsHostOrder = (pane) => pane.sortKey === 'name' && pane.sortAsc && pane.groupKey === 'none';

function rootEntry(root) {
  return {
    name: root.name,
    path: root.path,
    is_dir: true,
    is_file: false,
    is_symlink: false,
    size: 0,
    modified_ms: 0,
    ext: '',
    hidden: false,
  };
}

export class PaneLoader {
  /** @param {import('./TilePane.js').TilePane} pane */
  constructor(pane) {
    this.pane = pane;
    /** @type {LoadState} */
    this.state = { loading: false, loadError: '', loadGeneration: 0, refreshOwed: false };
    this.reloadTimers = new Set();
  }

  update(change) {
    this.state = { ...this.state, ...change };
  }

  /** Loads the current tab; resolves true when this load is still the newest when it ends. */
  async load() {
    const pane = this.pane;
    const generation = this.state.loadGeneration + 1;
    this.update({ loadGeneration: generation });
    const path = pane.path;
    const stale = () => pane.destroyed || generation !== this.state.loadGeneration;
    pane.folderSizes.reset();
    pane.rename.cancelTimer();
    pane.images.reset();
    this.update({ loading: true, loadError: '' });
    if (!textOrderAsked) {
      textOrderAsked = true;
      inNextTask(prepareTextOrder);
    }
    pane.view.startLoad(path);
    pane.redraw();

    let entries = [];
    let rootsMode = false;
    const rootKinds = new Map();
    try {
      if (pane.isBlank) {
        entries = [];
      } else if (pane.isFence) {
        const items = pane.fenceItems.slice();
        const answer = await pane.api.entriesForPaths(items);
        if (stale()) return false;
        entries = Array.isArray(answer) ? answer : [];
        const found = new Set(entries.map((entry) => entry.path));
        const missing = items.filter((item) => !found.has(item));
        if (missing.length) pane.host.onFenceMissing?.(missing);
      } else if (pane.isSmart) {
        const answer = await pane.api.smartQuery(pane.smartRule);
        if (stale()) return false;
        entries = Array.isArray(answer) ? answer : [];
      } else if (path) {
        const showHidden = Boolean(pane.store.settings.showHidden);
        const onPart = this.firstPartTaker(path, stale);
        const early = takeEarlyListing(pane.api, path, showHidden, onPart);
        const answer = await (early ?? pane.api.listDir(path, showHidden, { onPart }));
        if (stale()) return false;
        entries = Array.isArray(answer) ? answer : [];
      } else {
        const roots = await pane.api.roots();
        if (stale()) return false;
        rootsMode = true;
        entries = (Array.isArray(roots) ? roots : []).map((root) => {
          rootKinds.set(root.path, root.kind);
          return rootEntry(root);
        });
      }
    } catch (error) {
      if (stale()) return false;
      this.update({ loadError: errorText(error) || '加载失败' });
      entries = [];
    }
    if (stale()) return false;
    pane.list.take({ path, entries, rootsMode, rootKinds });
    pane.invalidateList();

    if (entries.length > PARSE_TASK_ENTRIES) await nextTask();
    if (stale()) return false;
    await pane.sortList();
    if (stale()) return false;

    this.update({ loading: false });
    pane.rename.forgetIfGone(pane.rawEntries);
    pane.redraw();
    if (!pane.isVirtual) pane.folderSizes.request();
    if (this.state.refreshOwed) {
      this.update({ refreshOwed: false });
      setTimeout(() => pane.refresh(), 0);
    }
    return true;
  }

  /**
   * What takes the first part of a large listing of `path`, or null. Where the pane's order is the host's,
   * that part, sorted on its own, begins the list: it is drawn at once, and its rows stay while the whole
   * listing is sorted in. A folder shown already keeps its rows instead; an overtaken load takes nothing.
   */
  firstPartTaker(path, stale) {
    const pane = this.pane;
    if (pane.shownPath === path) return null;
    let first = true;
    return (part) => {
      const taken = first;
      first = false;
      if (!taken || stale() || !showsHostOrder(pane) || !Array.isArray(part) || !part.length) return;
      pane.list.take({ path, entries: part, rootsMode: false, rootKinds: new Map() });
      pane.invalidateList();
      pane.sortList().then(() => {
        if (!stale() && pane.rawEntries === part) pane.renderRows();
      });
    };
  }

  /**
   * Loads, then selects `paths` when given, else keeps the selected paths that are still listed. The
   * selection kept is the one when the answer arrives: a press made while the listing was on its way counts.
   */
  async reload(paths) {
    const pane = this.pane;
    const ok = await pane.load();
    if (!ok) return false;
    const wanted = Array.isArray(paths) && paths.length ? paths : null;
    if (wanted || pane.selection.size) this.keepListedSelection(wanted);
    pane.redraw();
    return true;
  }

  keepListedSelection(wanted) {
    const pane = this.pane;
    const listed = new Set(pane.rawEntries.map((entry) => entry.path));
    pane.setSelection(selectionAfterReload({ selection: pane.selection, anchor: pane.anchor }, listed, wanted));
  }

  /**
   * A reload for a change on disk. One asked for while a load is under way waits for that load to end, so
   * that it never takes the place of a navigation's load (whose end saves the tabs and moves the watch).
   */
  refresh() {
    const pane = this.pane;
    if (pane.destroyed) return Promise.resolve(false);
    if (this.state.loading && this.state.loadGeneration > 0) {
      this.update({ refreshOwed: true });
      return Promise.resolve(false);
    }
    return pane.reload();
  }

  /**
   * A change on disk of a few entries of the folder shown, given by their names: only they are read again
   * and patched into the listing, so that a change in a huge folder costs what changed. A pane that shows
   * no folder listing, or one that is loading, reloads instead.
   */
  async refreshEntries(names) {
    const pane = this.pane;
    if (pane.destroyed) return false;
    const path = pane.path;
    if (pane.isVirtual || !path || pane.rootsMode || this.state.loading || this.state.loadError || pane.shownPath !== path) {
      return pane.refresh();
    }
    const generation = this.state.loadGeneration;
    let answer;
    try {
      answer = await pane.api.entriesForPaths(names.map((name) => joinPath(path, name)));
    } catch {
      return pane.refresh();
    }
    const stale = () => pane.destroyed || generation !== this.state.loadGeneration || this.state.loading || pane.path !== path;
    if (stale()) return false;
    const showHidden = Boolean(pane.store.settings.showHidden);
    const fresh = (Array.isArray(answer) ? answer : []).filter((entry) => showHidden || !entry.hidden);
    pane.list.patch(names, fresh);
    pane.invalidateList();
    await pane.sortList();
    if (stale()) return false;
    pane.rename.forgetIfGone(pane.rawEntries);
    if (pane.selection.size) this.keepListedSelection(null);
    pane.redraw();
    return true;
  }

  scheduleReload(ms) {
    const timer = setTimeout(() => {
      this.reloadTimers.delete(timer);
      this.pane.reload();
    }, ms);
    this.reloadTimers.add(timer);
  }

  async loadAndWatch(target = this.pane.path) {
    const ok = await this.pane.load();
    if (ok) this.pane.host.watch?.(target);
    return ok;
  }

  dispose() {
    for (const timer of this.reloadTimers) clearTimeout(timer);
    this.reloadTimers.clear();
  }
}
