// The file view inside every tile of a board: tabs with histories, the address line, four views of the
// listing, filter, grouping and sorting, selection, the rename field and the pane's keys.
//
// The pane keeps its state as plain values (tabs, selection, view state) changed by the pure functions of
// files/model and draws from them. It draws only the rows or cells in view (plus a margin), and sorts a large
// listing a few milliseconds at a time, so a folder of 100,000 entries never holds the page.
//
// File actions (menus, clipboard, delete, rename commits, undo) and drops and drags come from two hooks that
// the owner passes: `createActions(pane)` gives the PaneActions and `createDrops(pane)` the PaneDrops below.
import { showContextMenu } from '../../kit/contextMenu.js';
import { showToast } from '../../kit/dialogs.js';
import { el } from '../../kit/domKit.js';
import { isComposingKey, keyBelongsToOverlay } from '../../kit/keyGuards.js';
import { DisposableStore, addDisposableListener, isDisposable, toDisposable } from '../../kit/lifecycle.js';
import { fileSrc, ipc } from '../../host/ipcClient.js';
import {
  VIEW_MODES,
  defaultViewState,
  getFolderView,
  localStore,
  rememberFolderView,
} from '../../store/localSettings.js';
import {
  ICON_VIEW_METRICS,
  filterEntries,
  groupEntries,
  layoutIconView,
  sortEntriesSteps,
  visibleCells,
  visibleGroupHeaders,
} from '../model/listModel.js';
import { baseName, joinPath, parentPath, stripLongPathPrefix } from '../model/pathUtils.js';
import { viewFolders } from '../model/folderSync.js';
import { patchListing, patchSortedSteps } from '../model/listPatch.js';
import {
  arrowSelection,
  clickSelection,
  emptySelection,
  mouseDownSelection,
  renameSelectionRange,
  selectAll,
  selectedOf,
  selectionAfterReload,
} from '../model/paneSelection.js';
import { paneKeyAction } from '../model/paneKeys.js';
import {
  closeTabAt,
  folderTitle,
  historyStep,
  insertTab,
  navigateTab,
  newTabRecord,
  paneTitle,
  reorderTabs,
  restoreTabs,
  tabsState,
} from '../model/paneTabs.js';
import {
  VIEW_MODE_NAMES,
  VIEW_MODE_ORDER,
  chooseSort,
  toggleSort as toggledSort,
  viewStateForLoad,
  viewStateToRemember,
} from '../model/paneView.js';
import { DirSizeQueue } from './dirSizeQueue.js';
import { useKindBitmaps } from './kindBitmaps.js';
import { ImageQueue } from './imageQueue.js';
import {
  buildPaneTree,
  keepChromeInView,
  renderCrumbs,
  renderHeaderAndView,
  renderTabs,
  statusText,
} from './paneChrome.js';
import { OVERSCAN_ROWS, ROW_HEIGHT, detailsRow, groupRow, iconCell, isPicture, listHint } from './paneRows.js';
import { VIEW_MODE_ICONS } from './paneIcons.js';
import { nextTask, runInSlices } from './slicedWork.js';

/**
 * What the owner of a pane (the board surface) gives it. Every member but `setActive` and `watch` may be
 * missing; the pane then skips the call.
 *
 * @typedef {object} PaneHost
 * @property {(tileId: string) => void} setActive  the user acted in the pane; make its tile the active one
 * @property {(path: string) => void} watch  watch this folder ("" stops watching)
 * @property {('details'|'large'|'small'|'list')} [fixedViewMode]  a view forced by the tile, read once
 * @property {(mode: string) => void} [onFixedViewModeChange]  the user chose another view while it is forced
 * @property {() => void} [onSelectionChange]  a click changed the selection; read `selectedEntries`
 * @property {() => void} [onTabsChange]  the tabs or the current tab's path changed; read `tabsState`
 * @property {() => void} [onTitleChange]  the chrome was redrawn; read `displayTitle`
 * @property {(paths: string[]) => void} [onFenceMissing]  fence items that no longer exist
 * @property {(tileId: string, kind: 'folder'|'fence') => void} [onBlankConfigure]  a blank tile's buttons
 * @property {(paths: string[]) => void} [onFenceAdd]
 * @property {(paths: string[]) => void} [onFenceRemove]
 * @property {(fenceId: string, paths: string[], index: number) => void} [onFenceReorder]
 * @property {(fenceId: string, paths: string[], copy: boolean, payload: object) => void} [onFenceDrop]
 * @property {(payload: object, dest: string, op: string, results: object[]) => void} [onTransferDone]
 * @property {(paths: string[]) => boolean} [shouldMoveExternal]
 * @property {(tabIndex: number) => object|undefined} [provideCrossTile]
 */

/**
 * The file actions of a pane, made by the owner's `createActions(pane)`; any member may be missing.
 *
 * @typedef {object} PaneActions
 * @property {(cut: boolean) => void} [copySelection]
 * @property {() => void} [paste]
 * @property {() => void} [undo]
 * @property {() => void} [redo]
 * @property {(folder: boolean) => void} [createNew]
 * @property {(permanent: boolean) => void} [deleteSelection]
 * @property {() => void} [showPropertiesForSelection]
 * @property {(path: string, newName: string) => void} [commitRename]  the field ended with another name
 * @property {(event: MouseEvent, entry: object) => void} [onRowContext]  after the entry was selected
 * @property {(event: MouseEvent) => void} [onListBackgroundContext]
 * @property {(event: MouseEvent) => void} [showNewMenu]
 * @property {() => void} [dispose]
 */

/**
 * Drops and drags of a pane, made by the owner's `createDrops(pane)`, which registers the pane's drop zones
 * on the pane's elements; disposing it removes them.
 *
 * @typedef {object} PaneDrops
 * @property {(event: MouseEvent, entry: object) => void} [onEntryPointerDown]  after the selection step
 * @property {(event: MouseEvent, tabIndex: number) => void} [onTabPointerDown]  left button on a tab chip
 * @property {() => void} [dispose]
 */

export const THUMB_CONCURRENCY = 3;
export const SCROLL_REDRAW_MS = 16;
export const DIR_SIZE_LIMIT = 40;
const ICON_MARGIN = 120;
const HEADER_MARGIN = 40;
const VIEW_MENU_OFFSET = 168;
// Empty room after the last row or cell: however full the folder, the background menu stays in reach.
export const BACKGROUND_ROOM = 2 * ROW_HEIGHT;
// The details view's fixed columns and the least width a name keeps before they give way to it: the date
// column goes first, then the size.
const SIZE_COLUMN = 86;
const DATE_COLUMN = 132;
const NAME_MIN_WIDTH = 120;
const ROW_MARK_WIDTH = 3;

const now = () => globalThis.performance?.now?.() ?? Date.now();
const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));
const hasMods = (event) => Boolean(event.ctrlKey || event.shiftKey || event.altKey || event.metaKey);
const ctrlOf = (event) => Boolean(event.ctrlKey || event.metaKey);

let pageDirSizes = null;

export class TilePane {
  static doubleClickMs = 500;
  /** Path to "is a folder", filled when entries are dragged and read by tab drops in any pane. */
  static dirHint = new Map();

