// The transient aids painted over a board canvas while a tile moves or resizes: alignment guides, the
// outline of an edge-snap zone, the layout-template panel and the ghost of the template under the pointer.
// It holds no board state; the surface says what to show. Whatever appears or goes is announced with the
// window event "kelo:overlay", because the desktop host must then report its clickable areas again.
import { notifyOverlayChange } from '../../kit/contextMenu.js';
import { el } from '../../kit/domKit.js';
import { templateRects } from '../model/boardGeometry.js';

const percent = (fraction) => `${fraction * 100}%`;

export class BoardOverlay {
  /**
   * @param {HTMLElement} root  the canvas every aid is appended to
   * @param {(element: HTMLElement, rect: {x, y, w, h}) => void} place  gives an element a canvas rectangle
   */
  constructor(root, place) {
    this.root = root;
    this.place = place;
    this.guides = null;
    this.snapPreview = null;
    this.layoutsPanel = null;
    this.layoutGhost = null;
  }

  showGuides(guides) {
    this.guides ??= el('div.float-guides');
    const lines = [
      ...(guides?.v ?? []).map((x) => el('div.float-guide.guide-v', { style: { left: `${x}px` } })),
      ...(guides?.h ?? []).map((y) => el('div.float-guide.guide-h', { style: { top: `${y}px` } })),
    ];
    this.guides.replaceChildren(...lines);
    if (this.guides.parentNode !== this.root) this.root.append(this.guides);
    this.notifyOverlayChange();
  }

  hideGuides() {
    if (!this.guides) return;
    this.guides.remove();
    this.guides = null;
    this.notifyOverlayChange();
  }

  showSnapPreview(rect) {
    this.snapPreview ??= el('div.float-snap-preview');
    this.place(this.snapPreview, rect);
    if (this.snapPreview.parentNode !== this.root) this.root.append(this.snapPreview);
    this.notifyOverlayChange();
  }

  hideSnapPreview() {
    if (!this.snapPreview) return;
    this.snapPreview.remove();
    this.snapPreview = null;
    this.notifyOverlayChange();
  }

  /** handlers: {onHover(template), onLeave(template)}; a panel already shown stays as it is. */
  showLayouts(templates, W, H, handlers = {}) {
    if (this.layoutsPanel) return;
    const panel = el('div.snap-layouts');
    for (const template of templates ?? []) {
      const button = el(
        'button.snap-tpl',
        { type: 'button', title: template.label, dataset: { tpl: template.id } },
        [
          ...template.zones.map((zone) =>
            el('span.snap-tpl-cell', {
              style: { left: percent(zone.x), top: percent(zone.y), width: percent(zone.w), height: percent(zone.h) },
            }),
          ),
          el('span.snap-tpl-label', {}, template.label),
        ],
      );
      button.addEventListener('mouseenter', () => {
        for (const other of panel.querySelectorAll('.snap-tpl.active')) other.classList.remove('active');
        button.classList.add('active');
        this.showLayoutGhost(template, W, H);
        handlers.onHover?.(template);
      });
      button.addEventListener('mouseleave', () => {
        for (const other of panel.querySelectorAll('.snap-tpl.active')) other.classList.remove('active');
        this.clearLayoutGhost();
        handlers.onLeave?.(template);
      });
      panel.append(button);
    }
    this.layoutsPanel = panel;
    this.root.append(panel);
    this.notifyOverlayChange();
  }

  hideLayouts() {
    const shown = Boolean(this.layoutsPanel);
    this.layoutsPanel?.remove();
    this.layoutsPanel = null;
    this.layoutGhost?.remove();
    this.layoutGhost = null;
    if (shown) this.notifyOverlayChange();
  }

  showLayoutGhost(template, W, H) {
    this.clearLayoutGhost();
    const ghost = el('div.snap-ghost');
    for (const rect of templateRects(template, W, H)) {
      const zone = el('span.float-snap-preview.ghost');
      this.place(zone, rect);
      ghost.append(zone);
    }
    this.layoutGhost = ghost;
    this.root.append(ghost);
    this.notifyOverlayChange();
  }

  clearLayoutGhost() {
    if (!this.layoutGhost) return;
    this.layoutGhost.remove();
    this.layoutGhost = null;
    this.notifyOverlayChange();
  }

  clear() {
    this.hideGuides();
    this.hideSnapPreview();
    this.hideLayouts();
  }

  /** The canvas was emptied, which took the elements with it: only the references are left to drop. */
  forget() {
    this.guides = null;
    this.snapPreview = null;
    this.layoutsPanel = null;
    this.layoutGhost = null;
  }

  notifyOverlayChange() {
    notifyOverlayChange();
  }
}
