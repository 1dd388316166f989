import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sanitizeDomSnapshot } from '../sanitizer.js';

// The straightforward regex form of the cleaning steps. It is quadratic on hostile markup, so it
// lives here only, as the yardstick for the linear implementation.
function referenceSanitize(raw, maxLength = 24000) {
  const text = raw
    .replace(/<script\b[^>]*>[\s\S]*?<\/script>/gi, '')
    .replace(/<style\b[^>]*>[\s\S]*?<\/style>/gi, '')
    .replace(/<noscript\b[^>]*>[\s\S]*?<\/noscript>/gi, '')
    .replace(/<!--[\s\S]*?-->/g, '')
    .replace(/\b1[3-9]\d{9}\b/g, '[PHONE]')
    .replace(/\s{2,}/g, ' ')
    .trim();
  return text.length > maxLength ? text.slice(0, maxLength) : text;
}

function checkTable(cases) {
  for (const [input, expected, maxLength] of cases) {
    const trace = `input ${JSON.stringify(input)}${maxLength === undefined ? '' : ` max ${maxLength}`}`;
    assert.equal(sanitizeDomSnapshot(input, maxLength), expected, trace);
    assert.equal(referenceSanitize(input, maxLength), expected, `reference disagrees with the table: ${trace}`);
  }
}

test('script, style and noscript elements go with their content, in any case', () => {
  checkTable([
    ['<p>a</p><script>x()</script><p>b</p>', '<p>a</p><p>b</p>'],
    ['<SCRIPT type="text/javascript">alert(1)</SCRIPT>ok', 'ok'],
    ['<ScRiPt>1</sCrIpT>x', 'x'],
    ['<script>\nline1\r\nline2\n</script>after', 'after'],
    ['<script\nsrc="a.js"\n>x</script>after', 'after'],
    ['<script>a</script>keep<script>b</script>', 'keep'],
    ['<script-x>gone</script>rest', 'rest'],
    ['<script>if (a > b) {}</script>rest', 'rest'],
    ['<style>p{}</style><STYLE media="x">q</STYLE>t', 't'],
    ['<noscript><img src=x></noscript>n', 'n'],
    ['<noscript><script>x</script></noscript>y', 'y'],
    ['<script>"<style>"</script><style>s</style>z', 'z'],
    ['<scriptx></script><script>y</script>z', '<scriptx></script>z'],
  ]);
});

test('tags that only look like these elements are left alone', () => {
  checkTable([
    ['<scripts>keep</scripts>', '<scripts>keep</scripts>'],
    ['<script_x>keep</script>', '<script_x>keep</script>'],
    ['<script1>keep</script>', '<script1>keep</script>'],
    ['<styles>keep</style>', '<styles>keep</style>'],
    ['<noscripts>keep</noscript>', '<noscripts>keep</noscript>'],
    ['< script>keep</script>', '< script>keep</script>'],
    ['<script>never closed', '<script>never closed'],
    ['<script>a</script >b', '<script>a</script >b'],
    ['<script>a</ script>b', '<script>a</ script>b'],
    ['<script', '<script'],
    ['<script src="x"', '<script src="x"'],
    ['<style>open<script>x</script>', '<style>open'],
  ]);
});

test('comments go from the opener to the nearest closer', () => {
  checkTable([
    ['a<!-- c -->b<!--\nmulti\n-->c', 'abc'],
    ['<!-->x-->y', 'y'],
    ['<!--->x-->y', 'y'],
    ['<!---->y', 'y'],
    ['a<!-- open', 'a<!-- open'],
    ['<!-- <script> -->x</script>y', '<!-- y'],
    ['<!-- a --> b --> c', 'b --> c'],
  ]);
});

test('mobile numbers are masked only on word boundaries', () => {
  checkTable([
    ['电话13812345678', '电话[PHONE]'],
    ['13812345678号码', '[PHONE]号码'],
    ['联系：19912345678，15000000000。', '联系：[PHONE]，[PHONE]。'],
    ['(13812345678)', '([PHONE])'],
    ['tel:13812345678', 'tel:[PHONE]'],
    ['a13812345678', 'a13812345678'],
    ['13812345678b', '13812345678b'],
    ['_13812345678', '_13812345678'],
    ['138123456789', '138123456789'],
    ['013812345678', '013812345678'],
    ['12812345678', '12812345678'],
    ['10812345678', '10812345678'],
    ['1381234567', '1381234567'],
    ['138 1234 5678', '138 1234 5678'],
    ['13812345678', '[PHONE]'],
  ]);
});

