// The card of the four platforms: what each one holds, when it last synced and why it last failed,
// and above them one line on how many are failing and since when.

import { SUPPORTED_PLATFORMS } from './daemon.js';
import { setText } from './optional_elements.js';

/** The platforms' names as the card's readers know them; the log keeps the keys. */
export const PLATFORM_NAMES = Object.freeze({ douyin: '抖音', xiaohongshu: '小红书', channels: '视频号', bilibili: '哔哩哔哩' });

function twoDigits(number) {
  return String(number).padStart(2, '0');
}

/** The local date and time as "YYYY-MM-DD HH:mm:ss", as a person reads a clock. */
export function localTimeText(date) {
  const day = `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
  return `${day} ${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}:${twoDigits(date.getSeconds())}`;
}

/**
 * The health line for the platforms failing now, each with the time its failing began
 * (`failingSince`, platform -> Date): how many, which and since when; or that none is failing.
 * Platforms that began failing in the same second share one time, as the platforms of one
 * unreachable cloud do, so that the line stays short enough to read at a glance.
 */
export function healthText(failingSince) {
  const failing = SUPPORTED_PLATFORMS.filter((platform) => failingSince.has(platform));
  if (failing.length === 0) return '各平台同步正常';
  const namesSince = new Map();
  for (const platform of failing) {
    const since = localTimeText(failingSince.get(platform));
    if (!namesSince.has(since)) namesSince.set(since, []);
    namesSince.get(since).push(PLATFORM_NAMES[platform]);
  }
  const groups = [...namesSince].map(([since, names]) => `${names.join('、')}（自 ${since} 起）`);
  return `${failing.length} 个平台同步失败：${groups.join('；')}`;
}

/**
 * The card of the four platforms: per platform the version held, the local time of the last
 * successful sync and the reason and time of a failure since then, each in its own cell found by
 * id ("platform-{platform}-version", "-synced", "-failure"); a success clears the failure. The
 * health line ("platform-health") stays hidden until the first result, and then says how many
 * platforms are failing and since when. Everything is written as plain text.
 */
export class PlatformBoard {
  constructor(doc) {
    this.cells = new Map();
    for (const platform of SUPPORTED_PLATFORMS) {
      const cell = (column) => doc.getElementById(`platform-${platform}-${column}`);
      this.cells.set(platform, { version: cell('version'), synced: cell('synced'), failure: cell('failure') });
    }
    this.health = doc.getElementById('platform-health');
    this.failingSince = new Map();
  }

  update(platform, outcome, when) {
    const cells = this.cells.get(platform);
    if (!cells) return;
    if (outcome.ok) {
      setText(cells.version, outcome.version === 'none' ? '无' : `v${outcome.version}`);
      setText(cells.synced, localTimeText(when));
      setText(cells.failure, '—');
      this.failingSince.delete(platform);
    } else {
      setText(cells.failure, `${outcome.reason}（${localTimeText(when)}）`);
      if (!this.failingSince.has(platform)) this.failingSince.set(platform, when);
    }
    this.showHealth();
  }

  showHealth() {
    if (!this.health) return;
    setText(this.health, healthText(this.failingSince));
    this.health.className = this.failingSince.size > 0 ? 'health failing' : 'health';
    this.health.hidden = false;
  }
}
