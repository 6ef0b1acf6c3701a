// What stands in a frame for the pane of a tile out of view until the pane is first needed: an opening board
// of a thousand tiles would otherwise build a thousand panes (their elements, listeners and host calls)
// that nobody sees. It answers what the surface and the page read of every pane (its title, tabs, the
// folders it shows) from the tile as the pane would once restored from it, and it has nothing to draw or to
// list: its tile's changes are read again when the pane is built (BoardSurface.builtPane).
import { el } from '../../kit/domKit.js';
import { viewFolders } from '../../files/model/folderSync.js';
import { paneTitle, restoreTabs, tabsState } from '../../files/model/paneTabs.js';
import { baseName, stripLongPathPrefix } from '../../files/model/pathUtils.js';

const VIRTUAL_KINDS = new Set(['smart', 'fence', 'blank']);

// The tabs a pane restored from the tile holds: a folder tile's stored tabs, one empty tab for the others.
function tabsOf(tile) {
  const data = tile?.data ?? {};
  if (VIRTUAL_KINDS.has(data.kind)) return restoreTabs('', null);
  const record = data.tabs ?? { paths: [''], active: 0 };
  return restoreTabs(record.paths?.[record.active] ?? '', record, stripLongPathPrefix);
}

const kindOf = (tile) => (VIRTUAL_KINDS.has(tile?.data?.kind) ? tile.data.kind : 'folder');

function pathOf(tile) {
  const { tabs, tabIndex } = tabsOf(tile);
  return tabs[tabIndex]?.path ?? '';
}

export class PaneStandIn {
  /**
   * @param {string} id  the tile's id
   * @param {() => object|null} tileOf  the tile's record now
   */
  constructor(id, tileOf) {
    this.id = id;
    this.tileOf = tileOf;
    this.standIn = true;
    this.destroyed = false;
    this.root = el('div.pane.pane-stand-in');
  }

  get kind() {
    return kindOf(this.tileOf());
  }
  get path() {
    return pathOf(this.tileOf());
  }
  get tabsState() {
    const { tabs, tabIndex } = tabsOf(this.tileOf());
    return tabsState(tabs, tabIndex);
  }
  get tabPaths() {
    return tabsOf(this.tileOf()).tabs.map((tab) => tab.path);
  }
  get tabCount() {
    return tabsOf(this.tileOf()).tabs.length;
  }
  get displayTitle() {
    const tile = this.tileOf();
    const userTitle = String(tile?.title ?? '').trim() || null;
    return paneTitle({ userTitle, kind: kindOf(tile), path: pathOf(tile) }, baseName);
  }
  syncFolders() {
    const tile = this.tileOf();
    const data = tile?.data ?? {};
    const fenceItems = Array.isArray(data.items) ? data.items : [];
    return viewFolders({ kind: kindOf(tile), path: pathOf(tile), fenceItems, smartRule: data.rule ?? {} });
  }

  // Nothing listed to list again, nothing drawn to fit or title: the pane built later reads its tile.
  reload() {
    return Promise.resolve(false);
  }
  refresh() {
    return Promise.resolve(false);
  }
  refreshEntries() {
    return Promise.resolve(false);
  }
  reloadFence() {
    return Promise.resolve(false);
  }
  onResize() {}
  setUserTitle() {}
  setFixedViewMode() {}

  destroy() {
    this.destroyed = true;
    this.root.remove();
  }
  dispose() {
    this.destroy();
  }
}
