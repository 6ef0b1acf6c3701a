// The shown board's surface and its store, joined the one way every page joins them: the surface's
// debounced saves go out through the store (the one writer of the board's patches), and the store's
// adoptions of newer saves elsewhere come back into the surface, whole or only the parts that changed,
// with the surface's own edits not yet stored applied again on top.
import { toDisposable } from '../../kit/lifecycle.js';
import { mergeBoardContent } from '../model/boardMerge.js';

const SAVE_FAILURE_TEXT = 'failed to save board';

/**
 * The surface host's onBoardChange for this store: sends the snapshot's pending changes and, when the
 * snapshot is still of the shown board, takes the revision the store now holds. Resolves once the save
 * landed (or failed: background saves go to the console, never to the user).
 */
export function saveThroughStore(store, surfaceOf) {
  return async (snapshot, pending) => {
    try {
      const answered = await store.save(snapshot, pending);
      const surface = surfaceOf();
      if (answered !== null && surface && surface.id === snapshot.id && store.id === snapshot.id) {
        surface.markSaved(store.revision);
      }
      return answered;
    } catch (error) {
      console.error(SAVE_FAILURE_TEXT, error);
      return null;
    }
  };
}

/**
 * Takes an adoption of the store into the surface. Waits while the user moves or resizes a frame or edits
 * a title (the store waits with it), then merges: the surface's own edits since the board the store held
 * stay, and are sent again with its next save. Answers whether the surface took the board whole.
 */
export async function adoptInto(surface, event) {
  await surface.whenIdle();
  if (surface.disposed || event.board?.id !== surface.id) return false;
  if (event.whole) {
    const merged = mergeBoardContent(event.base, surface.currentContent(), event.board);
    const keep = {
      content: merged.kept || surface.pending.content || Boolean(event.resend?.content),
      layout: surface.pending.layout || Boolean(event.resend?.layout),
    };
    surface.adoptBoard(
      { ...event.board, name: merged.name, tiles: merged.tiles, activeTileId: merged.activeTileId },
      keep,
    );
    return true;
  }
  // A name changed here and not yet stored is the later one.
  if (event.name && surface.name === event.base?.name) surface.setName(event.board.name, false);
  if (event.layouts) surface.adoptLayouts(event.board);
  else surface.adoptRevision(event.board);
  return false;
}

/**
 * Feeds the store's adoptions into the surface; onDeleted(change) when the shown board was deleted.
 * Answers the disposable that ends it.
 */
export function adoptIntoSurface(store, surfaceOf, { onDeleted } = {}) {
  const subscription = store.onDidChange((event) => {
    const surface = surfaceOf();
    if (!surface) return undefined;
    if (event.kind === 'deleted') return onDeleted?.(event.change);
    if (event.kind !== 'adopted' || event.board?.id !== surface.id) return undefined;
    return adoptInto(surface, event);
  });
  return toDisposable(() => subscription.dispose());
}
