// Paths and the texts shown beside entries. Pure: no state, no DOM, never throws.
//
// Two rule sets: Windows paths (backslash separator, drive letters, long-path prefixes) and "/" paths, where a
// backslash is an ordinary character of a name. `pathRules(windows)` gives either set; the module's own
// functions use the one the user agent names, which is what the running page needs.

export const IS_WINDOWS = /windows/i.test(String(globalThis.navigator?.userAgent ?? ''));

export const THIS_PC_NAME = '此电脑';

const DRIVE_ROOT = /^[A-Za-z]:[\\/]?$/;
const DRIVE_PREFIX = /^([A-Za-z]:)(?:[\\/](.*))?$/s;
const LONG_UNC_PREFIX = '\\\\?\\UNC\\';
const LONG_PREFIX = '\\\\?\\';

function trimTrailing(path, separators) {
  let end = path.length;
  while (end > 0 && separators.includes(path[end - 1])) end -= 1;
  return path.slice(0, end);
}

function lastIndexOfAny(text, separators) {
  let at = -1;
  for (const separator of separators) at = Math.max(at, text.lastIndexOf(separator));
  return at;
}

function splitComponents(text, separators) {
  const parts = [];
  let current = '';
  for (const ch of text) {
    if (separators.includes(ch)) {
      if (current) parts.push(current);
      current = '';
    } else {
      current += ch;
    }
  }
  if (current) parts.push(current);
  return parts;
}

function windowsRules() {
  const separators = ['\\', '/'];

  const stripLongPathPrefix = (path) => {
    const text = String(path ?? '');
    if (text.startsWith(LONG_UNC_PREFIX)) return `\\\\${text.slice(LONG_UNC_PREFIX.length)}`;
    if (text.startsWith(LONG_PREFIX)) return text.slice(LONG_PREFIX.length);
    return text;
  };

  const joinPath = (folder, name) => {
    const dir = String(folder ?? '');
    const leaf = String(name ?? '');
    if (!dir) return leaf;
    if (DRIVE_ROOT.test(dir)) return dir.endsWith('\\') ? dir + leaf : `${dir.slice(0, 2)}\\${leaf}`;
    return dir.endsWith('\\') ? dir + leaf : `${dir}\\${leaf}`;
  };

  const parentPath = (path) => {
    const text = stripLongPathPrefix(path);
    if (!text || DRIVE_ROOT.test(text)) return '';
    const trimmed = trimTrailing(text, separators);
    const at = lastIndexOfAny(trimmed, separators);
    if (at < 0) return '';
    const parent = trimmed.slice(0, at);
    return /^[A-Za-z]:$/.test(parent) ? `${parent}\\` : parent;
  };

  const baseName = (path) => {
    const trimmed = trimTrailing(String(path ?? ''), separators);
    return trimmed.slice(lastIndexOfAny(trimmed, separators) + 1);
  };

  // A share (\\server\share) is one crumb, the way a drive is: the listing opens "\\server\share\", never the
  // server alone.
  const breadcrumbs = (path) => {
    const crumbs = [{ name: THIS_PC_NAME, path: '' }];
    const text = stripLongPathPrefix(path);
    if (!text) return crumbs;
    let rest;
    const drive = DRIVE_PREFIX.exec(text);
    const share = /^\\\\([^\\/]+)[\\/]([^\\/]+)(?:[\\/](.*))?$/s.exec(text);
    if (drive) {
      crumbs.push({ name: drive[1], path: `${drive[1]}\\` });
      rest = drive[2] ?? '';
    } else if (share) {
      const root = `\\\\${share[1]}\\${share[2]}`;
      crumbs.push({ name: root, path: `${root}\\` });
      rest = share[3] ?? '';
    } else {
      return posixCrumbs(crumbs, text);
    }
    for (const component of splitComponents(rest, separators)) {
      crumbs.push({ name: component, path: joinPath(crumbs[crumbs.length - 1].path, component) });
    }
    return crumbs;
  };

  return { windows: true, separator: '\\', stripLongPathPrefix, joinPath, parentPath, baseName, breadcrumbs };
}

