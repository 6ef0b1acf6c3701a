// The first start: the boards made from what earlier versions left in local storage, the four tab sets of
// the old four-pane window and the old favourites. Those records were written by other versions and may be
// anything; what cannot be read is skipped with a warning, so the first start always ends with a board.
import {
  boardFromFavorite,
  boardFromPaneTabs,
  makeBoard,
  makeBoardId,
  makeFolderTile,
  makeTileId,
  normalizeBoard,
} from '../../model/boardModel.js';

export const MAIN_BOARD_NAME = '主画板';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

/**
 * The stored favourites that can become boards ({name, paths}), and a warning for each that cannot: a value
 * that is not a list, an entry that is no object or has no list of paths.
 */
export function readLegacyFavorites(raw) {
  if (raw === undefined || raw === null) return { favorites: [], warnings: [] };
  if (!Array.isArray(raw)) return { favorites: [], warnings: ['stored favourites are not a list'] };
  const favorites = [];
  const warnings = [];
  raw.forEach((entry, index) => {
    if (!isObject(entry) || !Array.isArray(entry.paths)) {
      warnings.push(`stored favourite ${index} has no list of paths`);
      return;
    }
    favorites.push({ name: typeof entry.name === 'string' ? entry.name : '', paths: entry.paths.slice(0, 4) });
  });
  return { favorites, warnings };
}

/**
 * The boards of a first start, normalised and ready to store: `main` (to become current) and `others`, one
 * per favourite in stored order, all made at `now`. `home` is the folder of the one tile a main board gets
 * when no tab set holds a folder ("" is This PC).
 */
export function firstStartBoards({ paneTabs, favorites, home = '', now = Date.now() } = {}) {
  let main = boardFromPaneTabs({ id: makeBoardId(), name: MAIN_BOARD_NAME, paneTabs, includeEmpty: false });
  if (!main) main = makeBoard(MAIN_BOARD_NAME, [makeFolderTile(makeTileId(), [home || ''])]);
  main.name = MAIN_BOARD_NAME;
  const others = (favorites ?? []).map((favorite) => normalizeBoard(boardFromFavorite(favorite, makeBoardId(), now)));
  return { main: normalizeBoard(main), others };
}
