// Texts that may carry what a cloud wrote (versions, failure reasons, error messages quoting a
// reply), made fit to be shown in the log, the platform card and desktop notices.

const SHOWN_TEXT_LIMIT = 200;

// Control characters would break a log line or a notice apart or hide in it; line and paragraph
// separators break the line too, and the bidirectional embeddings, overrides and isolates make
// what follows them read in another order than it is written.
const UNSHOWN_CHARACTERS = /[\p{Cc}\u2028\u2029\u202A-\u202E\u2066-\u2069]/gu;

/**
 * `value` as text without control characters, cut after `limit` characters (code points, so no
 * pair of surrogates is split) and then marked with "…".
 */
export function shownText(value, limit = SHOWN_TEXT_LIMIT) {
  const text = String(value).replace(UNSHOWN_CHARACTERS, '');
  if (text.length <= limit) return text;
  let end = 0;
  for (let count = 0; count < limit && end < text.length; count += 1) {
    end += text.codePointAt(end) > 0xffff ? 2 : 1;
  }
  return end >= text.length ? text : `${text.slice(0, end)}…`;
}

/** A platform's sync outcome as the daemon reports it, with its version and reason fit to be shown. */
export function shownOutcome(outcome) {
  if (outcome.ok) return typeof outcome.version === 'string' ? { ...outcome, version: shownText(outcome.version) } : outcome;
  return { ...outcome, reason: shownText(outcome.reason) };
}
