// The pure geometry of tiles on a board canvas: the grid and minimum size, fitting, rescaling and resizing,
// the first layouts, the cascade of new tiles, alignment guides, edge-snap zones, pushing tiles aside and
// the layout templates. Values are CSS pixels of the canvas, origin at its top left; a rectangle is
// {x, y, w, h}. Guides are {v: [x...], h: [y...]}.

export const GRID = 8;
export const MIN_TILE_W = 256;
export const MIN_TILE_H = 176;
export const NEW_TILE_W = 440;
export const NEW_TILE_H = 344;
export const CANVAS_MARGIN = 16;
export const ROLLED_UP_HEIGHT = 32;
export const CASCADE_STEP = 26;
export const CASCADE_STEPS = 8;
export const RESCALE_MIN_W = 96;
export const RESCALE_MIN_H = 64;
export const CONTENT_SNAP_THRESHOLD = 10;
export const DESKTOP_TILE_MAX_W = 400;
export const DESKTOP_TILE_MAX_H = 300;
export const DESKTOP_TILE_GAP = 14;
export const DESKTOP_MAX_COLUMNS = 3;
export const GUIDE_THRESHOLD = 6;
export const EDGE_SNAP_EDGE = 24;
export const EDGE_SNAP_TOP = 12;
export const EDGE_SNAP_CORNER = 48;
export const LAYOUT_ARM_DISTANCE = 8;
export const LAYOUT_TRIGGER_FRACTION = 0.4;
export const LAYOUT_TRIGGER_MAX = 480;

const DEFAULT_W = 1200;
const DEFAULT_H = 800;
const DESKTOP_DEFAULT_W = 1280;
const DESKTOP_DEFAULT_H = 800;
const DESKTOP_TILE_HEIGHT_FRACTION = 0.4;

// "|| 0" keeps -0 out of the answers.
export const roundToGrid = (value) => Math.round(value / GRID) * GRID || 0;
const floorToGrid = (value) => Math.floor(value / GRID) * GRID || 0;
const ceilToGrid = (value) => Math.ceil(value / GRID) * GRID || 0;

export function clamp(value, low, high) {
  if (high < low) return low;
  return Math.min(Math.max(value, low), high);
}

const known = (size, fallback) => (Number.isFinite(size) && size > 0 ? size : fallback);

function canvas(W, H, fallbackW = DEFAULT_W, fallbackH = DEFAULT_H) {
  return [known(W, fallbackW), known(H, fallbackH)];
}

export function fitRect(rect, W, H) {
  [W, H] = canvas(W, H);
  const w = clamp(roundToGrid(rect.w), MIN_TILE_W, Math.max(MIN_TILE_W, W));
  const h = clamp(roundToGrid(rect.h), MIN_TILE_H, Math.max(MIN_TILE_H, H));
  const x = clamp(roundToGrid(rect.x), 0, Math.max(0, W - w));
  const y = clamp(roundToGrid(rect.y), 0, Math.max(0, H - h));
  return { x, y, w, h };
}

export function clampRect(rect, W, H) {
  [W, H] = canvas(W, H);
  const w = Math.min(rect.w, W);
  const h = Math.min(rect.h, H);
  return { x: clamp(rect.x, 0, W - w), y: clamp(rect.y, 0, H - h), w, h };
}

export function rescaleRect(rect, oldW, oldH, newW, newH) {
  const fx = oldW > 0 ? newW / oldW : 1;
  const fy = oldH > 0 ? newH / oldH : 1;
  const scaled = {
    x: Math.round(rect.x * fx),
    y: Math.round(rect.y * fy),
    w: Math.max(RESCALE_MIN_W, Math.round(rect.w * fx)),
    h: Math.max(RESCALE_MIN_H, Math.round(rect.h * fy)),
  };
  return clampRect(scaled, newW, newH);
}

/** edges: {left, right, top, bottom}, the edges being dragged by (dx, dy). */
export function resizeRect(rect, dx, dy, edges, W, H) {
  let { x, y, w, h } = rect;
  if (edges.right) w += dx;
  if (edges.bottom) h += dy;
  if (edges.left) {
    x += dx;
    w -= dx;
  }
  if (edges.top) {
    y += dy;
    h -= dy;
  }
  // Past the minimum the dragged edge stops; the opposite edge stays where it was.
  if (w < MIN_TILE_W) {
    if (edges.left) x -= MIN_TILE_W - w;
    w = MIN_TILE_W;
  }
  if (h < MIN_TILE_H) {
    if (edges.top) y -= MIN_TILE_H - h;
    h = MIN_TILE_H;
  }
  return fitRect({ x, y, w, h }, W, H);
}

