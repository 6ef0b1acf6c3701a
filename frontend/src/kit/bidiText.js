// Names from disk drawn so that their bidirectional controls cannot reorder what follows them: a name such as
// "photo\u202Egnp.exe" would otherwise read as "photoexe.png". Each control is drawn in an isolate of its
// own, which ends its effect right after it; the text itself (what textContent gives) stays the name, but for
// the bytes of a name that are not UTF-8: they come as lone surrogates and are drawn as U+FFFD.
import { buildElement } from './domKit.js';

// The explicit embeddings, overrides, isolates and their terminators, and the three directional marks.
const BIDI_CONTROLS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/;
const BIDI_CONTROL_RUNS = /([\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069])/;

export function hasBidiControls(text) {
  return BIDI_CONTROLS.test(String(text ?? ''));
}

/**
 * The text cut into its runs between controls and the controls one by one, in order:
 * [{text, control}], nothing empty. Joined, the texts give the text back.
 */
export function splitBidiControls(text) {
  const source = String(text ?? '');
  if (!hasBidiControls(source)) return source ? [{ text: source, control: false }] : [];
  return source
    .split(BIDI_CONTROL_RUNS)
    .filter((part) => part !== '')
    .map((part) => ({ text: part, control: BIDI_CONTROLS.test(part) }));
}

// Lone surrogates only: in a pattern with the u flag a pair is one code point outside this range.
const LONE_SURROGATE = /[\uD800-\uDFFF]/u;
const LONE_SURROGATES = /[\uD800-\uDFFF]/gu;

/**
 * A name as it is shown: each lone surrogate (a byte of a name that is not UTF-8) as U+FFFD. Only for drawing;
 * the name itself, and the path the page sends back, keep them.
 */
export function shownText(text) {
  const source = String(text ?? '');
  return LONE_SURROGATE.test(source) ? source.replace(LONE_SURROGATES, '\uFFFD') : source;
}

// Names are drawn with their blanks (white-space: pre), which would also break a name at each line feed it
// holds (a name on disk may): each goes into an element of its own that draws it as one blank.
const LINE_FEEDS = /(\n)/;

function withLineFeeds(text) {
  if (!text.includes('\n')) return [text];
  return text
    .split(LINE_FEEDS)
    .filter((part) => part !== '')
    .map((part) => (part === '\n' ? buildElement('span.name-break', {}, part) : part));
}

/**
 * Children for an element that shows text: plain text, or text with every control in a bdi of its own and
 * every line feed in a span.name-break.
 */
export function isolatedText(text) {
  return splitBidiControls(shownText(text)).flatMap((part) =>
    part.control ? [buildElement('bdi.bidi-control', {}, part.text)] : withLineFeeds(part.text),
  );
}
