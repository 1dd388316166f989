// The cleaning of a captured page's markup before it goes to the cloud with a self-heal request.

const DEFAULT_SNAPSHOT_LIMIT = 24000;

// Removes "<name ...>...</name>" left to right, shortest content first, matching the tag name in
// any ASCII case. Each search is for a fixed pattern and starts where the previous one ended, so
// the work stays linear. Once an opener finds no closing tag after its own ">", no later opener can
// either, so the scan stops there instead of rescanning to the end for every opener.
function removeElements(text, name) {
  const opener = new RegExp(`<${name}\\b`, 'gi');
  const closer = new RegExp(`</${name}>`, 'gi');
  const kept = [];
  let position = 0;
  for (;;) {
    opener.lastIndex = position;
    const open = opener.exec(text);
    if (open === null) break;
    const tagEnd = text.indexOf('>', opener.lastIndex);
    if (tagEnd === -1) break;
    closer.lastIndex = tagEnd + 1;
    if (closer.exec(text) === null) break;
    kept.push(text.slice(position, open.index));
    position = closer.lastIndex;
  }
  kept.push(text.slice(position));
  return kept.join('');
}

// Removes "<!--...-->" left to right with the same early stop as removeElements.
function removeComments(text) {
  const kept = [];
  let position = 0;
  for (;;) {
    const start = text.indexOf('<!--', position);
    if (start === -1) break;
    const end = text.indexOf('-->', start + 4);
    if (end === -1) break;
    kept.push(text.slice(position, start));
    position = end + 3;
  }
  kept.push(text.slice(position));
  return kept.join('');
}

function maskPhoneNumbers(text) {
  return text.replace(/\b1[3-9]\d{9}\b/g, '[PHONE]');
}

function collapseWhitespaceRuns(text) {
  return text.replace(/\s{2,}/g, ' ');
}

/**
 * Cleans captured page markup before it leaves the machine: drops script, style and noscript
 * elements and comments, masks mobile phone numbers, collapses whitespace and caps the length in
 * UTF-16 code units. Runs in time linear in the input, also on hostile markup.
 */
export function sanitizeDomSnapshot(rawDomSnapshot, maxLength = DEFAULT_SNAPSHOT_LIMIT) {
  if (typeof rawDomSnapshot !== 'string') throw new TypeError('DOM 快照必须是字符串');
  let text = removeElements(rawDomSnapshot, 'script');
  text = removeElements(text, 'style');
  text = removeElements(text, 'noscript');
  text = removeComments(text);
  text = maskPhoneNumbers(text);
  text = collapseWhitespaceRuns(text).trim();
  return text.length > maxLength ? text.slice(0, maxLength) : text;
}
