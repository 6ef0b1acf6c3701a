// The one element builder of every page: el('div#id.class.other', props, children), HTML and SVG.
//
// Texts from files, documents and the host go in as children (text nodes) or
// attributes; `innerHTML` is reserved for the program's own fixed markup.

export const SVG_NS = 'http://www.w3.org/2000/svg';

// Elements that live in SVG's namespace; 'a' and the others that HTML shares stay HTML.
const SVG_TAGS = new Set([
  'svg', 'path', 'rect', 'circle', 'ellipse', 'line', 'polyline', 'polygon', 'g', 'defs', 'use', 'title',
  'linearGradient', 'stop', 'clipPath', 'mask',
]);

function isNode(value) {
  return typeof value === 'object' && value !== null && typeof value.nodeType === 'number';
}

function isPlainObject(value) {
  return typeof value === 'object' && value !== null;
}

function applyProperty(node, key, value) {
  if (key === 'class') {
    node.setAttribute('class', String(value));
  } else if (key === 'dataset' && isPlainObject(value)) {
    for (const [name, data] of Object.entries(value)) node.dataset[name] = data;
  } else if (key.startsWith('on') && typeof value === 'function') {
    node.addEventListener(key.slice(2).toLowerCase(), value);
  } else if (key === 'style' && isPlainObject(value)) {
    for (const [name, css] of Object.entries(value)) {
      // Custom properties have no camelCase form on the style object.
      if (name.startsWith('--')) node.style.setProperty(name, css);
      else node.style[name] = css;
    }
  } else if (key === 'innerHTML') {
    node.innerHTML = String(value);
  } else if (key === 'value') {
    node.value = String(value);
  } else {
    node.setAttribute(key, String(value));
  }
}

/** Splits 'tag#id.a.b' into its tag (div when left out), id and classes. */
export function parseSelector(selector) {
  const match = /^([A-Za-z][\w-]*)?(?:#([\w-]+))?((?:\.[\w-]+)*)$/.exec(String(selector));
  if (!match) throw new Error(`not an element selector: ${selector}`);
  return {
    tag: match[1] || 'div',
    id: match[2] ?? null,
    classes: match[3] ? match[3].slice(1).split('.') : [],
  };
}

/**
 * buildElement('button#ok.btn.btn-primary', { type: 'button', onclick }, ['确定'])
 * Returns a new, detached element of the page's document; svg, path, rect, … are made in SVG's namespace.
 */
export function buildElement(selector, props = {}, children = []) {
  const { tag, id, classes } = parseSelector(selector);
  const node = SVG_TAGS.has(tag) ? document.createElementNS(SVG_NS, tag) : document.createElement(tag);
  if (id) node.id = id;
  if (classes.length) node.setAttribute('class', classes.join(' '));

  if (props) {
    for (const [key, value] of Object.entries(props)) {
      if (value === null || value === undefined || value === false) continue;
      applyProperty(node, key, value);
    }
  }

  const list = Array.isArray(children) ? children : [children];
  for (const child of list) {
    if (child === null || child === undefined || child === false) continue;
    node.append(isNode(child) ? child : document.createTextNode(String(child)));
  }
  return node;
}

// The short name the components use; the same function, not a second builder.
export { buildElement as el };
