// The file view inside every tile of a board: tabs with histories, the address line, four views of the
// listing, filter, grouping and sorting, selection, the rename field and the pane's keys.
//
// TilePane is the pane's face: the operations its owner, its file actions, its drops and its own frame call.
// The work is done by the parts beside it, each holding its own state as a plain value:
//   paneKind       what the pane shows (folder, smart rule, fence, blank) and its titles
//   tabNavigation  the tabs and their histories, navigation
//   paneLoader     loads, reloads and refreshes for changes on disk
//   sortedList     the listing, its order and the filtered, grouped list drawn from it
//   viewChoices    sort, grouping, view and filter, remembered per folder
//   pressTracker   the presses of the mouse: held, dragged, a double click that is one
//   listSelection  the selection and the mouse on the list
//   renameField    the rename field
//   addressEditor  the address line in text mode
//   listDrawing    the rows or cells in view, scroll frames, the icon layout
//   paneImages     thumbnails and shell icons;  folderSizes  the size column of folders
//   paneChrome     the element tree and the frame around the list;  paneRows  the elements of the list
//   paneCommands   the key commands
// The pane draws only the rows or cells in view (plus a margin), and sorts a large listing a few
// milliseconds at a time, so a folder of 100,000 entries never holds the page.
//
// File actions (menus, clipboard, delete, rename commits, undo) and drops and drags come from two hooks that
// the owner passes: `createActions(pane)` gives the PaneActions and `createDrops(pane)` the PaneDrops
// (paneHooks.js describes them and the PaneHost).
import { showToast } from '../../kit/dialogs.js';
import { keyBelongsToOverlay } from '../../kit/keyGuards.js';
import { namedKey } from '../../kit/keyNames.js';
import { DisposableStore, isDisposable, toDisposable } from '../../kit/lifecycle.js';
import { ipc } from '../../host/ipcClient.js';
import { localStore } from '../../store/localSettings.js';
import { baseName } from '../model/pathUtils.js';
import { viewFolders } from '../model/folderSync.js';
import { paneKeyAction } from '../model/paneKeys.js';
import { folderTitle, paneTitle, tabsState } from '../model/paneTabs.js';
import { AddressEditor } from './addressEditor.js';
import { DirSizeQueue } from './dirSizeQueue.js';
import { FolderSizes, sharedDirSizes } from './folderSizes.js';
import { useKindBitmaps } from './kindBitmaps.js';
import { ListDrawing } from './listDrawing.js';
import { ListSelection } from './listSelection.js';
import { runPaneCommand } from './paneCommands.js';
import { buildPaneTree, drawChrome, keepChromeInView } from './paneChrome.js';
import { PaneImages } from './paneImages.js';
import { blankKind, fenceKind, folderKind, kindName, smartKind, titledKind, withFenceItems } from './paneKind.js';
import { PaneLoader } from './paneLoader.js';
import { PressTracker } from './pressTracker.js';
import { RenameField } from './renameField.js';
import { SortedList } from './sortedList.js';
import { TabNavigation } from './tabNavigation.js';
import { ViewChoices } from './viewChoices.js';

/** @typedef {import('./paneHooks.js').PaneHost} PaneHost */
/** @typedef {import('./paneHooks.js').PaneActions} PaneActions */
/** @typedef {import('./paneHooks.js').PaneDrops} PaneDrops */

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

export class TilePane {
  static doubleClickMs = 500;
  static doubleClickAsked = false;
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

    /** @type {import('./paneKind.js').PaneKind} */
    this.kindState = folderKind();
    this.navigation = new TabNavigation(this);
    this.loader = new PaneLoader(this);
    this.list = new SortedList(this);
    this.rename = new RenameField(this);
    const sizeQueue = options.dirSizes ?? (options.api ? new DirSizeQueue((paths, sizeOptions) => this.api.calcDirSizes(paths, sizeOptions)) : sharedDirSizes());
    this.folderSizes = new FolderSizes(this, sizeQueue);
    this.images = new PaneImages(this);

