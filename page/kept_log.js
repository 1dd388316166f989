// The log the desktop keeps across runs: every line the panel shows goes to the desktop's kept
// log, and at load the newest lines of the run before are shown, marked as such, so that the
// question "what happened last night?" has an answer after a restart.

import { callDesktop } from './desktop.js';

/** How many of the previous run's newest lines the log shows at load. */
export const PREVIOUS_RUN_LINES = 20;
export const PREVIOUS_RUN_HEADING = '—— 上次运行的日志 ——';
export const PREVIOUS_RUN_PREFIX = '〔上次〕';

/**
 * Returns a function that hands each line to the desktop to keep (keep_log_lines). The lines of
 * one task go in one call, in the order they were logged; a failure to keep them is not logged,
 * since that line would have to be kept too.
 */
export function createLogKeeper() {
  let pending = [];
  return (line) => {
    pending.push(line);
    if (pending.length > 1) return;
    queueMicrotask(() => {
      const lines = pending;
      pending = [];
      void callDesktop('keep_log_lines', { lines });
    });
  };
}

/**
 * Resolves to the previous run's lines as the log shows them, top to bottom: the heading, then
 * the lines newest first, each marked with the prefix; none when there is no previous run or
 * outside the shell. Never rejects.
 */
export async function previousRunLines() {
  const { value } = await callDesktop('load_previous_run_log', { count: PREVIOUS_RUN_LINES });
  if (!Array.isArray(value)) return [];
  const lines = value.filter((line) => typeof line === 'string').slice(-PREVIOUS_RUN_LINES);
  if (lines.length === 0) return [];
  return [PREVIOUS_RUN_HEADING, ...lines.reverse().map((line) => `${PREVIOUS_RUN_PREFIX}${line}`)];
}
