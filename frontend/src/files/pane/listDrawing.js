// The pane's list as drawn from its state: only the rows of the details view or the cells of an icon view
// that are in view (plus a margin) are elements, placed absolutely in a list as tall as all of them. A scroll
// frame keeps the elements that stay in view, any other drawing patches those of the entries still drawn;
// what it holds besides (the icon layout, the drawn elements by path, the last drawing) is derived and
// dropped whenever the list changes.
import { DisposableStore, addDisposableListener } from '../../kit/lifecycle.js';
import { ICON_VIEW_METRICS, layoutIconView, visibleCells, visibleGroupHeaders } from '../model/listModel.js';
import { applyRootClasses } from './paneChrome.js';
import {
  OVERSCAN_ROWS,
  ROW_HEIGHT,
  detailsRow,
  groupRow,
  iconCell,
  listHint,
  patchDetailsRow,
  patchGroupRow,
  patchIconCell,
} from './paneRows.js';

export const SCROLL_REDRAW_MS = 16;
const ICON_MARGIN = 120;
const HEADER_MARGIN = 40;
// Empty room after the last row or cell: however full the folder, the background menu stays in reach.
export const BACKGROUND_ROOM = 2 * ROW_HEIGHT;
// The details view's fixed columns and the least width a name keeps before they give way to it: the date
// column goes first, then the size.
const SIZE_COLUMN = 86;
const DATE_COLUMN = 132;
const NAME_MIN_WIDTH = 120;
const ROW_MARK_WIDTH = 3;

const now = () => globalThis.performance?.now?.() ?? Date.now();

export class ListDrawing {
  /** @param {import('./TilePane.js').TilePane} pane */
  constructor(pane) {
    this.pane = pane;
    /** Path to {entry, node} of the entries drawn now. */
    this.drawnByPath = new Map();
    // What the last drawing drew, so that a scroll frame can keep the rows that stay in view.
    this.drawnList = null;
    this.layoutCache = null;
    this.cellIndexCache = null;
    this.listOverflows = null;
    this.scrollTimer = null;
    this.lastScrollRenderMs = -Infinity;
    this.disposables = new DisposableStore();
    this.disposables.add(addDisposableListener(pane.viewport, 'scroll', () => this.onScroll(), { passive: true }));
  }

  /** The list changed: the icon layout is made again on the next drawing. */
  dropLayout() {
    this.layoutCache = null;
    this.cellIndexCache = null;
  }

  render() {
    this.guarded(() => this.drawRows());
  }

  // A scroll frame: the rows that stay in view keep their elements (and their pictures), only the rows that
  // come into view are built. Anything else than the scroll position changed since the last drawing redraws
  // the whole list.
  renderScrolled() {
    this.guarded(() => this.drawScrolled() || this.drawRows());
  }

  guarded(draw) {
    if (this.pane.destroyed) return;
    this.pane.rename.duringRedraw(draw);
  }

  // A drawing after anything else than a scroll: the elements of the entries drawn before are patched in
  // place (patchDetailsRow), so that a redraw, or a reload that brings the same entries, replaces none of
  // them, and a press made before it meets its release on the same element.
  drawRows() {
    const pane = this.pane;
    applyRootClasses(pane);
    const width = pane.viewport.clientWidth;
    const height = pane.viewport.clientHeight;
    const view = pane.currentView;
    const hint = listHint(pane, pane.loading && pane.shownPath !== pane.path ? 0 : pane.listView().entries.length);
    const drawn = this.drawnList;
    this.drawnByPath = new Map();
    this.drawnList = null;
    if (hint) {
      pane.inner.style.height = `${height}px`;
      pane.inner.style.width = '100%';
      // The header stays above a hint too.
      if (view === 'details') this.fitDetailsColumns(width, false);
      const shown = pane.inner.childNodes.length === 1 ? pane.inner.firstChild : null;
      if (!shown?.isEqualNode(hint)) pane.inner.replaceChildren(hint);
      return;
    }
    const previous = drawn?.view === view ? drawn.nodes : null;
    if (view === 'details') this.drawDetails(width, height, previous);
    else this.drawIcons(view, width, height, previous);
  }

