// Dragging icons on the desktop icon layer and keeping the shell's hidden icons where the layer's are: a drag
// moves the selected icons, lands them on the lattice, a fence or where they were dropped, or goes over to
// the shell's own drag and drop when the pointer leaves for another program's window; every save of the
// positions moves the shell's icons along; the auto-arrange flag travels both ways.
import { iconKey } from '../../boards/model/iconKey.js';
import { saveAppSettings } from '../../app/settings/appSettings.js';
import { ipc } from '../../host/ipcClient.js';
import { addDisposableListener, DisposableStore, disposableTimeout } from '../../kit/lifecycle.js';
import {
  dragPassedThreshold,
  draggedPoint,
  dropPoints,
  nativeAutoArrangeStep,
  syncAllowed,
  syncRequest,
  unmovedKeys,
} from '../model/shellStep.js';
import { drawnCorner } from '../model/lattice.js';

export const NATIVE_DRAG_REFRESH_MS = 300;
const FENCE_SELECTOR = '.float-tile.fence';

const cellSize = (cell) => ({ width: cell?.width ?? cell?.w ?? 96, height: cell?.height ?? cell?.h ?? 98 });

/** The page's bounds as the conversions need them: origin and a scale that is a finite number above 0. */
function frame(bounds) {
  const scale = Number(bounds?.scale);
  return {
    x: Number(bounds?.origin_x) || 0,
    y: Number(bounds?.origin_y) || 0,
    scale: Number.isFinite(scale) && scale > 0 ? scale : 1,
    width: Number(bounds?.width) || 0,
    height: Number(bounds?.height) || 0,
  };
}

export function layerToScreen(point, bounds) {
  const f = frame(bounds);
  return { x: Math.round(f.x + point.x * f.scale), y: Math.round(f.y + point.y * f.scale) };
}

export class ShellStep {
  /**
   * @param {object} layer  the DesktopIconLayer
   * @param {{api?: object, window?: Window, saveSettings?: (patch) => Promise<object>}} [options]
   */
  constructor(layer, options = {}) {
    this.layer = layer;
    this.api = options.api ?? ipc;
    this.window = options.window ?? globalThis.window;
    this.saveSettings = options.saveSettings ?? saveAppSettings;
    this.disposables = new DisposableStore();
    this.dragListeners = this.disposables.add(new DisposableStore());
  }

  // ---- dragging ----

  /** After a press on an icon has settled the selection: every selected, drawn, positioned entry is dragged. */
  arm(event) {
    const layer = this.layer;
    const visible = new Map(layer.visibleEntries().map((item) => [item.key, item]));
    const items = [];
    for (const key of layer.selection) {
      const item = visible.get(key);
      const element = layer.iconElement(key);
      if (!item || !element) continue;
      const { x, y } = item.point;
      items.push({ key, path: item.entry.path, el: element, origX: x, origY: y, x, y, virtual: Boolean(item.virtual) });
    }
    this.dragListeners.clear();
    layer.drag = null;
    if (!items.length) return;
    layer.drag = { items, startX: event.clientX, startY: event.clientY, moved: false, handedNative: false };
    this.dragListeners.add(addDisposableListener(this.window, 'mousemove', (e) => this.onMouseMove(e), true));
    this.dragListeners.add(addDisposableListener(this.window, 'mouseup', (e) => this.onMouseUp(e), true));
  }

  place(item, x, y) {
    const layer = this.layer;
    const f = frame(layer.host.bounds());
    const size = { width: f.width / f.scale, height: f.height / f.scale };
    const { left, top } = drawnCorner({ x, y }, layer.gridInset(), cellSize(layer.cell), size);
    item.el.style.left = `${left}px`;
    item.el.style.top = `${top}px`;
  }

  onMouseMove(event) {
    const layer = this.layer;
    const drag = layer.drag;
    if (!drag || drag.handedNative) return;
    const dx = event.clientX - drag.startX;
    const dy = event.clientY - drag.startY;
    if (!drag.moved) {
      if (!dragPassedThreshold(dx, dy)) return;
      drag.moved = true;
      for (const item of drag.items) item.el.classList.add('dragging');
    }
    const f = frame(layer.host.bounds());
    const size = { width: f.width / f.scale, height: f.height / f.scale };
    const cell = cellSize(layer.cell);
    for (const item of drag.items) {
      const point = draggedPoint({ x: item.origX, y: item.origY }, dx, dy, size, cell);
      item.x = point.x;
      item.y = point.y;
      this.place(item, item.x, item.y);
    }
    layer.host.changed();
    this.probeOtherApp(drag);
  }

  // Only file items can travel to another program; the question is asked one at a time.
  async probeOtherApp(drag) {
    const layer = this.layer;
    const files = drag.items.filter((item) => !item.virtual);
    if (!files.length || layer.probingNative) return;
    layer.probingNative = true;
    let over = false;
    try {
      over = await this.api.cursorOverOtherApp();
    } catch {
      over = false;
    } finally {
      layer.probingNative = false;
    }
    if (over === true && layer.drag === drag && !drag.handedNative && !layer.destroyed) {
      this.handOffToNative(drag, files.map((item) => item.path));
    }
  }

