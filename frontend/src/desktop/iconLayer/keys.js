// The desktop icon layer's keyboard. It listens on the window in the capture phase, so it sees every key
// before the host page and the tile panes; what it handles goes no further, everything else passes on.
import { ipc } from '../../host/ipcClient.js';
import { isComposingKey, keyBelongsToOverlay } from '../../kit/keyGuards.js';
import { namedKey } from '../../kit/keyNames.js';
import { addDisposableListener, DisposableStore } from '../../kit/lifecycle.js';
import {
  applyKeyboardSelection,
  currentKeyboardKey,
  desktopKeyAction,
  iconLabel,
  keyboardMenuPoint,
  moveFocusOnly,
  nextKeyByDirection,
  pageStep,
  typeSelectMatch,
  typeSelectText,
} from '../model/keys.js';
import { selectAll, toggleSelection } from '../model/selection.js';

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

function isEditable(target) {
  if (!target || target.nodeType !== 1) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || Boolean(target.isContentEditable);
}

export class IconKeys {
  /**
   * @param {object} layer  the DesktopIconLayer
   * @param {{api?: object, window?: Window, selection: import('./selection.js').IconSelection,
   *          actions: import('./iconActions.js').IconActions, changeSetting?: Function,
   *          now?: () => number}} options
   */
  constructor(layer, options) {
    this.layer = layer;
    this.api = options.api ?? ipc;
    this.window = options.window ?? globalThis.window;
    this.selection = options.selection;
    this.actions = options.actions;
    this.now = options.now ?? (() => Date.now());
    this.disposables = new DisposableStore();
  }

  listen() {
    this.disposables.add(addDisposableListener(this.window, 'keydown', (e) => this.onKeyDown(e), true));
  }

  get document() {
    return this.window.document;
  }

  /** The keyboard is the layer's while nothing, the page body or something inside the layer has the focus. */
  ownsDesktopKeyboard() {
    const active = this.document.activeElement;
    return !active || active === this.document.body || this.layer.root.contains(active);
  }

  visibleItems() {
    return this.layer.visibleEntries();
  }

  onKeyDown(event) {
    const layer = this.layer;
    if (layer.editing || layer.destroyed || isEditable(event.target) || isComposingKey(event)) return;
    // A key pressed in a menu or a dialog belongs to it, also the Escape that closes it.
    if (keyBelongsToOverlay(event, this.document)) return;
    const visible = this.visibleItems();
    const active = this.document.activeElement;
    const focused = layer.focusKey != null && visible.some((item) => item.key === layer.focusKey);
    const selectedKeys = [...layer.selection];
    const files = this.actions.selectedFilePaths();
    const action = desktopKeyAction(namedKey(event), {
      owns: this.ownsDesktopKeyboard(),
      bodyFocused: !active || active === this.document.body,
      anyVisible: visible.length > 0,
      selectedCount: selectedKeys.length,
      fileSelectedCount: files.length,
      focusRingOnFocused: Boolean(layer.showFocusRing) && focused,
      singleFileSelected: selectedKeys.length === 1 && !layer.virtualKeys.has(selectedKeys[0]),
    });
    if (!action) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    this.run(action, visible, files);
  }

  run(action, visible, files) {
    const layer = this.layer;
    const keys = visible.map((item) => item.key);
    switch (action.type) {
      case 'refresh':
        return layer.refresh(true);
      case 'newFolder':
        return this.actions.createDesktopItem(true);
      case 'undo':
        return this.actions.undoLast();
      case 'copy':
        return this.actions.copySelectionToClipboard(action.cut);
      case 'paste':
        return this.actions.pasteFromClipboard();
      case 'selectAll':
        this.selection.state = selectAll(this.selection.state, keys);
        return undefined;
      case 'clear':
        return this.selection.clearSelection();
      case 'contextMenu':
        return this.openKeyboardContextMenu();
      case 'move':
        return this.moveSelection(action.key, action.extend, visible);
      case 'focus':
        return this.moveFocusOnly(action.key, visible);
      case 'toggleFocused':
        this.selection.state = toggleSelection(this.selection.state, layer.focusKey);
        return undefined;
      case 'delete':
        return this.actions.deletePaths(files, action.permanent);
      case 'typeSelect':
        return this.typeSelect(action.char, visible);
      case 'properties':
        return this.showProperties(visible);
      case 'rename':
        return this.actions.beginRename([...layer.selection][0]);
      case 'open':
        return this.openFirstSelected(visible);
      default:
        return undefined;
    }
  }

  nextKey(key, visible) {
    const layer = this.layer;
    const points = visible.map((item) => ({ key: item.key, x: item.point.x, y: item.point.y }));
    const current = currentKeyboardKey(layer, points.map((p) => p.key));
    const primaryHeight = this.primaryHeightCss();
    const cellHeight = layer.cell?.height ?? layer.cell?.h ?? 0;
    return nextKeyByDirection(points, current, key, pageStep(primaryHeight, cellHeight));
  }

  primaryHeightCss() {
    const bounds = this.layer.host.bounds() ?? {};
    const scale = Number(bounds.scale) > 0 ? Number(bounds.scale) : 1;
    const height = Number(bounds.primary_height) || Number(bounds.height) || 0;
    return height / scale;
  }

  moveSelection(key, extend, visible) {
    const next = this.nextKey(key, visible);
    if (next == null) return;
    this.selection.state = applyKeyboardSelection(this.selection.state, next, extend);
  }

  moveFocusOnly(key, visible) {
    const next = this.nextKey(key, visible);
    if (next == null) return;
    this.selection.state = moveFocusOnly(this.selection.state, next);
  }

  typeSelect(char, visible) {
    const layer = this.layer;
    const now = this.now();
    layer.typeAhead = typeSelectText(layer.typeAhead ?? '', layer.typeAheadAt ?? 0, char, now);
    layer.typeAheadAt = now;
    const items = visible.map((item) => ({ key: item.key, label: iconLabel(item.entry, item.virtual) }));
    const found = typeSelectMatch(items, layer.anchor, layer.typeAhead);
    if (found == null) return;
    this.selection.selectOnly(found);
    layer.showFocusRing = true;
    this.selection.updateSelectionClasses();
  }

  openKeyboardContextMenu() {
    const layer = this.layer;
    const visibleKeys = new Set(layer.visibleEntries().map((item) => item.key));
    let target = layer.anchor != null && visibleKeys.has(layer.anchor) ? layer.anchor : null;
    if (target == null) for (const key of layer.selection) target = key;
    const element = (target != null && this.selection.iconElement(target)) || layer.root;
    const box = element.getBoundingClientRect();
    const point = keyboardMenuPoint(box);
    const win = this.window;
    element.dispatchEvent(
      new win.MouseEvent('contextmenu', {
        bubbles: true,
        cancelable: true,
        clientX: point.x,
        clientY: point.y,
        screenX: Math.round((win.screenX ?? 0) + point.x),
        screenY: Math.round((win.screenY ?? 0) + point.y),
      }),
    );
  }

  async showProperties(visible) {
    const selection = this.layer.selection;
    const paths = visible.filter((item) => selection.has(item.key)).map((item) => item.entry.path);
    try {
      await this.api.showProperties(paths);
    } catch (error) {
      this.layer.host.notice(errorText(error), 'error');
    }
  }

  openFirstSelected(visible) {
    const first = visible.find((item) => this.layer.selection.has(item.key));
    if (!first) return;
    if (first.virtual) this.layer.host.openShellItem(first.entry.path);
    else this.layer.host.open(first.entry.path);
  }

  dispose() {
    this.disposables.dispose();
  }
}