  // Only reads come before the first write, so that a scroll frame forces no layout of its own.
  drawScrolled() {
    const pane = this.pane;
    const drawn = this.drawnList;
    if (!drawn || drawn.view !== pane.currentView) return false;
    const width = pane.viewport.clientWidth;
    const height = pane.viewport.clientHeight;
    if (drawn.width !== width || drawn.height !== height || height <= 0) return false;
    if (drawn.view !== 'details') {
      if (drawn.source !== this.iconLayout(width, height)) return false;
      this.drawIcons(drawn.view, width, height, drawn.nodes, true);
      return true;
    }
    if (drawn.source !== pane.viewRows) return false;
    // While the rows in view are among those drawn (the overscan), the frame costs nothing here.
    const top = pane.viewport.scrollTop;
    const firstSeen = Math.floor(top / ROW_HEIGHT);
    const lastSeen = Math.min(drawn.source.length, Math.ceil((top + height) / ROW_HEIGHT));
    if (firstSeen >= drawn.first && lastSeen <= drawn.last) return true;
    this.drawDetails(width, height, drawn.nodes, true);
    return true;
  }

  // `previous`: the elements of the last drawing by key; `scrolled`: nothing but the scroll position changed
  // since, so the elements of items drawn there are kept as they are.
  drawDetails(width, height, previous = null, scrolled = false) {
    const pane = this.pane;
    const rows = pane.viewRows;
    const top = pane.viewport.scrollTop;
    if (!scrolled) {
      const listHeight = rows.length * ROW_HEIGHT + BACKGROUND_ROOM;
      pane.inner.style.height = `${Math.max(listHeight, height)}px`;
      pane.inner.style.width = '100%';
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
      // An entry is known by its path wherever it moves in the list; a group header by its place.
      if (row.header) items.push({ key: i, item: row, entry: null, index: i });
      else items.push({ key: row.path, item: row, entry: row, index: i });
    }
    const nodes = this.placeRows(items, previous, scrolled, {
      build: (row, i) => (row.header ? groupRow(row.header, i) : detailsRow(pane, row, i)),
      patch: (node, was, row, i) =>
        row.header ? was.header && patchGroupRow(node, row.header, i) : patchDetailsRow(pane, node, was, row, i),
    });
    this.drawnList = { view: 'details', source: rows, width, height, first, last, nodes };
  }

  // Puts the elements of `items` into the list in their order. An item drawn in `previous` (the elements of
  // the last drawing, by key) keeps its element: untouched after a scroll, else patched when it can be; the
  // others are built, and the elements of items no longer drawn are removed. An element already in its place
  // is not moved. Answers the elements by key, for the next frame.
  placeRows(items, previous, scrolled, { build, patch }) {
    const inner = this.pane.inner;
    const nodes = new Map();
    const order = [];
    const wanted = [];
    for (const { key, item, entry, index } of items) {
      const old = previous?.get(key);
      let node;
      if (old && scrolled && old.item === item) {
        node = old.node;
      } else {
        node = old && patch(old.node, old.item, item, index) ? old.node : build(item, index);
        if (entry) wanted.push(entry);
      }
      nodes.set(key, { item, node });
      order.push(node);
      if (entry) this.drawnByPath.set(entry.path, { entry, node });
    }
    if (previous) {
      for (const [key, old] of previous) {
        if (nodes.get(key)?.node === old.node) continue;
        old.node.remove();
        const path = old.node.dataset.path;
        if (path !== undefined && this.drawnByPath.get(path)?.node === old.node) this.drawnByPath.delete(path);
      }
      const kept = new Set(order);
      for (const node of [...inner.childNodes]) if (!kept.has(node)) node.remove();
      let cursor = inner.firstChild;
      for (const node of order) {
        if (node === cursor) cursor = cursor.nextSibling;
        else inner.insertBefore(node, cursor);
      }
    } else {
      inner.replaceChildren(...order);
    }
    this.pane.images.want(wanted);
    return nodes;
  }