/**
 * Resizing a tile whose pane shows an icon grid: a size within threshold of whole cells snaps to them, so
 * that no half column is left over. chromeW/chromeH are the parts of the tile outside the icon viewport.
 */
export function resizeToContentGrid(
  rect,
  edges,
  cellW,
  cellH,
  chromeW,
  chromeH,
  W,
  H,
  threshold = CONTENT_SNAP_THRESHOLD,
) {
  [W, H] = canvas(W, H);
  let { x, y, w, h } = rect;
  let snappedW = false;
  let snappedH = false;
  if (cellW > 0) {
    const inner = w - chromeW;
    const target = Math.max(cellW, Math.round(inner / cellW) * cellW);
    const width = target + chromeW;
    if (Math.abs(inner - target) <= threshold && width >= MIN_TILE_W && width <= W) {
      if (edges.left) x -= width - w;
      w = width;
      snappedW = true;
    }
  }
  if (cellH > 0) {
    const inner = h - chromeH;
    const target = Math.max(cellH, Math.round(inner / cellH) * cellH);
    const height = target + chromeH;
    if (Math.abs(inner - target) <= threshold && height >= MIN_TILE_H && height <= H) {
      if (edges.top) y -= height - h;
      h = height;
      snappedH = true;
    }
  }
  const bounds = clampRect({ x, y, w, h }, W, H);
  if (bounds.w !== w) snappedW = false;
  if (bounds.h !== h) snappedH = false;
  const guides = { v: [], h: [] };
  if (snappedW) guides.v.push(edges.left ? bounds.x : bounds.x + bounds.w);
  if (snappedH) guides.h.push(edges.top ? bounds.y : bounds.y + bounds.h);
  return { bounds, guides, snappedW, snappedH };
}

function missingIds(ids, existing) {
  return ids.filter((id) => !existing[id]);
}

function gridSlots(ids, existing, place) {
  const missing = missingIds(ids, existing);
  const rects = { ...existing };
  const placed = ids.length - missing.length;
  missing.forEach((id, k) => {
    rects[id] = place(placed + k);
  });
  return rects;
}

/** Rectangles for every tile of the views "main" and "board": the existing ones plus a grid slot each for the rest. */
export function initialLayout(ids, W, H, existing = {}) {
  [W, H] = canvas(W, H);
  const count = ids.length;
  if (missingIds(ids, existing).length === 0) return { ...existing };
  if (count === 1) {
    const m = CANVAS_MARGIN;
    return { ...existing, [ids[0]]: fitRect({ x: m, y: m, w: W - 2 * m, h: H - 2 * m }, W, H) };
  }
  const columns = count <= 4 ? 2 : 3;
  const rows = Math.max(1, Math.ceil(count / columns));
  const m = CANVAS_MARGIN;
  const cellW = (W - m * (columns + 1)) / columns;
  const cellH = (H - m * (rows + 1)) / rows;
  return gridSlots(ids, existing, (slot) => {
    const column = slot % columns;
    const row = Math.floor(slot / columns);
    return fitRect({ x: m + column * (cellW + m), y: m + row * (cellH + m), w: cellW, h: cellH }, W, H);
  });
}

/**
 * The left edge of the desktop's first layout: the margin, or just right of the desktop icons (`keepClear`,
 * boxes {left, top, right, bottom}) that the grid of `columns` × `rows` slots would cover there, as long as
 * the grid still fits the canvas; where it does not, the margin stands.
 */
function desktopGridLeft(keepClear, W, gridW, gridH) {
  const m = CANVAS_MARGIN;
  let left = m;
  for (let moved = true; moved; ) {
    moved = false;
    for (const box of keepClear ?? []) {
      const covered = box.left < left + gridW && box.right > left && box.top < m + gridH && box.bottom > m;
      if (!covered) continue;
      left = Math.ceil(box.right) + DESKTOP_TILE_GAP;
      moved = true;
    }
    if (left + gridW > W - m) return m;
  }
  return left;
}

/**
 * Rectangles for every tile of the view "desktop": small tiles in rows from the top left, right of the
 * desktop icons there (`keepClear`) when there is room for them.
 */
