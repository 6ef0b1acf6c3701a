// How a pane shows its listing: the sort key and direction, the grouping, the view (details, large, small,
// list; a tile may force one) and the filter text. A plain value changed by the functions of
// files/model/paneView.js; every choice but the filter is remembered for the folder, and each load starts
// from what its folder remembers.
import { showContextMenu } from '../../kit/contextMenu.js';
import { DisposableStore, addDisposableListener } from '../../kit/lifecycle.js';
import { VIEW_MODES, defaultViewState, getFolderView, rememberFolderView } from '../../store/localSettings.js';
import {
  VIEW_MODE_NAMES,
  VIEW_MODE_ORDER,
  chooseSort,
  toggleSort as toggledSort,
  viewStateForLoad,
  viewStateToRemember,
} from '../model/paneView.js';
import { statusText } from './paneChrome.js';
import { VIEW_MODE_ICONS } from './paneIcons.js';

const VIEW_MENU_OFFSET = 168;

/**
 * @typedef {object} ViewChoicesState
 * @property {string} sortKey
 * @property {boolean} sortAsc
 * @property {string} groupKey
 * @property {boolean} groupAsc
 * @property {string} viewMode  the view chosen for the folder
 * @property {string|null} fixedView  the view the tile forces, or null
 * @property {string} filter  lower case, trimmed
 */

/** @returns {ViewChoicesState} */
export function initialViewChoices(settings, fixedViewMode) {
  const defaults = defaultViewState(settings.groupKey, settings.groupAsc);
  const fixedView = VIEW_MODES.includes(fixedViewMode) ? fixedViewMode : null;
  return {
    sortKey: defaults.sortKey,
    sortAsc: defaults.sortAsc,
    groupKey: defaults.groupKey,
    groupAsc: defaults.groupAsc,
    viewMode: fixedView ?? 'details',
    fixedView,
    filter: '',
  };
}

export class ViewChoices {
  /** @param {import('./TilePane.js').TilePane} pane */
  constructor(pane) {
    this.pane = pane;
    /** @type {ViewChoicesState} */
    this.state = initialViewChoices(pane.store.settings, pane.host.fixedViewMode);
    this.disposables = new DisposableStore();
    const filter = pane.filterInput;
    this.disposables.add(addDisposableListener(filter, 'input', () => this.setFilter(filter.value)));
    this.disposables.add(
      addDisposableListener(filter, 'keydown', (event) => {
        event.stopPropagation();
      }),
    );
  }

  get currentView() {
    return this.state.fixedView ?? this.state.viewMode;
  }

  update(change) {
    this.state = { ...this.state, ...change };
  }

  /** The sort, grouping and view a load of `path` starts from. */
  forLoad(path) {
    const settings = this.pane.store.settings;
    const defaults = defaultViewState(settings.groupKey, settings.groupAsc);
    const remembered = getFolderView(settings.folderViews, path, defaults);
    const state = viewStateForLoad(this.pane.kind, path, defaults, remembered);
    return {
      sortKey: state.sortKey,
      sortAsc: state.sortAsc,
      groupKey: state.groupKey,
      groupAsc: state.groupAsc,
      viewMode: this.state.fixedView ?? state.viewMode,
    };
  }

  startLoad(path) {
    this.update(this.forLoad(path));
  }

  // A new order is sorted in; a new grouping only regroups what is sorted.
  sortChanged(change) {
    this.update(change);
    this.persist();
    this.pane.sortList();
    this.pane.redraw();
  }

  groupChanged(change) {
    this.update(change);
    this.pane.invalidateList();
    this.persist();
    this.pane.renderRows();
  }

  toggleSort(key) {
    this.sortChanged(toggledSort(this.state.sortKey, this.state.sortAsc, key));
  }

  setSort(key) {
    this.sortChanged(chooseSort(this.state.sortKey, this.state.sortAsc, key));
  }

  setSortOrder(ascending) {
    this.sortChanged({ sortAsc: Boolean(ascending) });
  }

  setGroup(key) {
    this.groupChanged({ groupKey: key });
  }

  setGroupOrder(ascending) {
    this.groupChanged({ groupAsc: Boolean(ascending) });
  }

  setViewMode(mode) {
    const pane = this.pane;
    if (!VIEW_MODES.includes(mode)) return;
    if (this.state.fixedView) {
      if (this.state.fixedView === mode) return;
      this.update({ fixedView: mode, viewMode: mode });
      pane.viewport.scrollLeft = 0;
      pane.redraw();
      pane.host.onFixedViewModeChange?.(mode);
      return;
    }
    if (this.state.viewMode === mode) return;
    this.update({ viewMode: mode });
    pane.viewport.scrollLeft = 0;
    this.persist();
    pane.redraw();
  }

  setFixedViewMode(mode) {
    const next = VIEW_MODES.includes(mode) ? mode : null;
    if (next === this.state.fixedView) return;
    this.update(next ? { fixedView: next, viewMode: next } : { fixedView: next });
    if (next) this.pane.viewport.scrollLeft = 0;
    this.pane.redraw();
  }

  showViewMenu(event) {
    const pane = this.pane;
    pane.activate();
    const box = (event?.currentTarget ?? pane.viewBtn).getBoundingClientRect();
    const current = this.currentView;
    showContextMenu(
      box.right - VIEW_MENU_OFFSET,
      box.bottom + 4,
      VIEW_MODE_ORDER.map((mode) => ({
        label: VIEW_MODE_NAMES[mode],
        icon: VIEW_MODE_ICONS[mode],
        checked: mode === current,
        action: () => pane.setViewMode(mode),
      })),
    );
  }

  persist() {
    const pane = this.pane;
    const path = pane.path;
    if (!path || pane.isVirtual) return;
    const settings = pane.store.settings;
    const views = settings.folderViews ?? {};
    const remembered = Object.hasOwn(views, path) ? views[path]?.viewMode : undefined;
    settings.folderViews = rememberFolderView(views, path, viewStateToRemember(this.state, remembered, this.state.fixedView !== null));
    pane.store.saveSettings?.();
  }

  setFilter(text) {
    const pane = this.pane;
    const filter = String(text ?? '').trim().toLowerCase();
    if (filter === this.state.filter) return;
    this.update({ filter });
    pane.invalidateList();
    pane.renderRows();
    pane.status.textContent = statusText(pane);
  }

  focusFilter() {
    this.pane.filterInput.focus();
    this.pane.filterInput.select();
  }

  clearFilter() {
    this.update({ filter: '' });
    this.pane.filterInput.value = '';
    this.pane.invalidateList();
  }

  dispose() {
    this.disposables.dispose();
  }
}
