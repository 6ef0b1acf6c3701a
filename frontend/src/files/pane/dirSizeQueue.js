// Folder sizes for every pane of the page, one request to the host at a time.
//
// The host measures with one walk for the whole process: any new calc_dir_sizes (from another pane, another
// window) cuts the walk under way, and the cut call answers the folders it finished without saying that
// others are missing. So the page's panes take turns here, and each answer is compared with what was asked:
// folders left out are asked for again, after a pause that lets another window's walk end (its results are
// then in the host's cache).

const RETRY_PAUSE_MS = 250;
const MAX_ROUNDS_WITHOUT_PROGRESS = 3;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class DirSizeQueue {
  /** @param {(paths: string[], options: {fresh: boolean}) => Promise<{path: string, bytes: number}[]>} calc */
  constructor(calc, { pauseMs = RETRY_PAUSE_MS } = {}) {
    this.calc = calc;
    this.pauseMs = pauseMs;
    this.tail = Promise.resolve();
  }

  /**
   * Resolves with a Map from path to bytes for the folders measured (one that could not be is not in it).
   * `isCurrent` is asked before every round; once it answers false (the pane has loaded again) the request
   * ends with what it has. With `fresh` every round has the host walk its folders anew.
   */
  request(paths, isCurrent = () => true, { fresh = false } = {}) {
    const run = this.tail.then(() => this.measure(paths, isCurrent, fresh));
    this.tail = run.catch(() => {});
    return run;
  }

  async measure(paths, isCurrent, fresh) {
    const sizes = new Map();
    // Folders the host could not list answer an error instead of a size: they are done, and get none.
    const answered = new Set();
    let missing = [...new Set(paths)];
    let idleRounds = 0;
    let round = 0;
    while (missing.length && isCurrent()) {
      if (round > 0) await sleep(this.pauseMs * round);
      if (!isCurrent()) break;
      round += 1;
      const answer = await this.calc(missing, { fresh });
      const before = answered.size;
      for (const result of Array.isArray(answer) ? answer : []) {
        if (!result || !missing.includes(result.path)) continue;
        answered.add(result.path);
        if (result.error === undefined) sizes.set(result.path, Number(result.bytes) || 0);
      }
      missing = missing.filter((path) => !answered.has(path));
      idleRounds = answered.size > before ? 0 : idleRounds + 1;
      if (idleRounds >= MAX_ROUNDS_WITHOUT_PROGRESS) break;
    }
    return sizes;
  }
}