export function desktopInitialLayout(ids, W, H, existing = {}, keepClear = []) {
  [W, H] = canvas(W, H, DESKTOP_DEFAULT_W, DESKTOP_DEFAULT_H);
  const count = ids.length;
  const columns = count <= 2 ? Math.max(1, count) : count <= 4 ? 2 : DESKTOP_MAX_COLUMNS;
  const gap = DESKTOP_TILE_GAP;
  const m = CANVAS_MARGIN;
  const width = Math.min(DESKTOP_TILE_MAX_W, (W - 2 * m - gap * (columns - 1)) / columns);
  const height = Math.min(DESKTOP_TILE_MAX_H, Math.round(H * DESKTOP_TILE_HEIGHT_FRACTION));
  const rows = Math.max(1, Math.ceil(count / columns));
  const left = desktopGridLeft(keepClear, W, columns * width + gap * (columns - 1), rows * height + gap * (rows - 1));
  return gridSlots(ids, existing, (slot) => {
    const column = slot % columns;
    const row = Math.floor(slot / columns);
    return fitRect({ x: left + column * (width + gap), y: m + row * (height + gap), w: width, h: height }, W, H);
  });
}

/** The rectangle of a new tile; n counts the board's tiles with the new one. */
export function cascadeRect(n, W, H) {
  const offset = CANVAS_MARGIN + (n % CASCADE_STEPS) * CASCADE_STEP;
  return fitRect({ x: offset, y: offset, w: NEW_TILE_W, h: NEW_TILE_H }, W, H);
}

// The closest (edge, guide) pair within the threshold; on equal distance the earlier pair.
function closestGuide(edges, guides, threshold) {
  let best = null;
  for (const edge of edges) {
    for (const guide of guides) {
      const distance = Math.abs(guide - edge);
      if (distance <= threshold && (!best || distance < best.distance)) best = { guide, delta: guide - edge, distance };
    }
  }
  return best;
}

const verticalLines = (rects) => rects.flatMap((r) => [r.x, r.x + r.w, r.x + r.w / 2]);
const horizontalLines = (rects) => rects.flatMap((r) => [r.y, r.y + r.h, r.y + r.h / 2]);

export function snapMoveToGuides(rect, others, W, H, threshold = GUIDE_THRESHOLD) {
  [W, H] = canvas(W, H);
  let { x, y } = rect;
  const { w, h } = rect;
  const guides = { v: [], h: [] };
  const vx = closestGuide([x, x + w / 2, x + w], [W / 2, 0, W, ...verticalLines(others)], threshold);
  if (vx) {
    x += vx.delta;
    guides.v.push(vx.guide);
  }
  const hy = closestGuide([y, y + h / 2, y + h], [H / 2, 0, H, ...horizontalLines(others)], threshold);
  if (hy) {
    y += hy.delta;
    guides.h.push(hy.guide);
  }
  x = clamp(x, 0, Math.max(0, W - w));
  y = clamp(y, 0, Math.max(0, H - h));
  return { bounds: { x, y, w, h }, guides };
}

export function snapResizeToGuides(rect, edges, others, W, H, options = {}) {
  [W, H] = canvas(W, H);
  const threshold = options.threshold ?? GUIDE_THRESHOLD;
  let { x, y, w, h } = rect;
  const guides = { v: [], h: [] };
  if (!options.skipX && (edges.left || edges.right)) {
    const match = closestGuide([edges.left ? x : x + w], [0, W / 2, W, ...verticalLines(others)], threshold);
    if (match) {
      const nx = edges.left ? x + match.delta : x;
      const nw = edges.left ? w - match.delta : w + match.delta;
      if (nw >= MIN_TILE_W && nx >= 0 && nx + nw <= W) {
        x = nx;
        w = nw;
        guides.v.push(match.guide);
      }
    }
  }
  if (!options.skipY && (edges.top || edges.bottom)) {
    const match = closestGuide([edges.top ? y : y + h], [0, H / 2, H, ...horizontalLines(others)], threshold);
    if (match) {
      const ny = edges.top ? y + match.delta : y;
      const nh = edges.top ? h - match.delta : h + match.delta;
      if (nh >= MIN_TILE_H && ny >= 0 && ny + nh <= H) {
        y = ny;
        h = nh;
        guides.h.push(match.guide);
      }
    }
  }
  return { bounds: { x, y, w, h }, guides };
}

