// The rules behind a pane's file actions, as plain functions: which names a rename may take, which clipboard
// sources a paste may take, the labels of undo entries, the texts of the delete reports and of the
// delete-failure dialog, and which programs the recovery loop may close. No DOM, no host; never throws.
import { baseName, parentPath, pathRules } from './pathUtils.js';

export const TRANSFER_FINAL = Object.freeze(['done', 'canceled', 'error']);

export const isFinalStatus = (status) => TRANSFER_FINAL.includes(status);

const quoted = (name) => `"${name}"`;

export const RENAME_REFUSED = '名称不能包含“/”，也不能是“.”或“..”';

/**
 * Null when `text` may become the new name of an entry, else the message shown instead. A name holding the
 * separator would move the entry into another folder, and "." or ".." name the folder itself or its parent.
 */
export function renameRefusal(text, rules = pathRules()) {
  const name = String(text ?? '');
  if (name === '.' || name === '..') return RENAME_REFUSED;
  if (name.includes('/') || (rules.windows && name.includes('\\'))) return RENAME_REFUSED;
  return null;
}

// A folder's path with exactly one separator at its end, so that "/a/b" is a prefix of "/a/b/c" but not of
// "/a/bc" or "/a/b\c" (where the backslash is part of a name).
function withOneSeparator(path, rules) {
  const separators = rules.windows ? ['\\', '/'] : ['/'];
  let text = String(path ?? '');
  if (rules.windows) text = text.replaceAll('/', '\\').toLowerCase();
  let end = text.length;
  while (end > 0 && separators.includes(text[end - 1])) end -= 1;
  return `${text.slice(0, end)}${rules.separator}`;
}

/** True when `folder` is `source` itself or lies anywhere below it. */
export function isSameOrInside(folder, source, rules = pathRules()) {
  if (!source) return false;
  return withOneSeparator(folder, rules).startsWith(withOneSeparator(source, rules));
}

/** True when `a` and `b` name the same folder, trailing separators aside. */
export function samePath(a, b, rules = pathRules()) {
  return withOneSeparator(a, rules) === withOneSeparator(b, rules);
}

/** The paths of `placed` that lie directly in `folder`: the ones a pane showing that folder can select. */
export function placedInFolder(placed, folder, rules = pathRules()) {
  if (!folder || !Array.isArray(placed)) return [];
  return placed.filter(
    (path) => typeof path === 'string' && path !== '' && samePath(rules.parentPath(path), folder, rules),
  );
}

/**
 * What a paste into `folder` takes of the clipboard's sources: `sources` to send, `intoItself` when sources
 * were given but every one is the folder or one of its ancestors. A cut of items that already are in the
 * folder leaves them where they are: moving them onto themselves would only rename them to "x (1)".
 */
export function pasteSources(sources, folder, cut, rules = pathRules()) {
  const given = Array.isArray(sources) ? sources.filter((s) => typeof s === 'string' && s) : [];
  const outside = given.filter((source) => !isSameOrInside(folder, source, rules));
  const intoItself = given.length > 0 && outside.length === 0;
  const moving = cut ? outside.filter((source) => !samePath(rules.parentPath(source), folder, rules)) : outside;
  return { sources: moving, intoItself };
}

export const renameLabel = (newName) => `重命名 ${quoted(newName)}`;

export const newItemLabel = (folder, createdPath) => `${folder ? '新建文件夹' : '新建文件'} ${quoted(baseName(createdPath))}`;

/** "复制 "a"" or "移动 "a" 等 3 项": the job's verb, its first destination and the count of the others. */
export function opLabel(op, results) {
  const verb = op === 'move' ? '移动' : '复制';
  const list = Array.isArray(results) ? results : [];
  const first = baseName(list[0]?.dest ?? '');
  return list.length > 1 ? `${verb} ${quoted(first)} 等 ${list.length} 项` : `${verb} ${quoted(first)}`;
}

/** A finished move's way back: per parent folder of the sources, in first-seen order, the items that came from it. */
export function moveBackGroups(results) {
  const groups = new Map();
  for (const result of Array.isArray(results) ? results : []) {
    if (!result?.dest || !result?.source) continue;
    const folder = parentPath(result.source);
    if (!groups.has(folder)) groups.set(folder, []);
    groups.get(folder).push(result.dest);
  }
  return [...groups].map(([folder, paths]) => ({ folder, paths }));
}

