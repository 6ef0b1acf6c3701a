// The top bar's new-tile menu and the rule dialog of a smart tile: both start from the machine's known
// folders, which the smart presets and the dialog offer as roots.
//
// host: {surface: the BoardSurface, knownDirs(), showMenu(x, y, items), smartDialog(options),
//        toast(text, kind)}.
import { DEFAULT_SMART_TITLE, presetMissingText, SMART_PRESETS } from '../smart/smartRuleDialog.js';
import { folderIcon, gridIcon, starIcon } from './mainIcons.js';

export const NEW_TILE_TEXTS = Object.freeze({
  folder: '文件夹格',
  fence: '桌面网格',
  blank: '空白格子',
  custom: '自定义智能格…',
  dirsFailed: '无法读取系统目录：',
});

export const NEW_TILE_MENU_OFFSET = 6;

const errorText = (error) => (typeof error === 'string' ? error : String(error?.message ?? error));

async function knownDirsOrToast(host) {
  try {
    return { dirs: await host.knownDirs() };
  } catch (error) {
    host.toast(NEW_TILE_TEXTS.dirsFailed + errorText(error), 'error');
    return null;
  }
}

/** The menu's items for the known folders `dirs`. */
export function newTileItems(host, dirs) {
  const surface = host.surface;
  const custom = async () => {
    const answer = await host.smartDialog({ dirs });
    if (answer) surface.addSmartTile(answer.rule, answer.title);
  };
  const preset = (entry) => () => {
    const rule = entry.build(dirs);
    if (rule) surface.addSmartTile(rule, entry.title);
    else host.toast(presetMissingText(entry), 'error');
  };
  return [
    { label: NEW_TILE_TEXTS.folder, icon: folderIcon, action: () => surface.addTile() },
    { label: NEW_TILE_TEXTS.fence, icon: gridIcon, action: () => surface.addFenceTile() },
    { label: NEW_TILE_TEXTS.blank, icon: gridIcon, action: () => surface.addBlankTile() },
    { separator: true },
    { label: NEW_TILE_TEXTS.custom, icon: starIcon, action: custom },
    { separator: true },
    ...SMART_PRESETS.map((entry) => ({ label: entry.title, icon: starIcon, action: preset(entry) })),
  ];
}

export async function showNewTileMenu(host, event) {
  if (!host.surface) return;
  const x = event.clientX;
  const y = event.clientY + NEW_TILE_MENU_OFFSET;
  const known = await knownDirsOrToast(host);
  if (!known || !host.surface) return;
  host.showMenu(x, y, newTileItems(host, known.dirs));
}

/** A smart tile's ⚙ button: its rule in the dialog, the answer back into the tile. */
export async function editSmartRule(host, tileId) {
  const surface = host.surface;
  const rule = surface?.smartRuleOf(tileId);
  if (!rule) return;
  const known = await knownDirsOrToast(host);
  if (!known) return;
  const answer = await host.smartDialog({
    dirs: known.dirs,
    initial: rule,
    initialTitle: surface.tileTitle(tileId) || DEFAULT_SMART_TITLE,
  });
  if (answer && host.surface === surface) surface.updateSmartRule(tileId, answer.rule, answer.title);
}
