// Whether names holding bidirectional controls are drawn in the order they are written, read from where the
// browser put each visible character: a control that reached past its own isolate would draw "gnp.exe"
// backwards, as "exe.png".

/** Names with controls that would each disguise an extension if they were not isolated. */
export const DISGUISING_NAMES = [
  'photo\u202Egnp.exe', // right-to-left override before a reversed extension
  'a\u2067b\u202Efdp.sh', // an isolate that never ends, then an override
  'note\u202D\u202Etxt.js', // overrides in a row
];

/**
 * For each element that selector finds in the page: its text, and whether every visible character after the
 * first stands to the right of the one before it on the same line, or on a later line.
 */
export function drawnOrder(page, selector) {
  return page.$$eval(selector, (elements) => {
    const control = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/;
    return elements.map((element) => {
      const boxes = [];
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (let i = 0; i < node.data.length; i += 1) {
          if (control.test(node.data[i])) continue;
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const box = range.getBoundingClientRect();
          if (box.width > 0) boxes.push(box);
        }
      }
      const inOrder = boxes.every((box, i) => {
        if (i === 0) return true;
        const before = boxes[i - 1];
        if (box.top > before.top + before.height / 2) return true;
        return Math.abs(box.top - before.top) <= before.height / 2 && box.left >= before.left + before.width / 2;
      });
      return { text: element.textContent, inOrder, drawn: boxes.length };
    });
  });
}
