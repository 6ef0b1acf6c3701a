// The icons' images: one request per image signature (the item, its modification time and the pixel size),
// however often the icon is drawn while the image is on its way, and the cached image's address kept for the
// next drawing. Until it arrives an image is marked loading; one that cannot be had is marked unavailable
// and only its name shows.
import { fileSrc } from '../../host/ipcClient.js';
import { el } from '../../kit/domKit.js';
import { imageSignature } from '../model/iconOrder.js';

export class IconImages {
  /** @param {() => object} apiOf  the host client of the moment (shellIcon, shellItemIcon) */
  constructor(apiOf) {
    this.apiOf = apiOf;
    // Signature → the cached image's address.
    this.cache = new Map();
    // Signature → the image element of the drawing shown now.
    this.shown = new Map();
    this.requests = new Map();
  }

  /** The icons were drawn afresh: the images of the drawing before are not shown any more. */
  forgetShown() {
    this.shown.clear();
  }

  /** An image element for the entry's icon at `pixels`, asked for when it is not cached yet. */
  image(entry, key, virtual, pixels) {
    const signature = imageSignature(key, entry.modified_ms, pixels);
    const cached = this.cache.get(signature);
    const image = el('img.desk-loose-img', { alt: '', draggable: 'false', src: cached });
    if (!cached) image.classList.add('loading');
    this.shown.set(signature, image);
    if (!cached) this.fetch(signature, entry, key, virtual, pixels);
    return image;
  }

  fetch(signature, entry, key, virtual, pixels) {
    if (this.requests.has(signature)) return;
    const api = this.apiOf();
    const asked = virtual
      ? api.shellItemIcon(key, entry.modified_ms, pixels)
      : api.shellIcon(entry.path, entry.modified_ms, pixels);
    const request = Promise.resolve(asked)
      .then((image) => {
        if (typeof image?.cache_path !== 'string' || !image.cache_path) throw new Error('no cached image');
        const url = fileSrc(image.cache_path);
        this.cache.set(signature, url);
        // The icon may have been drawn again meanwhile: the image registered now is the one shown.
        const shown = this.shown.get(signature);
        if (shown) {
          shown.src = url;
          shown.classList.remove('loading');
        }
      })
      .catch((error) => {
        const shown = this.shown.get(signature);
        if (shown) {
          shown.classList.remove('loading');
          shown.classList.add('unavailable');
        }
        console.warn('loose desktop: icon unavailable', error);
      })
      .finally(() => this.requests.delete(signature));
    this.requests.set(signature, request);
  }
}
