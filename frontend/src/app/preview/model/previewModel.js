// The preview panel's reading of a FileMeta: which view it gets and the texts of its facts.
import { formatDate, formatSize, kindOf } from '../../../files/model/pathUtils.js';
import { nameExtension } from '../../search/model/searchModel.js';

export const PREVIEW_TEXTS = Object.freeze({
  title: '预览',
  hint: '选中文件后在此预览（文本 / 图片 / 音视频）',
  loading: '加载中…',
  folder: '文件夹',
  failed: '无法预览：',
  unsupported: '不支持该格式的内置预览',
  truncated: '…（仅预览前 400KB）',
  type: '类型',
  size: '大小',
  modified: '修改',
});

/**
 * The view a meta gets: image, audio, video, text, or unsupported (pdf, other, special, and text without a
 * text).
 */
export function previewView(meta) {
  switch (meta?.kind) {
    case 'image':
    case 'audio':
    case 'video':
      return meta.kind;
    case 'text':
      return typeof meta.text === 'string' ? 'text' : 'unsupported';
    default:
      return 'unsupported';
  }
}

// A FIFO, socket or device ("special") is not of the kind its name reads as.
function metaType(meta) {
  if (meta.is_dir) return 'folder';
  return meta.kind === 'special' ? 'special' : kindOf(nameExtension(meta.name));
}

/** The three lines of facts under every preview, as [label, value]. */
export function metaLines(meta) {
  return [
    [PREVIEW_TEXTS.type, metaType(meta)],
    [PREVIEW_TEXTS.size, formatSize(meta.size)],
    [PREVIEW_TEXTS.modified, formatDate(meta.modified_ms)],
  ];
}
