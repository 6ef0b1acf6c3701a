// A pane's tabs and the history of each: navigation in the current tab (a folder, back, forward, up, a
// found entry revealed), and new, closed, switched and reordered tabs. The tabs are a plain value changed by
// the functions of files/model/paneTabs.js; a change of the folder shown starts the pane's load.
import {
  closeTabAt,
  historyStep,
  insertTab,
  navigateTab,
  newTabRecord,
  reorderTabs,
  restoreTabs,
} from '../model/paneTabs.js';
import { parentPath, stripLongPathPrefix } from '../model/pathUtils.js';

/**
 * @typedef {object} TabsState
 * @property {import('../model/paneTabs.js').TabRecord[]} tabs
 * @property {number} tabIndex
 * @property {number} navGeneration  moves with every change of the folder shown (navigation, tab changes),
 *   never with a reload: a typed address stays current while a live refresh reloads the same folder
 */

export class TabNavigation {
  /** @param {import('./TilePane.js').TilePane} pane */
  constructor(pane) {
    this.pane = pane;
    /** @type {TabsState} */
    this.state = { tabs: [newTabRecord('')], tabIndex: 0, navGeneration: 0 };
  }

  get current() {
    return this.state.tabs[this.state.tabIndex];
  }

  /** The tabs of a restored folder tile. */
  restore(path, record) {
    this.state = { ...this.state, ...restoreTabs(path, record, stripLongPathPrefix) };
  }

  /** The one tab without a path of a smart, fence or blank pane. */
  single() {
    this.state = { ...this.state, tabs: [newTabRecord('')], tabIndex: 0 };
  }

  setTab(tab) {
    const tabs = this.state.tabs.slice();
    tabs[this.state.tabIndex] = tab;
    this.state = { ...this.state, tabs };
  }

  folderChanged() {
    this.state = { ...this.state, navGeneration: this.state.navGeneration + 1 };
  }

  changed() {
    this.pane.host.onTabsChange?.();
  }

  /** Shows `path` in the current tab; resolves true when its load is still the newest when it ends. */
  async navigate(path, push = true) {
    const pane = this.pane;
    if (pane.isVirtual) return false;
    const target = stripLongPathPrefix(path);
    this.setTab(navigateTab(this.current, target, push));
    this.folderChanged();
    pane.clearSelection();
    pane.rename.end();
    pane.clearFilter();
    pane.viewport.scrollTop = 0;
    pane.viewport.scrollLeft = 0;
    const ok = await pane.load();
    if (ok) {
      pane.host.watch?.(target);
      this.changed();
    }
    return ok;
  }

  step(direction) {
    if (this.pane.isVirtual) return Promise.resolve(false);
    const moved = historyStep(this.current, direction);
    if (!moved) return Promise.resolve(false);
    this.setTab(moved.tab);
    return this.navigate(moved.target, false);
  }

  up() {
    const pane = this.pane;
    if (pane.isVirtual || !pane.path) return Promise.resolve(false);
    return this.navigate(parentPath(pane.path));
  }

  /**
   * Shows `entryPath` selected and in view: a folder pane goes to `folder` first (also when that is its path
   * but its listing is not drawn yet); a smart or fence pane shows it only where its list holds it. Answers
   * whether the entry is shown, so that the owner can show it elsewhere when this pane cannot.
   */
  async revealPath(folder, entryPath) {
    const pane = this.pane;
    if (pane.isVirtual) {
      if (pane.rowIndexOf(entryPath) === undefined) return false;
    } else if (folder !== pane.path || pane.shownPath !== folder) {
      if (!(await this.navigate(folder))) return false;
    }
    pane.setSelection({ selection: new Set([entryPath]), anchor: entryPath });
    pane.redraw();
    pane.scrollEntryIntoView(entryPath);
    pane.viewport.focus({ preventScroll: true });
    return true;
  }

  newTab(path, index) {
    const pane = this.pane;
    if (pane.isVirtual) return;
    const target = stripLongPathPrefix(path ?? pane.path);
    this.apply(insertTab(this.state.tabs, target, index));
  }

  switchTab(index) {
    const { tabs, tabIndex } = this.state;
    if (index === tabIndex || !Number.isInteger(index) || index < 0 || index >= tabs.length) return;
    // The tab is current before the owner hears of the activation: a reload it starts loads this tab.
    this.state = { ...this.state, tabIndex: index };
    this.pane.activate();
    this.apply({ tabs: this.state.tabs, tabIndex: index, load: true });
  }

  closeTab(index) {
    this.apply(closeTabAt(this.state.tabs, this.state.tabIndex, index));
  }

  reorderTab(from, to) {
    this.apply(reorderTabs(this.state.tabs, this.state.tabIndex, from, to));
  }

  /** A tab dragged out of the strip: it leaves the pane unless it is the last; answers its path. */
  detachTabForDrag(index) {
    const tab = this.state.tabs[index];
    if (!tab) return '';
    if (this.state.tabs.length > 1) this.closeTab(index);
    return tab.path;
  }

  apply(change) {
    if (!change) return;
    const pane = this.pane;
    this.state = { ...this.state, tabs: change.tabs, tabIndex: change.tabIndex };
    this.changed();
    if (!change.load) {
      pane.renderChrome();
      return;
    }
    this.folderChanged();
    pane.clearSelection();
    pane.rename.end();
    pane.viewport.scrollTop = 0;
    pane.renderChrome();
    pane.loadAndWatch();
  }

  onTabMouseDown(event, index) {
    const pane = this.pane;
    if (pane.isVirtual) {
      if (event.button === 0) pane.activate();
      return;
    }
    if (event.button === 1) {
      event.preventDefault();
      this.closeTab(index);
    } else if (event.button === 0) {
      pane.drops.onTabPointerDown?.(event, index);
    }
  }
}
