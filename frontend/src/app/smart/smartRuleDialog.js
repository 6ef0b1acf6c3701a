// The dialog in which the user writes a smart-folder rule or edits the rule of a smart tile.
import { notifyOverlayChange } from '../../kit/contextMenu.js';
import { focusReturn } from '../../kit/dialogs.js';
import { el } from '../../kit/domKit.js';
import { isComposingKey } from '../../kit/keyGuards.js';
import { addDisposableListener, DisposableStore } from '../../kit/lifecycle.js';
import { createSelect } from '../../kit/selectKit.js';
import {
  CATEGORY_LABELS,
  DEFAULT_SMART_TITLE,
  formFromRule,
  offeredDirs,
  validateSmartForm,
} from './model/smartForm.js';
import { keyName } from '../../kit/keyNames.js';

export { CATEGORY_LABELS, DEFAULT_SMART_TITLE, KNOWN_DIR_FIELDS, validateSmartForm } from './model/smartForm.js';
export { categoryRule, presetMissingText, SMART_PRESETS } from './model/smartPresets.js';

export const SMART_DIALOG_TEXTS = Object.freeze({
  newTitle: '自定义智能格',
  editTitle: '编辑智能格规则',
  name: '名称',
  source: '来源',
  sourceFolders: '指定目录（扫描所选目录）',
  sourceRecent: '系统最近使用',
  roots: '扫描目录',
  noDirs: '这台机器上没有可用的系统目录',
  recursive: '递归扫描子目录',
  categories: '包含分类',
  days: '最近 N 天内修改',
  daysPlaceholder: '留空表示不限制',
  nameContains: '文件名包含',
  namePlaceholder: '留空表示不按文件名过滤',
  cancel: '取消',
  confirm: '确定',
});

const T = SMART_DIALOG_TEXTS;

function chip(text, value, checked) {
  const box = el('input', { type: 'checkbox', value });
  box.checked = checked;
  return { box, element: el('label.smart-chip', {}, [box, text]) };
}

/**
 * Opens the dialog; resolves {rule, title} when confirmed, null when cancelled. Never rejects.
 * dirs: the known folders; initial: the rule to edit (absent for a new one); initialTitle: the tile's title.
 */
export function showSmartRuleDialog({ dirs, initial, initialTitle = DEFAULT_SMART_TITLE } = {}) {
  return new Promise((resolve) => {
    const editing = Boolean(initial) && typeof initial === 'object';
    const form = formFromRule(editing ? initial : null, initialTitle ?? DEFAULT_SMART_TITLE);
    const disposables = new DisposableStore();
    const returnFocus = focusReturn();

    const titleInput = el('input.modal-input', { type: 'text', value: form.title });
    const select = createSelect({
      options: [
        { value: 'folders', label: T.sourceFolders },
        { value: 'recent', label: T.sourceRecent },
      ],
      value: form.source,
      ariaLabel: T.source,
      block: true,
      onChange: () => showSourceFields(),
    });
    disposables.add(() => select.destroy());

    const rootChips = offeredDirs(dirs).map(({ label, path }) => chip(label, path, form.roots.includes(path)));
    const rootsLabel = el('div.modal-label', {}, T.roots);
    const roots =
      rootChips.length > 0
        ? el('div.smart-roots', {}, rootChips.map((item) => item.element))
        : el('div.smart-hint', {}, T.noDirs);

    const recursiveBox = el('input', { type: 'checkbox' });
    recursiveBox.checked = form.recursive;
    const recursive = el('label.smart-check', {}, [recursiveBox, T.recursive]);

    const categoryChips = CATEGORY_LABELS.map(({ id, label }) => chip(label, id, form.categories.includes(id)));
    const categoriesLabel = el('div.modal-label', {}, T.categories);
    const categories = el('div.smart-cats', {}, categoryChips.map((item) => item.element));

    const daysInput = el('input.modal-input', {
      type: 'number',
      min: '0',
      value: form.days,
      placeholder: T.daysPlaceholder,
    });
    const nameInput = el('input.modal-input', {
      type: 'text',
      value: form.nameContains,
      placeholder: T.namePlaceholder,
    });
    const error = el('div.smart-error', { role: 'alert', style: { display: 'none' } });

    const folderOnly = [rootsLabel, roots, recursive, categoriesLabel, categories];
    function showSourceFields() {
      const hidden = select.value === 'recent';
      for (const element of folderOnly) element.style.display = hidden ? 'none' : '';
    }

    let settled = false;
    let backdrop = null;
    const settle = (result) => {
      if (settled) return;
      settled = true;
      disposables.dispose();
      backdrop.remove();
      notifyOverlayChange();
      returnFocus();
      resolve(result);
    };

    const confirm = () => {
      const answer = validateSmartForm({
        title: titleInput.value,
        source: select.value,
        roots: rootChips.filter((item) => item.box.checked).map((item) => item.box.value),
        categories: categoryChips.filter((item) => item.box.checked).map((item) => item.box.value),
        recursive: recursiveBox.checked,
        days: daysInput.value,
        nameContains: nameInput.value,
      });
      if (answer.error) {
        error.textContent = answer.error;
        error.style.display = '';
        return;
      }
      settle({ rule: answer.rule, title: answer.title });
    };

    const box = el('div.modal-box.smart-box', { role: 'dialog', 'aria-label': editing ? T.editTitle : T.newTitle }, [
      el('div.modal-title', {}, editing ? T.editTitle : T.newTitle),
      el('div.modal-label', {}, T.name),
      titleInput,
      el('div.modal-label', {}, T.source),
      select.root,
      rootsLabel,
      roots,
      recursive,
      categoriesLabel,
      categories,
      el('div.modal-label', {}, T.days),
      daysInput,
      el('div.modal-label', {}, T.nameContains),
      nameInput,
      error,
      el('div.modal-actions', {}, [
        el('button.btn', { type: 'button', onclick: () => settle(null) }, T.cancel),
        el('button.btn.btn-primary', { type: 'button', onclick: confirm }, T.confirm),
      ]),
    ]);
    backdrop = el('div.modal-backdrop', {}, box);
    disposables.add(
      addDisposableListener(backdrop, 'mousedown', (event) => {
        if (event.target !== backdrop) return;
        // The focus goes back to the dialog's opener, not to the page under the press.
        event.preventDefault();
        settle(null);
      }),
    );
    disposables.add(
      addDisposableListener(backdrop, 'keydown', (event) => {
        if (keyName(event) !== 'Escape' || isComposingKey(event)) return;
        event.preventDefault();
        event.stopPropagation();
        settle(null);
      }),
    );

    showSourceFields();
    (document.getElementById('modal-layer') ?? document.body).append(backdrop);
    notifyOverlayChange();
    titleInput.focus();
  });
}
