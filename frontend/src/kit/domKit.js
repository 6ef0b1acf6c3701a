// The one element builder of every page, and the line icons of the menus.
//
// Texts from files, documents and the host go in as children (text nodes) or
// attributes; `innerHTML` is reserved for the program's own fixed markup such
// as the icons below.

function isNode(value) {
  return typeof value === 'object' && value !== null && typeof value.nodeType === 'number';
}

function isPlainObject(value) {
  return typeof value === 'object' && value !== null;
}

function applyProperty(node, key, value) {
  if (key === 'class') {
    node.className = String(value);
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

/**
 * buildElement('button.btn.btn-primary', { type: 'button', onclick }, ['确定'])
 * Returns a new, detached HTML element of the page's document.
 */
export function buildElement(selector, props = {}, children = []) {
  const text = String(selector);
  const dot = text.indexOf('.');
  const node = document.createElement(dot < 0 ? text : text.slice(0, dot));
  if (dot >= 0) node.className = text.slice(dot + 1).split('.').join(' ');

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

const iconSvg = (body) =>
  '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" ' +
  `stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${body}</svg>`;

export const MENU_ICONS = Object.freeze({
  window: iconSvg(
    '<path d="M14 4h6v6"/><path d="M20 4l-9 9"/>' +
      '<path d="M19 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1h5"/>',
  ),
  desktop: iconSvg('<rect x="2" y="3" width="20" height="14" rx="2"/><path d="M8 21h8"/><path d="M12 17v4"/>'),
  overwrite: iconSvg('<path d="M12 19V5"/><path d="M5 12l7-7 7 7"/>'),
  rename: iconSvg('<path d="M12 20h9"/><path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z"/>'),
  trash: iconSvg('<path d="M3 6h18"/><path d="M8 6V4h8v2"/><path d="M19 6l-1 14H6L5 6"/>'),
  close: iconSvg('<path d="M18 6L6 18"/><path d="M6 6l12 12"/>'),
});