  /**
   * @param {PaneHost} host
   * @param {{id?: string, api?: object, store?: object, dirSizes?: DirSizeQueue,
   *          createActions?: (pane: TilePane) => PaneActions, createDrops?: (pane: TilePane) => PaneDrops}} options
   */
  constructor(host, options = {}) {
    this.host = host ?? {};
    this.id = String(options.id ?? '');
    this.api = options.api ?? ipc;
    this.store = options.store ?? localStore;
    this.disposables = new DisposableStore();
    this.destroyed = false;

    this.tabs = [newTabRecord('')];
    this.tabIndex = 0;
    this.smartRule = null;
    this.smartTitle = '';
    this.fenceItems = null;
    this.fenceTitle = '';
    this.blank = false;
    this.blankTitle = '新建格子';
    this.userTitle = null;

    this.rawEntries = [];
    this.shownPath = null;
    this.rootKinds = new Map();
    this.rootsMode = false;
    this.loading = false;
    this.loadError = '';
    this.loadGeneration = 0;
    // Moves with every change of the folder shown (navigation, tab changes), never with a reload: a typed
    // address stays current while a live refresh reloads the same folder.
    this.navGeneration = 0;
    this.initialized = false;

    this.selection = new Set();
    this.anchor = null;
    this.pressedOnly = null;

    const settings = this.store.settings;
    const defaults = defaultViewState(settings.groupKey, settings.groupAsc);
    this.sortKey = defaults.sortKey;
    this.sortAsc = defaults.sortAsc;
    this.groupKey = defaults.groupKey;
    this.groupAsc = defaults.groupAsc;
    this.viewMode = 'details';
    this.fixedView = VIEW_MODES.includes(this.host.fixedViewMode) ? this.host.fixedViewMode : null;
    if (this.fixedView) this.viewMode = this.fixedView;
    this.filter = '';

    this.renaming = null;
    this.renameVal = '';
    this.renameTimer = null;
    this.renameToken = 0;
    this.renameInput = null;
    this.renameFocusLost = false;
    this.drawing = 0;
    this.pathEditing = false;
    this.addressPending = false;
    this.addressEditGeneration = 0;

    this.dirSizes = new Map();
    this.dirSizeToken = 0;
    this.sizeQueue = options.dirSizes ?? (options.api ? new DirSizeQueue((paths) => this.api.calcDirSizes(paths)) : sharedDirSizes());

    this.sorted = [];
    this.sortedFor = null;
    this.sortJob = null;
    this.patchBase = null;
    this.listCache = null;
    this.layoutCache = null;
    this.rowIndexCache = null;
    this.cellIndexCache = null;
    this.drawnByPath = new Map();
    // What the last drawing drew, so that a scroll frame can keep the rows that stay in view.
    this.drawnList = null;
    this.lastScrollRenderMs = -Infinity;
    this.listOverflows = null;
    this.scrollTimer = null;
    this.reloadTimers = new Set();
    this.refreshOwed = false;

    const toUrl = (image) => (this.api.fileSrc ?? fileSrc)(image.cache_path);
    this.thumbs = new ImageQueue(
      (entry) => this.api.getThumbnail(entry.path, entry.modified_ms, 128).then(toUrl),
      (path) => this.replaceIcon(path),
      { concurrency: THUMB_CONCURRENCY },
    );
    this.icons = new ImageQueue(
      (entry) => this.api.shellIcon(entry.path, entry.modified_ms, 64).then(toUrl),
      (path) => this.replaceIcon(path, true),
      {
        concurrency: THUMB_CONCURRENCY,
        onFailure: (entry, text) => {
          if (!text.includes('already-generating')) console.warn('shell icon unavailable', entry.path, text);
        },
      },
    );
    this.disposables.add(this.thumbs);
    this.disposables.add(this.icons);

    Object.assign(this, buildPaneTree(this));
    this.disposables.add(keepChromeInView(this));
    this.wireList();
    this.wireInputs();
    this.disposables.add(toDisposable(() => this.root.remove()));
    this.disposables.add(
      toDisposable(() => {
        for (const timer of this.reloadTimers) clearTimeout(timer);
        this.reloadTimers.clear();
        clearTimeout(this.scrollTimer);
        this.cancelRenameTimer();
        this.sortJob?.cancel();
      }),
    );

    this.actions = options.createActions?.(this) ?? {};
    if (isDisposable(this.actions)) this.disposables.add(this.actions);
    this.drops = options.createDrops?.(this) ?? {};
    if (isDisposable(this.drops)) this.disposables.add(this.drops);

    this.askDoubleClickTime();
    this.renderChrome();
    this.renderRows();
    useKindBitmaps(globalThis.document);
  }

  // ---- derived values ----

  get isSmart() {
    return this.smartRule !== null;
  }
  get isFence() {
    return this.fenceItems !== null;
  }
  get isBlank() {
    return this.blank;
  }
  get isVirtual() {
    return this.isSmart || this.isFence || this.isBlank;
  }
  get kind() {
    if (this.isBlank) return 'blank';
    if (this.isFence) return 'fence';
    if (this.isSmart) return 'smart';
    return 'folder';
  }
  get path() {
    return this.tabs[this.tabIndex]?.path ?? '';
  }
  get tabsState() {
    return tabsState(this.tabs, this.tabIndex);
  }
  get tabPaths() {
    return this.tabs.map((tab) => tab.path);
  }
  get tabCount() {
    return this.tabs.length;
  }
  get currentView() {
    return this.fixedView ?? this.viewMode;
  }
  get displayTitle() {
    return paneTitle(
      {
        userTitle: this.userTitle,
        kind: this.kind,
        blankTitle: this.blankTitle,
        fenceTitle: this.fenceTitle,
        smartTitle: this.smartTitle,
        path: this.path,
      },
      baseName,
    );
  }
  folderTitle(path) {
    return folderTitle(path, baseName);
  }
  /** The drawn entries that are selected, in drawing order. */
  get selectedEntries() {
    return selectedOf(this.listView().entries, this.selection);
  }
  get selectedCount() {
    return this.selection.size ? this.selectedEntries.length : 0;
  }

  // ---- making the pane a folder, smart, fence or blank pane ----

  restore(path, record) {
    const { tabs, tabIndex } = restoreTabs(path, record, stripLongPathPrefix);
    this.tabs = tabs;
    this.tabIndex = tabIndex;
    this.loading = true;
    this.redraw();
  }

  restoreSmart(rule, title) {
    this.smartRule = rule ?? {};
    this.smartTitle = title || '智能格';
    this.tabs = [newTabRecord('')];
    this.tabIndex = 0;
    this.loading = true;
    this.redraw();
  }

  restoreFence(items, title) {
    this.fenceItems = Array.isArray(items) ? items.slice() : [];
    this.fenceTitle = title || '桌面网格';
    this.tabs = [newTabRecord('')];
    this.tabIndex = 0;
    this.loading = true;
    this.root.classList.add('fence');
    this.redraw();
  }

  reloadFence(items) {
    this.fenceItems = Array.isArray(items) ? items.slice() : [];
    // Its items may live in other folders now: the page watches the folders its panes show.
    return this.loadAndWatch();
  }

  restoreBlank(title = '新建格子') {
    this.blank = true;
    this.blankTitle = title || '新建格子';
    this.tabs = [newTabRecord('')];
    this.tabIndex = 0;
    this.loading = false;
    this.root.classList.add('blank');
    this.redraw();
  }

  setUserTitle(title) {
    const text = String(title ?? '').trim();
    this.userTitle = text || null;
    if (this.isBlank) this.blankTitle = text || '新建格子';
    else if (this.isFence) this.fenceTitle = text || '桌面网格';
    else if (this.isSmart) this.smartTitle = text || '智能格';
    this.renderChrome();
  }

