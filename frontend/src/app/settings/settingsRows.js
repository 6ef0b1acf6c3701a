// The pieces every settings row shares: the row itself (label and description beside a control) and the
// on/off switch.

import { el } from '../../kit/domKit.js';
import { restoreFocus } from '../../kit/keyGuards.js';

/** div.settings-row: the row's texts, then its control. */
export function buildSettingsRow(row, control) {
  return el('div.settings-row', { dataset: { setting: row.id } }, [
    el('div.settings-row-text', {}, [
      el('div.settings-row-title', {}, row.label),
      el('div.settings-row-desc', {}, row.description),
    ]),
    control,
  ]);
}

/** A switch named for the screen reader by label; `on` and aria-checked always agree. */
export function createSwitch(label, { on = false, disabled = false, onclick } = {}) {
  const button = el(
    'button.settings-switch',
    { type: 'button', role: 'switch', 'aria-label': label, 'aria-checked': 'false', onclick },
    el('span.settings-switch-knob'),
  );
  const setDisabled = focusKeepingDisabler(button);
  const control = {
    element: button,
    get on() {
      return button.classList.contains('on');
    },
    set on(value) {
      const flag = Boolean(value);
      button.classList.toggle('on', flag);
      button.setAttribute('aria-checked', String(flag));
    },
    get disabled() {
      return button.disabled;
    },
    set disabled(value) {
      setDisabled(value);
    },
  };
  control.on = on;
  control.disabled = disabled;
  return control;
}

/**
 * The setter of a control's disabled state while a change it started is under way. A browser drops the focus
 * of a control it disables to the page; the control takes it back when it is enabled again, unless the user
 * has put the focus elsewhere meanwhile, so that the keyboard goes on from the control that acted.
 */
export function focusKeepingDisabler(control) {
  let hadFocus = false;
  return (value) => {
    const disabled = Boolean(value);
    const doc = control.ownerDocument;
    if (disabled && !control.disabled) hadFocus = doc.activeElement === control;
    control.disabled = disabled;
    if (disabled) return;
    const focused = doc.activeElement;
    if (hadFocus && control.isConnected && (!focused || focused === doc.body)) restoreFocus(control);
    hadFocus = false;
  };
}

/** The text a failure carries: the host answers plain texts, other failures are errors. */
export function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}
