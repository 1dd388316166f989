// Reading a cloud reply's body within a limit, and letting go of a body that is not read.

// The native store keeps no bundle larger than this, so a longer reply could never be used; a cloud
// that streams without end must be cut off before it fills the page's memory.
const REPLY_BYTE_LIMIT = 64 * 1024 * 1024;

// What a reply may hold once parsed. The script engine spends tens of bytes on each value, so a
// reply within the byte limit that is nothing but values (`[{},{},…]`, `[1,1,…]`, `[[[…]]]`)
// took the page's process past its memory limit, gigabytes where the same bytes as one string take
// 64 MiB. A real bundle holds a few thousand values.
const REPLY_VALUE_LIMIT = 1_000_000;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_BRACKET = 0x5b;
const OPEN_BRACE = 0x7b;

/**
 * Counts, as the bytes of a JSON text arrive, how many values parsing it can make at most: one, and
 * one more for each comma, "[" and "{" outside strings (a container of k values has k - 1 commas).
 * One pass over the bytes, with nothing kept but where the text stands.
 */
export class JsonValueCount {
  constructor() {
    this.count = 1;
    this.inString = false;
    this.escaped = false;
  }

  /** Takes the next bytes of the text; returns the count so far. */
  add(bytes) {
    let { count, inString, escaped } = this;
    const end = bytes.length;
    // Inside a string only its closing quote and escapes matter: the search for them runs in the
    // engine's native code, which the long strings of a real bundle, and one of 64 MiB, pass at once.
    let nextQuote = -1;
    let nextEscape = -1;
    let i = 0;
    while (i < end) {
      if (inString) {
        if (escaped) {
          escaped = false;
          i += 1;
          continue;
        }
        if (nextQuote < i) nextQuote = foundOrEnd(bytes.indexOf(QUOTE, i), end);
        if (nextEscape < i) nextEscape = foundOrEnd(bytes.indexOf(BACKSLASH, i), end);
        if (nextEscape < nextQuote) {
          escaped = true;
          i = nextEscape + 1;
        } else {
          inString = nextQuote === end;
          i = nextQuote + 1;
        }
        continue;
      }
      for (; i < end; i += 1) {
        const byte = bytes[i];
        if (byte === QUOTE) break;
        if (byte === COMMA || byte === OPEN_BRACKET || byte === OPEN_BRACE) count += 1;
      }
      if (i < end) {
        inString = true;
        i += 1;
      }
    }
    this.count = count;
    this.inString = inString;
    this.escaped = escaped;
    return count;
  }
}

function foundOrEnd(index, end) {
  return index === -1 ? end : index;
}

/** Cancels the body of a reply that is not read. */
export function discardBody(response) {
  const body = response.body;
  if (body !== undefined && body !== null && !body.locked) body.cancel().catch(() => {});
}

/**
 * Reads a reply body as JSON, no more than REPLY_BYTE_LIMIT bytes of it and no more than
 * REPLY_VALUE_LIMIT values. The bytes are taken chunk by chunk as they arrive and counted, so that
 * a larger, endless or too crowded body is cut off while it streams (the stream is cancelled and
 * the request aborted) instead of being gathered whole first, and they are decoded once at the end,
 * as the response's own JSON reader does: the script never builds up a giant string piece by
 * piece. An abort of the request cancels the stream too, so that the page stops receiving at once.
 * A response without a body stream is left to its own JSON reader.
 */
export async function readBoundedJson(response, controller) {
  const body = response.body;
  if (body === undefined || body === null) return response.json();
  const reader = body.getReader();
  const cancel = () => void reader.cancel().catch(() => {});
  const { signal } = controller;
  if (signal.aborted) {
    cancel();
    throw new Error('请求超时');
  }
  signal.addEventListener('abort', cancel, { once: true });
  let chunks = [];
  let length = 0;
  const values = new JsonValueCount();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (signal.aborted) throw new Error('请求超时');
      if (done) break;
      if (!(value instanceof Uint8Array)) throw new TypeError('云端答复不是字节流');
      length += value.byteLength;
      if (length > REPLY_BYTE_LIMIT) {
        cancel();
        controller.abort();
        throw new Error('云端答复超过 64 MiB');
      }
      if (values.add(value) > REPLY_VALUE_LIMIT) {
        cancel();
        controller.abort();
        throw new Error('云端答复的值超过 100 万个');
      }
      chunks.push(value);
    }
  } finally {
    signal.removeEventListener('abort', cancel);
  }
  // Each copy is let go as soon as the next is made, so that the engine may reclaim it while this
  // reply is still being read rather than after the sync of every platform.
  let bytes = joinedBytes(chunks, length);
  chunks = null;
  const text = new TextDecoder().decode(bytes);
  bytes = null;
  return JSON.parse(text);
}

function joinedBytes(chunks, length) {
  if (chunks.length === 1) return chunks[0];
  const bytes = new Uint8Array(length);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes;
}
