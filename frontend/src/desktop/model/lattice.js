// The desktop's cells: where an icon may stand, in which order free cells are handed out, and the
// conversions between the layer's CSS pixels and the screen pixels the shell and the stored layout use.
// Rectangles here are {left, top, right, bottom}; cells {width, height}; points {x, y}.

export const CELL_SIZES = Object.freeze({
  large: Object.freeze({ width: 96, height: 98 }),
  medium: Object.freeze({ width: 78, height: 80 }),
  small: Object.freeze({ width: 60, height: 64 }),
});
export const DEFAULT_CELL = CELL_SIZES.large;
export const GLYPH_SIZES = Object.freeze({ large: 48, medium: 32, small: 16 });
export const LATTICE_MARGIN = Object.freeze({ x: 16, y: 10 });
// The shell marks an icon by its image's left edge; the cell is centred on a 48 px image.
const SHELL_GLYPH = 48;
const FALLBACK_PRIMARY = Object.freeze({ width: 2560, height: 1440 });
export const ICON_SIZE_LARGE_PX = 44;
export const ICON_SIZE_MEDIUM_PX = 28;

export const isIconSize = (size) => Object.hasOwn(CELL_SIZES, size);

/** The bounds' origin and a usable scale (1 when it is not a finite number above 0). */
export function frameOf(bounds) {
  const scale = Number(bounds?.scale);
  const x = Number(bounds?.origin_x);
  const y = Number(bounds?.origin_y);
  return {
    x: Number.isFinite(x) ? x : 0,
    y: Number.isFinite(y) ? y : 0,
    scale: Number.isFinite(scale) && scale > 0 ? scale : 1,
  };
}

export function layerToScreen(point, bounds) {
  const f = frameOf(bounds);
  return { x: Math.round(f.x + point.x * f.scale), y: Math.round(f.y + point.y * f.scale) };
}

export function screenToLayer(point, bounds) {
  const f = frameOf(bounds);
  return { x: Math.round((point.x - f.x) / f.scale), y: Math.round((point.y - f.y) / f.scale) };
}

/** The shell's icon size in pixels as one of the layer's three sizes. */
export function sizeForPixels(pixels) {
  if (pixels >= ICON_SIZE_LARGE_PX) return 'large';
  if (pixels >= ICON_SIZE_MEDIUM_PX) return 'medium';
  return 'small';
}