  async handOffToNative(drag, paths) {
    const layer = this.layer;
    drag.handedNative = true;
    layer.drag = null;
    this.dragListeners.clear();
    for (const item of drag.items) {
      item.el.classList.remove('dragging');
      this.place(item, item.origX, item.origY);
    }
    layer.host.changed();
    try {
      const answer = await this.api.dragOut(paths, false);
      if (answer?.started && answer.effect !== 'none' && !layer.destroyed) {
        this.disposables.add(disposableTimeout(() => layer.refresh(), NATIVE_DRAG_REFRESH_MS));
      }
    } catch (error) {
      console.warn('loose desktop: native drag failed', error);
    }
  }

  onMouseUp(event) {
    const layer = this.layer;
    const drag = layer.drag;
    if (!drag || drag.handedNative) return;
    layer.drag = null;
    this.dragListeners.clear();
    for (const item of drag.items) item.el.classList.remove('dragging');
    if (!drag.moved) return;

    const fenceId = this.fenceUnder(drag, event);
    if (fenceId) {
      const paths = drag.items.filter((item) => !item.virtual).map((item) => item.path);
      // Virtual items cannot join a fence: they go back where they were.
      for (const item of drag.items) if (item.virtual) this.place(item, item.origX, item.origY);
      if (paths.length) layer.host.adopt(fenceId, paths);
      layer.host.changed();
      return;
    }

    const dragged = new Set(drag.items.map((item) => item.key));
    const occupied = layer
      .visibleEntries()
      .filter((item) => !dragged.has(item.key))
      .map((item) => layer.positionRect(item.point));
    const tiles = layer.tileRects();
    const landed = dropPoints(drag.items, {
      autoArrange: Boolean(layer.autoArrange),
      snapToGrid: Boolean(layer.nativeSnapToGrid),
      occupied,
      nearest: (x, y, taken) => layer.nearestFreeCell(x, y, taken, tiles),
      cellRect: (point) => layer.positionRect(point),
    });
    for (const [key, point] of landed) layer.positions.set(key, point);
    layer.render();
    layer.savePositions();
    layer.host.changed();
  }

  // The element under the pointer is looked for through the first dragged icon, which lies right there.
  fenceUnder(drag, event) {
    const doc = this.window.document;
    const probe = drag.items[0].el;
    const before = probe.style.pointerEvents;
    probe.style.pointerEvents = 'none';
    let target = null;
    try {
      target = doc.elementFromPoint(event.clientX, event.clientY);
    } finally {
      probe.style.pointerEvents = before;
    }
    const fence = target?.closest?.(FENCE_SELECTOR);
    return fence?.dataset?.tile || null;
  }

  // ---- the shell's icons ----

  /** Moves the shell's hidden icons to the layer's points; runs at the end of every save of the positions. */
  async syncNativePositions() {
    const layer = this.layer;
    if (!syncAllowed(layer)) return;
    const bounds = layer.host.bounds();
    const items = [];
    for (const entry of layer.entries) {
      const key = iconKey(entry.path);
      if (layer.virtualKeys.has(key)) continue;
      const point = layer.positions.get(key);
      if (!point) continue;
      items.push({ key, path: entry.path, point: layerToScreen(point, bounds) });
    }
    const { request, keys } = syncRequest(items, layer.nativePositions);
    if (!request.length) return;
    // Recorded before the answer, so that a second save meanwhile does not ask for the same moves again.
    request.forEach((item, i) => layer.nativePositions.set(keys[i], { x: item.x, y: item.y }));
    try {
      const moved = await this.api.desktopIconsMove(request);
      for (const key of unmovedKeys(keys, moved, iconKey)) layer.nativePositions.delete(key);
    } catch (error) {
      console.warn('loose desktop: failed to sync native icon positions', error);
      for (const key of keys) layer.nativePositions.delete(key);
    }
  }

  /** The shell's auto-arrange flag as every refresh reads it. */
  applyNativeAutoArrange(flag) {
    const layer = this.layer;
    const step = nativeAutoArrangeStep(layer, flag);
    layer.nativeAutoArrange = step.nativeAutoArrange;
    if (!step.adopt) return;
    layer.autoArrange = step.nativeAutoArrange;
    this.saveSettings({ desktop: { autoArrange: step.nativeAutoArrange } }).catch((error) => {
      console.warn('loose desktop: failed to mirror native auto-arrange', error);
    });
  }

  /** The program's auto-arrange setting; the shell is told at once. */
  async setAutoArrange(flag) {
    const layer = this.layer;
    const on = Boolean(flag);
    if (on === Boolean(layer.autoArrange)) return;
    layer.autoArrange = on;
    if (on) layer.reflowAuto();
    layer.pendingAutoArrange = on;
    try {
      await this.api.desktopSetViewFlags({ autoArrange: on });
      layer.nativeAutoArrange = on;
      if (layer.pendingAutoArrange === on) layer.pendingAutoArrange = null;
    } catch (error) {
      console.warn('loose desktop: native auto-arrange unavailable', error);
      if (layer.pendingAutoArrange === on) {
        layer.pendingAutoArrange = null;
        layer.nativeAutoArrange = null;
      }
    }
  }

  dispose() {
    this.dragListeners.clear();
    this.disposables.dispose();
  }
}
