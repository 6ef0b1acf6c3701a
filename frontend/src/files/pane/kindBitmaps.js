// The pictures of the kinds of files are vector images in the style sheet. Painted in software (no GPU),
// every row's vector icon is drawn anew on every scroll frame; a bitmap of the same picture at the row's
// size is a plain copy. Each kind's picture is drawn once into a bitmap of the details rows' icon size,
// and the rows use it from then on; where that cannot be done the vector images stay.
import { nextTask } from './slicedWork.js';

const KIND_RULE = /^\.kind-([a-z]+)$/;
const ICON_PX = 17;
let started = false;

function kindPictures(doc) {
  const found = [];
  for (const sheet of doc.styleSheets) {
    let rules;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    for (const rule of rules) {
      const kind = KIND_RULE.exec(rule.selectorText ?? '')?.[1];
      const url = /^url\("(data:image\/svg\+xml[^"]*)"\)$/.exec(rule.style?.backgroundImage ?? '')?.[1];
      if (kind && url) found.push({ kind, url });
    }
  }
  return found;
}

function bitmapOf(doc, url, px) {
  return new Promise((resolve) => {
    const image = new doc.defaultView.Image();
    image.onload = () => {
      try {
        const canvas = doc.createElement('canvas');
        canvas.width = px;
        canvas.height = px;
        canvas.getContext('2d').drawImage(image, 0, 0, px, px);
        resolve(canvas.toDataURL('image/png'));
      } catch {
        resolve(null);
      }
    };
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

export async function useKindBitmaps(doc) {
  if (started || typeof doc?.createElement !== 'function' || !doc.styleSheets || !doc.defaultView?.Image) return;
  started = true;
  // The first pane is built while the page boots: the style sheet is read after that task.
  await nextTask();
  const scale = Math.max(1, Math.ceil(doc.defaultView.devicePixelRatio ?? 1));
  const rules = [];
  for (const { kind, url } of kindPictures(doc)) {
    const bitmap = await bitmapOf(doc, url, ICON_PX * scale);
    if (bitmap) rules.push(`.vrow:not(.vcell) .file-ic.kind-${kind} { background-image: url("${bitmap}"); }`);
  }
  if (!rules.length) return;
  const style = doc.createElement('style');
  style.textContent = rules.join('\n');
  doc.head.append(style);
}
