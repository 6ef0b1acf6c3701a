// The drop-down under the top bar's "画板" button: the desktop board and every saved board, each row with
// its actions. It draws from the host's documents each time it opens, and again while open after an action
// changed them. A drawing that is overtaken by a newer one stops at its next answer, so however drawings
// overlap the panel ends with one head and one list.
//
// host: {boardClient: list, load, desktop; shownId(): the board the window shows;
//        open(id), saveCurrent(), rename(id), overwrite(id, name), remove(id), openWindow(id), openDesktop()}.
import { showContextMenu } from '../../kit/contextMenu.js';
import { el } from '../../kit/domKit.js';
import { MENU_ICONS } from '../../kit/icons.js';
import { addDisposableListener, DisposableStore, MutableDisposable, toDisposable } from '../../kit/lifecycle.js';
import { DESKTOP_BOARD_ID, normalizeBoard } from '../model/boardModel.js';
import {
  boardMenuPlan,
  boardSubtitle,
  desktopSubtitle,
  MENU_TEXTS,
  PANEL_TEXTS,
  rowName,
} from './model/panelModel.js';
import { boardIcon, moreIcon } from './panelIcons.js';

const ROW_MENU_OFFSET = 4;
// Presses on what the panel itself opened (its row menu, its dialogs, the toast) are not outside it.
const OWN_LAYERS = '#menu-layer, #modal-layer, #toast-bar';

export class BoardPanel {
  constructor(host) {
    this.host = host;
    this.disposables = new DisposableStore();
    this.outsideWatch = this.disposables.add(new MutableDisposable());
    this.menu = this.disposables.add(new MutableDisposable());
    this.generation = 0;
    this.element = el('div.fav-panel', { style: { display: 'none' } });
    // A press in the panel is neither a press outside it nor the start of a window drag on the top bar.
    this.disposables.add(addDisposableListener(this.element, 'mousedown', (event) => event.stopPropagation()));
    this.disposables.add(toDisposable(() => this.element.remove()));
  }

  get isOpen() {
    return this.element.style.display === 'block';
  }

  /** The board button's click: closes an open panel, else draws and shows it under the button. */
  toggle(event, button) {
    if (this.isOpen) {
      this.hide();
      return;
    }
    event?.stopPropagation();
    this.render().catch((error) => console.error('failed to draw the board panel', error));
    this.show(button);
  }

  show(button) {
    this.element.style.display = 'block';
    const parent = this.element.offsetParent ?? this.element.parentElement;
    const edge = parent ? parent.getBoundingClientRect().right : window.innerWidth;
    const right = button ? edge - button.getBoundingClientRect().right : 0;
    this.element.style.right = `${Math.round(right)}px`;
    // The press that opened the panel is still going on: watch from the next turn on. A press on the board
    // button is left to its click, which closes the panel: hiding it here would let that click open it again.
    const timer = setTimeout(() => {
      this.outsideWatch.value = addDisposableListener(document, 'mousedown', (press) => {
        const target = press.target;
        if (target?.closest?.(OWN_LAYERS) || this.element.contains(target) || button?.contains(target)) return;
        this.hide();
      });
    }, 0);
    this.outsideWatch.value = toDisposable(() => clearTimeout(timer));
  }

  hide() {
    this.outsideWatch.clear();
    this.menu.clear();
    this.element.style.display = 'none';
  }

  renderIfOpen() {
    if (!this.isOpen) return Promise.resolve();
    return this.render().catch((error) => console.error('failed to draw the board panel', error));
  }

