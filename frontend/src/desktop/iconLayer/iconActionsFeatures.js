// What the desktop icon layer does under the user's hands, as one object the layer holds: selection and the
// marquee, the keyboard, icon drags and the shell kept in step, the menus and the file actions. The layer
// draws and places; these views read and change its state fields and call back into it.
//
// The layer gives them (fields) root, host, entries, virtualKeys, positions, nativePositions, selection,
// anchor, focusKey, showFocusRing, marquee, drag, probingNative, typeAhead, typeAheadAt, editing, destroyed,
// desktopRoot, confirmFileDelete, showDesktopIcons, nativeSnapToGrid, iconSize, iconSizeSetting, cell,
// sortBy, sortDescending, autoArrange, nativeAutoArrange, pendingAutoArrange; (methods) visibleEntries(),
// render(), refresh(force), savePositions(), reflowAuto(), applySort(sortBy), setIconSizeSetting(size),
// gridInset(), positionRect(point), tileRects(), nearestFreeCell(x, y, occupied, tiles).
import { addDisposableListener, DisposableStore } from '../../kit/lifecycle.js';
import { pruneToVisible } from '../model/selection.js';
import { IconActions } from './iconActions.js';
import { IconMenus } from './iconMenus.js';
import { IconKeys } from './keys.js';
import { IconSelection } from './selection.js';
import { ShellStep } from './shellStep.js';

export class DesktopIconFeatures {
  /**
   * @param {object} layer  the DesktopIconLayer
   * @param {{api?: object, window?: Window, undoStack?: object, confirm?: Function, loadSettings?: Function,
   *          saveSettings?: Function, subscribeTransfers?: Function, transferWait?: object}} [options]
   */
  constructor(layer, options = {}) {
    this.layer = layer;
    this.window = options.window ?? globalThis.window;
    this.disposables = new DisposableStore();
    const d = this.disposables;
    this.shellStep = d.add(new ShellStep(layer, options));
    this.selection = d.add(
      new IconSelection(layer, {
        ...options,
        onPressIcon: (event) => this.shellStep.arm(event),
        changeSetting: (patch) => this.menus.changeSetting(patch),
      }),
    );
    this.actions = d.add(new IconActions(layer, { ...options, selectOnly: (key) => this.selection.selectOnly(key) }));
    this.menus = d.add(
      new IconMenus(layer, {
        ...options,
        actions: this.actions,
        shellStep: this.shellStep,
        selectOnly: (key) => this.selection.selectOnly(key),
      }),
    );
    this.keys = d.add(new IconKeys(layer, { ...options, selection: this.selection, actions: this.actions }));
  }

  /** Hooks the root's and the window's events; call once the layer's root exists. */
  listen() {
    this.selection.listen();
    this.keys.listen();
    this.disposables.add(
      addDisposableListener(this.layer.root, 'contextmenu', (event) => this.menus.onContextMenu(event)),
    );
  }

  // ---- hooks the layer calls ----

  /** Before drawing: keys that are no longer visible leave the selection, the anchor and the focus. */
  pruneSelection(visibleKeys) {
    const next = pruneToVisible(this.selection.state, visibleKeys);
    const layer = this.layer;
    layer.selection = next.selection;
    layer.anchor = next.anchor;
    layer.focusKey = next.focusKey;
  }

  /** After drawing or when only the selection changed. */
  updateSelectionClasses() {
    this.selection.updateSelectionClasses();
  }

  /** At the end of every save of the positions. */
  syncNativePositions() {
    return this.shellStep.syncNativePositions();
  }

  applyNativeAutoArrange(flag) {
    this.shellStep.applyNativeAutoArrange(flag);
  }

  setAutoArrange(flag) {
    return this.shellStep.setAutoArrange(flag);
  }

  // ---- the layer's operations ----

  selectOnly(key) {
    this.selection.selectOnly(key);
  }

  clearSelection() {
    this.selection.clearSelection();
  }

  iconElement(key) {
    return this.selection.iconElement(key);
  }

  beginRename(key) {
    this.actions.beginRename(key);
  }

  createDesktopItem(folder) {
    return this.actions.createDesktopItem(folder);
  }

  changeSetting(patch) {
    return this.menus.changeSetting(patch);
  }

  dispose() {
    this.disposables.dispose();
  }
}