  configureBlank(kind) {
    this.host.onBlankConfigure?.(this.id, kind);
  }

  // ---- loading ----

  /** Loads the current tab; resolves true when this load is still the newest when it ends. */
  async load() {
    const generation = ++this.loadGeneration;
    const path = this.path;
    const stale = () => this.destroyed || generation !== this.loadGeneration;
    this.initialized = true;
    this.dirSizeToken += 1;
    this.dirSizes = new Map();
    this.cancelRenameTimer();
    this.thumbs.clear();
    this.icons.forget();
    this.loading = true;
    this.loadError = '';
    this.applyViewState(this.loadViewState(path));
    this.redraw();

    let entries = [];
    let rootsMode = false;
    const rootKinds = new Map();
    try {
      if (this.isBlank) {
        entries = [];
      } else if (this.isFence) {
        const items = this.fenceItems.slice();
        const answer = await this.api.entriesForPaths(items);
        if (stale()) return false;
        entries = Array.isArray(answer) ? answer : [];
        const found = new Set(entries.map((entry) => entry.path));
        const missing = items.filter((item) => !found.has(item));
        if (missing.length) this.host.onFenceMissing?.(missing);
      } else if (this.isSmart) {
        const answer = await this.api.smartQuery(this.smartRule);
        if (stale()) return false;
        entries = Array.isArray(answer) ? answer : [];
      } else if (path) {
        const answer = await this.api.listDir(path, Boolean(this.store.settings.showHidden));
        if (stale()) return false;
        entries = Array.isArray(answer) ? answer : [];
      } else {
        const roots = await this.api.roots();
        if (stale()) return false;
        rootsMode = true;
        entries = (Array.isArray(roots) ? roots : []).map((root) => {
          rootKinds.set(root.path, root.kind);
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
        });
      }
    } catch (error) {
      if (stale()) return false;
      this.loadError = errorText(error) || '加载失败';
      entries = [];
    }
    if (stale()) return false;
    // A new listing of the folder shown is taken in by patching what is held with what changed.
    this.patchBase = path === this.shownPath && rootsMode === this.rootsMode ? this.rawEntries : null;
    this.rawEntries = entries;
    this.rootsMode = rootsMode;
    this.rootKinds = rootKinds;
    this.shownPath = path;
    this.invalidateList();

    // The parse of a large answer is one task of its own; the sort starts in the next one.
    if (entries.length > 2000) await nextTask();
    if (stale()) return false;
    await this.sortList();
    if (stale()) return false;

    this.loading = false;
    this.forgetRenameIfGone();
    this.redraw();
    if (!this.isVirtual) this.requestDirSizes();
    if (this.refreshOwed) {
      this.refreshOwed = false;
      setTimeout(() => this.refresh(), 0);
    }
    return true;
  }

  /**
   * Loads, then selects `paths` when given, else keeps the selected paths that are still listed. The
   * selection kept is the one when the answer arrives: a press made while the listing was on its way counts.
   */
  async reload(paths) {
    const ok = await this.load();
    if (!ok) return false;
    const wanted = Array.isArray(paths) && paths.length ? paths : null;
    if (wanted || this.selection.size) {
      const listed = new Set(this.rawEntries.map((entry) => entry.path));
      this.setSelection(selectionAfterReload({ selection: this.selection, anchor: this.anchor }, listed, wanted));
    }
    this.redraw();
    return true;
  }

  /**
   * A reload for a change on disk. One asked for while a load is under way waits for that load to end, so
   * that it never takes the place of a navigation's load (whose end saves the tabs and moves the watch).
   */
  refresh() {
    if (this.destroyed) return Promise.resolve(false);
    if (this.loading && this.loadGeneration > 0) {
      this.refreshOwed = true;
      return Promise.resolve(false);
    }
    return this.reload();
  }

  /**
   * A change on disk of a few entries of the folder shown, given by their names: only they are read again
   * and patched into the listing, so that a change in a huge folder costs what changed. A pane that shows
   * no folder listing, or one that is loading, reloads instead.
   */
  async refreshEntries(names) {
    if (this.destroyed) return false;
    const path = this.path;
    if (this.isVirtual || !path || this.rootsMode || this.loading || this.loadError || this.shownPath !== path) {
      return this.refresh();
    }
    const generation = this.loadGeneration;
    let answer;
    try {
      answer = await this.api.entriesForPaths(names.map((name) => joinPath(path, name)));
    } catch {
      return this.refresh();
    }
    const stale = () => this.destroyed || generation !== this.loadGeneration || this.loading || this.path !== path;
    if (stale()) return false;
    const showHidden = Boolean(this.store.settings.showHidden);
    const fresh = (Array.isArray(answer) ? answer : []).filter((entry) => showHidden || !entry.hidden);
    this.patchBase = this.rawEntries;
    this.rawEntries = patchListing(this.rawEntries, names, fresh);
    this.invalidateList();
    await this.sortList();
    if (stale()) return false;
    this.forgetRenameIfGone();
    if (this.selection.size) {
      const listed = new Set(this.rawEntries.map((entry) => entry.path));
      this.setSelection(selectionAfterReload({ selection: this.selection, anchor: this.anchor }, listed, null));
    }
    this.redraw();
    return true;
  }

  /** The folders whose changes concern this pane, and whether their subfolders count too. */
  syncFolders() {
    return viewFolders({ kind: this.kind, path: this.path, fenceItems: this.fenceItems, smartRule: this.smartRule });
  }

  scheduleReload(ms) {
    const timer = setTimeout(() => {
      this.reloadTimers.delete(timer);
      this.reload();
    }, ms);
    this.reloadTimers.add(timer);
  }

  loadViewState(path) {
    const settings = this.store.settings;
    const defaults = defaultViewState(settings.groupKey, settings.groupAsc);
    const remembered = getFolderView(settings.folderViews, path, defaults);
    return viewStateForLoad(this.kind, path, defaults, remembered);
  }

  applyViewState(state) {
    this.sortKey = state.sortKey;
    this.sortAsc = state.sortAsc;
    this.groupKey = state.groupKey;
    this.groupAsc = state.groupAsc;
    this.viewMode = this.fixedView ?? state.viewMode;
  }

  // ---- the list's derived data, rebuilt only when its inputs change ----

  sortKeyOf() {
    return { raw: this.rawEntries, sortKey: this.sortKey, sortAsc: this.sortAsc, fence: this.isFence };
  }

