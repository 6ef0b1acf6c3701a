// The one key under which a desktop item is known: fence membership, remembered icon positions, selection and
// drop planning all compare paths through it, and the host keys the same items with the same rule. Linux
// names are case-sensitive, so the key keeps the path's case: "Readme.txt" and "README.txt" are two items.
// Paths that name one item in two spellings ("a//b", "a/b/") get one key, and every "/" is written as "\"
// because the loose layout document has always stored its keys in that form.

/** The position key of a desktop item: its path or parsing name, keyed the way the host keys it. */
export function iconKey(path) {
  if (typeof path !== 'string' || path === '') return '';
  let text = path.replace(/\/{2,}/g, '/');
  // The root keeps its one separator; any other folder loses its trailing one.
  if (text.length > 1 && text.endsWith('/')) text = text.slice(0, -1);
  return text.replaceAll('/', '\\');
}

/** Paths are compared by their keys wherever files are planned or matched. */
export const pathKey = iconKey;
