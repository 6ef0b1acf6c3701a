// Ready-made smart-folder rules, built from the machine's known folders.

/** The present folders, each once in first-seen order, as a recursive rule for one category; null without any. */
export function categoryRule(category, folders) {
  const roots = [];
  for (const folder of folders ?? []) {
    if (typeof folder === 'string' && folder !== '' && !roots.includes(folder)) roots.push(folder);
  }
  if (roots.length === 0) return null;
  return { roots, categories: [category], recursive: true };
}

const dirsOf = (dirs) => dirs ?? {};

export const SMART_PRESETS = Object.freeze([
  { id: 'recent', title: '最近文件', build: () => ({ roots: [], source: 'recent' }) },
  {
    id: 'downloads',
    title: '最近下载',
    build: (dirs) => {
      const { downloads } = dirsOf(dirs);
      return typeof downloads === 'string' && downloads !== '' ? { roots: [downloads], recursive: false } : null;
    },
  },
  {
    id: 'pictures',
    title: '图片',
    build: (dirs) => {
      const { pictures, desktop, downloads } = dirsOf(dirs);
      return categoryRule('image', [pictures, desktop, downloads]);
    },
  },
  {
    id: 'documents',
    title: '文档',
    build: (dirs) => {
      const { documents, desktop, downloads } = dirsOf(dirs);
      return categoryRule('document', [documents, desktop, downloads]);
    },
  },
  {
    id: 'videos',
    title: '视频',
    build: (dirs) => {
      const { videos, downloads, desktop } = dirsOf(dirs);
      return categoryRule('video', [videos, downloads, desktop]);
    },
  },
  {
    id: 'music',
    title: '音乐',
    build: (dirs) => {
      const { music, downloads } = dirsOf(dirs);
      return categoryRule('audio', [music, downloads]);
    },
  },
  {
    id: 'archives',
    title: '压缩包',
    build: (dirs) => {
      const { downloads, desktop, documents } = dirsOf(dirs);
      return categoryRule('archive', [downloads, desktop, documents]);
    },
  },
].map((preset) => Object.freeze(preset)));

/** The refusal shown when a preset finds none of the folders it needs. */
export function presetMissingText(preset) {
  return `无法创建“${preset.title}”：系统缺少所需目录`;
}
