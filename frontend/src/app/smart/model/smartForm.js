// The smart-folder dialog's form: its state for a new or an edited rule, and the checks that turn it into a
// rule the host reads.

export const DEFAULT_SMART_TITLE = '智能格';

export const CATEGORY_LABELS = Object.freeze([
  Object.freeze({ id: 'image', label: '图片' }),
  Object.freeze({ id: 'document', label: '文档' }),
  Object.freeze({ id: 'video', label: '视频' }),
  Object.freeze({ id: 'audio', label: '音频' }),
  Object.freeze({ id: 'archive', label: '压缩包' }),
  Object.freeze({ id: 'program', label: '程序' }),
  Object.freeze({ id: 'shortcut', label: '快捷方式' }),
  Object.freeze({ id: 'folder', label: '文件夹' }),
]);

export const KNOWN_DIR_FIELDS = Object.freeze([
  Object.freeze({ key: 'desktop', label: '桌面' }),
  Object.freeze({ key: 'documents', label: '文档' }),
  Object.freeze({ key: 'downloads', label: '下载' }),
  Object.freeze({ key: 'pictures', label: '图片' }),
  Object.freeze({ key: 'music', label: '音乐' }),
  Object.freeze({ key: 'videos', label: '视频' }),
]);

export const SMART_FORM_ERRORS = Object.freeze({
  noRoot: '请至少选择一个目录',
  badDays: '「最近 N 天」需要填一个不小于 0 的数字',
});

/** The known folders the dialog offers as chips: those present on this machine, in the dialog's order. */
export function offeredDirs(dirs) {
  const known = dirs ?? {};
  return KNOWN_DIR_FIELDS.filter(({ key }) => typeof known[key] === 'string' && known[key] !== '').map(
    ({ key, label }) => ({ key, label, path: known[key] }),
  );
}

const texts = (value) => (Array.isArray(value) ? value.filter((item) => typeof item === 'string') : []);

/** The form a rule starts from: a new one when rule is absent, else the rule's own values. */
export function formFromRule(rule, title = DEFAULT_SMART_TITLE) {
  const form = {
    title: title ?? DEFAULT_SMART_TITLE,
    source: 'folders',
    roots: [],
    categories: [],
    recursive: true,
    days: '',
    nameContains: '',
  };
  if (!rule || typeof rule !== 'object') return form;
  form.source = rule.source === 'recent' ? 'recent' : 'folders';
  form.roots = texts(rule.roots);
  form.categories = texts(rule.categories);
  form.recursive = rule.recursive !== false;
  form.days = rule.modifiedWithinDays === null || rule.modifiedWithinDays === undefined ? '' : String(rule.modifiedWithinDays);
  form.nameContains = typeof rule.nameContains === 'string' ? rule.nameContains : '';
  return form;
}

/** {title, rule} for a form that holds together, {error} with the text to show otherwise. */
export function validateSmartForm(form) {
  const title = String(form.title ?? '').trim() || DEFAULT_SMART_TITLE;
  const recent = form.source === 'recent';
  const roots = [];
  for (const root of texts(form.roots)) if (!roots.includes(root)) roots.push(root);
  if (!recent && roots.length === 0) return { error: SMART_FORM_ERRORS.noRoot };

  const daysText = String(form.days ?? '').trim();
  let days = null;
  if (daysText !== '') {
    const value = Number(daysText);
    if (!Number.isFinite(value) || value < 0) return { error: SMART_FORM_ERRORS.badDays };
    // "-0" is not below 0; adding 0 makes its floor a plain 0.
    days = Math.floor(value) + 0;
  }

  const rule = { roots: recent ? [] : roots };
  if (recent) {
    rule.source = 'recent';
  } else {
    rule.recursive = Boolean(form.recursive);
    const ticked = texts(form.categories);
    const categories = CATEGORY_LABELS.map(({ id }) => id).filter((id) => ticked.includes(id));
    if (categories.length > 0) rule.categories = categories;
  }
  if (days !== null) rule.modifiedWithinDays = days;
  const name = String(form.nameContains ?? '').trim();
  if (name !== '') rule.nameContains = name;
  return { title, rule };
}