/** The text an undo operation fails with when the host answers a result with failures. */
export function fsOpFailureText(result) {
  const failed = Array.isArray(result?.failed) ? result.failed : [];
  return failed.map((f) => `${baseName(f.path) || f.path}：${f.message}`).join('；');
}

/** The toast after a delete: {message, kind}, or null when only failures are left (the dialog showed them). */
export function deleteReport(permanent, succeeded, failed) {
  const s = succeeded.length;
  const f = failed.length;
  if (!f) return { message: permanent ? `已永久删除 ${s} 项` : `已将 ${s} 项移入回收站`, kind: 'info' };
  if (!s) return null;
  return {
    message: permanent ? `已永久删除 ${s} 项，${f} 项未能删除` : `已移入回收站 ${s} 项，${f} 项未能删除`,
    kind: 'error',
  };
}

export function permanentDeleteMessage(paths) {
  const names = paths.slice(0, 3).map((p) => baseName(p) || p).join('、');
  const more = paths.length > 3 ? ` 等 ${paths.length} 项` : '';
  return `即将彻底删除 ${names}${more}。\n\n这些项目不会进入回收站，删除后无法恢复。`;
}

const lockersOf = (failure) => (Array.isArray(failure?.lockers) ? failure.lockers : []);

/** True when some locker of the failures can be asked to close. */
export const anyClosable = (failed) => failed.some((f) => lockersOf(f).some((l) => l.shutdownable));

/** The distinct failed paths that have at least one locker that can be shut down, in failure order. */
export function closeTargets(failed) {
  const targets = [];
  for (const failure of failed) {
    if (lockersOf(failure).some((l) => l.shutdownable) && !targets.includes(failure.path)) targets.push(failure.path);
  }
  return targets;
}

/** The distinct names of the closable lockers of those targets, in order. */
export function closableLockerNames(failed, targets) {
  const names = [];
  for (const failure of failed) {
    if (!targets.includes(failure.path)) continue;
    for (const locker of lockersOf(failure)) {
      if (locker.shutdownable && !names.includes(locker.name)) names.push(locker.name);
    }
  }
  return names;
}

export function forceConfirmMessage(names) {
  return (
    `将立即结束：${names.join('、')}。\n\n` +
    '强制结束不会保存这些程序中尚未保存的内容，可能导致数据丢失。\n建议先回到对应程序手动保存并退出。'
  );
}

// The host's words for "not allowed": Windows texts and, on Linux, EPERM and EACCES.
const ACCESS_DENIED_MARKS = ['拒绝访问', 'Access is denied', '(5)', '(os error 1)', '(os error 13)'];

export const isAccessDenied = (text) => ACCESS_DENIED_MARKS.some((mark) => String(text ?? '').includes(mark));

export function closeFailureText(text) {
  return isAccessDenied(text)
    ? '无法自动关闭（占用程序可能以管理员身份运行），请手动退出后重试'
    : `关闭占用程序失败：${text}`;
}

export const failureDialogTitle = (failed) => `${failed.length} 项无法删除`;

export function failureDialogLine(succeeded, failed) {
  return succeeded.length
    ? `本次已将 ${succeeded.length} 项移入回收站，以下 ${failed.length} 项未能删除。`
    : `以下 ${failed.length} 项未能移入回收站：`;
}

/** A failed path as the dialog shows it: the file name, and the folder part up to and with its last separator. */
export function splitFailurePath(path, rules = pathRules()) {
  const text = String(path ?? '');
  const name = rules.baseName(text);
  if (!name) return { name: text, dir: '' };
  const separators = rules.windows ? ['\\', '/'] : ['/'];
  let end = text.length;
  while (end > 0 && separators.includes(text[end - 1])) end -= 1;
  const dir = text.slice(0, end - name.length);
  return { name, dir };
}

export function lockerMeta(locker) {
  let text = `${locker.app_type} · PID ${locker.pid}`;
  if (locker.window_title) text += ` · ${locker.window_title}`;
  if (locker.critical) text += ' · 关键系统进程，不可自动关闭';
  else if (!locker.shutdownable) text += ' · 不可自动关闭';
  return text;
}
