import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shownOutcome, shownText } from '../shown_text.js';

test('a shown text loses its control characters and is cut after 200 characters', () => {
  const cases = [
    { name: 'plain', text: 'HTTP 401', shown: 'HTTP 401' },
    { name: 'markup stays text', text: '<b>down</b>', shown: '<b>down</b>' },
    { name: 'NUL, escape and DEL', text: 'a\u0000b\u001b[2Jc\u007fd', shown: 'ab[2Jcd' },
    { name: 'line breaks and a tab', text: 'one\r\ntwo\tthree\u000bfour', shown: 'onetwothreefour' },
    { name: 'C1 controls', text: 'a\u0085b\u009bc', shown: 'abc' },
    { name: 'line and paragraph separators', text: 'a\u2028b\u2029c', shown: 'abc' },
    { name: 'bidirectional overrides and isolates', text: 'file\u202egpj.exe\u2066x\u2069', shown: 'filegpj.exex' },
    { name: 'Chinese and emoji stay', text: '云端答复未成功 🙂', shown: '云端答复未成功 🙂' },
    { name: '200 characters', text: 'x'.repeat(200), shown: 'x'.repeat(200) },
    { name: '201 characters', text: 'x'.repeat(201), shown: `${'x'.repeat(200)}…` },
    { name: '200 characters after removing controls', text: `${'\u0000'.repeat(50)}${'x'.repeat(200)}`, shown: 'x'.repeat(200) },
    { name: '201 pairs of surrogates', text: '🙂'.repeat(201), shown: `${'🙂'.repeat(200)}…` },
    { name: 'a pair across the cut', text: `${'x'.repeat(199)}🙂🙂`, shown: `${'x'.repeat(199)}🙂…` },
    { name: 'a lone surrogate', text: 'a\ud800b', shown: 'a\ud800b' },
    { name: 'a number', text: 404, shown: '404' },
  ];
  for (const row of cases) assert.equal(shownText(row.text), row.shown, row.name);
});

test('a shown text of 1 MiB costs little', () => {
  const started = performance.now();
  assert.equal(shownText(`\u0000${'y'.repeat(1024 * 1024)}`), `${'y'.repeat(200)}…`);
  assert.ok(performance.now() - started < 500, 'cleaning took too long');
});

test('an outcome shows its version or reason as shown texts, and keeps the rest', () => {
  const cases = [
    { given: { ok: true, version: '1.4.0' }, shown: { ok: true, version: '1.4.0' } },
    { given: { ok: true, version: 7 }, shown: { ok: true, version: 7 } },
    { given: { ok: true, version: `1\u0000${'0'.repeat(300)}` }, shown: { ok: true, version: `1${'0'.repeat(199)}…` } },
    { given: { ok: false, reason: 'HTTP\n401' }, shown: { ok: false, reason: 'HTTP401' } },
    { given: { ok: false, reason: 'z'.repeat(500) }, shown: { ok: false, reason: `${'z'.repeat(200)}…` } },
  ];
  for (const row of cases) assert.deepEqual(shownOutcome(row.given), row.shown, JSON.stringify(row.given).slice(0, 60));
});