// An absolute path starts with the root crumb "/", the way a Windows path starts with its drive: the root is
// a folder the user can go back to from the crumbs.
function posixCrumbs(crumbs, text) {
  const absolute = text.startsWith('/');
  if (absolute) crumbs.push({ name: '/', path: '/' });
  let path = '';
  for (const component of splitComponents(text, ['/'])) {
    path = `${path}/${component}`;
    crumbs.push({ name: component, path });
  }
  return crumbs;
}

function posixRules() {
  const separators = ['/'];

  // "\\?\" is a Windows notion; on these paths it is only the start of a name.
  const stripLongPathPrefix = (path) => String(path ?? '');

  const joinPath = (folder, name) => {
    const dir = String(folder ?? '');
    const leaf = String(name ?? '');
    if (!dir) return leaf;
    return dir.endsWith('/') ? dir + leaf : `${dir}/${leaf}`;
  };

  const parentPath = (path) => {
    const text = String(path ?? '');
    const trimmed = trimTrailing(text, separators);
    if (!trimmed) return '';
    const at = trimmed.lastIndexOf('/');
    if (at < 0) return '';
    return trimmed.slice(0, at) || '/';
  };

  const baseName = (path) => {
    const trimmed = trimTrailing(String(path ?? ''), separators);
    return trimmed.slice(trimmed.lastIndexOf('/') + 1);
  };

  const breadcrumbs = (path) => {
    const crumbs = [{ name: THIS_PC_NAME, path: '' }];
    const text = String(path ?? '');
    return text ? posixCrumbs(crumbs, text) : crumbs;
  };

  return { windows: false, separator: '/', stripLongPathPrefix, joinPath, parentPath, baseName, breadcrumbs };
}

const WINDOWS_RULES = Object.freeze(windowsRules());
const POSIX_RULES = Object.freeze(posixRules());

/** The path functions of one platform: Windows rules when `windows` is true, "/" rules otherwise. */
export function pathRules(windows = IS_WINDOWS) {
  return windows ? WINDOWS_RULES : POSIX_RULES;
}

const rules = pathRules();
export const { stripLongPathPrefix, joinPath, parentPath, baseName, breadcrumbs } = rules;

const LINK_EXTENSIONS = ['.lnk', '.url'];

export function displayName(name) {
  const text = String(name ?? '');
  const lower = text.toLowerCase();
  for (const ext of LINK_EXTENSIONS) {
    if (lower.endsWith(ext) && text.length > ext.length) return text.slice(0, -ext.length);
  }
  return text;
}

const SIZE_UNITS = ['KB', 'MB', 'GB', 'TB', 'PB'];

export function formatSize(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${n} B`;
  let value = n / 1024;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value >= 100 ? Math.round(value) : value.toFixed(1)} ${SIZE_UNITS[unit]}`;
}

const two = (n) => String(n).padStart(2, '0');

export function formatDate(ms) {
  if (!ms) return '';
  const d = new Date(Number(ms));
  if (Number.isNaN(d.getTime())) return '';
  const year = String(d.getFullYear()).padStart(4, '0');
  return `${year}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

const KINDS = {
  image: 'png jpg jpeg gif bmp webp svg ico heic avif',
  video: 'mp4 mkv avi mov wmv flv webm m4v',
  audio: 'mp3 wav flac aac ogg m4a wma',
  archive: 'zip rar 7z tar gz bz2 xz iso',
  doc: 'txt md pdf doc docx xls xlsx ppt pptx csv rtf',
  code: 'js ts jsx tsx json html css py rs go java c cpp h sh vue sql yml yaml toml',
  app: 'exe msi app deb dmg bat cmd ps1',
};

// A map without a prototype, so that an extension such as "constructor" is simply unknown.
export const KIND_BY_EXT = Object.freeze(
  Object.assign(
    Object.create(null),
    Object.fromEntries(
      Object.entries(KINDS).flatMap(([kind, list]) => list.split(' ').map((ext) => [ext, kind])),
    ),
  ),
);

export function kindOf(ext, isFolder = false) {
  if (isFolder) return 'folder';
  if (!ext) return 'file';
  return KIND_BY_EXT[String(ext).toLowerCase()] ?? 'file';
}