  async render() {
    const generation = ++this.generation;
    const current = () => generation === this.generation && !this.disposables.isDisposed;
    this.element.replaceChildren(this.head());
    let list;
    try {
      list = await this.host.boardClient.list();
    } catch (error) {
      console.warn('failed to list the boards', error);
      return;
    }
    if (!current()) return;
    const rows = el('div.fav-list');
    const desktop = await this.loadDesktop();
    if (!current()) return;
    if (desktop) rows.append(this.desktopRow(desktop));
    const entries = Array.isArray(list) ? list : [];
    if (entries.length === 0) {
      rows.append(
        el('div.fav-empty', {}, [
          el('div.fav-empty-text', {}, PANEL_TEXTS.empty),
          el('button.fav-empty-btn', { type: 'button', onclick: () => this.host.saveCurrent() }, PANEL_TEXTS.emptyButton),
        ]),
      );
    }
    for (const entry of entries) {
      let board;
      try {
        board = normalizeBoard(await this.host.boardClient.load(entry.id));
      } catch {
        board = null;
      }
      if (!current()) return;
      if (board) rows.append(this.boardRow(entry, board, entry.id === this.host.shownId()));
    }
    this.element.append(rows);
  }

  head() {
    return el('div.fav-head', {}, [
      el('div.fav-title', {}, PANEL_TEXTS.title),
      el(
        'button.fav-add-cur',
        { type: 'button', title: PANEL_TEXTS.saveCurrentTitle, onclick: () => this.host.saveCurrent() },
        PANEL_TEXTS.saveCurrent,
      ),
    ]);
  }

  async loadDesktop() {
    try {
      return normalizeBoard(await this.host.boardClient.desktop());
    } catch (error) {
      console.error('failed to load the desktop board', error);
      return null;
    }
  }

  desktopRow(board) {
    return el('div.fav-row.fav-desktop-row', { dataset: { boardId: DESKTOP_BOARD_ID }, title: PANEL_TEXTS.desktopTitle }, [
      el('span.fav-layout-ic', { title: PANEL_TEXTS.desktopName }, MENU_ICONS.desktop()),
      el('div.fav-main', { onclick: () => this.host.openDesktop() }, [
        el('div.fav-name', {}, el('span', {}, PANEL_TEXTS.desktopName)),
        el('div.fav-sub', {}, desktopSubtitle(board)),
      ]),
    ]);
  }

  boardRow(entry, board, shown) {
    const title = rowName(board.name, shown);
    const more = el(
      'button.fav-act.fav-more',
      {
        type: 'button',
        title: PANEL_TEXTS.more,
        'aria-label': PANEL_TEXTS.more,
        onclick: (event) => {
          event.stopPropagation();
          this.menu.value = showContextMenu(event.clientX, event.clientY + ROW_MENU_OFFSET, this.menuItems(entry, board, shown));
        },
      },
      moreIcon(),
    );
    return el(shown ? 'div.fav-row.current' : 'div.fav-row', { dataset: { boardId: entry.id } }, [
      el('span.fav-layout-ic', { title: PANEL_TEXTS.boardIconTitle }, boardIcon()),
      el('div.fav-main', { title, onclick: () => (shown ? undefined : this.host.open(entry.id)) }, [
        // Only the name is cut short: the mark of the shown board stays in view beside it.
        el('div.fav-name', {}, [
          el('span', {}, board.name),
          shown ? el('span.fav-current-mark', {}, PANEL_TEXTS.shownSuffix) : null,
        ]),
        el('div.fav-sub', {}, boardSubtitle(board)),
      ]),
      el('div.fav-actions', {}, more),
    ]);
  }

  menuItems(entry, board, shown) {
    const id = entry.id;
    const actions = {
      openWindow: { label: MENU_TEXTS.openWindow, icon: MENU_ICONS.window, action: () => this.host.openWindow(id) },
      overwrite: { label: MENU_TEXTS.overwrite, icon: MENU_ICONS.overwrite, action: () => this.host.overwrite(id, board.name) },
      rename: { label: MENU_TEXTS.rename, icon: MENU_ICONS.rename, action: () => this.host.rename(id) },
      remove: { label: MENU_TEXTS.remove, icon: MENU_ICONS.trash, action: () => this.host.remove(id) },
    };
    return boardMenuPlan(shown).map((step) =>
      step.separator ? { separator: true } : { ...actions[step.item], disabled: step.disabled, danger: step.danger },
    );
  }

  dispose() {
    this.generation += 1;
    this.disposables.dispose();
  }
}
