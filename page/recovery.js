// Syncing again without being asked: after a sync in which a platform failed, when the network
// comes back, when the machine wakes, and when start is pressed with another connection while the
// daemon runs. The daemon's own timer and its overlapping syncs stay as they are; what is begun
// here never overlaps another sync.

import { DEFAULT_DAEMON_CONFIG } from './daemon.js';

/**
 * How long retries wait: retry n (0 for the first after a failed sync) waits a random point of
 * [0, min(poll period, baseMs × 2^n)]. The page reads it at each retry, so a window test can
 * shorten the wait in its own page; nothing else changes it.
 */
export const retryTiming = { baseMs: 30 * 1000, random: Math.random };

/** The event on the page's window through which the shell tells the page about the system. */
export const NATIVE_EVENT = 'tavrelle-native';

// The shell's commands that mean "sync now", each with the log line that says why.
const SYNC_NOW_COMMANDS = Object.freeze({
  'network-back': '网络已恢复，立即同步签名配方',
  woke: '系统已从睡眠中唤醒，立即同步签名配方',
});

// Timers take a signed 32-bit delay and fire at once for anything larger.
const LONGEST_TIMER_DELAY_MS = 2 ** 31 - 1;

function positiveOr(value, fallback) {
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

/**
 * The wait before retry `attempt` (0 for the first): full jitter, `random()` (in [0, 1]) of the
 * smaller of the cap and baseMs doubled once per earlier retry.
 */
export function retryDelay(attempt, { baseMs, capMs, random }) {
  const ceiling = Math.min(capMs, baseMs * 2 ** attempt, LONGEST_TIMER_DELAY_MS);
  const share = Math.min(Math.max(Number(random()) || 0, 0), 1);
  return Math.round(share * ceiling);
}

/** Whether starting with `next` changes the connection that `current` configures. */
export function changesConnection(current, next) {
  return current.apiBaseUrl !== next.apiBaseUrl || current.authHeaderValue !== next.authHeaderValue;
}

/**
 * Watches every sync of one daemon, whoever begins it (its start, its timer, the sync button or
 * this), and begins syncs of its own: a retry after a sync in which a platform failed, with a
 * backoff that a sync in which every platform succeeded resets, and a sync at once when asked
 * (syncNow). Its syncs begin only while the daemon runs and no other sync is under way; one asked
 * for while another runs begins when that one ends.
 */
export class SyncRecovery {
  constructor(daemon, { timing = retryTiming, log = () => {} } = {}) {
    this.daemon = daemon;
    this.timing = timing;
    this.log = log;
    this.failedInARow = 0;
    this.syncsUnderWay = 0;
    this.retryTimer = null;
    this.syncWanted = false;
    // The daemon begins every sync through its own syncAllRecipes, so this one instance's
    // method, wrapped, hears of each.
    const syncAll = daemon.syncAllRecipes.bind(daemon);
    daemon.syncAllRecipes = () => this.watch(syncAll);
  }

  /** Syncs at once, or as soon as the sync under way ends, if the daemon runs; logs `reason` then. */
  syncNow(reason) {
    if (!this.daemon.isRunning()) return;
    this.log(reason);
    this.cancelRetry();
    if (this.syncsUnderWay > 0) this.syncWanted = true;
    else this.begin();
  }

  /** Forgets pending retries and past failures; the daemon has stopped. */
  stop() {
    this.cancelRetry();
    this.syncWanted = false;
    this.failedInARow = 0;
  }

  async watch(syncAll) {
    this.syncsUnderWay += 1;
    let result = null;
    try {
      result = await syncAll();
      return result;
    } finally {
      this.syncsUnderWay -= 1;
      this.ended(result);
    }
  }

  // A sync that rejected (its log or board threw) counts as failed.
  ended(result) {
    const everyPlatformSynced = result !== null && Object.values(result).every((entry) => entry !== 'error');
    if (everyPlatformSynced) {
      this.failedInARow = 0;
      this.cancelRetry();
    }
    if (!this.daemon.isRunning()) return;
    if (this.syncWanted && this.syncsUnderWay === 0) {
      this.syncWanted = false;
      this.cancelRetry();
      this.begin();
    } else if (!everyPlatformSynced && this.retryTimer === null && !this.syncWanted) {
      this.scheduleRetry();
    }
  }

  scheduleRetry() {
    const capMs = positiveOr(this.daemon.config.recipePollIntervalMs, DEFAULT_DAEMON_CONFIG.recipePollIntervalMs);
    const delay = retryDelay(this.failedInARow, { baseMs: this.timing.baseMs, capMs, random: this.timing.random });
    this.failedInARow += 1;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      // A sync under way decides for itself: it schedules the next retry if it fails too.
      if (this.daemon.isRunning() && this.syncsUnderWay === 0) this.begin();
    }, delay);
  }

  cancelRetry() {
    if (this.retryTimer === null) return;
    clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  begin() {
    void this.daemon.syncAllRecipes();
  }
}

/** Has the shell's "sync now" commands, dispatched as NATIVE_EVENT on `target`, reach `recovery`. */
export function followNativeEvents(target, recovery) {
  if (typeof target?.addEventListener !== 'function') return;
  target.addEventListener(NATIVE_EVENT, (event) => {
    const command = event?.detail?.command;
    if (typeof command === 'string' && Object.hasOwn(SYNC_NOW_COMMANDS, command)) recovery.syncNow(SYNC_NOW_COMMANDS[command]);
  });
}
