// The board surface's decisions that need no page: titles, the close question, which edges a resize handle
// drags, the view a pane is held to, what the tile menu offers, and taking a tile out of a board document.

export const FRAME_HANDLES = Object.freeze(['tl', 't', 'tr', 'r', 'br', 'b', 'bl', 'l']);
export const SMART_DEFAULT_TITLE = '智能格';
export const FENCE_DEFAULT_TITLE = '桌面网格';
export const TITLE_MAX_LENGTH = 60;

/** Whitespace runs become one blank, the ends are trimmed, and nothing left means "no title" (null). */
export function normalizeTileTitle(text) {
  const title = String(text ?? '').replace(/\s+/g, ' ').trim();
  return title === '' ? null : title;
}

export function closeQuestion(title, tabCount) {
  const first = `关闭「${title}」？`;
  return tabCount > 1 ? `${first}\n该格子的 ${tabCount} 个标签页会一起关闭。` : first;
}

export function handleEdges(handle) {
  const name = String(handle ?? '');
  return { left: name.includes('l'), right: name.includes('r'), top: name.includes('t'), bottom: name.includes('b') };
}

/** The view a tile's pane is held to: every pane of the desktop, and fence and blank tiles anywhere. */
export function fixedViewModeFor(view, tile) {
  const kind = tile?.data?.kind;
  if (view === 'desktop' || kind === 'fence' || kind === 'blank') return tile?.viewMode ?? 'large';
  return undefined;
}

/** The desktop title bar's view button: the details list and the icon grid take turns. */
export const toggledViewMode = (mode) => (mode === 'details' ? 'large' : 'details');

export const OPACITY_CHOICES = Object.freeze([
  { label: '不透明', value: 100 },
  { label: '90%', value: 90 },
  { label: '75%', value: 75 },
  { label: '60%', value: 60 },
  { label: '45%', value: 45 },
  { label: '30%', value: 30 },
  { label: '全透明', value: 0 },
]);

/**
 * The tile menu as plain entries: {label, icon (a menu icon name), checked, danger, act, value, submenu}
 * or {separator: true}. context: {tile, view, boardId, desktopBoardId, canOpenInWindow, canMoveToDesktop}.
 */
export function tileMenuEntries({ tile, view, boardId, desktopBoardId, canOpenInWindow, canMoveToDesktop }) {
  const entries = [{ label: '重命名格子', act: 'rename' }, { separator: true }];
  if (canOpenInWindow) entries.push({ label: '在独立画板窗口打开', icon: 'window', act: 'openInWindow' });
  if (canMoveToDesktop && view !== 'desktop' && boardId !== desktopBoardId) {
    entries.push({ label: '移动到桌面', icon: 'desktop', act: 'moveToDesktop' });
  }
  if (view === 'desktop') {
    const details = tile.viewMode === 'details';
    const pinned = tile.chromePinned === true;
    const opacity = Number.isFinite(tile.opacity) ? tile.opacity : null;
    entries.push(
      {
        label: '显示方式',
        submenu: [
          { label: '图标网格', checked: !details, act: 'viewMode', value: 'large' },
          { label: '列表', checked: details, act: 'viewMode', value: 'details' },
        ],
      },
      {
        label: '标签栏与地址栏',
        submenu: [
          { label: tile.data.kind === 'fence' ? '隐藏' : '悬停显示', checked: !pinned, act: 'chromePinned', value: false },
          { label: '常驻显示', checked: pinned, act: 'chromePinned', value: true },
        ],
      },
      {
        label: '透明度',
        submenu: [
          { label: '跟随默认', checked: opacity === null, act: 'opacity', value: null },
          { separator: true },
          ...OPACITY_CHOICES.map(({ label, value }) => ({ label, checked: opacity === value, act: 'opacity', value })),
        ],
      },
    );
  }
  entries.push({ separator: true }, { label: '关闭格子', icon: 'close', danger: true, act: 'close' });
  return entries;
}

/** Takes the tile out of the board's tiles and out of every view's rectangles; answers whether it was there. */
export function removeTileFromBoard(board, id) {
  const at = board.tiles.findIndex((tile) => tile.id === id);
  if (at < 0) return false;
  board.tiles.splice(at, 1);
  for (const rects of Object.values(board.layouts ?? {})) {
    if (rects && typeof rects === 'object') delete rects[id];
  }
  return true;
}

/** The tile that becomes active when `activeId` names none of the tiles any more: the first, else none. */
export function activeAfterRemoval(tiles, activeId) {
  if (tiles.some((tile) => tile.id === activeId)) return activeId;
  return tiles[0]?.id ?? '';
}
