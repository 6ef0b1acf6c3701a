// The store of the board a page shows: the one writer of its patches and the one adopter of its change
// events. It holds the shown board's copy and, above all, its revision: the revision decides whether a change
// saved elsewhere is newer than what the page shows, so it only ever names a document the page has seen.
//
// host: {boardClient: the board client (load, desktop and patch are used), onBoardChanged(handler) -> {dispose()}}.
// options: {view: "main" | "board" | "desktop", board: the board shown at start (optional),
//           adoptFailureText: the console text when loading or adopting a change fails}.
import { DisposableStore, toDisposable } from '../kit/lifecycle.js';
import { DESKTOP_BOARD_ID, normalizeBoard } from './model/boardModel.js';
import { mergeBoardContent } from './model/boardMerge.js';
import { adoptionOf, buildBoardPatch, isNewerSave, isStaleBase } from './model/boardSync.js';

const ADOPT_FAILURE_TEXT = 'failed to adopt board change';
// A patch meets newer saves at most this many times in a row before it gives up.
const RETRIES = 3;

const integerRevision = (value) => (Number.isFinite(value) ? Math.trunc(value) : 0);

export class BoardStore {
  constructor(host, options = {}) {
    this.host = host;
    this.view = options.view ?? 'main';
    this.adoptFailureText = options.adoptFailureText ?? ADOPT_FAILURE_TEXT;
    this.disposed = false;
    this.disposables = new DisposableStore();
    this.listeners = new Set();
    this.shown = null;
    this.shownRevision = 0;
    // Bumped by show(): answers that belong to an earlier showing are dropped.
    this.generation = 0;
    // Saves announced for the shown board and not yet adopted: {rev, domains}.
    this.unadopted = [];
    // Counts the boards taken in from elsewhere: a snapshot made before one of them is of an older copy.
    this.adoptions = 0;
    this.queue = Promise.resolve();
    this.running = 0;
    this.adopting = null;
    if (options.board) this.show(options.board);
    this.disposables.add(host.onBoardChanged((change) => this.handleChange(change)));
  }

  get id() {
    return this.shown?.id ?? null;
  }

  /** The revision held; while the page takes in an adopted board, that board's. */
  get revision() {
    return this.adopting ?? this.shownRevision;
  }

  /** The shown board as the store last saved or adopted it; read it, do not change it. */
  get board() {
    return this.shown;
  }

  /** Shows another board (or the same one afresh): its revision becomes the one held. */
  show(raw) {
    this.shown = normalizeBoard(raw);
    this.shownRevision = this.shown.updatedMs;
    this.generation += 1;
    this.unadopted = [];
    return this.shown;
  }

  /**
   * listener(event) for what the page must do: {kind: "adopted", board, base, change, whole, name, layouts,
   * resend} for a newer save elsewhere (whole: take the board's content, with this window's own edits since
   * `base`, the board as it was held, applied again; else take the name and/or this view's layout; the
   * revision always; resend: the kinds of a refused save to send again), {kind: "deleted", change} when the
   * shown board was deleted. A listener may answer a promise: the store waits for it before it goes on.
   */
  onDidChange(listener) {
    this.listeners.add(listener);
    return toDisposable(() => this.listeners.delete(listener));
  }

  /** Raises the revision held to rev; never lowers it, so a late answer cannot make an older save current. */
  markSaved(rev) {
    if (Number.isFinite(rev) && rev > this.shownRevision) {
      this.shownRevision = rev;
      if (this.shown) this.shown.updatedMs = rev;
    }
    return this.shownRevision;
  }

  /**
   * Sends the changes pending in the surface's snapshot ({content, layout}) as one patch of the board the
   * snapshot is of. Resolves with the host's revision, or null when nothing was sent or the patch met a save
   * made elsewhere meanwhile: then the newer board is adopted with the snapshot's edits applied again on top
   * (the surface sends them with its next save). Rejects with the host's error text.
   *
   * Saves and adoptions run one after the other: each patch names the revision its snapshot was made from,
   * and the host refuses it when the stored revision is another, so a tile list never overwrites an edit
   * that this window has not seen.
   */
  save(snapshot, pending) {
    const patch = buildBoardPatch(snapshot, pending, this.view);
    if (!patch || this.disposed) return Promise.resolve(null);
    const made = {
      generation: this.generation,
      adoptions: this.adoptions,
      base: this.shownRevision,
      board: this.shown,
    };
    return this.run(() => this.send(snapshot, pending, patch, made));
  }

