// The pointer on the canvas's frames: a press makes the tile active and starts a move by the title bar or a
// resize by a handle (a locked tile stays put), a click on a title-bar button does what the button says, and
// a double click on the bar edits the title (on its text) or rolls the tile up or out; a press that moved the
// tile is a move and nothing else, never half of a double click.
import { PressTracker } from '../../files/pane/pressTracker.js';
import { addDisposableListener, DisposableStore } from '../../kit/lifecycle.js';
import { startMove, startResize } from './frameGestures.js';
import { toggledViewMode } from './model/surfaceModel.js';

export class FramePointer {
  /** @param {object} surface  the BoardSurface whose canvas takes the pointer */
  constructor(surface) {
    this.surface = surface;
    this.disposables = new DisposableStore();
    const { root } = surface;
    this.presses = this.disposables.add(new PressTracker(root));
    this.disposables.add(addDisposableListener(root, 'mousedown', (event) => this.onMouseDown(event)));
    this.disposables.add(addDisposableListener(root, 'click', (event) => this.onClick(event)));
    this.disposables.add(addDisposableListener(root, 'dblclick', (event) => this.onDoubleClick(event)));
  }

  /** The frame of the surface's own canvas that holds the target, with its tile id; else null. */
  frameTileOf(target) {
    const frame = target?.closest?.('.float-tile');
    if (!frame || frame.parentNode !== this.surface.root) return null;
    const id = frame.dataset.tile;
    return this.surface.panes.has(id) ? { frame, id } : null;
  }

  onMouseDown(event) {
    if (event.button !== 0 || event.target.closest?.('.float-bar-title-input')) return;
    const hit = this.frameTileOf(event.target);
    if (!hit) return;
    const { frame, id } = hit;
    const surface = this.surface;
    surface.setActive(id);
    if (event.target.closest('.float-bar-btn')) return;
    if (surface.tileById(id)?.locked) return;
    const handle = event.target.closest('.float-resize');
    if (handle && handle.parentNode === frame) {
      event.preventDefault();
      startResize(surface, event, id, handle.dataset.edges);
    } else if (event.target.closest('.float-bar')) {
      event.preventDefault();
      startMove(surface, event, id);
    }
  }

  onClick(event) {
    const button = event.target.closest?.('.float-bar-btn');
    const hit = button && this.frameTileOf(button);
    if (!hit) return;
    event.stopPropagation();
    const { id } = hit;
    const surface = this.surface;
    switch (button.dataset.act) {
      case 'view':
        surface.setTileViewMode(id, toggledViewMode(surface.tileById(id)?.viewMode));
        break;
      case 'roll':
        surface.toggleRolledUp(id);
        break;
      case 'rule':
        surface.host.onEditSmartRule?.(id);
        break;
      case 'more':
        surface.openTileMenu(id, button);
        break;
      default:
        surface.toggleLocked(id);
    }
  }

  onDoubleClick(event) {
    const bar = event.target.closest?.('.float-bar');
    if (!bar || event.target.closest('.float-bar-btn') || event.target.closest('.float-bar-title-input')) return;
    if (!this.presses.isDoubleClick()) return;
    const hit = this.frameTileOf(bar);
    if (!hit) return;
    if (event.target.closest('.float-bar-title')) this.surface.beginTitleEdit(hit.id);
    else this.surface.toggleRolledUp(hit.id);
  }

  dispose() {
    this.disposables.dispose();
  }
}
