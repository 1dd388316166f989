// Times sanitizeDomSnapshot on a realistic and on a hostile 4 MiB snapshot against one
// String.prototype.replace pass with a simple regex over the same text, and again at 8 MiB to
// see how the time grows. Prints one tab-separated figure per line (see bench/run).
// Usage: node --expose-gc bench/sanitize.mjs [RUNS]
import { sanitizeDomSnapshot } from '../page/sanitizer.js';

const MIB = 1 << 20;
const runs = Number(process.argv[2] ?? 7);

// A small deterministic generator, so every run times the same text.
function generator(seed) {
  let state = seed >>> 0;
  return (limit) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % limit;
  };
}

const WORDS = ['商品', '店铺', '视频', '直播', 'Shop', 'item', 'price', '¥128', '已售 3.2万', 'follow', '评论',
  '分享', 'Tavrelle', '上新', 'limited', 'offer', '收藏'];

// Markup shaped like a captured shop page: nested blocks of text with attributes, indentation,
// inline scripts and styles, noscript fallbacks, comments and the odd phone number.
function realisticSnapshot(bytes) {
  const next = generator(20261216);
  const parts = ['<!DOCTYPE html><html><head><meta charset="utf-8"><title>店铺首页</title>\n'];
  let size = parts[0].length;
  const push = (text) => { parts.push(text); size += text.length; };
  while (size < bytes) {
    const depth = 1 + next(6);
    const indent = '  '.repeat(depth);
    switch (next(10)) {
      case 0:
        push(`${indent}<script type="text/javascript">window.__STATE__ = {"id": ${next(1e6)}, "tags": ["a", "b"]};\n` +
          `${indent}  for (let i = 0; i < 10; i++) { track('view', i); }\n${indent}</script>\n`);
        break;
      case 1:
        push(`${indent}<style>.card-${next(999)} { margin: 0 auto; color: #${next(0xffffff).toString(16)}; }</style>\n`);
        break;
      case 2:
        push(`${indent}<!-- slot ${next(1e4)}: recommended items -->\n`);
        break;
      case 3:
        push(`${indent}<noscript><img src="/pixel.gif?id=${next(1e6)}"></noscript>\n`);
        break;
      case 4:
        push(`${indent}<p class="contact">客服电话 1${3 + next(7)}${String(next(1e9)).padStart(9, '0')}，工作日 9:00-18:00</p>\n`);
        break;
      default: {
        let text = '';
        for (let i = 0, n = 3 + next(12); i < n; i++) text += `${WORDS[next(WORDS.length)]} `;
        push(`${indent}<div class="item item-${next(500)}" data-sku="${next(1e8)}">\n${indent}  <span>${text}</span>\n${indent}</div>\n`);
      }
    }
  }
  return parts.join('').slice(0, bytes);
}

// Thousands of script, style and noscript openers that never close, some without even their
// ">", each followed by a kilobyte of text: a backtracking pattern rescans to the end from each.
function hostileSnapshot(bytes) {
  const next = generator(7);
  const openers = ['<script>', '<SCRIPT type="module" ', '<script\n', '<style>', '<noscript ', '<!--'];
  const parts = [];
  let size = 0;
  while (size < bytes) {
    let filler = '';
    while (filler.length < 1000) filler += `${WORDS[next(WORDS.length)]}  `;
    const part = openers[next(openers.length)] + filler;
    parts.push(part);
    size += part.length;
  }
  return parts.join('').slice(0, bytes);
}

// Runs every job once to warm up, then `runs` rounds of all jobs in turn, so that a busy moment
// of the machine falls on all of them alike; the median time of each job in milliseconds.
function medianTimes(jobs) {
  const times = jobs.map(() => []);
  for (let round = -1; round < runs; round++) {
    jobs.forEach((job, i) => {
      globalThis.gc?.(); // with --expose-gc: no job pays for another's garbage
      const start = process.hrtime.bigint();
      job();
      if (round >= 0) times[i].push(Number(process.hrtime.bigint() - start) / 1e6);
    });
  }
  return times.map((list) => list.sort((a, b) => a - b)[Math.floor(list.length / 2)]);
}

const simplePass = (text) => text.replace(/\s+/g, ' ');

for (const [name, make] of [['realistic', realisticSnapshot], ['hostile', hostileSnapshot]]) {
  const text = make(4 * MIB);
  const doubled = make(8 * MIB);
  const [ours, baseline, oursDoubled, baselineDoubled] = medianTimes([
    () => sanitizeDomSnapshot(text),
    () => simplePass(text),
    () => sanitizeDomSnapshot(doubled),
    () => simplePass(doubled),
  ]);
  console.log(['figure', `sanitizeDomSnapshot, ${name} 4 MiB`, ours.toFixed(1), baseline.toFixed(1),
    'ms', 'ratio<=10'].join('\t'));
  console.log(['figure', `sanitizeDomSnapshot, ${name}: time at 8 MiB / at 4 MiB`,
    (oursDoubled / ours).toFixed(2), (baselineDoubled / baseline).toFixed(2), 'x', 'ours<=2.2'].join('\t'));
}