    Object.assign(this, buildPaneTree(this));
    // A press that becomes a drag ends the promise of a slow-click rename as the drag begins.
    this.presses = new PressTracker(this.root, { onDrag: () => this.rename.cancelTimer() });
    // These parts listen to the elements of the tree.
    this.view = new ViewChoices(this);
    this.listSelection = new ListSelection(this);
    this.listDrawing = new ListDrawing(this);
    this.address = new AddressEditor(this);
    const parts = [this.presses, this.images, this.view, this.listSelection, this.listDrawing, this.address, this.loader, this.rename, this.list];
    for (const part of parts) this.disposables.add(part);
    this.disposables.add(keepChromeInView(this));
    this.disposables.add(toDisposable(() => this.root.remove()));

    this.actions = options.createActions?.(this) ?? {};
    if (isDisposable(this.actions)) this.disposables.add(this.actions);
    this.drops = options.createDrops?.(this) ?? {};
    if (isDisposable(this.drops)) this.disposables.add(this.drops);

    this.askDoubleClickTime();
    this.renderChrome();
    this.renderRows();
    useKindBitmaps(globalThis.document);
  }

  // ---- what the pane shows ----

  get isSmart() {
    return this.kindState.smartRule !== null;
  }
  get isFence() {
    return this.kindState.fenceItems !== null;
  }
  get isBlank() {
    return this.kindState.blank;
  }
  get isVirtual() {
    return this.isSmart || this.isFence || this.isBlank;
  }
  get kind() {
    return kindName(this.kindState);
  }
  get smartRule() {
    return this.kindState.smartRule;
  }
  get smartTitle() {
    return this.kindState.smartTitle;
  }
  get fenceItems() {
    return this.kindState.fenceItems;
  }
  get fenceTitle() {
    return this.kindState.fenceTitle;
  }
  get blankTitle() {
    return this.kindState.blankTitle;
  }
  get userTitle() {
    return this.kindState.userTitle;
  }
  get displayTitle() {
    return paneTitle({ ...this.kindState, kind: this.kind, path: this.path }, baseName);
  }
  folderTitle(path) {
    return folderTitle(path, baseName);
  }

  // ---- the state of the parts, as the pane's own ----

  get path() {
    return this.navigation.current?.path ?? '';
  }
  get tabs() {
    return this.navigation.state.tabs;
  }
  get tabIndex() {
    return this.navigation.state.tabIndex;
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
  get loading() {
    return this.loader.state.loading;
  }
  get loadError() {
    return this.loader.state.loadError;
  }
  get loadGeneration() {
    return this.loader.state.loadGeneration;
  }
  get rawEntries() {
    return this.list.state.rawEntries;
  }
  get shownPath() {
    return this.list.state.shownPath;
  }
  get rootsMode() {
    return this.list.state.rootsMode;
  }
  get rootKinds() {
    return this.list.state.rootKinds;
  }
  get sortJob() {
    return this.list.sortJob;
  }
  get sortKey() {
    return this.view.state.sortKey;
  }
  get sortAsc() {
    return this.view.state.sortAsc;
  }
  get groupKey() {
    return this.view.state.groupKey;
  }
  get groupAsc() {
    return this.view.state.groupAsc;
  }
  get filter() {
    return this.view.state.filter;
  }
  get currentView() {
    return this.view.currentView;
  }
  get selection() {
    return this.listSelection.state.selection;
  }
  get anchor() {
    return this.listSelection.state.anchor;
  }
  /** The drawn entries that are selected, in drawing order. */
  get selectedEntries() {
    return this.listSelection.entries;
  }
  get selectedCount() {
    return this.selection.size ? this.selectedEntries.length : 0;
  }
  get renaming() {
    return this.rename.path;
  }
  get renameInput() {
    return this.rename.input;
  }
  get drawnByPath() {
    return this.listDrawing.drawnByPath;
  }
  get layoutCache() {
    return this.listDrawing.layoutCache;
  }
  get thumbs() {
    return this.images.thumbs;
  }
  get icons() {
    return this.images.icons;
  }
  get dirSizes() {
    return this.folderSizes.sizes;
  }

  // ---- making the pane a folder, smart, fence or blank pane ----

  restore(path, record) {
    this.navigation.restore(path, record);
    this.loader.update({ loading: true });
    this.redraw();
  }

  restoreSmart(rule, title) {
    this.kindState = smartKind(this.kindState, rule, title);
    this.navigation.single();
    this.loader.update({ loading: true });
    this.redraw();
  }

  restoreFence(items, title) {
    this.kindState = fenceKind(this.kindState, items, title);
    this.navigation.single();
    this.loader.update({ loading: true });
    this.root.classList.add('fence');
    this.redraw();
  }

  reloadFence(items) {
    this.kindState = withFenceItems(this.kindState, items);
    // Its items may live in other folders now: the page watches the folders its panes show.
    return this.loadAndWatch();
  }

  restoreBlank(title) {
    this.kindState = blankKind(this.kindState, title);
    this.navigation.single();
    this.loader.update({ loading: false });
    this.root.classList.add('blank');
    this.redraw();
  }

  setUserTitle(title) {
    this.kindState = titledKind(this.kindState, title);
    this.renderChrome();
  }

  configureBlank(kind) {
    this.host.onBlankConfigure?.(this.id, kind);
  }

  // ---- loading ----

  /** Loads the current tab; resolves true when this load is still the newest when it ends. */
  load() {
    return this.loader.load();
  }

  /** Loads, then selects `paths` when given, else keeps the selected paths that are still listed. */
  reload(paths) {
    return this.loader.reload(paths);
  }

  /** The user's refresh (F5, the refresh button, the menus): a reload that measures folder sizes anew. */
  reloadAnew() {
    this.folderSizes.measureAnew();
    return this.reload();
  }

  /** A reload for a change on disk; one asked for during a load runs after it. */
  refresh() {
    return this.loader.refresh();
  }

  /** A change on disk of these entries of the folder shown: only they are read again. */
  refreshEntries(names) {
    return this.loader.refreshEntries(names);
  }

  scheduleReload(ms) {
    this.loader.scheduleReload(ms);
  }

  loadAndWatch(target) {
    return this.loader.loadAndWatch(target);
  }

  /** The folders whose changes concern this pane, and whether their subfolders count too. */
  syncFolders() {
    return viewFolders({ kind: this.kind, path: this.path, fenceItems: this.fenceItems, smartRule: this.smartRule });
  }

  // ---- the list ----

  /** Resolves once the listing is sorted in the current order. */
  sortList() {
    return this.list.sort();
  }

  invalidateList() {
    this.list.invalidate();
    this.listDrawing.dropLayout();
  }

  /** The drawn entries in drawing order, their groups, and the rows of the details view. */
  listView() {
    return this.list.view();
  }

  get viewRows() {
    return this.list.view().rows;
  }

  rowIndexOf(path) {
    return this.list.rowIndexOf(path);
  }

  // ---- drawing ----

  redraw() {
    this.renderChrome();
    this.renderRows();
  }

  renderChrome() {
    if (this.destroyed) return;
    drawChrome(this);
    this.host.onTitleChange?.();
  }

  renderRows() {
    this.listDrawing.render();
  }

  onResize() {
    this.renderRows();
  }

  iconGridInfo() {
    return this.listDrawing.iconGridInfo();
  }

  scrollEntryIntoView(path) {
    this.listDrawing.scrollEntryIntoView(path);
  }

  // ---- sort, grouping, view and filter ----

  toggleSort(key) {
    this.view.toggleSort(key);
  }

  setSort(key) {
    this.view.setSort(key);
  }

  setSortOrder(ascending) {
    this.view.setSortOrder(ascending);
  }

  setGroup(key) {
    this.view.setGroup(key);
  }

  setGroupOrder(ascending) {
    this.view.setGroupOrder(ascending);
  }

  setViewMode(mode) {
    this.view.setViewMode(mode);
  }

  setFixedViewMode(mode) {
    this.view.setFixedViewMode(mode);
  }

  showViewMenu(event) {
    this.view.showViewMenu(event);
  }

  setFilter(text) {
    this.view.setFilter(text);
  }

  focusFilter() {
    this.view.focusFilter();
  }

  clearFilter() {
    this.view.clearFilter();
  }

  // ---- selection ----

  setSelection(state) {
    this.listSelection.set(state);
  }

  clearSelection() {
    this.listSelection.clear();
  }

  selectAll() {
    this.listSelection.selectAll();
  }

  moveSelection(step) {
    this.listSelection.move(step);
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

  showNewMenu(event) {
    this.activate();
    this.callAction('showNewMenu', event);
  }

  // ---- navigation and tabs ----

  /** Shows `path` in the current tab; resolves true when its load is still the newest when it ends. */
  navigate(path, push = true) {
    return this.navigation.navigate(path, push);
  }

  back() {
    return this.navigation.step(-1);
  }

  forward() {
    return this.navigation.step(1);
  }

  up() {
    return this.navigation.up();
  }

  revealPath(folder, entryPath) {
    return this.navigation.revealPath(folder, entryPath);
  }

  newTab(path, index) {
    this.navigation.newTab(path, index);
  }

  switchTab(index) {
    this.navigation.switchTab(index);
  }

  closeTab(index) {
    this.navigation.closeTab(index);
  }

  reorderTab(from, to) {
    this.navigation.reorderTab(from, to);
  }

  detachTabForDrag(index) {
    return this.navigation.detachTabForDrag(index);
  }

  onTabMouseDown(event, index) {
    this.navigation.onTabMouseDown(event, index);
  }

  activate() {
    this.host.setActive?.(this.id);
  }

  onActivated() {
    this.host.watch?.(this.isVirtual ? '' : this.path);
    this.takeFocusFromOtherTile();
  }

  // The keys act where the focus is, and a focus in another tile keeps them from the active one. A tile made
  // active while the focus stays in another (a press on this one's title bar, a digit key) takes it into its
  // list; one whose list is out of sight (rolled up) leaves it to the page.
  takeFocusFromOtherTile() {
    const focused = this.root.ownerDocument.activeElement;
    const owner = focused?.closest?.('[data-tile]');
    if (!owner || owner.dataset.tile === this.id) return;
    if (this.root.isConnected) this.viewport.focus({ preventScroll: true });
    if (this.root.ownerDocument.activeElement === focused) focused.blur();
  }

  // ---- the address line and the rename field ----

  beginPathEdit() {
    this.address.begin();
  }

  cancelPathEdit() {
    this.address.cancel();
  }

  commitPathEdit() {
    return this.address.commit();
  }

  startRename() {
    this.rename.start();
  }

  cancelRename() {
    this.rename.cancel();
  }

  /** Ends the rename field; a new, non-empty name goes to the file actions. */
  commitRename() {
    this.rename.commit();
  }

  // ---- keys and actions ----

  /**
   * A key press that the page passes on. Answers true when the key was meant for the pane; the pane's own
   * keys have their browser default prevented, so that F5 does not reload the page, Alt+Left does not leave
   * it and Backspace or Ctrl+L do nothing else.
   */
  handleKey(event) {
    if (keyBelongsToOverlay(event)) return false;
    const { command, handled, table } = paneKeyAction(namedKey(event), this.isVirtual);
    if (table) event.preventDefault();
    if (command) runPaneCommand(this, command, event);
    return handled;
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

  // The system's double-click time belongs to the page, not to a pane: the first pane asks for it.
  askDoubleClickTime() {
    if (TilePane.doubleClickAsked) return;
    TilePane.doubleClickAsked = true;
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
