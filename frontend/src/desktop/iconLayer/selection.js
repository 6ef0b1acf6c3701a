// Selection on the desktop icon layer under the mouse: presses on icons, the marquee over the background,
// double clicks that open, and Ctrl+wheel that changes the icon size. The state lives on the layer (its
// selection, anchor, focusKey, showFocusRing and marquee fields); this view changes it and keeps the drawn
// icons' classes in step.
import { el } from '../../kit/domKit.js';
import { addDisposableListener, DisposableStore, toDisposable } from '../../kit/lifecycle.js';
import { wheelIconSize } from '../model/keys.js';
import * as rules from '../model/selection.js';

export const ICON_SELECTOR = '.desk-loose-icon';
export const RENAME_INPUT_SELECTOR = '.desk-loose-name-input';

const hasModifier = (event) => Boolean(event.ctrlKey || event.metaKey || event.shiftKey);

const closest = (target, selector) => (target && typeof target.closest === 'function' ? target.closest(selector) : null);

export class IconSelection {
  /**
   * @param {object} layer  the DesktopIconLayer
   * @param {{window?: Window, onPressIcon?: (event) => void, changeSetting?: (patch) => Promise<void>}} [options]
   *   onPressIcon arms the drag of the selected icons once a press has settled the selection.
   */
  constructor(layer, options = {}) {
    this.layer = layer;
    this.window = options.window ?? globalThis.window;
    this.onPressIcon = options.onPressIcon ?? (() => {});
    this.changeSetting = options.changeSetting ?? (async () => {});
    this.disposables = new DisposableStore();
    this.marqueeListeners = this.disposables.add(new DisposableStore());
    this.disposables.add(toDisposable(() => this.endMarquee(false)));
  }

  /** Hooks the root's and the window's mouse events; the layer calls it once its root exists. */
  listen() {
    const root = this.layer.root;
    const d = this.disposables;
    d.add(addDisposableListener(this.window, 'mousedown', (e) => this.onWindowMouseDown(e), true));
    d.add(addDisposableListener(root, 'mousedown', (e) => this.onMouseDown(e)));
    d.add(addDisposableListener(root, 'dblclick', (e) => this.onDoubleClick(e)));
    d.add(addDisposableListener(root, 'wheel', (e) => this.onWheel(e), { passive: false }));
  }

  // ---- state ----

  get state() {
    const { selection, anchor, focusKey, showFocusRing } = this.layer;
    return { selection, anchor, focusKey, showFocusRing };
  }

  set state(next) {
    this.layer.selection = next.selection;
    this.layer.anchor = next.anchor;
    this.layer.focusKey = next.focusKey;
    this.layer.showFocusRing = next.showFocusRing;
    this.updateSelectionClasses();
  }

  visibleKeys() {
    return this.layer.visibleEntries().map((item) => item.key);
  }

  selectOnly(key) {
    this.state = rules.selectOnly(this.state, key);
  }

  toggleSelection(key) {
    this.state = rules.toggleSelection(this.state, key);
  }

  selectRange(key) {
    this.state = rules.selectRange(this.state, key, this.visibleKeys());
  }

  clearSelection() {
    this.state = rules.clearSelection(this.state);
  }

  /** The drawn icon element of a key, or null. */
  iconElement(key) {
    for (const icon of this.layer.root.querySelectorAll(ICON_SELECTOR)) if (icon.dataset.key === key) return icon;
    return null;
  }

  updateSelectionClasses() {
    const { selection, focusKey, showFocusRing } = this.layer;
    for (const icon of this.layer.root.querySelectorAll(ICON_SELECTOR)) {
      const key = icon.dataset.key;
      icon.classList.toggle('selected', selection.has(key));
      icon.classList.toggle('keyboard-focus', Boolean(showFocusRing) && focusKey === key);
    }
  }

  // ---- mouse ----

  onWindowMouseDown(event) {
    if (hasModifier(event)) return;
    if (closest(event.target, ICON_SELECTOR) || closest(event.target, RENAME_INPUT_SELECTOR)) return;
    this.clearSelection();
  }

  onMouseDown(event) {
    if (event.button !== 0 || closest(event.target, RENAME_INPUT_SELECTOR)) return;
    const icon = closest(event.target, ICON_SELECTOR);
    if (!icon) {
      this.beginMarquee(event);
      return;
    }
    // A press on an icon must not start a text selection across the desktop, and it keeps the focus off the
    // icon so that F2 and Enter reach the layer; a field of a tile pane that held the focus lets it go, or
    // the keys typed next would still go to the pane.
    event.preventDefault();
    const active = this.window.document?.activeElement;
    if (active && active !== this.window.document.body && !this.layer.root.contains(active)) active.blur?.();
    const shift = Boolean(event.shiftKey);
    const ctrl = Boolean(event.ctrlKey || event.metaKey);
    this.state = rules.pressOnIcon(this.state, icon.dataset.key, { shift, ctrl }, this.visibleKeys());
    this.onPressIcon(event);
  }

  onDoubleClick(event) {
    if (closest(event.target, RENAME_INPUT_SELECTOR)) return;
    const icon = closest(event.target, ICON_SELECTOR);
    if (!icon) return;
    const path = icon.dataset.path ?? '';
    if (path.startsWith('::')) this.layer.host.openShellItem(path);
    else this.layer.host.open(path);
  }

  onWheel(event) {
    if (!event.ctrlKey || !event.deltaY) return;
    event.preventDefault();
    event.stopPropagation();
    const next = wheelIconSize(this.layer.iconSize, event.deltaY);
    if (next) this.changeSetting({ iconSize: next });
  }

  // ---- marquee ----

  beginMarquee(event) {
    if (!hasModifier(event)) this.clearSelection();
    this.endMarquee(false);
    this.layer.marquee = {
      startX: event.clientX,
      startY: event.clientY,
      el: el('div.desk-marquee'),
      base: new Set(this.layer.selection),
      moved: false,
    };
    const l = this.marqueeListeners;
    l.add(addDisposableListener(this.window, 'mousemove', (e) => this.onMarqueeMove(e), true));
    l.add(addDisposableListener(this.window, 'mouseup', () => this.endMarquee(true), true));
  }

  onMarqueeMove(event) {
    const marquee = this.layer.marquee;
    if (!marquee) return;
    const start = { x: marquee.startX, y: marquee.startY };
    const point = { x: event.clientX, y: event.clientY };
    if (!marquee.moved) {
      if (!rules.marqueeMoved(start, point)) return;
      marquee.moved = true;
      this.layer.root.append(marquee.el);
    }
    const rect = rules.spanRect(start, point);
    const origin = this.layer.root.getBoundingClientRect();
    Object.assign(marquee.el.style, {
      left: `${rect.left - origin.left}px`,
      top: `${rect.top - origin.top}px`,
      width: `${rect.width}px`,
      height: `${rect.height}px`,
    });
    const icons = [...this.layer.root.querySelectorAll(ICON_SELECTOR)].map((icon) => {
      const box = icon.getBoundingClientRect();
      return { key: icon.dataset.key, rect: { left: box.left, top: box.top, right: box.right, bottom: box.bottom } };
    });
    this.layer.selection = rules.marqueeSelection(marquee.base, icons, rect);
    this.updateSelectionClasses();
  }

  /** Ends a marquee; `released` tells the host that the drawn selection may have changed. */
  endMarquee(released) {
    const marquee = this.layer.marquee;
    this.marqueeListeners.clear();
    if (!marquee) return;
    this.layer.marquee = null;
    marquee.el.remove();
    if (released) this.layer.host.changed();
  }

  dispose() {
    this.disposables.dispose();
  }
}
