// The card of the four platforms: what each one holds, when it last synced and why it last failed.

import { SUPPORTED_PLATFORMS } from './daemon.js';
import { setText } from './optional_elements.js';

function twoDigits(number) {
  return String(number).padStart(2, '0');
}

/** The local date and time as "YYYY-MM-DD HH:mm:ss", as a person reads a clock. */
export function localTimeText(date) {
  const day = `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
  return `${day} ${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}:${twoDigits(date.getSeconds())}`;
}

/**
 * The card of the four platforms: per platform the version held, the local time of the last
 * successful sync and the last failure's reason, each in its own cell found by id
 * ("platform-{platform}-version", "-synced", "-failure"). Cells are written as plain text.
 */
export class PlatformBoard {
  constructor(doc) {
    this.cells = new Map();
    for (const platform of SUPPORTED_PLATFORMS) {
      const cell = (column) => doc.getElementById(`platform-${platform}-${column}`);
      this.cells.set(platform, { version: cell('version'), synced: cell('synced'), failure: cell('failure') });
    }
  }

  update(platform, outcome, when) {
    const cells = this.cells.get(platform);
    if (!cells) return;
    if (outcome.ok) {
      setText(cells.version, outcome.version === 'none' ? '无' : `v${outcome.version}`);
      setText(cells.synced, localTimeText(when));
    } else {
      setText(cells.failure, outcome.reason);
    }
  }
}
