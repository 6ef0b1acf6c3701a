// The global quick search: a box over the main window that searches names below the active pane's folder
// while the user types, and hands a picked hit to the page.
import { el } from '../../kit/domKit.js';
import { MENU_ICONS } from '../../kit/icons.js';
import { isComposingKey } from '../../kit/keyGuards.js';
import { addDisposableListener, DisposableStore, disposableTimeout, MutableDisposable } from '../../kit/lifecycle.js';
import { filesApi } from '../../host/filesApi.js';
import { localStore } from '../../store/localSettings.js';
import {
  hitKind,
  hitMeta,
  idleStatus,
  isSearchable,
  movedIndex,
  pickTarget,
  resultStatus,
  SEARCH_DEBOUNCE_MS,
  SEARCH_LIMIT,
  SEARCH_ROWS,
  SEARCH_TEXTS,
} from './model/searchModel.js';
import { keyName } from '../../kit/keyNames.js';

export { SEARCH_TEXTS };

/** What the overlay asks of the page: the search command and the user's show-hidden choice. */
export const searchHost = Object.freeze({
  searchFiles: (root, query, limit, skipHidden) => filesApi.searchFiles(root, query, limit, skipHidden),
  showHidden: () => Boolean(localStore.settings.showHidden),
});

const errorText = (error) => (typeof error === 'string' ? error : (error?.message ?? String(error)));

export class SearchOverlay {
  /**
   * @param host {searchFiles(root, query, limit, skipHidden), showHidden()}
   * @param options {onPick({path, select})}: called after the overlay has closed
   */
  constructor(host = searchHost, { onPick } = {}) {
    this.host = host;
    this.onPick = typeof onPick === 'function' ? onPick : () => {};
    this.disposables = new DisposableStore();
    this.timer = this.disposables.add(new MutableDisposable());
    this.focusTimer = this.disposables.add(new MutableDisposable());
    this.hits = [];
    this.reqId = 0;
    this.unavailable = '';

    this.input = el('input.search-input', {
      type: 'text',
      placeholder: SEARCH_TEXTS.placeholder,
      spellcheck: 'false',
      autocomplete: 'off',
    });
    this.status = el('div.search-status');
    this.results = el('div.search-results');
    const closeButton = el(
      'button.icon-btn',
      { type: 'button', title: SEARCH_TEXTS.close, 'aria-label': SEARCH_TEXTS.close, onclick: () => this.close() },
      MENU_ICONS.close(),
    );
    this.box = el('div.search-box', { role: 'dialog', 'aria-label': SEARCH_TEXTS.title }, [
      el('div.search-head', {}, [el('span.search-title', {}, SEARCH_TEXTS.title), closeButton]),
      this.input,
      this.status,
      this.results,
    ]);
    this.root = el('div.search-overlay', { style: { display: 'none' } }, this.box);

    this.disposables.add(
      addDisposableListener(this.root, 'mousedown', (event) => {
        if (event.target === this.root) this.close();
      }),
    );
    this.disposables.add(addDisposableListener(this.input, 'keydown', (event) => this.onKey(event)));
    this.disposables.add(addDisposableListener(this.input, 'input', () => this.schedule()));
    this.disposables.add(() => this.root.remove());
  }

  get element() {
    return this.root;
  }

  get isOpen() {
    return this.root.isConnected && this.root.style.display !== 'none';
  }

  /** Shows the overlay for `root`; with `unavailable`, a text saying why there is nothing to search, instead. */
  open(root, unavailable = '') {
    if (this.disposables.isDisposed) return;
    this.root.dataset.root = String(root ?? '');
    if (!this.root.isConnected) (document.getElementById('modal-layer') ?? document.body).append(this.root);
    this.stop();
    this.root.style.display = 'flex';
    this.root.classList.add('open');
    this.input.value = '';
    // Without a range nothing can be typed in, and nothing is asked: the reason stays on the status line.
    this.unavailable = String(unavailable ?? '');
    this.input.readOnly = Boolean(this.unavailable);
    this.hits = [];
    this.results.replaceChildren();
    this.status.textContent = this.unavailable || idleStatus('', this.root.dataset.root);
    // The key that opened the overlay is still being handled; focusing now would hand it to the input.
    this.focusTimer.value = disposableTimeout(() => this.input.focus(), 0);
  }

  close() {
    this.stop();
    this.focusTimer.clear();
    this.root.style.display = 'none';
    this.root.classList.remove('open');
  }

  dispose() {
    this.stop();
    this.disposables.dispose();
  }

  // Ends the search under way: a pending keystroke is forgotten and an answer still to come is dropped.
  stop() {
    this.timer.clear();
    this.reqId += 1;
  }

  onKey(event) {
    event.stopPropagation();
    if (isComposingKey(event)) return;
    if (keyName(event) === 'Escape') {
      this.close();
    } else if (keyName(event) === 'Enter') {
      if (this.hits.length > 0) this.pick(this.hits[0]);
    } else if (keyName(event) === 'ArrowDown') {
      event.preventDefault();
      this.moveSelection(1);
    }
  }

  schedule() {
    this.timer.value = disposableTimeout(() => {
      this.timer.clear();
      this.run();
    }, SEARCH_DEBOUNCE_MS);
  }

  async run() {
    const query = this.input.value.trim();
    const root = this.root.dataset.root ?? '';
    const id = ++this.reqId;
    if (this.unavailable) {
      this.status.textContent = this.unavailable;
      return;
    }
    if (!isSearchable(query)) {
      this.hits = [];
      this.results.replaceChildren();
      this.status.textContent = idleStatus(query, root);
      return;
    }
    this.status.textContent = SEARCH_TEXTS.searching;
    let hits;
    try {
      hits = await this.host.searchFiles(root, query, SEARCH_LIMIT, !this.host.showHidden());
    } catch (error) {
      if (id === this.reqId) this.status.textContent = SEARCH_TEXTS.failed + errorText(error);
      return;
    }
    if (id !== this.reqId) return;
    this.hits = Array.isArray(hits) ? hits : [];
    this.render(query);
  }

  render(query) {
    this.results.replaceChildren();
    this.status.textContent = resultStatus(query, this.hits.length);
    const rows = this.hits.slice(0, SEARCH_ROWS).map((hit) => this.row(hit));
    this.results.append(...rows);
  }

  row(hit) {
    const row = el('div.search-item', {}, [
      el(`span.file-ic.kind-${hitKind(hit)}`),
      el('div.search-item-main', {}, [
        el('div.search-item-name', { title: hit.path }, hit.name),
        el('div.search-item-path', {}, hit.path),
      ]),
      el('div.search-item-meta', {}, hitMeta(hit)),
    ]);
    row.addEventListener('click', () => this.markRow(row));
    row.addEventListener('dblclick', () => this.pick(hit));
    return row;
  }

  markRow(row) {
    for (const other of this.results.children) other.classList.toggle('selected', other === row);
  }

  moveSelection(n) {
    const rows = [...this.results.children];
    const next = movedIndex(
      rows.findIndex((row) => row.classList.contains('selected')),
      n,
      rows.length,
    );
    if (next < 0) return;
    this.markRow(rows[next]);
    rows[next].scrollIntoView?.({ block: 'nearest' });
  }

  pick(hit) {
    this.close();
    this.onPick(pickTarget(hit));
  }
}
