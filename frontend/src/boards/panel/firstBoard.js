// The board the main window opens at start. With boards stored it is the current one, or the first of the
// list; with none stored this is the first start, and the boards are built from what earlier versions left
// in local storage (those records are only read, never cleared).
//
// host: {boardClient: list, current, load, save, setCurrent; knownDirs(); localStore: {paneTabs, favorites};
//        toast(text, kind)}.
import { normalizeBoard } from '../model/boardModel.js';
import { firstStartBoards, readLegacyFavorites } from './model/migration.js';
import { startCandidates } from './model/panelModel.js';

export const HOME_UNREADABLE_TEXT = '无法读取主目录，已打开此电脑：';

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

/** Resolves with the normalised board to show; rejects when no board can be listed, loaded or made. */
export async function loadOrMigrateBoard(host) {
  const list = await host.boardClient.list();
  if (Array.isArray(list) && list.length > 0) return loadListedBoard(host, list);
  return migrateFirstStart(host);
}

async function loadListedBoard(host, list) {
  const current = await host.boardClient.current();
  let failure = null;
  for (const id of startCandidates(list, current)) {
    try {
      return normalizeBoard(await host.boardClient.load(id));
    } catch (error) {
      console.warn(`board ${id} cannot be loaded; trying the next one`, error);
      failure = error;
    }
  }
  throw failure ?? new Error('no stored board can be loaded');
}

async function migrateFirstStart(host) {
  let home = '';
  try {
    const dirs = await host.knownDirs();
    home = typeof dirs?.home === 'string' ? dirs.home : '';
  } catch (error) {
    host.toast(HOME_UNREADABLE_TEXT + errorText(error), 'error');
  }
  const { favorites, warnings } = readLegacyFavorites(host.localStore?.favorites);
  for (const warning of warnings) console.warn(`first start: ${warning}; skipped`);
  const { main, others } = firstStartBoards({
    paneTabs: host.localStore?.paneTabs,
    favorites,
    home,
    now: Date.now(),
  });
  await host.boardClient.save(main);
  // One after another: the boards list by their update time, and a failure stops at the board that failed.
  for (const board of others) await host.boardClient.save(board);
  await host.boardClient.setCurrent(main.id);
  return main;
}