test('whitespace runs collapse to one space and the ends are trimmed', () => {
  checkTable([
    ['a\n\nb', 'a b'],
    ['a\nb', 'a\nb'],
    ['a\tb', 'a\tb'],
    ['a\r\nb', 'a b'],
    ['a \u3000b', 'a b'],
    ['a\u3000\u3000b', 'a b'],
    ['a\u3000b', 'a\u3000b'],
    ['a\uFEFF\uFEFFb', 'a b'],
    ['a\u00A0 b', 'a b'],
    ['a\u2028\u2029b', 'a b'],
    ['a\u0085\u0085b', 'a\u0085\u0085b'],
    ['a\u200B\u200Bb', 'a\u200B\u200Bb'],
    ['  lead and trail \n', 'lead and trail'],
    ['\uFEFFx\u3000', 'x'],
    ['<script>x</script>  text  <!--c-->', 'text'],
    ['a <style>s</style> b', 'a b'],
    ['\n<!--c-->\n', ''],
  ]);
});

test('the cut comes last and counts UTF-16 units', () => {
  const exact = 'x'.repeat(24000);
  checkTable([
    [exact, exact],
    [`${exact}y`, exact],
    [`  ${exact}  `, exact],
    ['abcdefgh', 'abcde', 5],
    ['a  b', 'a ', 2],
    ['😀😀', '😀\uD83D', 3],
    ['abc', '', 0],
    ['<script>x</script>abc', 'ab', 2],
  ]);
});

test('a snapshot that is not a string is refused with a type error', () => {
  for (const input of [null, undefined, 42, { length: 3 }, ['<p>']]) {
    assert.throws(() => sanitizeDomSnapshot(input), TypeError, `input ${JSON.stringify(input)}`);
  }
});

// A small seeded generator so that a failing input can be reproduced from the printed seed.
function randomSource(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const MARKUP_PIECES = [
  '<script', '<SCRIPT', '<Script', '<scripts', '<script_', '<script-', '</script>', '</SCRIPT>', '</script >',
  '<style', '<STYLE', '</style>', '</Style>', '<noscript', '<NoScript', '</noscript>', '<!--', '-->', '--', '-', '<!',
  '>', '<', '/', '"', '=', ' ', '  ', '\n', '\t', '\r\n', '\u3000', '\uFEFF', '\u00A0', '\u0085', 'a', 'Z', '_', '中',
  '😀', '1', '13812345678', '12812345678', '19', '9', '0', 'x1', 'p',
];

test('the linear cleaner agrees with the regex yardstick on generated markup', () => {
  for (let seed = 1; seed <= 4000; seed += 1) {
    const next = randomSource(seed);
    const pieces = Math.floor(next() * 40);
    let input = '';
    for (let i = 0; i < pieces; i += 1) input += MARKUP_PIECES[Math.floor(next() * MARKUP_PIECES.length)];
    const maxLength = next() < 0.3 ? Math.floor(next() * 30) : undefined;
    assert.equal(sanitizeDomSnapshot(input, maxLength), referenceSanitize(input, maxLength), `seed ${seed}: ${JSON.stringify(input)}`);
  }
});

test('the linear cleaner agrees with the regex yardstick on random code units', () => {
  const alphabet = '<>/!-sScCrRiIpPtTyYlLeEnNoO13 \n\u3000_';
  for (let seed = 1; seed <= 3000; seed += 1) {
    const next = randomSource(seed * 7919);
    const length = Math.floor(next() * 80);
    let input = '';
    for (let i = 0; i < length; i += 1) {
      input += next() < 0.9 ? alphabet[Math.floor(next() * alphabet.length)] : String.fromCharCode(Math.floor(next() * 0x10000));
    }
    assert.equal(sanitizeDomSnapshot(input), referenceSanitize(input), `seed ${seed}: ${JSON.stringify(input)}`);
  }
});

test('hostile markup of megabytes is cleaned in linear time', (t) => {
  const size = 2 * 1024 * 1024;
  const fill = (piece) => piece.repeat(Math.ceil(size / piece.length));
  const cases = [
    { name: 'script openers without closers', input: fill('<script ') },
    { name: 'complete script tags without closers', input: fill('<script>') },
    { name: 'upper-case style openers', input: fill('<STYLE x>') },
    { name: 'noscript openers', input: fill('<noscript>a') },
    { name: 'look-alike tags', input: fill('<scripts') },
    { name: 'comment openers', input: fill('<!--') },
    { name: 'openers, then one closer at the end', input: `${fill('<script>x')}</script>tail` },
    { name: 'inner slashes and digits', input: fill('1381234567/ \u3000') },
  ];
  for (const row of cases) {
    const started = performance.now();
    const cleaned = sanitizeDomSnapshot(row.input);
    const elapsed = performance.now() - started;
    t.diagnostic(`${row.name}: ${elapsed.toFixed(0)} ms`);
    assert.ok(elapsed < 2000, `${row.name} took ${elapsed.toFixed(0)} ms`);
    assert.ok(cleaned.length <= 24000, row.name);
  }
});
