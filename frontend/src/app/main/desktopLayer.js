// The desktop layer as the main window switches it: reopened at start when the desktop board has tiles,
// switched by the settings dialog's take-over switch, opened from the board panel's desktop row, and the
// recovery of desktop tiles that ended up off screen. Also the move of a tile to the desktop board, which
// the main window and every board window offer in a tile's menu.
//
// host: {boardClient: desktop, openDesktop, closeDesktopWindow, moveTile; recoverTiles(); toast(text, kind)}.
import { DESKTOP_BOARD_ID, normalizeBoard } from '../../boards/model/boardModel.js';

export const DESKTOP_TEXTS = Object.freeze({
  takeoverOnEmpty: '已开启接管桌面图标；桌面画板里还没有格子，所以暂未打开桌面层',
  takeoverOff: '已关闭接管桌面图标，桌面恢复为原有显示',
  takeoverFailed: '桌面层状态切换失败：',
  recovered: (count) => `已把 ${count} 个桌面格子移回当前屏幕`,
  allOnScreen: '桌面格子都在当前屏幕内',
  recoverFailed: '移回桌面格子失败：',
  moved: '已把格子移到桌面画板',
  moveFailed: '无法移动格子：',
  desktopEmpty: '桌面画板上还没有格子：在格子的 ⋯ 菜单里选择「移动到桌面」',
  openFailed: '无法打开桌面层：',
});

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

/** The folders that count as the desktop, those that are present; none when they cannot be read. */
export async function desktopRootsOf(knownDirs) {
  try {
    const dirs = await knownDirs();
    return [dirs?.desktop, dirs?.publicDesktop].filter((path) => typeof path === 'string' && path !== '');
  } catch {
    return [];
  }
}

export async function reopenDesktopLayer(host) {
  try {
    const desktop = normalizeBoard(await host.boardClient.desktop());
    if (desktop.tiles.length > 0) await host.boardClient.openDesktop();
  } catch (error) {
    console.warn('failed to reopen the desktop layer on startup', error);
  }
}

/** Called by the settings dialog once it saved the switch. */
export async function onDesktopTakeoverChange(host, on) {
  try {
    if (on) {
      const opened = await host.boardClient.openDesktop();
      if (opened === false) host.toast(DESKTOP_TEXTS.takeoverOnEmpty, 'info');
    } else {
      await host.boardClient.closeDesktopWindow();
      host.toast(DESKTOP_TEXTS.takeoverOff, 'info');
    }
  } catch (error) {
    host.toast(DESKTOP_TEXTS.takeoverFailed + errorText(error), 'error');
  }
}

/** Resolves once the user was told; never rejects. */
export async function recoverOffscreenDesktopTiles(host) {
  try {
    const moved = Number(await host.recoverTiles()) || 0;
    host.toast(moved > 0 ? DESKTOP_TEXTS.recovered(moved) : DESKTOP_TEXTS.allOnScreen, 'info');
  } catch (error) {
    host.toast(DESKTOP_TEXTS.recoverFailed + errorText(error), 'error');
  }
}

/** The board panel's desktop row: answers true when the layer is open. */
export async function openDesktopLayer(host) {
  try {
    const opened = await host.boardClient.openDesktop();
    if (opened === true) return true;
    host.toast(DESKTOP_TEXTS.desktopEmpty, 'info');
  } catch (error) {
    host.toast(DESKTOP_TEXTS.openFailed + errorText(error), 'error');
  }
  return false;
}

/**
 * Moves a tile of board `from` to the desktop board; the board that loses it learns so from the host's
 * change event. The layer then opens when it can.
 */
export async function moveTileToDesktop(host, from, tileId) {
  try {
    await host.boardClient.moveTile(from, DESKTOP_BOARD_ID, tileId);
  } catch (error) {
    host.toast(DESKTOP_TEXTS.moveFailed + errorText(error), 'error');
    return false;
  }
  host.toast(DESKTOP_TEXTS.moved, 'info');
  await Promise.resolve()
    .then(() => host.boardClient.openDesktop())
    .catch(() => false);
  return true;
}
