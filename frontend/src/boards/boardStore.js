// The store of the board a page shows: the one writer of its patches and the one adopter of its change
// events. It holds the shown board's copy and, above all, its revision: the revision decides whether a change
// saved elsewhere is newer than what the page shows, so it only ever names a document the page has seen.
//
// host: {boardClient: the board client (load, desktop and patch are used), onBoardChanged(handler) -> {dispose()}}.
// options: {view: "main" | "board" | "desktop", board: the board shown at start (optional),
//           adoptFailureText: the console text when loading or adopting a change fails}.
import { DisposableStore, toDisposable } from '../kit/lifecycle.js';
import { DESKTOP_BOARD_ID, normalizeBoard } from './model/boardModel.js';
import { adoptionOf, buildBoardPatch, isNewerSave } from './model/boardSync.js';

const ADOPT_FAILURE_TEXT = 'failed to adopt board change';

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
    if (options.board) this.show(options.board);
    this.disposables.add(host.onBoardChanged((change) => this.handleChange(change)));
  }

  get id() {
    return this.shown?.id ?? null;
  }

  get revision() {
    return this.shownRevision;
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
   * listener(event) for what the page must do: {kind: "adopted", board, change, whole, name, layouts} for a
   * newer save elsewhere (whole: replace the board; else take the name and/or this view's layout; the
   * revision always), {kind: "deleted", change} when the shown board was deleted.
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
   * snapshot is of. Resolves with the host's revision, or null when nothing was pending; rejects with the
   * host's error text.
   */
  async save(snapshot, pending) {
    const patch = buildBoardPatch(snapshot, pending, this.view);
    if (!patch || this.disposed) return null;
    const id = snapshot.id;
    patch.rev = integerRevision(patch.rev);
    if (id === this.id) {
      // A clock behind the revision held would make the echo of this very save look newer than itself.
      if (patch.rev <= this.shownRevision) patch.rev = integerRevision(this.shownRevision) + 1;
      this.shown = { ...snapshot, updatedMs: patch.rev };
      this.shownRevision = patch.rev;
    }
    const answered = await this.host.boardClient.patch(id, patch);
    this.settle(id, patch.rev, answered);
    return answered;
  }

  /** Renames the shown board; resolves with the host's revision. */
  async rename(name) {
    const id = this.id;
    if (id === null || this.disposed) return null;
    const rev = Math.max(Date.now(), integerRevision(this.shownRevision) + 1);
    const answered = await this.host.boardClient.patch(id, { rev, name });
    const trimmed = typeof name === 'string' ? name.trim() : '';
    if (this.settle(id, rev, answered) && trimmed !== '') this.shown.name = trimmed;
    return answered;
  }

  dispose() {
    this.disposed = true;
    this.listeners.clear();
    this.disposables.dispose();
  }

  // The host answers the larger of the revision sent and the stored one plus one. A larger answer means it
  // merged the patch over a save this window has not adopted yet: that revision is left to the change
  // events, which bring the merged document along with it.
  settle(id, sent, answered) {
    if (this.disposed || id !== this.id || answered !== sent) return false;
    this.markSaved(answered);
    return true;
  }

  loadBoard(id) {
    return id === DESKTOP_BOARD_ID ? this.host.boardClient.desktop() : this.host.boardClient.load(id);
  }

  async handleChange(change) {
    if (this.disposed || !change || typeof change !== 'object' || change.id !== this.id) return;
    if (change.reason === 'deleted') {
      await this.emit({ kind: 'deleted', change });
      return;
    }
    if (change.reason !== 'saved') return;
    const entry = { rev: Number(change.rev) || 0, domains: Array.isArray(change.domains) ? change.domains : [] };
    this.unadopted.push(entry);
    const id = this.id;
    const generation = this.generation;
    let event;
    try {
      const loaded = normalizeBoard(await this.loadBoard(id));
      if (this.disposed || generation !== this.generation) return;
      if (!isNewerSave({ id, updatedMs: this.shownRevision }, change, loaded)) {
        this.unadopted = this.unadopted.filter((e) => e.rev > this.shownRevision);
        return;
      }
      event = this.adopt(loaded, change, entry);
    } catch (error) {
      console.error(this.adoptFailureText, error);
      return;
    }
    await this.emit(event);
  }

  // A loaded document carries every save announced up to its revision, whichever event asked for it, so it
  // is adopted for the union of their domains: a layout echo must not hide a content change read with it.
  adopt(loaded, change, entry) {
    const carried = this.unadopted.filter((e) => e === entry || e.rev <= loaded.updatedMs);
    this.unadopted = this.unadopted.filter((e) => !carried.includes(e));
    const domains = carried.some((e) => e.domains.length === 0) ? [] : [...new Set(carried.flatMap((e) => e.domains))];
    const adoption = adoptionOf(domains, this.view);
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
    return { kind: 'adopted', board: structuredClone(loaded), change, domains, ...adoption };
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
