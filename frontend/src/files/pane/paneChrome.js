// The frame of a pane around its list: the element tree, the tab strip, the crumbs, the navigation buttons,
// the column header's sort marks, the view button and the status line, all drawn from the pane's state.
import { isolatedText } from '../../kit/bidiText.js';
import { el } from '../../kit/domKit.js';
import { focusedByKeyboard } from '../../kit/keyGuards.js';
import { keyName } from '../../kit/keyNames.js';
import { withKeyHint } from '../model/keyHints.js';
import { breadcrumbs } from '../model/pathUtils.js';
import { isBrowserMode } from '../../host/ipcClient.js';
import { VIEW_MODE_NAMES, VIEW_MODE_ORDER } from '../model/paneView.js';
import { PANE_ICONS, VIEW_MODE_ICONS } from './paneIcons.js';

const SORT_COLUMNS = [
  ['name', 'ch.ch-name', '名称'],
  ['size', 'ch.ch-size', '大小'],
  ['modified', 'ch.ch-mod', '修改日期'],
];

function iconButton(icon, title, onclick, extra = '') {
  return el(`button.icon-btn${extra}`, { type: 'button', title, 'aria-label': title, onclick }, [icon()]);
}

/** Builds the pane's element tree, wired to the pane's operations; answers the named parts. */
export function buildPaneTree(pane) {
  // A double click acts only when its presses stayed clicks: a tab dragged with the second one is moved and
  // no more (pressTracker.js).
  const tabStrip = el('div.tab-strip', {
    role: 'tablist',
    onkeydown: (event) => onTabKey(pane, event),
    ondblclick: (event) => {
      if (event.target === tabStrip && pane.presses.isDoubleClick()) pane.newTab();
    },
  });

  const navButtons = {
    back: iconButton(PANE_ICONS.back, '后退 (Alt+←)', () => pane.back()),
    forward: iconButton(PANE_ICONS.forward, '前进 (Alt+→)', () => pane.forward()),
    up: iconButton(PANE_ICONS.up, '上一级 (Backspace)', () => pane.up()),
    refresh: iconButton(PANE_ICONS.refresh, '刷新 (F5)', () => pane.reloadAnew(), '.refresh-btn'),
  };

  const crumbBar = el('div.crumbs');
  const pathInput = el('input.path-input', {
    type: 'text',
    placeholder: '输入路径或程序（如 gedit、code .），回车打开',
    'aria-label': '路径或程序',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  // A double click on a crumb that was not the current one navigates with its first click, which redraws the
  // crumbs: its second half lands on the crumb that is current now, and must not begin an edit.
  let firstPressOnOtherCrumb = false;
  const addrPath = el('div.addr-path', {
    onmousedown: (event) => {
      if (event.detail <= 1) firstPressOnOtherCrumb = Boolean(event.target.closest?.('.crumb:not(.current)'));
    },
    onclick: (event) => {
      if (event.target === addrPath || event.target === crumbBar) pane.beginPathEdit();
    },
    ondblclick: (event) => {
      if (firstPressOnOtherCrumb || !pane.presses.isDoubleClick()) return;
      const crumb = event.target.closest?.('.crumb');
      if (!crumb || crumb.classList.contains('current')) pane.beginPathEdit();
    },
  }, [crumbBar, pathInput]);

  const filterInput = el('input.filter-input', {
    type: 'text',
    placeholder: '筛选…',
    'aria-label': '筛选',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  const viewBtn = el('button.icon-btn.view-btn', { type: 'button', title: '显示方式', onclick: (e) => pane.showViewMenu(e) });
  const editBtn = iconButton(PANE_ICONS.edit, '编辑路径（直接输入 path）', () => pane.beginPathEdit(), '.edit-btn');
  const newBtn = iconButton(PANE_ICONS.add, '新建', (event) => pane.showNewMenu(event));

  const headerCells = new Map();
  const header = el(
    'div.col-header',
    {},
    SORT_COLUMNS.map(([key, selector, label]) => {
      const cell = el(`div.${selector}`, { onclick: () => pane.toggleSort(key) }, label);
      headerCells.set(key, cell);
      return cell;
    }),
  );

  const inner = el('div.list-inner');
  const viewport = el('div.pane-list', { tabindex: '0' }, [inner]);
  const status = el('div.pane-status');

  const root = el('div.pane.view-details', { dataset: { tile: pane.id } }, [
    tabStrip,
    el('div.pane-address', {}, [
      el('div.nav-btns', {}, Object.values(navButtons)),
      addrPath,
      el('div.addr-tools', {}, [
        editBtn,
        newBtn,
        el('span.filter-wrap', {}, [PANE_ICONS.search(), filterInput]),
        viewBtn,
      ]),
    ]),
    header,
    viewport,
    status,
  ]);

  const toolButtons = { edit: editBtn, add: newBtn };
  return {
    root,
    tabStrip,
    crumbBar,
    pathInput,
    filterInput,
    viewBtn,
    header,
    headerCells,
    viewport,
    inner,
    status,
    navButtons,
    toolButtons,
  };
}

/** Redraws the frame around the list. */
export function drawChrome(pane) {
  applyRootClasses(pane);
  renderTabs(pane);
  renderCrumbs(pane);
  renderHeaderAndView(pane);
  const { back, forward, up } = pane.navButtons;
  const tab = pane.tabs[pane.tabIndex];
  back.disabled = pane.isVirtual || !tab || tab.historyIndex <= 0;
  forward.disabled = pane.isVirtual || !tab || tab.historyIndex >= tab.history.length - 1;
  up.disabled = pane.isVirtual || !pane.path;
  // A smart, fence or blank tile has no address to edit and no folder to create in.
  pane.toolButtons.edit.disabled = pane.isVirtual;
  pane.toolButtons.add.disabled = pane.isVirtual;
  pane.status.textContent = statusText(pane);
}

/** The root's classes: the view, the kind, and whether the address line is a field. */
export function applyRootClasses(pane) {
  const view = pane.currentView;
  const classes = pane.root.classList;
  for (const mode of VIEW_MODE_ORDER) classes.toggle(`view-${mode}`, mode === view);
  classes.toggle('fence', pane.isFence);
  classes.toggle('blank', pane.isBlank);
  classes.toggle('virtual', pane.isVirtual);
  classes.toggle('path-editing', pane.address.state.editing === true);
}

function tabLabel(pane, tab) {
  if (pane.isBlank) return pane.blankTitle || '新建格子';
  if (pane.isFence) return pane.fenceTitle || '桌面网格';
  if (pane.isSmart) return pane.smartTitle || '智能格';
  return pane.folderTitle(tab.path);
}

// What each strip was last drawn from: a pane draws its chrome several times while it opens, and a strip
// built anew under the pointer would swallow a click pressed on the old one.
const drawnStrips = new WeakMap();

export function renderTabs(pane) {
  const strip = pane.tabStrip;
  const virtual = pane.isVirtual;
  const labels = pane.tabs.map((tab) => tabLabel(pane, tab));
  const drawn = JSON.stringify([virtual, pane.tabIndex, labels, pane.tabs.map((tab) => tab.path)]);
  if (drawnStrips.get(strip) === drawn) return;
  drawnStrips.set(strip, drawn);
  const chips = pane.tabs.map((tab, index) => {
    const label = labels[index];
    const classes = `div.tab${index === pane.tabIndex ? '.active' : ''}${virtual ? '.smart-tab' : ''}`;
    const close = virtual
      ? null
      : el(
          'span.tab-close',
          {
            title: withKeyHint('关闭标签页', 'Ctrl+W', isBrowserMode()),
            onmousedown: (event) => event.stopPropagation(),
            onclick: (event) => {
              event.stopPropagation();
              pane.closeTab(index);
            },
            ondblclick: (event) => event.stopPropagation(),
          },
          [PANE_ICONS.close()],
        );
    const current = index === pane.tabIndex;
    return el(
      classes,
      {
        dataset: { index: String(index) },
        role: 'tab',
        'aria-selected': String(current),
        // One Tab stop for the strip, the current tab's; a smart, fence or blank tile has no tabs to choose.
        tabindex: virtual ? null : current ? '0' : '-1',
        title: virtual ? label : tab.path || '此电脑',
        onclick: () => pane.switchTab(index),
        onmousedown: (event) => pane.onTabMouseDown(event, index),
        ondblclick: (event) => {
          event.stopPropagation();
          if (pane.presses.isDoubleClick()) pane.closeTab(index);
        },
      },
      [el('span.tab-label', {}, isolatedText(label)), close],
    );
  });
  const add = virtual
    ? null
    : el(
        'button.tab-add',
        { type: 'button', title: withKeyHint('新建标签页', 'Ctrl+T', isBrowserMode()), onclick: () => pane.newTab(), ondblclick: (e) => e.stopPropagation() },
        [PANE_ICONS.tabAdd()],
      );
  strip.replaceChildren(...chips, ...(add ? [add] : []));
  // Measuring forces a layout: only when another tab became the current one.
  const shown = `${pane.tabIndex}/${pane.tabs.length}`;
  if (strip.dataset.shown !== shown) {
    strip.dataset.shown = shown;
    revealActiveTab(pane);
  }
}

// The keys of a tab chip that the keyboard went to. The chips are one Tab stop, the current tab's: ← and →
// move the focus along the strip (the tab shown stays), Enter or Space shows the focused tab, and Delete
// closes it as its × does; the focus then goes to the chip of the tab shown. A chip the mouse pressed keeps
// the focus but leaves these keys to the list, as the pane's buttons do.
function onTabKey(pane, event) {
  const chip = event.target.closest?.('.tab');
  if (!chip || pane.isVirtual || event.ctrlKey || event.altKey || event.metaKey || !focusedByKeyboard(chip)) return;
  const index = Number(chip.dataset.index);
  const count = pane.tabs.length;
  const key = keyName(event);
  if (key === 'ArrowLeft' || key === 'ArrowRight') {
    focusTab(pane, (index + (key === 'ArrowRight' ? 1 : count - 1)) % count);
  } else if (key === 'Enter' || key === ' ') {
    pane.switchTab(index);
    focusTab(pane, pane.tabIndex);
  } else if (key === 'Delete') {
    pane.closeTab(index);
    focusTab(pane, pane.tabIndex);
  } else {
    return;
  }
  event.preventDefault();
  event.stopPropagation();
}

function focusTab(pane, index) {
  const chip = pane.tabStrip.querySelector(`.tab[data-index="${index}"]`);
  if (!chip) return;
  // The strip scrolls the chip into view itself: the canvas around the tile stays where it is.
  chip.focus({ preventScroll: true });
  revealTab(pane, index);
}

/** Scrolls the strip so that the current tab is whole in view, clear of the "+" that stays at its end. */
export function revealActiveTab(pane) {
  revealTab(pane, pane.tabIndex);
}

function revealTab(pane, index) {
  const strip = pane.tabStrip;
  const chip = strip.querySelector(`.tab[data-index="${index}"]`);
  if (!chip || strip.scrollWidth <= strip.clientWidth) return;
  const add = strip.querySelector('.tab-add');
  const visible = strip.clientWidth - (add ? add.offsetWidth : 0);
  if (chip.offsetLeft < strip.scrollLeft) strip.scrollLeft = chip.offsetLeft;
  else if (chip.offsetLeft + chip.offsetWidth > strip.scrollLeft + visible) {
    strip.scrollLeft = chip.offsetLeft + chip.offsetWidth - visible;
  }
}

/**
 * Keeps the current folder's crumb and the current tab in view whenever the crumb bar or the tab strip
 * changes size: when the pane is first laid out and after every resize, not only after a navigation.
 */
export function keepChromeInView(pane) {
  if (typeof ResizeObserver !== 'function') return { dispose() {} };
  const observer = new ResizeObserver(() => {
    if (pane.destroyed) return;
    revealCurrentCrumb(pane);
    revealActiveTab(pane);
  });
  observer.observe(pane.crumbBar);
  observer.observe(pane.tabStrip);
  return { dispose: () => observer.disconnect() };
}

// What each crumb bar was last drawn from: a bar built anew under the pointer would swallow a click
// pressed on the old one, as the tab strip would.
const drawnCrumbs = new WeakMap();

export function renderCrumbs(pane) {
  const bar = pane.crumbBar;
  const drawn = pane.isVirtual ? `virtual\n${pane.displayTitle}` : `folder\n${pane.path}`;
  if (drawnCrumbs.get(bar) === drawn) return;
  drawnCrumbs.set(bar, drawn);
  if (pane.isVirtual) {
    bar.replaceChildren(el('span.crumb.current.smart-crumb', {}, isolatedText(pane.displayTitle)));
    revealCurrentCrumb(pane);
    return;
  }
  const crumbs = breadcrumbs(pane.path);
  const nodes = [];
  crumbs.forEach((crumb, i) => {
    if (i > 0) nodes.push(el('span.crumb-sep', {}, '›'));
    const current = i === crumbs.length - 1;
    nodes.push(
      el(
        `span.crumb${current ? '.current' : ''}`,
        {
          dataset: { path: crumb.path },
          title: crumb.path || crumb.name,
          // The second click of a double click has nothing left to navigate to.
          onclick: (event) => {
            if (event.detail <= 1) pane.navigate(crumb.path);
          },
        },
        isolatedText(crumb.name),
      ),
    );
  });
  bar.replaceChildren(...nodes);
  revealCurrentCrumb(pane);
}

/**
 * Scrolls the crumb bar to the current folder's crumb, the one that matters: a long path scrolls its
 * beginning out of sight. A crumb wider than the bar shows its head, where its name begins.
 */
export function revealCurrentCrumb(pane) {
  const bar = pane.crumbBar;
  if (bar.scrollWidth <= bar.clientWidth) {
    if (bar.scrollLeft) bar.scrollLeft = 0;
    return;
  }
  const crumb = bar.querySelector('.crumb.current');
  const end = bar.scrollWidth - bar.clientWidth;
  const head = crumb ? crumb.getBoundingClientRect().left - bar.getBoundingClientRect().left + bar.scrollLeft : end;
  bar.scrollLeft = Math.max(0, Math.min(end, head));
}

export function renderHeaderAndView(pane) {
  for (const [key, cell] of pane.headerCells) {
    cell.classList.toggle('sort-asc', pane.sortKey === key && pane.sortAsc);
    cell.classList.toggle('sort-desc', pane.sortKey === key && !pane.sortAsc);
  }
  // Its icon is drawn anew only for another view: a press on the old one would lose its click.
  const mode = pane.currentView;
  if (pane.viewBtn.dataset.mode === mode) return;
  pane.viewBtn.dataset.mode = mode;
  pane.viewBtn.replaceChildren(VIEW_MODE_ICONS[mode]());
  pane.viewBtn.title = `显示方式：${VIEW_MODE_NAMES[mode]}`;
}

export function statusText(pane) {
  if (pane.loadError) return pane.loadError;
  let text = `${pane.rawEntries.length} 项`;
  if (pane.selectedCount > 0) text += ` · 已选 ${pane.selectedCount} 项`;
  const clip = pane.store.clipboard;
  if (clip && Array.isArray(clip.paths) && clip.paths.length) text += clip.cut ? ' · 剪贴板(剪切)' : ' · 剪贴板(复制)';
  return text;
}
