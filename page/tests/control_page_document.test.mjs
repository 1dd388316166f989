import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { PLATFORM_NAMES } from '../status_board.js';

const html = readFileSync(new URL('../index.html', import.meta.url), 'utf8');

function attributesOf(startTag) {
  const attributes = {};
  for (const [, name, value] of startTag.matchAll(/\s([a-z-]+)(?:="([^"]*)")?/g)) attributes[name] = value ?? '';
  return attributes;
}

/** The element with the given id: its tag, attributes and (for elements with plain text) text. */
function elementById(id) {
  const match = html.match(new RegExp(`<([a-z0-9]+)((?:\\s[^>]*)?\\sid="${id}"[^>]*)>`));
  assert.ok(match, `no element with id ${id}`);
  const [startTag, tag, rest] = match;
  const after = html.slice(match.index + startTag.length);
  const text = after.slice(0, Math.max(after.indexOf(`</${tag}>`), 0));
  return { tag, attributes: attributesOf(` ${rest}`), text };
}

test('the head declares language, charset, viewport, title, nonce and the one module', () => {
  assert.match(html, /^<!doctype html>\s*<html lang="zh-CN">/i);
  assert.match(html, /<meta charset="UTF-8" \/>/);
  assert.match(html, /<meta name="viewport" content="width=device-width, initial-scale=1.0" \/>/);
  assert.match(html, /<title>澜岫 Tavrelle 桌面助手<\/title>/);
  assert.deepEqual([...html.matchAll(/<style\b[^>]*>/g)].map((m) => m[0]), ['<style nonce="__TAVRELLE_STYLE_NONCE__">']);
  assert.deepEqual([...html.matchAll(/<script\b[^>]*>[^<]*<\/script>/g)].map((m) => m[0]), ['<script type="module" src="./main.js"></script>']);
  const head = html.slice(0, html.indexOf('</head>'));
  assert.ok(head.includes('<script type="module" src="./main.js"></script>'), 'the module belongs in the head');
});

test('the panel elements carry their ids, classes, types, texts and placeholders', () => {
  const cases = [
    { id: 'status-badge', tag: 'span', attributes: { class: 'badge', role: 'status' }, text: '待启动' },
    { id: 'api-base-input', tag: 'input', attributes: { 'aria-label': '云端 API 地址', placeholder: '云端 API 地址\uFF08默认本地开发端口\uFF09' } },
    { id: 'token-input', tag: 'input', attributes: { type: 'password', 'aria-label': '桌面助手 Bearer Token', placeholder: '桌面助手 Bearer Token' } },
    { id: 'btn-start', tag: 'button', attributes: {}, text: '启动守护进程' },
    { id: 'btn-stop', tag: 'button', attributes: { class: 'secondary' }, text: '停止' },
    { id: 'btn-sync-recipes', tag: 'button', attributes: { class: 'secondary' }, text: '立即同步签名配方' },
    { id: 'log-output', tag: 'pre', attributes: { role: 'log', 'aria-live': 'polite' }, text: '等待初始化...' },
  ];
  for (const row of cases) {
    const element = elementById(row.id);
    assert.equal(element.tag, row.tag, row.id);
    assert.deepEqual(element.attributes, { id: row.id, ...row.attributes }, row.id);
    if (row.text !== undefined) assert.equal(element.text, row.text, row.id);
  }
});

test('the body holds the heading, then the control card, then the log card', () => {
  const body = html.slice(html.indexOf('<body>'));
  const order = ['<h2>澜岫 Tavrelle 桌面守护进程</h2>', 'id="status-badge"', 'id="api-base-input"', 'id="token-input"', 'id="btn-start"', 'id="btn-stop"', '<strong>运行日志</strong>', 'id="btn-sync-recipes"', 'id="log-output"'];
  const positions = order.map((piece) => body.indexOf(piece));
  assert.ok(positions.every((at) => at >= 0), `missing: ${order.filter((_, i) => positions[i] < 0)}`);
  assert.deepEqual([...positions].sort((a, b) => a - b), positions);
  assert.match(body, /<div class="row" style="justify-content: space-between; margin-bottom: 8px">\s*<strong>运行日志<\/strong>/);
  assert.equal([...body.matchAll(/<div class="card">/g)].length, 2);
});

/** WCAG 2 relative luminance of a #rrggbb colour. */
function luminance(hex) {
  const channels = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16) / 255);
  const [r, g, b] = channels.map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

test('contrast is computed as WCAG does', () => {
  assert.equal(contrast('#ffffff', '#000000').toFixed(2), '21.00');
  assert.equal(contrast('#334155', '#0f172a').toFixed(2), '1.72');
});

test('the boundary of the input fields stands out at 3:1 from their own background and the card', () => {
  const rule = html.match(/\n\s*input \{([^}]*)\}/);
  assert.ok(rule, 'no rule for input');
  const background = rule[1].match(/background: (#[0-9a-f]{6});/)[1];
  const border = rule[1].match(/border: 1px solid (#[0-9a-f]{6});/)[1];
  const card = html.match(/\.card \{[^}]*background: (#[0-9a-f]{6});/)[1];
  for (const next of [background, card]) {
    assert.ok(contrast(border, next) >= 3, `${border} against ${next}: ${contrast(border, next).toFixed(2)}:1`);
  }
});

test('the options are labelled checkboxes and the platform card has a row of cells per platform', () => {
  for (const [id, label] of [['remember-connection', '记住连接，启动时自动同步'], ['start-at-login', '登录时启动']]) {
    assert.deepEqual(elementById(id).attributes, { id, type: 'checkbox' }, id);
    assert.match(html, new RegExp(`<label><input id="${id}" type="checkbox" /> ${label}</label>`), id);
  }
  const body = html.slice(html.indexOf('<body>'));
  const cells = ['douyin', 'xiaohongshu', 'channels', 'bilibili'].flatMap((platform) =>
    ['version', 'synced', 'failure'].map((column) => `id="platform-${platform}-${column}"`));
  const positions = ['id="start-at-login"', ...cells, 'id="log-output"'].map((piece) => body.indexOf(piece));
  assert.ok(positions.every((at) => at >= 0));
  assert.deepEqual([...positions].sort((a, b) => a - b), positions, 'the card sits between the controls and the log');
  for (const cell of cells) assert.equal(elementById(cell.slice(4, -1)).text, '—', cell);
  // Each row is headed by the platform's name as the health line and the notices give it.
  for (const [platform, name] of Object.entries(PLATFORM_NAMES)) {
    assert.match(body, new RegExp(`<tr><td>${name}</td><td id="platform-${platform}-version">`), platform);
  }
});

test('the platform card opens with the health line, hidden and empty until there is something to say', () => {
  const health = elementById('platform-health');
  assert.equal(health.tag, 'p');
  assert.deepEqual(health.attributes, { id: 'platform-health', class: 'health', hidden: '' });
  assert.equal(health.text, '');
  const body = html.slice(html.indexOf('<body>'));
  const positions = ['<div class="card platforms">', 'id="platform-health"', '<table>'].map((piece) => body.indexOf(piece));
  assert.ok(positions.every((at) => at >= 0));
  assert.deepEqual([...positions].sort((a, b) => a - b), positions);
});