  // The header lies outside the scrolling list: while the list shows its scroll bar the header leaves the
  // same gutter, so its columns stay over the rows' columns. The bar's width is measured only when it comes
  // or goes, which is when the width read before this drawing is out of date too.
  fitDetailsColumns(width, overflows) {
    const pane = this.pane;
    if (width <= 0) return;
    let inner = width;
    if (overflows !== this.listOverflows) {
      this.listOverflows = overflows;
      const gutter = Math.max(0, pane.viewport.offsetWidth - pane.viewport.clientWidth);
      pane.header.style.paddingRight = gutter > 0 ? `${gutter}px` : '';
      inner = pane.viewport.clientWidth;
    }
    const room = inner - ROW_MARK_WIDTH - NAME_MIN_WIDTH;
    pane.root.classList.toggle('cols-no-date', room < SIZE_COLUMN + DATE_COLUMN);
    pane.root.classList.toggle('cols-no-size', room < SIZE_COLUMN);
  }

  drawIcons(view, width, height, previous = null, scrolled = false) {
    const pane = this.pane;
    const layout = this.iconLayout(width, height);
    if (!scrolled) {
      // Columns grow sideways: there the room follows the last column, not the last row.
      const columns = ICON_VIEW_METRICS[view]?.flow === 'column';
      const roomW = columns ? BACKGROUND_ROOM : 0;
      pane.inner.style.height = `${Math.max(layout.totalH + (columns ? 0 : BACKGROUND_ROOM), height)}px`;
      pane.inner.style.width = layout.totalW + roomW > width ? `${layout.totalW + roomW}px` : '100%';
    }
    const sized = width > 0 || height > 0;
    const rect = { top: pane.viewport.scrollTop, left: pane.viewport.scrollLeft, width, height };
    const headers = sized ? visibleGroupHeaders(layout, rect, HEADER_MARGIN) : layout.blocks.filter((b) => b.headerH > 0);
    const cells = sized ? visibleCells(layout, rect, ICON_MARGIN) : layout.cells;
    const headerWidth = Math.max(layout.totalW, width);
    const items = [];
    for (const block of headers) {
      const index = layout.blocks.indexOf(block);
      items.push({ key: `group:${index}`, item: block, entry: null, index });
    }
    for (const cell of cells) items.push({ key: `cell:${cell.entry.path}`, item: cell, entry: cell.entry, index: 0 });
    const headerBox = (block) => ({ top: block.top, height: block.headerH, width: headerWidth, icon: true });
    const nodes = this.placeRows(items, previous, scrolled, {
      build: (item, index) => (item.entry ? iconCell(pane, item, view) : groupRow(item, index, headerBox(item))),
      patch: (node, was, item, index) =>
        item.entry ? patchIconCell(pane, node, was, item, view) : !was.entry && patchGroupRow(node, item, index, headerBox(item)),
    });
    this.drawnList = { view, source: layout, width, height, nodes };
  }

  iconLayout(width, height) {
    const view = this.pane.currentView;
    const cache = this.layoutCache;
    if (cache && cache.view === view && cache.width === width && cache.height === height) return cache.layout;
    const { entries, groups } = this.pane.listView();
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

  // At most one drawing per SCROLL_REDRAW_MS, and one trailing drawing, so that the position where a fast
  // scroll stops is always drawn.
  onScroll() {
    const wait = SCROLL_REDRAW_MS - (now() - this.lastScrollRenderMs);
    if (wait <= 0) {
      clearTimeout(this.scrollTimer);
      this.scrollTimer = null;
      this.lastScrollRenderMs = now();
      this.renderScrolled();
      return;
    }
    if (this.scrollTimer === null) {
      this.scrollTimer = setTimeout(() => {
        this.scrollTimer = null;
        this.lastScrollRenderMs = now();
        this.renderScrolled();
      }, wait);
    }
  }

  /** The cell size and the room of an icon view, or null in the details view or before the first layout. */
  iconGridInfo() {
    const pane = this.pane;
    const metrics = ICON_VIEW_METRICS[pane.currentView];
    const width = pane.viewport.clientWidth;
    const height = pane.viewport.clientHeight;
    if (!metrics || (!width && !height)) return null;
    return { itemW: metrics.itemW, itemH: metrics.itemH, width, height };
  }

  scrollEntryIntoView(path) {
    const pane = this.pane;
    const vp = pane.viewport;
    const height = vp.clientHeight;
    if (pane.currentView === 'details') {
      const index = pane.rowIndexOf(path);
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
    this.pane.renderRows();
  }

  dispose() {
    this.disposables.dispose();
    clearTimeout(this.scrollTimer);
  }
}