  async send(snapshot, pending, patch, made) {
    if (this.disposed) return null;
    const id = snapshot.id;
    if (made.generation !== this.generation) return this.sendDetached(snapshot, pending, patch, made);
    // Only this window's own saves came in between: the snapshot holds their edits, it is made from the latest.
    const current = made.adoptions === this.adoptions;
    patch.base = integerRevision(current ? this.shownRevision : made.base);
    if (current) made.board = this.shown;
    patch.rev = Math.max(integerRevision(patch.rev), integerRevision(this.shownRevision) + 1);
    let answered;
    for (let attempt = 0; ; attempt += 1) {
      try {
        answered = await this.host.boardClient.patch(id, patch);
        break;
      } catch (error) {
        if (!isStaleBase(error) || this.disposed || attempt >= RETRIES) throw error;
        // The board was replaced while its last save was on its way: merged here, as no surface shows it.
        if (made.generation !== this.generation) return this.sendDetached(snapshot, pending, patch, made, true);
      }
      const loaded = await this.loadShown(id, made.generation);
      if (!loaded) return null;
      if (!current || loaded.updatedMs > this.shownRevision) {
        await this.adoptLoaded(loaded, pending);
        return null;
      }
      // A document older than this copy was saved whole over the board meanwhile: this copy, the newer,
      // goes over it, as windows never take an older save.
      patch.base = integerRevision(loaded.updatedMs);
    }
    if (!this.disposed && made.generation === this.generation && Number.isFinite(answered)) {
      this.shown = savedBoard(this.shown, snapshot, pending, this.view, answered);
      this.shownRevision = answered;
    }
    return answered;
  }

  async loadShown(id, generation) {
    const loaded = normalizeBoard(await this.loadBoard(id));
    return this.disposed || generation !== this.generation || loaded.id !== id ? null : loaded;
  }

  // The save of a board that is no longer shown (its last edits, sent as it was replaced): a newer board is
  // merged with the snapshot here, as no surface shows it any more.
  async sendDetached(snapshot, pending, patch, made, refused = false) {
    const id = snapshot.id;
    let base = made.board;
    if (!refused) patch.base = integerRevision(made.base);
    for (let attempt = 0; ; attempt += 1) {
      if (!refused || attempt > 0) {
        try {
          return await this.host.boardClient.patch(id, patch);
        } catch (error) {
          if (!isStaleBase(error) || attempt >= RETRIES || this.disposed) throw error;
        }
      }
      const loaded = normalizeBoard(await this.loadBoard(id));
      const merged = mergeBoardContent(base, snapshot, loaded);
      const rebased = { ...loaded, name: merged.name, tiles: merged.tiles, activeTileId: merged.activeTileId };
      if (pending.layout) rebased.layouts = { ...loaded.layouts, [this.view]: snapshot.layouts?.[this.view] ?? {} };
      const next = buildBoardPatch({ ...rebased, viewSizes: snapshot.viewSizes }, pending, this.view);
      next.rev = Math.max(integerRevision(patch.rev), integerRevision(loaded.updatedMs) + 1);
      next.base = integerRevision(loaded.updatedMs);
      patch = next;
      base = loaded;
    }
  }

  /** Renames the shown board; resolves with the host's revision. */
  rename(name) {
    const id = this.id;
    if (id === null || this.disposed) return Promise.resolve(null);
    const generation = this.generation;
    return this.run(async () => {
      let base = this.shownRevision;
      for (let attempt = 0; ; attempt += 1) {
        if (this.disposed || generation !== this.generation) return null;
        const rev = Math.max(Date.now(), integerRevision(this.shownRevision) + 1, integerRevision(base) + 1);
        let answered;
        try {
          answered = await this.host.boardClient.patch(id, { rev, base: integerRevision(base), name });
        } catch (error) {
          if (!isStaleBase(error) || attempt >= RETRIES) throw error;
          const loaded = await this.loadShown(id, generation);
          if (!loaded) return null;
          if (loaded.updatedMs > this.shownRevision) await this.adoptLoaded(loaded, { content: false, layout: false });
          base = loaded.updatedMs;
          continue;
        }
        const trimmed = typeof name === 'string' ? name.trim() : '';
        if (!this.disposed && generation === this.generation && Number.isFinite(answered)) {
          this.shown = { ...this.shown, updatedMs: answered, ...(trimmed !== '' ? { name: trimmed } : {}) };
          this.shownRevision = answered;
        }
        return answered;
      }
    });
  }

  dispose() {
    this.disposed = true;
    this.listeners.clear();
    this.disposables.dispose();
  }

  // One operation at a time, in the order asked; a failure ends only its own. With none running it starts
  // at once, so that a save flushed as the page goes is on its way before the page is torn down.
  run(operation) {
    const result = this.running === 0 ? new Promise((resolve) => resolve(operation())) : this.queue.then(operation);
    this.running += 1;
    this.queue = result
      .catch(() => {})
      .then(() => {
        this.running -= 1;
      });
    return result;
  }