/** The centred area at the top that arms the template panel. */
export function layoutTriggerArea(W) {
  const width = Math.min(Math.round(W * LAYOUT_TRIGGER_FRACTION), LAYOUT_TRIGGER_MAX);
  return { x: (W - width) / 2, width };
}

export function edgeZoneRect(zone, W, H, gap = CANVAS_MARGIN) {
  [W, H] = canvas(W, H);
  const halfW = (W - 3 * gap) / 2;
  const halfH = (H - 3 * gap) / 2;
  const fullW = W - 2 * gap;
  const fullH = H - 2 * gap;
  const rightX = W - gap - halfW;
  const bottomY = H - gap - halfH;
  switch (zone) {
    case 'left':
      return { x: gap, y: gap, w: halfW, h: fullH };
    case 'right':
      return { x: rightX, y: gap, w: halfW, h: fullH };
    case 'top':
      return { x: gap, y: gap, w: fullW, h: halfH };
    case 'bottom':
      return { x: gap, y: bottomY, w: fullW, h: halfH };
    case 'tl':
      return { x: gap, y: gap, w: halfW, h: halfH };
    case 'tr':
      return { x: rightX, y: gap, w: halfW, h: halfH };
    case 'bl':
      return { x: gap, y: bottomY, w: halfW, h: halfH };
    case 'br':
      return { x: rightX, y: bottomY, w: halfW, h: halfH };
    default:
      return { x: gap, y: gap, w: fullW, h: fullH };
  }
}

/** The edge-snap zone under the pointer, with its rectangle, or null. */
export function edgeSnapZoneAt(px, py, W, H, options = {}) {
  if (!(W > 0) || !(H > 0)) return null;
  const edge = options.edge ?? EDGE_SNAP_EDGE;
  const topEdge = options.topEdge ?? EDGE_SNAP_TOP;
  const corner = options.corner ?? EDGE_SNAP_CORNER;
  const nearLeft = px <= corner;
  const nearRight = px >= W - corner;
  const nearTop = py <= corner;
  const nearBottom = py >= H - corner;
  let zone = null;
  if (nearLeft && nearTop) zone = 'tl';
  else if (nearRight && nearTop) zone = 'tr';
  else if (nearLeft && nearBottom) zone = 'bl';
  else if (nearRight && nearBottom) zone = 'br';
  else if (px <= edge) zone = 'left';
  else if (px >= W - edge) zone = 'right';
  else if (py >= H - edge) zone = 'bottom';
  else if (py <= topEdge) {
    // The top centre belongs to the template panel.
    const reserved = options.topReserved;
    if (reserved && px >= reserved.x && px <= reserved.x + reserved.width) return null;
    zone = 'maximize';
  }
  return zone ? { zone, rect: edgeZoneRect(zone, W, H) } : null;
}

