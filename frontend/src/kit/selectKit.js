// A drop-down choice drawn by the page, with combobox and listbox semantics.

import { buildElement } from './domKit.js';
import { checkIcon, chevronIcon } from './icons.js';
import { isComposingKey } from './keyGuards.js';
import { effectiveViewport, placeSelectList, selectListWidth } from './placement.js';
import { findTypeAheadMatch, isTypeAheadKey, typeAheadBuffer } from './typeAhead.js';
import { keyName } from './keyNames.js';

let selectCounter = 0;

function now() {
  return globalThis.performance ? performance.now() : Date.now();
}

function consume(event) {
  event.preventDefault();
  event.stopPropagation();
}

function valueText(value) {
  return value === null || value === undefined ? '' : String(value);
}

export function createSelect({ options = [], value, ariaLabel = '', block = false, onChange } = {}) {
  const choices = Array.isArray(options) ? options : [];
  const idBase = `ds-select-${++selectCounter}`;
  const menuId = `${idBase}-menu`;
  const optionId = (index) => `${idBase}-option-${index}`;

  let current = value;
  let disabled = false;
  let open = false;
  let active = 0;
  let list = null;
  let buffer = '';
  let lastKeyTime = 0;
  // Disabling the focused trigger drops the focus to the page; enabling it again gives the focus back.
  let focusedWhenDisabled = false;

  const label = buildElement('span.ds-select-label');
  const trigger = buildElement(
    'button.ds-select-trigger',
    {
      type: 'button',
      role: 'combobox',
      'aria-haspopup': 'listbox',
      'aria-expanded': 'false',
      'aria-controls': menuId,
      'aria-label': ariaLabel,
    },
    [label, buildElement('span.ds-select-chevron', {}, chevronIcon())],
  );
  const root = buildElement(block ? 'div.ds-select.block' : 'div.ds-select', {}, trigger);

  const indexOfCurrent = () => {
    const index = choices.findIndex((option) => option.value === current);
    return index < 0 ? 0 : index;
  };

  function showCurrent() {
    const chosen = choices.find((option) => option.value === current);
    label.textContent = chosen ? valueText(chosen.label) : '';
    trigger.dataset.value = valueText(current);
    if (!list) return;
    list.querySelectorAll('.ds-select-option').forEach((element, index) => {
      element.setAttribute('aria-selected', String(choices[index].value === current));
    });
  }

  function markActive(scroll) {
    if (!list) return;
    const elements = list.querySelectorAll('.ds-select-option');
    elements.forEach((element, index) => element.classList.toggle('active', index === active));
    if (elements.length === 0) {
      trigger.removeAttribute('aria-activedescendant');
      return;
    }
    trigger.setAttribute('aria-activedescendant', optionId(active));
    if (scroll) elements[active].scrollIntoView?.({ block: 'nearest' });
  }

  function buildList() {
    const menu = buildElement('div.ds-select-menu', {
      id: menuId,
      role: 'listbox',
      'aria-label': ariaLabel,
      // The trigger keeps the keyboard focus while the user picks.
      onmousedown: (event) => event.preventDefault(),
    });
    choices.forEach((option, index) => {
      menu.append(
        buildElement(
          'div.ds-select-option',
          {
            id: optionId(index),
            role: 'option',
            'aria-selected': String(option.value === current),
            'data-value': valueText(option.value),
            onmouseenter: () => {
              active = index;
              markActive(false);
            },
            onclick: (event) => {
              consume(event);
              choose(option.value);
            },
          },
          [
            buildElement('span.ds-select-option-label', {}, valueText(option.label)),
            buildElement('span.ds-select-check', {}, checkIcon()),
          ],
        ),
      );
    });
    return menu;
  }

  function place() {
    if (!list) return;
    const rect = trigger.getBoundingClientRect();
    const view = effectiveViewport(window.innerWidth, window.innerHeight);
    const width = selectListWidth(rect.width);
    list.style.position = 'fixed';
    list.style.width = `${width}px`;
    const { left, top } = placeSelectList(rect, width, list.offsetHeight, view.width, view.height);
    list.style.left = `${left}px`;
    list.style.top = `${top}px`;
    list.style.visibility = 'visible';
  }

  function onOutsidePress(event) {
    if (root.contains(event.target) || (list && list.contains(event.target))) return;
    close(false);
  }

  function onViewportChange() {
    place();
  }

  function openList() {
    if (disabled || open) return;
    open = true;
    active = indexOfCurrent();
    list = buildList();
    document.body.append(list);
    root.classList.add('open');
    trigger.setAttribute('aria-expanded', 'true');
    markActive(false);
    place();
    document.addEventListener('pointerdown', onOutsidePress, true);
    window.addEventListener('resize', onViewportChange);
    window.addEventListener('scroll', onViewportChange, true);
  }

  function close(focusTrigger) {
    if (open) {
      open = false;
      root.classList.remove('open');
      trigger.setAttribute('aria-expanded', 'false');
      trigger.removeAttribute('aria-activedescendant');
      document.removeEventListener('pointerdown', onOutsidePress, true);
      window.removeEventListener('resize', onViewportChange);
      window.removeEventListener('scroll', onViewportChange, true);
      list.remove();
      list = null;
    }
    if (focusTrigger) trigger.focus();
  }

  function setCurrent(next) {
    const changed = next !== current;
    current = next;
    showCurrent();
    return changed;
  }

  function choose(next) {
    const changed = setCurrent(next);
    close(true);
    if (changed && typeof onChange === 'function') onChange(next);
  }

  function step(delta) {
    if (!open || choices.length === 0) return;
    active = (active + delta + choices.length) % choices.length;
    markActive(true);
  }

  function moveActive(index) {
    if (!open || choices.length === 0) return;
    active = index;
    markActive(false);
  }

  function typeAhead(event) {
    const time = now();
    buffer = typeAheadBuffer(buffer, lastKeyTime, keyName(event), time);
    lastKeyTime = time;
    const match = findTypeAheadMatch(
      choices.map((option) => option.label),
      buffer,
    );
    if (match < 0) return;
    consume(event);
    if (open) {
      moveActive(match);
    } else if (setCurrent(choices[match].value) && typeof onChange === 'function') {
      onChange(choices[match].value);
    }
  }

  // Keys with a meaning while the list is open; false for keys that pass on.
  function handleOpenKey(key) {
    switch (key) {
      case 'ArrowDown':
        step(1);
        return true;
      case 'ArrowUp':
        step(-1);
        return true;
      case 'Home':
        moveActive(0);
        return true;
      case 'End':
        moveActive(choices.length - 1);
        return true;
      case 'Enter':
      case ' ':
        if (choices.length > 0) choose(choices[active].value);
        return true;
      case 'Escape':
        close(true);
        return true;
      default:
        return false;
    }
  }

  trigger.addEventListener('click', (event) => {
    consume(event);
    if (disabled) return;
    if (open) close(true);
    else openList();
  });

  trigger.addEventListener('keydown', (event) => {
    if (disabled || isComposingKey(event)) return;
    const key = keyName(event);
    if (key === 'Tab') {
      close(false);
      return;
    }
    if (!open) {
      if (key === 'ArrowDown' || key === 'ArrowUp' || key === 'Enter' || key === ' ') {
        consume(event);
        openList();
        return;
      }
    } else if (handleOpenKey(key)) {
      consume(event);
      return;
    }
    if (isTypeAheadKey(event)) typeAhead(event);
  });

  showCurrent();

  return {
    root,
    get value() {
      return current;
    },
    setValue(next) {
      current = next;
      showCurrent();
      if (open) {
        active = indexOfCurrent();
        markActive(false);
      }
    },
    setDisabled(flag) {
      const next = Boolean(flag);
      if (next && !disabled) focusedWhenDisabled = document.activeElement === trigger;
      disabled = next;
      trigger.disabled = disabled;
      root.classList.toggle('disabled', disabled);
      if (disabled) {
        close(false);
        return;
      }
      // Only when nothing else took the focus meanwhile.
      const focused = document.activeElement;
      const fallen = !focused || focused === document.body || focused === trigger;
      if (focusedWhenDisabled && fallen && trigger.isConnected) trigger.focus();
      focusedWhenDisabled = false;
    },
    destroy() {
      close(false);
      root.remove();
    },
    dispose() {
      this.destroy();
    },
  };
}