/** Touching edges do not overlap. */
export function rectsOverlap(a, b) {
  return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

/** The residue modulo step that most values share (the smaller one on a tie), or null. */
export function gridPhase(values, step) {
  if (!(step > 0) || !values?.length) return null;
  const counts = new Map();
  for (const value of values) {
    const residue = ((Math.round(value) % step) + step) % step;
    counts.set(residue, (counts.get(residue) ?? 0) + 1);
  }
  let best = null;
  for (const [residue, count] of counts) {
    const held = best === null ? 0 : counts.get(best);
    if (count > held || (count === held && residue < best)) best = residue;
  }
  return best;
}

/**
 * What the lattice hangs on, from the layer's state: {iconSizeSetting, iconSize, nativeSpacing, nativeOrigin}
 * and the bounds. "auto" follows the shell's spacing and grid phase when the shell has told them.
 */
export function followsShell(state) {
  return state.iconSizeSetting === 'auto' && Array.isArray(state.nativeSpacing);
}

export function resolveCell(state, bounds) {
  if (followsShell(state)) {
    const { scale } = frameOf(bounds);
    return { width: state.nativeSpacing[0] / scale, height: state.nativeSpacing[1] / scale };
  }
  return { ...(CELL_SIZES[state.iconSize] ?? DEFAULT_CELL) };
}

export function gridInset(state, cell) {
  return followsShell(state) ? Math.max(0, (cell.width - SHELL_GLYPH) / 2) : 0;
}

/**
 * Where an icon's cell is drawn for its point: `inset` left of it, but never past the layer's edges, so that a
 * name stays on the screen even for a point the shell put at its very edge. `layer`: {width, height} in CSS
 * pixels, or nothing when unknown.
 */
export function drawnCorner(point, inset, cell, layer) {
  const clamp = (value, limit) => (limit > 0 ? Math.min(Math.max(0, value), Math.max(0, limit)) : Math.max(0, value));
  return {
    left: clamp(point.x - inset, Number(layer?.width) - cell.width),
    top: clamp(point.y, Number(layer?.height) - cell.height),
  };
}

/**
 * The boxes {left, top, right, bottom} (layer px) the shell's icons stand in: each item's cell on the shell's
 * grid (`viewState.spacing`, else the default cell), for a first layout of tiles that keeps clear of them.
 */
export function shellIconBoxes(items, viewState, bounds) {
  const { scale } = frameOf(bounds);
  const spacing = Array.isArray(viewState?.spacing) ? viewState.spacing.map(Number) : [];
  const shell = spacing[0] > 0 && spacing[1] > 0;
  const cell = shell ? { width: spacing[0] / scale, height: spacing[1] / scale } : { ...DEFAULT_CELL };
  const inset = shell ? Math.max(0, (cell.width - SHELL_GLYPH) / 2) : 0;
  const boxes = [];
  for (const item of Array.isArray(items) ? items : []) {
    const x = Number(item?.x);
    const y = Number(item?.y);
    if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
    const point = screenToLayer({ x, y }, bounds);
    const left = point.x - inset;
    boxes.push({ left, top: point.y, right: left + cell.width, bottom: point.y + cell.height });
  }
  return boxes;
}

/** The layer point of the lattice's first cell. */
export function latticeOrigin(state, bounds) {
  const f = frameOf(bounds);
  const zeroX = -f.x / f.scale;
  const zeroY = -f.y / f.scale;
  if (followsShell(state) && state.nativeOrigin) {
    return { x: Math.round(zeroX + state.nativeOrigin.x / f.scale), y: Math.round(zeroY + state.nativeOrigin.y / f.scale) };
  }
  return { x: Math.round(zeroX) + LATTICE_MARGIN.x, y: Math.round(zeroY) + LATTICE_MARGIN.y };
}

/** The primary monitor's size in CSS pixels. */
export function latticeSize(bounds) {
  const { scale } = frameOf(bounds);
  const primaryW = Number(bounds?.primary_width) || Number(bounds?.width) || 0;
  const primaryH = Number(bounds?.primary_height) || Number(bounds?.height) || 0;
  const width = primaryW / scale;
  const height = primaryH / scale;
  if (!(width > 0) || !(height > 0)) return { ...FALLBACK_PRIMARY };
  return { width, height };
}

/** From the lattice's origin to the primary monitor's right and bottom edges (the primary starts at screen 0, 0). */
export function latticeArea(state, bounds) {
  const f = frameOf(bounds);
  const origin = latticeOrigin(state, bounds);
  const size = latticeSize(bounds);
  return {
    x: origin.x,
    y: origin.y,
    width: Math.max(0, -f.x / f.scale + size.width - origin.x),
    height: Math.max(0, -f.y / f.scale + size.height - origin.y),
  };
}

/** Every cell's point in visiting order: column by column, top to bottom, the left column first. */
export function latticeCells(area, cell) {
  const rows = Math.max(1, Math.floor(area.height / cell.height));
  const columns = Math.max(1, Math.floor(area.width / cell.width));
  const points = [];
  for (let c = 0; c < columns; c += 1) {
    for (let r = 0; r < rows; r += 1) points.push({ x: area.x + c * cell.width, y: area.y + r * cell.height });
  }
  return points;
}

export function cellRect(point, cell) {
  return { left: point.x, top: point.y, right: point.x + cell.width, bottom: point.y + cell.height };
}

const blocked = (rect, tiles, occupied) =>
  tiles.some((tile) => rectsOverlap(rect, tile)) || occupied.some((taken) => rectsOverlap(rect, taken));

/**
 * A cursor over the lattice's cells that hands out free ones in visiting order. A cell found taken stays
 * taken (the occupied list only grows), so each cell is looked at once however many icons are placed.
 */
export function freeCells(cells, cell, tiles, occupied) {
  let next = 0;
  return {
    take() {
      while (next < cells.length) {
        const point = cells[next];
        next += 1;
        const rect = cellRect(point, cell);
        if (blocked(rect, tiles, occupied)) continue;
        occupied.push(rect);
        return point;
      }
      return null;
    },
  };
}

/** The first free cell in visiting order, or null. */
export function findFreeCell(cells, cell, tiles, occupied) {
  return freeCells(cells, cell, tiles, [...occupied]).take();
}

/** The free cell nearest (x, y); the first in visiting order on equal distance; null when none is free. */
export function nearestFreeCell(cells, cell, x, y, occupied, tiles) {
  let best = null;
  let bestDistance = Infinity;
  for (const point of cells) {
    const distance = (point.x - x) ** 2 + (point.y - y) ** 2;
    if (distance >= bestDistance) continue;
    if (blocked(cellRect(point, cell), tiles ?? [], occupied ?? [])) continue;
    best = point;
    bestDistance = distance;
  }
  return best ? { ...best } : null;
}

/**
 * The keys in their order on the lattice's free cells; the cells of the fixed points are taken from the
 * start. Answers key → point for the keys that found a cell; the others keep their places.
 */
export function placeInLattice(keys, fixedPoints, cells, cell, tiles) {
  const occupied = fixedPoints.map((point) => cellRect(point, cell));
  const cursor = freeCells(cells, cell, tiles, occupied);
  const placed = new Map();
  for (const key of keys) {
    const point = cursor.take();
    if (!point) break;
    placed.set(key, { ...point });
  }
  return placed;
}