/** Touching edges do not overlap. */
export function rectsOverlap(a, b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

/** The nearest place beside one of the overlapped obstacles that overlaps none of them, or null. */
export function pushAway(rect, obstacles, W, H) {
  [W, H] = canvas(W, H);
  const hit = obstacles.filter((obstacle) => rectsOverlap(rect, obstacle));
  if (hit.length === 0) return rect;
  const { w, h } = rect;
  const limit = (x, y) => ({ x: clamp(x, 0, Math.max(0, W - w)), y: clamp(y, 0, Math.max(0, H - h)), w, h });
  let best = null;
  let bestDistance = Infinity;
  for (const o of hit) {
    const choices = [
      limit(floorToGrid(o.x - w), rect.y),
      limit(ceilToGrid(o.x + o.w), rect.y),
      limit(rect.x, floorToGrid(o.y - h)),
      limit(rect.x, ceilToGrid(o.y + o.h)),
    ];
    for (const choice of choices) {
      if (obstacles.some((obstacle) => rectsOverlap(choice, obstacle))) continue;
      const distance = Math.abs(choice.x - rect.x) + Math.abs(choice.y - rect.y);
      if (distance < bestDistance) {
        best = choice;
        bestDistance = distance;
      }
    }
  }
  return best;
}

/**
 * After a tile snapped into a zone: the other tiles it now overlaps move aside, in board order. Answers the
 * tiles that moved, id -> new rectangle; locked rectangles are obstacles and never move.
 */
export function resolveOverlaps(placed, others, locked, W, H) {
  const current = new Map(others.map((other) => [other.id, other.bounds]));
  const moved = {};
  for (const { id } of others) {
    const bounds = current.get(id);
    if (!rectsOverlap(bounds, placed)) continue;
    const obstacles = [placed, ...locked];
    for (const [otherId, otherBounds] of current) if (otherId !== id) obstacles.push(otherBounds);
    const next = pushAway(bounds, obstacles, W, H);
    if (!next) continue;
    current.set(id, next);
    if (next.x !== bounds.x || next.y !== bounds.y) moved[id] = next;
  }
  return moved;
}

const zone = (x, y, w, h) => ({ x, y, w, h });
const LEFT = zone(0, 0, 0.5, 1);
const RIGHT = zone(0.5, 0, 0.5, 1);
const TOP = zone(0, 0, 1, 0.5);
const BOTTOM = zone(0, 0.5, 1, 0.5);
const TOP_LEFT = zone(0, 0, 0.5, 0.5);
const TOP_RIGHT = zone(0.5, 0, 0.5, 0.5);
const BOTTOM_LEFT = zone(0, 0.5, 0.5, 0.5);
const BOTTOM_RIGHT = zone(0.5, 0.5, 0.5, 0.5);
const columnZones = (n) => Array.from({ length: n }, (_, i) => zone(i / n, 0, 1 / n, 1));

// By tile count; zones in the order the tiles take them.
const FIXED_TEMPLATES = {
  2: [
    { id: 'split-h', label: '左右两半', zones: [LEFT, RIGHT] },
    { id: 'split-v', label: '上下两半', zones: [TOP, BOTTOM] },
  ],
  3: [
    { id: 'cols-3', label: '三列', zones: columnZones(3) },
    { id: 'focus-l', label: '左大右二', zones: [LEFT, TOP_RIGHT, BOTTOM_RIGHT] },
    { id: 'focus-r', label: '左二右大', zones: [TOP_LEFT, BOTTOM_LEFT, RIGHT] },
    { id: 'focus-t', label: '上大下二', zones: [TOP, BOTTOM_LEFT, BOTTOM_RIGHT] },
    { id: 'focus-b', label: '上二下大', zones: [TOP_LEFT, TOP_RIGHT, BOTTOM] },
  ],
  4: [
    { id: 'grid-2x2', label: '2 × 2', zones: [TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT] },
    { id: 'cols-4', label: '四列', zones: columnZones(4) },
  ],
};

export function autoGridZones(n) {
  const columns = Math.max(1, Math.ceil(Math.sqrt(n)));
  const rows = Math.max(1, Math.ceil(n / columns));
  return Array.from({ length: n }, (_, i) => ({
    x: (i % columns) / columns,
    y: Math.floor(i / columns) / rows,
    w: 1 / columns,
    h: 1 / rows,
  }));
}

export function layoutTemplatesFor(n) {
  const fixed = (FIXED_TEMPLATES[n] ?? []).map((template) => structuredClone(template));
  return [...fixed, { id: 'grid', label: '自动网格', zones: autoGridZones(Math.max(1, n)) }];
}

export function templateRects(template, W, H, margin = CANVAS_MARGIN) {
  [W, H] = canvas(W, H);
  const innerW = W - 2 * margin;
  const innerH = H - 2 * margin;
  return template.zones.map((zone) => ({
    x: margin + zone.x * innerW,
    y: margin + zone.y * innerH,
    w: zone.w * innerW,
    h: zone.h * innerH,
  }));
}

function screenFrame(bounds) {
  const scale = Number.isFinite(bounds?.scale) && bounds.scale > 0 ? bounds.scale : 1;
  const ox = Number.isFinite(bounds?.origin_x) ? bounds.origin_x : 0;
  const oy = Number.isFinite(bounds?.origin_y) ? bounds.origin_y : 0;
  return { scale, ox, oy };
}

/** Desktop layouts are stored in whole screen pixels; the canvas works in CSS pixels from the window's corner. */
export function fromStoredRect(rect, bounds) {
  const { scale, ox, oy } = screenFrame(bounds);
  return { x: (rect.x - ox) / scale, y: (rect.y - oy) / scale, w: rect.w / scale, h: rect.h / scale };
}

export function toStoredRect(rect, bounds) {
  const { scale, ox, oy } = screenFrame(bounds);
  return {
    x: Math.round(rect.x * scale + ox),
    y: Math.round(rect.y * scale + oy),
    w: Math.max(1, Math.round(rect.w * scale)),
    h: Math.max(1, Math.round(rect.h * scale)),
  };
}