  /** Resolves once `sorted` holds the listing in the current order. */
  sortList() {
    const key = this.sortKeyOf();
    const same = (a) => a && a.raw === key.raw && a.sortKey === key.sortKey && a.sortAsc === key.sortAsc && a.fence === key.fence;
    if (same(this.sortedFor)) return Promise.resolve();
    if (this.sortJob && same(this.sortJob.key)) return this.sortJob.promise;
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
      this.patchBase = null;
      this.sorted = sorted;
      this.sortedFor = key;
      this.invalidateList();
      resolve();
      if (!this.loading && !this.destroyed) this.renderRows();
    };
    // A fence keeps its own order.
    if (key.fence) {
      finish(key.raw);
      return job.promise;
    }
    const options = { sortKey: key.sortKey, asc: key.sortAsc };
    const held = this.sortedFor;
    const patch = held && this.patchBase && held.raw === this.patchBase && held.sortKey === key.sortKey && held.sortAsc === key.sortAsc;
    const steps = patch ? patchSortedSteps(this.sorted, key.raw, options) : sortEntriesSteps(key.raw, options);
    job.cancel = runInSlices(steps, finish);
    return job.promise;
  }

  invalidateList() {
    this.listCache = null;
    this.layoutCache = null;
    this.rowIndexCache = null;
    this.cellIndexCache = null;
  }

  /** The drawn entries in drawing order, their groups, and the rows of the details view. */
  listView() {
    if (this.listCache) return this.listCache;
    const sortedCurrent = this.sortedFor && this.sortedFor.raw === this.rawEntries;
    // While a new listing of the folder shown is being sorted in, the rows stay those of the last one.
    const held = !sortedCurrent && this.patchBase !== null && this.sortedFor?.raw === this.patchBase;
    const base = this.isFence || !(sortedCurrent || held) ? this.rawEntries : this.sorted;
    const filtered = filterEntries(base, this.filter);
    const groups = this.groupKey !== 'none' ? groupEntries(filtered, this.groupKey, this.groupAsc) : null;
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
    let paths = null;
    this.listCache = {
      entries,
      groups,
      rows,
      get paths() {
        paths ??= entries.map((entry) => entry.path);
        return paths;
      },
    };
    return this.listCache;
  }

  get viewRows() {
    return this.listView().rows;
  }

  rowIndexOf(path) {
    if (!this.rowIndexCache) {
      this.rowIndexCache = new Map();
      this.viewRows.forEach((row, i) => {
        if (!row.header) this.rowIndexCache.set(row.path, i);
      });
    }
    return this.rowIndexCache.get(path);
  }

  iconLayout(width, height) {
    const view = this.currentView;
    const cache = this.layoutCache;
    if (cache && cache.view === view && cache.width === width && cache.height === height) return cache.layout;
    const { entries, groups } = this.listView();
    const blocks = groups ? groups.map((g) => ({ label: g.label, entries: g.entries })) : [{ label: null, entries }];
    const layout = layoutIconView(view, blocks, width, height);
    this.layoutCache = { view, width, height, layout };
    this.cellIndexCache = null;
    return layout;
  }

  get iconLayoutCurrent() {
    return this.layoutCache?.layout ?? null;
  }

  cellBoxOf(path) {
    const layout = this.iconLayoutCurrent;
    if (!layout) return undefined;
    if (!this.cellIndexCache) {
      this.cellIndexCache = new Map();
      for (const cell of layout.cells) this.cellIndexCache.set(cell.entry.path, { top: cell.top, left: cell.left });
    }
    return this.cellIndexCache.get(path);
  }

  // ---- drawing ----

  redraw() {
    this.renderChrome();
    this.renderRows();
  }

  renderChrome() {
    if (this.destroyed) return;
    this.applyRootClasses();
    renderTabs(this);
    renderCrumbs(this);
    renderHeaderAndView(this);
    const { back, forward, up } = this.navButtons;
    const tab = this.tabs[this.tabIndex];
    back.disabled = this.isVirtual || !tab || tab.historyIndex <= 0;
    forward.disabled = this.isVirtual || !tab || tab.historyIndex >= tab.history.length - 1;
    up.disabled = this.isVirtual || !this.path;
    // A smart, fence or blank tile has no address to edit and no folder to create in.
    this.toolButtons.edit.disabled = this.isVirtual;
    this.toolButtons.add.disabled = this.isVirtual;
    this.status.textContent = statusText(this);
    this.host.onTitleChange?.();
  }

  applyRootClasses() {
    const view = this.currentView;
    for (const mode of VIEW_MODE_ORDER) this.root.classList.toggle(`view-${mode}`, mode === view);
    this.root.classList.toggle('fence', this.isFence);
    this.root.classList.toggle('blank', this.isBlank);
    this.root.classList.toggle('path-editing', this.pathEditing === true);
  }

  renderRows() {
    this.drawGuarded(() => this.drawRows());
  }

  // A scroll frame: the rows that stay in view keep their elements (and their pictures), only the rows that
  // come into view are built. Anything else than the scroll position changed since the last drawing redraws
  // the whole list.
  renderScrolled() {
    this.drawGuarded(() => this.drawScrolled() || this.drawRows());
  }

  drawGuarded(draw) {
    if (this.destroyed) return;
    // Building the new rows takes the rename field out of the old one, which blurs it: from here to the end
    // of the redraw that blur is not the user leaving the field.
    const focus = this.holdRenameFocus();
    this.drawing += 1;
    try {
      draw();
    } finally {
      this.drawing -= 1;
    }
    this.restoreRenameFocus(focus);
  }

  drawRows() {
    this.applyRootClasses();
    const width = this.viewport.clientWidth;
    const height = this.viewport.clientHeight;
    const view = this.currentView;
    const hint = listHint(this, this.loading && this.shownPath !== this.path ? 0 : this.listView().entries.length);
    this.drawnByPath = new Map();
    this.drawnList = null;
    if (hint) {
      this.inner.style.height = `${height}px`;
      this.inner.style.width = '100%';
      // The header stays above a hint too.
      if (view === 'details') this.fitDetailsColumns(width, false);
      this.inner.replaceChildren(hint);
      return;
    }
    if (view === 'details') this.drawDetails(width, height);
    else this.drawIcons(view, width, height);
  }

  // Only reads come before the first write, so that a scroll frame forces no layout of its own.
  drawScrolled() {
    const drawn = this.drawnList;
    if (!drawn || drawn.view !== this.currentView) return false;
    const width = this.viewport.clientWidth;
    const height = this.viewport.clientHeight;
    if (drawn.width !== width || drawn.height !== height || height <= 0) return false;
    if (drawn.view !== 'details') {
      if (drawn.source !== this.iconLayout(width, height)) return false;
      this.drawIcons(drawn.view, width, height, drawn.nodes);
      return true;
    }
    if (drawn.source !== this.viewRows) return false;
    // While the rows in view are among those drawn (the overscan), the frame costs nothing here.
    const top = this.viewport.scrollTop;
    const firstSeen = Math.floor(top / ROW_HEIGHT);
    const lastSeen = Math.min(drawn.source.length, Math.ceil((top + height) / ROW_HEIGHT));
    if (firstSeen >= drawn.first && lastSeen <= drawn.last) return true;
    this.drawDetails(width, height, drawn.nodes);
    return true;
  }

  drawDetails(width, height, previous = null) {
    const rows = this.viewRows;
    const top = this.viewport.scrollTop;
    if (!previous) {
      const listHeight = rows.length * ROW_HEIGHT + BACKGROUND_ROOM;
      this.inner.style.height = `${Math.max(listHeight, height)}px`;
      this.inner.style.width = '100%';
      this.fitDetailsColumns(width, listHeight > height);
    }
    let first = 0;
    let last = rows.length;
    if (height > 0) {
      first = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN_ROWS);
      last = Math.min(rows.length, Math.ceil((top + height) / ROW_HEIGHT) + OVERSCAN_ROWS);
    }
    const items = [];
    for (let i = first; i < last; i += 1) {
      const row = rows[i];
      items.push({ key: i, item: row, entry: row.header ? null : row });
    }
    const nodes = this.placeRows(items, previous, (row, i) => (row.header ? groupRow(row.header, i) : detailsRow(this, row, i)));
    this.drawnList = { view: 'details', source: rows, width, height, first, last, nodes };
  }

  // Puts the elements of `items` into the list in their order. With `previous` (the elements of the last
  // drawing, by key) an item drawn there keeps its element untouched; the others are built, and the elements
  // of items gone out of view are removed. Answers the elements by key, for the next frame.
  placeRows(items, previous, build) {
    const nodes = new Map();
    const order = [];
    const fresh = [];
    for (const { key, item, entry } of items) {
      const old = previous?.get(key);
      let node = old?.item === item ? old.node : null;
      if (!node) {
        node = build(item, key);
        if (entry) fresh.push({ entry, node });
      }
      nodes.set(key, { item, node });
      order.push(node);
    }
    if (previous) {
      for (const [key, old] of previous) {
        if (nodes.get(key)?.node === old.node) continue;
        old.node.remove();
        const path = old.node.dataset.path;
        if (path !== undefined && this.drawnByPath.get(path)?.node === old.node) this.drawnByPath.delete(path);
      }
      let cursor = this.inner.firstChild;
      for (const node of order) {
        if (node === cursor) cursor = cursor.nextSibling;
        else this.inner.insertBefore(node, cursor);
      }
    } else {
      this.inner.replaceChildren(...order);
    }
    for (const { entry, node } of fresh) this.drawnByPath.set(entry.path, { entry, node });
    this.queueImages(fresh.map(({ entry }) => entry));
    return nodes;
  }

  // The header lies outside the scrolling list: while the list shows its scroll bar the header leaves the
  // same gutter, so its columns stay over the rows' columns. The bar's width is measured only when it comes
  // or goes, which is when the width read before this drawing is out of date too.
  fitDetailsColumns(width, overflows) {
    if (width <= 0) return;
    let inner = width;
    if (overflows !== this.listOverflows) {
      this.listOverflows = overflows;
      const gutter = Math.max(0, this.viewport.offsetWidth - this.viewport.clientWidth);
      this.header.style.paddingRight = gutter > 0 ? `${gutter}px` : '';
      inner = this.viewport.clientWidth;
    }
    const room = inner - ROW_MARK_WIDTH - NAME_MIN_WIDTH;
    this.root.classList.toggle('cols-no-date', room < SIZE_COLUMN + DATE_COLUMN);
    this.root.classList.toggle('cols-no-size', room < SIZE_COLUMN);
  }

  drawIcons(view, width, height, previous = null) {
    const layout = this.iconLayout(width, height);
    if (!previous) {
      // Columns grow sideways: there the room follows the last column, not the last row.
      const columns = ICON_VIEW_METRICS[view]?.flow === 'column';
      const roomW = columns ? BACKGROUND_ROOM : 0;
      this.inner.style.height = `${Math.max(layout.totalH + (columns ? 0 : BACKGROUND_ROOM), height)}px`;
      this.inner.style.width = layout.totalW + roomW > width ? `${layout.totalW + roomW}px` : '100%';
    }
    const sized = width > 0 || height > 0;
    const rect = { top: this.viewport.scrollTop, left: this.viewport.scrollLeft, width, height };
    const headers = sized ? visibleGroupHeaders(layout, rect, HEADER_MARGIN) : layout.blocks.filter((b) => b.headerH > 0);
    const cells = sized ? visibleCells(layout, rect, ICON_MARGIN) : layout.cells;
    const headerWidth = Math.max(layout.totalW, width);
    const items = [];
    for (const block of headers) items.push({ key: `group:${layout.blocks.indexOf(block)}`, item: block, entry: null });
    for (const cell of cells) items.push({ key: `cell:${cell.entry.path}`, item: cell, entry: cell.entry });
    const nodes = this.placeRows(items, previous, (item, key) => {
      if (item.entry) return iconCell(this, item, view);
      const index = Number(key.slice('group:'.length));
      return groupRow({ label: item.label, entries: item.entries }, index, { top: item.top, height: item.headerH, width: headerWidth, icon: true });
    });
    this.drawnList = { view, source: layout, width, height, nodes };
  }

  // The rename field is one element that every redraw puts back into its row: its text, caret and focus
  // survive the redraw.
  holdRenameFocus() {
    const input = this.renameInput;
    if (!input) return false;
    const hadFocus = this.root.ownerDocument.activeElement === input;
    if (hadFocus) this.renameSelection = [input.selectionStart, input.selectionEnd, input.selectionDirection];
    return hadFocus;
  }

  restoreRenameFocus(hadFocus) {
    const input = this.renameInput;
    if (!input || !(hadFocus || this.renameFocusLost)) return;
    if (!input.isConnected) {
      // Scrolled out of view: the field comes back, focused, when its row is drawn again.
      this.renameFocusLost = true;
      return;
    }
    this.renameFocusLost = false;
    input.focus({ preventScroll: true });
    const [start, end, direction] = this.renameSelection ?? [input.value.length, input.value.length, 'none'];
    try {
      input.setSelectionRange(start, end, direction);
    } catch {
      // A field that cannot hold a selection keeps its caret where it is.
    }
  }

  queueImages(entries) {
    const pictures = entries.filter(isPicture);
    if (pictures.length) this.thumbs.want(pictures);
    if (this.isFence && entries.length) this.icons.want(entries);
  }

  replaceIcon(path, shell = false) {
    const drawn = this.drawnByPath.get(path);
    if (!drawn || !drawn.node.isConnected) return;
    const current = drawn.node.querySelector('.file-ic');
    if (!current) return;
    if (shell && (current.classList.contains('shell-ic') || current.classList.contains('thumb'))) return;
    const url = this.thumbs.url(path) ?? this.icons.url(path);
    if (!url) return;
    const kind = this.thumbs.url(path) ? 'thumb' : 'shell-ic';
    current.replaceWith(el(`img.file-ic.${kind}`, { src: url, alt: '', draggable: 'false' }));
  }

  onScroll() {
    const wait = SCROLL_REDRAW_MS - (now() - this.lastScrollRenderMs);
    if (wait <= 0) {
      clearTimeout(this.scrollTimer);
      this.scrollTimer = null;
      this.lastScrollRenderMs = now();
      this.renderScrolled();
      return;
    }
    // One trailing redraw, so that the position where a fast scroll stops is always drawn.
    if (this.scrollTimer === null) {
      this.scrollTimer = setTimeout(() => {
        this.scrollTimer = null;
        this.lastScrollRenderMs = now();
        this.renderScrolled();
      }, wait);
    }
  }

  onResize() {
    this.renderRows();
  }

  iconGridInfo() {
    const view = this.currentView;
    const metrics = ICON_VIEW_METRICS[view];
    const width = this.viewport.clientWidth;
    const height = this.viewport.clientHeight;
    if (!metrics || (!width && !height)) return null;
    return { itemW: metrics.itemW, itemH: metrics.itemH, width, height };
  }

  scrollEntryIntoView(path) {
    const vp = this.viewport;
    const height = vp.clientHeight;
    if (this.currentView === 'details') {
      const index = this.rowIndexOf(path);
      if (index === undefined) return;
      const top = index * ROW_HEIGHT;
      if (top < vp.scrollTop) vp.scrollTop = top;
      else if (top + ROW_HEIGHT > vp.scrollTop + height) vp.scrollTop = top - height + 2 * ROW_HEIGHT;
    } else {
      this.iconLayout(vp.clientWidth, height);
      const box = this.cellBoxOf(path);
      if (!box) return;
      const block = this.iconLayoutCurrent.blocks[0];
      const itemH = block?.itemH ?? 20;
      const itemW = block?.itemW ?? 120;
      if (box.top < vp.scrollTop) vp.scrollTop = box.top;
      else if (box.top + itemH > vp.scrollTop + height) vp.scrollTop = box.top - height + 2 * itemH;
      if (box.left < vp.scrollLeft) vp.scrollLeft = box.left;
      else if (box.left + itemW > vp.scrollLeft + vp.clientWidth) vp.scrollLeft = box.left + itemW - vp.clientWidth;
    }
    this.renderRows();
  }

  // ---- folder sizes ----

  requestDirSizes() {
    const token = ++this.dirSizeToken;
    if (!this.path || this.isVirtual) return;
    const folders = [];
    for (const entry of this.rawEntries) {
      if (!entry.is_dir) continue;
      folders.push(entry.path);
      if (folders.length === DIR_SIZE_LIMIT) break;
    }
    if (!folders.length) return;
    this.sizeQueue.request(folders, () => token === this.dirSizeToken && !this.destroyed).then(
      (sizes) => {
        if (token !== this.dirSizeToken || this.destroyed) return;
        for (const [path, bytes] of sizes) this.dirSizes.set(path, bytes);
        this.renderRows();
      },
      () => {},
    );
  }

  // ---- sort, grouping and view ----

  toggleSort(key) {
    Object.assign(this, toggledSort(this.sortKey, this.sortAsc, key));
    this.persistViewState();
    this.sortList();
    this.redraw();
  }

  setSort(key) {
    Object.assign(this, chooseSort(this.sortKey, this.sortAsc, key));
    this.persistViewState();
    this.sortList();
    this.redraw();
  }

  setSortOrder(ascending) {
    this.sortAsc = Boolean(ascending);
    this.persistViewState();
    this.sortList();
    this.redraw();
  }

  setGroup(key) {
    this.groupKey = key;
    this.invalidateList();
    this.persistViewState();
    this.renderRows();
  }

  setGroupOrder(ascending) {
    this.groupAsc = Boolean(ascending);
    this.invalidateList();
    this.persistViewState();
    this.renderRows();
  }

  setViewMode(mode) {
    if (!VIEW_MODES.includes(mode)) return;
    if (this.fixedView) {
      if (this.fixedView === mode) return;
      this.fixedView = mode;
      this.viewMode = mode;
      this.viewport.scrollLeft = 0;
      this.redraw();
      this.host.onFixedViewModeChange?.(mode);
      return;
    }
    if (this.viewMode === mode) return;
    this.viewMode = mode;
    this.viewport.scrollLeft = 0;
    this.persistViewState();
    this.redraw();
  }

  setFixedViewMode(mode) {
    const next = VIEW_MODES.includes(mode) ? mode : null;
    if (next === this.fixedView) return;
    this.fixedView = next;
    if (next) {
      this.viewMode = next;
      this.viewport.scrollLeft = 0;
    }
    this.redraw();
  }

  showViewMenu(event) {
    this.activate();
    const box = (event?.currentTarget ?? this.viewBtn).getBoundingClientRect();
    const current = this.currentView;
    showContextMenu(
      box.right - VIEW_MENU_OFFSET,
      box.bottom + 4,
      VIEW_MODE_ORDER.map((mode) => ({
        label: VIEW_MODE_NAMES[mode],
        icon: VIEW_MODE_ICONS[mode],
        checked: mode === current,
        action: () => this.setViewMode(mode),
      })),
    );
  }

  persistViewState() {
    const path = this.path;
    if (!path || this.isVirtual) return;
    const settings = this.store.settings;
    const views = settings.folderViews ?? {};
    const remembered = Object.hasOwn(views, path) ? views[path]?.viewMode : undefined;
    settings.folderViews = rememberFolderView(views, path, viewStateToRemember(this, remembered, this.fixedView !== null));
    this.store.saveSettings?.();
  }

  // ---- filter ----

  setFilter(text) {
    const filter = String(text ?? '').trim().toLowerCase();
    if (filter === this.filter) return;
    this.filter = filter;
    this.invalidateList();
    this.renderRows();
    this.status.textContent = statusText(this);
  }

  focusFilter() {
    this.filterInput.focus();
    this.filterInput.select();
  }

  clearFilter() {
    this.filter = '';
    this.filterInput.value = '';
    this.invalidateList();
  }

  // ---- navigation and tabs ----

  setTab(tab) {
    this.tabs = this.tabs.slice();
    this.tabs[this.tabIndex] = tab;
  }

  clearSelection() {
    this.setSelection(emptySelection());
  }

  setSelection({ selection, anchor }) {
    this.selection = selection;
    this.anchor = anchor ?? null;
  }

  tabsChanged() {
    this.initialized = true;
    this.host.onTabsChange?.();
  }

  async loadAndWatch(target = this.path) {
    const ok = await this.load();
    if (ok) this.host.watch?.(target);
    return ok;
  }

  /** Shows `path` in the current tab; resolves true when its load is still the newest when it ends. */
  async navigate(path, push = true) {
    if (this.isVirtual) return false;
    const target = stripLongPathPrefix(path);
    this.setTab(navigateTab(this.tabs[this.tabIndex], target, push));
    this.navGeneration += 1;
    this.clearSelection();
    this.endRename();
    this.clearFilter();
    this.viewport.scrollTop = 0;
    this.viewport.scrollLeft = 0;
    const ok = await this.load();
    if (ok) {
      this.host.watch?.(target);
      this.tabsChanged();
    }
    return ok;
  }

  back() {
    return this.step(-1);
  }

  forward() {
    return this.step(1);
  }

  step(direction) {
    if (this.isVirtual) return Promise.resolve(false);
    const moved = historyStep(this.tabs[this.tabIndex], direction);
    if (!moved) return Promise.resolve(false);
    this.setTab(moved.tab);
    return this.navigate(moved.target, false);
  }

  up() {
    if (this.isVirtual || !this.path) return Promise.resolve(false);
    return this.navigate(parentPath(this.path));
  }

  async revealPath(folder, entryPath) {
    if (folder !== this.path) {
      const ok = await this.navigate(folder);
      if (!ok) return;
    }
    this.setSelection({ selection: new Set([entryPath]), anchor: entryPath });
    this.redraw();
    this.scrollEntryIntoView(entryPath);
    this.viewport.focus({ preventScroll: true });
  }

  newTab(path, index) {
    if (this.isVirtual) return;
    const target = stripLongPathPrefix(path ?? this.path);
    this.applyTabs(insertTab(this.tabs, target, index));
  }

  switchTab(index) {
    if (index === this.tabIndex || !Number.isInteger(index) || index < 0 || index >= this.tabs.length) return;
    this.tabIndex = index;
    this.activate();
    this.applyTabs({ tabs: this.tabs, tabIndex: index, load: true });
  }

  closeTab(index) {
    this.applyTabs(closeTabAt(this.tabs, this.tabIndex, index));
  }

  reorderTab(from, to) {
    this.applyTabs(reorderTabs(this.tabs, this.tabIndex, from, to));
  }

  detachTabForDrag(index) {
    const tab = this.tabs[index];
    if (!tab) return '';
    if (this.tabs.length > 1) this.closeTab(index);
    return tab.path;
  }

  applyTabs(change) {
    if (!change) return;
    this.tabs = change.tabs;
    this.tabIndex = change.tabIndex;
    this.tabsChanged();
    if (!change.load) {
      this.renderChrome();
      return;
    }
    this.navGeneration += 1;
    this.clearSelection();
    this.endRename();
    this.viewport.scrollTop = 0;
    this.renderChrome();
    this.loadAndWatch();
  }

  onTabMouseDown(event, index) {
    if (this.isVirtual) {
      if (event.button === 0) this.activate();
      return;
    }
    if (event.button === 1) {
      event.preventDefault();
      this.closeTab(index);
    } else if (event.button === 0) {
      this.drops.onTabPointerDown?.(event, index);
    }
  }

  activate() {
    this.host.setActive?.(this.id);
  }

  onActivated() {
    this.host.watch?.(this.isVirtual ? '' : this.path);
  }

  // ---- the address line ----

  beginPathEdit() {
    if (this.addressPending || this.isVirtual) return;
    this.activate();
    const generation = ++this.addressEditGeneration;
    this.pathEditing = true;
    this.pathInput.value = stripLongPathPrefix(this.path);
    this.root.classList.add('path-editing');
    setTimeout(() => {
      if (!this.pathEditing || generation !== this.addressEditGeneration) return;
      this.pathInput.focus();
      this.pathInput.select();
    }, 0);
  }

  cancelPathEdit() {
    if (!this.pathEditing) return;
    this.addressEditGeneration += 1;
    this.pathEditing = false;
    this.root.classList.remove('path-editing');
  }

  async commitPathEdit() {
    if (!this.pathEditing || this.addressPending) return;
    const text = this.pathInput.value.trim();
    if (!text) {
      this.cancelPathEdit();
      return;
    }
    const ticket = { edit: this.addressEditGeneration, tab: this.tabs[this.tabIndex], path: this.path, nav: this.navGeneration };
    const current = () =>
      this.pathEditing &&
      !this.destroyed &&
      ticket.edit === this.addressEditGeneration &&
      this.tabs[this.tabIndex] === ticket.tab &&
      this.path === ticket.path &&
      ticket.nav === this.navGeneration;
    this.addressPending = true;
    this.pathInput.readOnly = true;
    this.pathInput.setAttribute('aria-busy', 'true');
    try {
      const answer = await this.api.submitAddress(text, ticket.path);
      this.endAddressPending();
      if (!current()) return;
      this.cancelPathEdit();
      if (answer?.action === 'navigate') {
        const index = this.tabIndex;
        const ok = await this.navigate(answer.path);
        if (ok && this.tabIndex === index && this.path === stripLongPathPrefix(answer.path)) {
          this.viewport.focus({ preventScroll: true });
        }
      }
    } catch (error) {
      this.endAddressPending();
      if (!current()) return;
      showToast(errorText(error), 'error');
      this.pathInput.focus();
      this.pathInput.select();
    }
  }

  endAddressPending() {
    this.addressPending = false;
    this.pathInput.readOnly = false;
    this.pathInput.removeAttribute('aria-busy');
  }

  // ---- selection and the mouse ----

  wireList() {
    const vp = this.viewport;
    const entryOf = (event) => {
      const row = event.target.closest?.('.vrow');
      return row ? this.drawnByPath.get(row.dataset.path)?.entry ?? null : null;
    };
    // A redraw between the press and the release replaces the row, and the browser then sends the click to
    // the list itself: the row under the pointer is the one clicked.
    const entryAt = (event) => {
      const direct = entryOf(event);
      if (direct || event.target.closest?.('.rename-input')) return direct;
      const under = this.root.ownerDocument.elementFromPoint?.(event.clientX, event.clientY);
      if (!under || !this.viewport.contains(under)) return null;
      return entryOf({ target: under });
    };
    const onHeader = (event) => Boolean(event.target.closest?.('.group-row'));
    this.disposables.add(
      addDisposableListener(vp, 'mousedown', (event) => {
        const entry = entryOf(event);
        if (entry) {
          this.onRowMouseDown(event, entry);
        } else if (onHeader(event) && event.button === 0) {
          this.activate();
          this.clearSelection();
          this.redraw();
          this.host.onSelectionChange?.();
        } else {
          this.activate();
        }
      }),
    );
    this.disposables.add(
      addDisposableListener(vp, 'click', (event) => {
        const entry = entryAt(event);
        if (entry) this.onRowClick(event, entry);
      }),
    );
    this.disposables.add(
      addDisposableListener(vp, 'dblclick', (event) => {
        const entry = entryAt(event);
        if (!entry) return;
        event.preventDefault();
        event.stopPropagation();
        this.cancelRenameTimer();
        this.activateEntry(entry);
      }),
    );
    this.disposables.add(
      addDisposableListener(vp, 'contextmenu', (event) => {
        const entry = entryOf(event);
        if (entry) this.onRowContext(event, entry);
        else this.onListBackgroundContext(event);
      }),
    );
    this.disposables.add(addDisposableListener(vp, 'scroll', () => this.onScroll(), { passive: true }));
  }

  onRowMouseDown(event, entry) {
    if (event.button !== 0 || this.renaming === entry.path) return;
    this.activate();
    // Whether the entry was the only selected one before this press: the press itself selects it, and the
    // click that follows must not take that for a second click on a selected entry.
    this.pressedOnly = { path: entry.path, only: this.selection.size === 1 && this.selection.has(entry.path) };
    const next = mouseDownSelection(this, entry.path, { ctrl: ctrlOf(event), shift: event.shiftKey });
    if (next) {
      this.setSelection(next);
      this.selectionChanged();
      this.host.onSelectionChange?.();
    }
    this.drops.onEntryPointerDown?.(event, entry);
  }

  onRowClick(event, entry) {
    if (this.renaming === entry.path) return;
    this.activate();
    if (hasMods(event)) this.cancelRenameTimer();
    const ctrl = ctrlOf(event);
    const plain = !ctrl && !(event.shiftKey && this.anchor !== null);
    const pressed = this.pressedOnly;
    this.pressedOnly = null;
    const next = clickSelection(this, entry.path, { ctrl, shift: event.shiftKey }, this.listView().paths);
    const wasOnly = pressed && pressed.path === entry.path ? pressed.only : next.wasOnly;
    this.setSelection(next);
    if (plain) {
      if (wasOnly && !hasMods(event) && this.clickIsOnLabel(event)) this.scheduleRenameTimer(entry);
      else this.cancelRenameTimer();
    }
    this.selectionChanged();
    this.host.onSelectionChange?.();
  }

  // Only the marks change: the rows stay the same elements, so a press and its release meet one row.
  selectionChanged() {
    for (const [path, { node }] of this.drawnByPath) node.classList.toggle('selected', this.selection.has(path));
    this.renderChrome();
  }

  clickIsOnLabel(event) {
    if (this.currentView !== 'details') return true;
    return Boolean(event.target.closest?.('.cell-name'));
  }

  onRowContext(event, entry) {
    event.preventDefault();
    event.stopPropagation();
    this.activate();
    this.cancelRenameTimer();
    if (!this.selection.has(entry.path)) {
      this.setSelection({ selection: new Set([entry.path]), anchor: entry.path });
      this.redraw();
    }
    this.callAction('onRowContext', event, entry);
  }

  onListBackgroundContext(event) {
    event.preventDefault();
    this.activate();
    if (this.isVirtual) return;
    this.callAction('onListBackgroundContext', event);
  }

  showNewMenu(event) {
    this.activate();
    this.callAction('showNewMenu', event);
  }

  activateEntry(entry) {
    if (entry.is_dir && !this.isVirtual) {
      this.navigate(entry.path);
      return;
    }
    Promise.resolve()
      .then(() => this.api.openPath(entry.path))
      .catch((error) => showToast(errorText(error), 'error'));
  }

  selectAll() {
    this.setSelection(selectAll(this, this.listView().paths));
    this.redraw();
  }

  moveSelection(step) {
    const next = arrowSelection(this, this.listView().paths, step);
    if (!next) return;
    this.setSelection(next);
    this.redraw();
    this.scrollEntryIntoView(next.path);
  }

  // ---- rename ----

  scheduleRenameTimer(entry) {
    this.cancelRenameTimer();
    const token = this.renameToken;
    this.renameTimer = setTimeout(() => {
      this.renameTimer = null;
      if (token !== this.renameToken || this.destroyed) return;
      const only = this.selection.size === 1 && this.selection.has(entry.path);
      if (only && this.renaming !== entry.path) this.startRename();
    }, TilePane.doubleClickMs);
  }

  cancelRenameTimer() {
    this.renameToken += 1;
    clearTimeout(this.renameTimer);
    this.renameTimer = null;
  }

  startRename() {
    if (this.isVirtual || this.rootsMode) return;
    const selected = this.selectedEntries;
    if (selected.length !== 1) return;
    const entry = selected[0];
    this.cancelRenameTimer();
    this.renaming = entry.path;
    this.renameVal = baseName(entry.path) || entry.name;
    this.renameInput = this.buildRenameInput(this.renameVal);
    this.renameFocusLost = false;
    this.renameSelection = null;
    this.scrollEntryIntoView(entry.path);
    this.renderRows();
    const input = this.renameInput;
    setTimeout(() => {
      if (this.renameInput !== input || !input.isConnected) return;
      input.focus({ preventScroll: true });
      const [start, end] = renameSelectionRange(input.value);
      input.setSelectionRange(start, end);
    }, 0);
  }

  buildRenameInput(value) {
    const stop = (event) => event.stopPropagation();
    const input = el('input.rename-input', {
      type: 'text',
      value,
      spellcheck: 'false',
      autocomplete: 'off',
      'aria-label': '新名称',
      oninput: () => {
        this.renameVal = input.value;
      },
      onmousedown: stop,
      onclick: stop,
      ondblclick: stop,
      oncontextmenu: stop,
      onkeydown: (event) => {
        event.stopPropagation();
        if (keyBelongsToOverlay(event) || isComposingKey(event)) return;
        if (event.key === 'Enter') {
          event.preventDefault();
          this.commitRename();
          this.viewport.focus({ preventScroll: true });
        } else if (event.key === 'Escape') {
          event.preventDefault();
          this.cancelRename();
          this.viewport.focus({ preventScroll: true });
        }
      },
      onblur: () => {
        // Taking the field out of the page for a redraw is not the user leaving it.
        if (this.drawing > 0 || !input.isConnected || this.root.ownerDocument.activeElement === input) return;
        if (this.renameInput === input) this.commitRename();
      },
    });
    return input;
  }

  cancelRename() {
    if (this.renaming === null) return;
    this.endRename();
    this.renderRows();
  }

  endRename() {
    this.renaming = null;
    this.renameInput = null;
    this.renameFocusLost = false;
  }

  /** Ends the rename field; a new, non-empty name goes to the file actions. */
  commitRename() {
    if (this.renaming === null) return;
    const path = this.renaming;
    const typed = this.renameVal;
    const text = typed.trim();
    this.endRename();
    this.renderRows();
    // An untouched field renames nothing, even when trimming would change the name ("notes.txt ").
    if (!text || typed === baseName(path) || text === baseName(path)) return;
    this.callAction('commitRename', path, text);
  }

  forgetRenameIfGone() {
    if (this.renaming !== null && !this.rawEntries.some((entry) => entry.path === this.renaming)) this.endRename();
  }

  // ---- keys ----

  wireInputs() {
    const input = this.pathInput;
    this.disposables.add(
      addDisposableListener(input, 'keydown', (event) => {
        event.stopPropagation();
        if (keyBelongsToOverlay(event)) return;
        if (event.key === 'Enter') {
          event.preventDefault();
          if (isComposingKey(event) || event.repeat) return;
          this.commitPathEdit();
        } else if (event.key === 'Escape' && !this.addressPending) {
          event.preventDefault();
          this.cancelPathEdit();
          this.viewport.focus({ preventScroll: true });
        }
      }),
    );
    this.disposables.add(
      addDisposableListener(input, 'blur', () => {
        // A submitted address keeps the line in text mode until its answer.
        if (!this.addressPending) this.cancelPathEdit();
      }),
    );
    const filter = this.filterInput;
    this.disposables.add(addDisposableListener(filter, 'input', () => this.setFilter(filter.value)));
    this.disposables.add(
      addDisposableListener(filter, 'keydown', (event) => {
        event.stopPropagation();
      }),
    );
  }

  /**
   * A key press that the page passes on. Answers true when the key was meant for the pane; the pane's own
   * keys have their browser default prevented, so that F5 does not reload the page, Alt+Left does not leave
   * it and Backspace or Ctrl+L do nothing else.
   */
  handleKey(event) {
    if (keyBelongsToOverlay(event)) return false;
    const { command, handled, table } = paneKeyAction(event, this.isVirtual);
    if (table) event.preventDefault();
    if (command) this.runKeyCommand(command, event);
    return handled;
  }

  runKeyCommand(command, event) {
    switch (command) {
      case 'copy':
        return this.callAction('copySelection', false);
      case 'cut':
        return this.callAction('copySelection', true);
      case 'paste':
        return this.callAction('paste');
      case 'undo':
        return this.callAction('undo');
      case 'redo':
        return this.callAction('redo');
      case 'newFolder':
        return this.callAction('createNew', true);
      case 'delete':
        return this.callAction('deleteSelection', Boolean(event.shiftKey));
      case 'properties':
        return this.callAction('showPropertiesForSelection');
      case 'selectAll':
        return this.selectAll();
      case 'focusFilter':
        return this.focusFilter();
      case 'editAddress':
        return this.beginPathEdit();
      case 'newTab':
        return this.newTab(this.path);
      case 'closeTab':
        return this.closeTab(this.tabIndex);
      case 'nextTab':
        return this.switchTab((this.tabIndex + 1) % this.tabs.length);
      case 'back':
        return this.back();
      case 'forward':
        return this.forward();
      case 'up':
        return this.up();
      case 'reload':
        return this.reload();
      case 'rename':
        return this.startRename();
      case 'activate': {
        const selected = this.selectedEntries;
        if (selected.length === 1) this.activateEntry(selected[0]);
        return undefined;
      }
      case 'selectPrevious':
        return this.moveSelection(-1);
      case 'selectNext':
        return this.moveSelection(1);
      default:
        return undefined;
    }
  }

  callAction(name, ...args) {
    const fn = this.actions?.[name];
    if (typeof fn !== 'function') return undefined;
    try {
      return fn.apply(this.actions, args);
    } catch (error) {
      console.error(`pane action ${name} failed`, error);
      return undefined;
    }
  }

  askDoubleClickTime() {
    Promise.resolve()
      .then(() => this.api.systemDoubleClickTime())
      .then(
        (ms) => {
          if (Number(ms) > 0) TilePane.doubleClickMs = Number(ms);
        },
        () => {},
      );
  }

  destroy() {
    if (this.destroyed) return;
    this.destroyed = true;
    this.disposables.dispose();
  }

  dispose() {
    this.destroy();
  }
}

function sharedDirSizes() {
  pageDirSizes ??= new DirSizeQueue((paths) => ipc.calcDirSizes(paths));
  return pageDirSizes;
}
