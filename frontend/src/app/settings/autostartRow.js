// The autostart row: its switch shows the host's autostart entry as it stands, and each click asks the host
// to write or remove it.

import { showToast } from '../../kit/dialogs.js';
import { appApi } from '../../host/appApi.js';
import { buildSettingsRow, createSwitch, errorText } from './settingsRows.js';

export const AUTOSTART_TEXTS = Object.freeze({
  readFailedLog: '读取开机自启状态失败',
  turnedOn: '已开启开机自启：登录后直接进入桌面层',
  turnedOff: '已关闭开机自启',
  setFailed: '无法修改开机自启：',
});

/**
 * The row element with its own switch. The switch stays disabled until the host has said whether the entry
 * exists, so that a click never acts on a guess; a click while a change is under way is ignored.
 */
export function buildAutostartRow(row, client = appApi) {
  const toggle = createSwitch(row.label, { on: false, disabled: true });
  let busy = true;
  const settle = () => {
    busy = false;
    toggle.disabled = false;
  };

  Promise.resolve()
    .then(() => client.autostartGet())
    .then(
      (enabled) => {
        toggle.on = Boolean(enabled);
      },
      (error) => {
        console.warn(AUTOSTART_TEXTS.readFailedLog, error);
        toggle.on = false;
      },
    )
    .finally(settle);

  toggle.element.addEventListener('click', () => {
    if (busy) return;
    busy = true;
    toggle.disabled = true;
    const wanted = !toggle.on;
    Promise.resolve()
      .then(() => client.autostartSet(wanted))
      .then(
        () => {
          toggle.on = wanted;
          showToast(wanted ? AUTOSTART_TEXTS.turnedOn : AUTOSTART_TEXTS.turnedOff, 'info');
        },
        (error) => showToast(AUTOSTART_TEXTS.setFailed + errorText(error), 'error'),
      )
      .finally(settle);
  });

  return buildSettingsRow(row, toggle.element);
}
