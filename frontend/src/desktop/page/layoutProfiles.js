// One stored arrangement of the desktop tiles per monitor configuration, keyed by the monitors'
// fingerprint. The page holds a copy of the host's profiles and writes each change through.

const copy = (rects) => JSON.parse(JSON.stringify(rects ?? {}));

export class LayoutProfiles {
  /** @param {{desktopLayoutProfiles: () => Promise<object>, desktopLayoutProfileSave: Function}} client */
  constructor(client, now = () => Date.now()) {
    this.client = client;
    this.now = now;
    this.profiles = {};
  }

  async load() {
    try {
      const answer = await this.client.desktopLayoutProfiles();
      const profiles = answer?.profiles;
      this.profiles = profiles && typeof profiles === 'object' && !Array.isArray(profiles) ? profiles : {};
    } catch (error) {
      console.warn('desktop layout profiles unavailable', error);
      this.profiles = {};
    }
    return this.profiles;
  }

  get(fingerprint) {
    return fingerprint ? (this.profiles[fingerprint] ?? null) : null;
  }

  save(fingerprint, rects) {
    if (!fingerprint) return Promise.resolve();
    const stored = copy(rects);
    this.profiles[fingerprint] = { rects: stored, updatedMs: this.now() };
    return Promise.resolve()
      .then(() => this.client.desktopLayoutProfileSave(fingerprint, copy(stored)))
      .catch((error) => console.error('failed to save the desktop layout profile', error));
  }
}
