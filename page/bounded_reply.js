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
 * REPLY_VALUE_LIMIT values. The bytes are counted chunk by chunk as they arrive, so that a larger,
 * endless or too crowded body is cut off while it streams (the stream is cancelled and the request
 * aborted) instead of being gathered whole first. The engine gathers and decodes what passes, in
 * its own memory, which it frees as soon as the text is made: the script heap holds each chunk only
 * while it is counted, and the text and its values until they become garbage. An abort of the
 * request ends the reading too. A response without a body stream is left to its own JSON reader.
 */
export async function readBoundedJson(response, controller) {
  const body = response.body;
  if (body === undefined || body === null) return response.json();
  const { signal } = controller;
  if (signal.aborted) {
    body.cancel().catch(() => {});
    throw new Error('请求超时');
  }
  let length = 0;
  let refusal = null;
  const values = new JsonValueCount();
  const refuse = (error, stream) => {
    refusal = error;
    stream.error(error);
    controller.abort();
  };
  const counted = new TransformStream({
    transform(chunk, stream) {
      if (!(chunk instanceof Uint8Array)) {
        refuse(new TypeError('云端答复不是字节流'), stream);
      } else if ((length += chunk.byteLength) > REPLY_BYTE_LIMIT) {
        refuse(new Error('云端答复超过 64 MiB'), stream);
      } else if (values.add(chunk) > REPLY_VALUE_LIMIT) {
        refuse(new Error('云端答复的值超过 100 万个'), stream);
      } else {
        stream.enqueue(chunk);
      }
    },
  });
  let text;
  try {
    text = await new Response(body.pipeThrough(counted, { signal })).text();
  } catch (error) {
    if (refusal !== null) throw refusal;
    if (signal.aborted) throw new Error('请求超时');
    throw error;
  }
  return JSON.parse(text);
}
