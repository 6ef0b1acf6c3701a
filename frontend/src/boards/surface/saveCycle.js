// The surface's save cycle. Every edit marks what kind of change it was (the board's content, or this view's
// layout) and restarts one 500 ms timer; when the timer fires the page gets one snapshot with the kinds that
// changed. The kinds waiting are a plain value, {content, layout}, replaced by the small functions below.
export const SAVE_DEBOUNCE_MS = 500;

/** No kind waiting. */
export const nothingPending = () => ({ content: false, layout: false });

/** The kinds waiting with each of `kinds` ('content', 'layout') marked as well. */
export function withKinds(pending, kinds) {
  return {
    content: pending.content || kinds.includes('content'),
    layout: pending.layout || kinds.includes('layout'),
  };
}

/** The kinds waiting without `kind`. */
export const withoutKind = (pending, kind) => ({ ...pending, [kind]: false });

const anyPending = (pending) => pending.content || pending.layout;

export class SaveCycle {
  /**
   * @param {{isBusy: () => boolean, send: (kinds: {content, layout}) => unknown}} host  isBusy holds a due
   *   save back (a frame moved, a title edited); send hands the page a snapshot with the kinds and answers
   *   what the page answered.
   */
  constructor(host) {
    this.host = host;
    this.pending = nothingPending();
    this.timer = null;
  }

  /** Marks the kinds and restarts the timer. */
  schedule(...kinds) {
    this.pending = withKinds(this.pending, kinds);
    this.stop();
    this.timer = setTimeout(() => {
      this.timer = null;
      // Not while a frame is moved or a title edited: a board saved elsewhere waits for the same moment,
      // and must find this window's unsent kinds still marked when it is merged in.
      if (this.host.isBusy()) this.schedule();
      else this.emit();
    }, SAVE_DEBOUNCE_MS);
  }

  stop() {
    clearTimeout(this.timer);
    this.timer = null;
  }

  /**
   * Emits a waiting save now. Answers what the page answered (so a caller can wait for the save to land),
   * or a resolved promise when nothing was waiting.
   */
  flush() {
    const waiting = this.timer !== null || anyPending(this.pending);
    this.stop();
    return waiting ? this.emit() : Promise.resolve(null);
  }

  emit() {
    const kinds = this.pending;
    this.pending = nothingPending();
    if (!anyPending(kinds)) return Promise.resolve(null);
    try {
      return Promise.resolve(this.host.send(kinds) ?? null);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // The edits of the last 500 ms must reach the board file before a tile leaves this board (closed or
  // moved elsewhere), or they would be lost with it or overwrite the move.
  async settle() {
    try {
      await this.flush();
    } catch (error) {
      console.error('failed to save the board before a tile left it', error);
    }
  }

  /** The kind is no longer to be sent; with nothing left the timer stops. */
  drop(kind) {
    this.pending = withoutKind(this.pending, kind);
    if (!anyPending(this.pending)) this.stop();
  }

  /** Forgets every kind waiting, the timer left as it is. */
  forget() {
    this.pending = nothingPending();
  }

  /** Exactly these kinds wait from now on: with none the timer stops, with some it runs. */
  keep(kinds) {
    this.pending = { content: Boolean(kinds.content), layout: Boolean(kinds.layout) };
    if (!anyPending(this.pending)) this.stop();
    else if (this.timer === null) this.schedule();
  }

  dispose() {
    this.stop();
  }
}

/**
 * The surface's board as it is to be saved: the folder tiles' tabs from their panes, the active tile, the
 * canvas size this view was last laid out for, the working layout; a copy, stamped now.
 */
export function boardSnapshot(surface) {
  const { board } = surface;
  for (const tile of board.tiles) {
    const pane = surface.panes.get(tile.id);
    if (pane && tile.data.kind === 'folder') tile.data.tabs = pane.tabsState;
  }
  board.activeTileId = surface.activeId || null;
  const container = surface.layout.state.lastContainer;
  if (surface.view !== 'desktop' && container) {
    board.viewSizes ??= {};
    board.viewSizes[surface.view] = { w: Math.round(container.w), h: Math.round(container.h) };
  }
  board.updatedMs = Date.now();
  surface.layout.store();
  return JSON.parse(JSON.stringify(board));
}