  loadBoard(id) {
    return id === DESKTOP_BOARD_ID ? this.host.boardClient.desktop() : this.host.boardClient.load(id);
  }

  handleChange(change) {
    if (this.disposed || !change || typeof change !== 'object' || change.id !== this.id) return Promise.resolve();
    if (change.reason === 'deleted') return this.emit({ kind: 'deleted', change });
    if (change.reason !== 'saved') return Promise.resolve();
    const entry = { rev: Number(change.rev) || 0, domains: Array.isArray(change.domains) ? change.domains : [] };
    this.unadopted.push(entry);
    const id = this.id;
    const generation = this.generation;
    return this.run(() => this.adoptChange(id, generation, change, entry));
  }

  async adoptChange(id, generation, change, entry) {
    if (this.disposed || generation !== this.generation) return;
    // Every write after the revision held has a higher one, so an announced revision at or below it (this
    // window's own echo above all) is already known; only a whole-board save may go back in revisions.
    if (entry.domains.length > 0 && entry.rev <= this.shownRevision) {
      this.unadopted = this.unadopted.filter((e) => e !== entry);
      return;
    }
    let loaded;
    try {
      loaded = normalizeBoard(await this.loadBoard(id));
    } catch (error) {
      console.error(this.adoptFailureText, error);
      return;
    }
    if (this.disposed || generation !== this.generation) return;
    if (!isNewerSave({ id, updatedMs: this.shownRevision }, change, loaded)) {
      this.unadopted = this.unadopted.filter((e) => e.rev > this.shownRevision);
      return;
    }
    const event = this.adoption(loaded, change, entry);
    await this.emitAdoption(event, loaded);
  }

  // The stored board after a patch was refused: adopted whole, and the refused kinds are for the surface to
  // send again, merged into it.
  async adoptLoaded(loaded, resend) {
    const event = {
      kind: 'adopted',
      board: structuredClone(loaded),
      base: structuredClone(this.shown),
      change: null,
      domains: [],
      whole: true,
      name: false,
      layouts: false,
      resend: { content: Boolean(resend?.content), layout: Boolean(resend?.layout) },
    };
    this.unadopted = this.unadopted.filter((e) => e.rev > loaded.updatedMs);
    await this.emitAdoption(event, loaded);
  }

  // A loaded document carries every save announced up to its revision, whichever event asked for it, so it
  // is adopted for the union of their domains: a layout echo must not hide a content change read with it.
  adoption(loaded, change, entry) {
    const carried = this.unadopted.filter((e) => e === entry || e.rev <= loaded.updatedMs);
    this.unadopted = this.unadopted.filter((e) => !carried.includes(e));
    const domains = carried.some((e) => e.domains.length === 0) ? [] : [...new Set(carried.flatMap((e) => e.domains))];
    const adoption = adoptionOf(domains, this.view);
    const base = structuredClone(this.shown);
    return { kind: 'adopted', board: structuredClone(loaded), base, change, domains, ...adoption };
  }

  async emitAdoption(event, loaded) {
    this.adopting = loaded.updatedMs;
    try {
      await this.emit(event);
    } finally {
      this.adopting = null;
      this.take(loaded, event);
    }
  }

  // The board becomes the one held once the surface has taken it in: a save made before that is of a copy
  // without it, and must not name its revision.
  take(loaded, adoption) {
    if (this.disposed) return;
    if (adoption.whole) {
      this.shown = loaded;
    } else {
      if (adoption.name) this.shown.name = loaded.name;
      if (adoption.layouts) {
        this.shown.layouts = loaded.layouts;
        this.shown.viewSizes = loaded.viewSizes;
      }
      this.shown.updatedMs = loaded.updatedMs;
    }
    this.shownRevision = loaded.updatedMs;
    this.adoptions += 1;
  }

  async emit(event) {
    for (const listener of [...this.listeners]) {
      try {
        await listener(event);
      } catch (error) {
        console.error(event.kind === 'adopted' ? this.adoptFailureText : 'board change listener failed', error);
      }
    }
  }
}

// What the file holds after a patch of the snapshot's pending kinds was applied over the board held.
function savedBoard(held, snapshot, pending, view, revision) {
  const board = { ...(held ?? {}), updatedMs: revision };
  if (pending.content) {
    board.name = snapshot.name;
    board.tiles = structuredClone(snapshot.tiles);
    board.activeTileId = snapshot.activeTileId ?? null;
  }
  if (pending.layout) {
    board.layouts = { ...(held?.layouts ?? {}), [view]: structuredClone(snapshot.layouts?.[view] ?? {}) };
    const size = snapshot.viewSizes?.[view];
    if (size) board.viewSizes = { ...(held?.viewSizes ?? {}), [view]: { ...size } };
  }
  return board;
}
