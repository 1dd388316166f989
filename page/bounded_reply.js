// Reading a cloud reply's body within a limit, and letting go of a body that is not read.

// The native store keeps no bundle larger than this, so a longer reply could never be used; a cloud
// that streams without end must be cut off before it fills the page's memory.
const REPLY_BYTE_LIMIT = 64 * 1024 * 1024;

/** Cancels the body of a reply that is not read. */
export function discardBody(response) {
  const body = response.body;
  if (body !== undefined && body !== null && !body.locked) body.cancel().catch(() => {});
}

/**
 * Reads a reply body as JSON, no more than REPLY_BYTE_LIMIT bytes of it. The bytes are taken chunk
 * by chunk as they arrive, so that a larger or endless body is cut off while it streams (the stream
 * is cancelled and the request aborted) instead of being gathered whole first, and they are decoded
 * once at the end, as the response's own JSON reader does: the script never builds up a giant
 * string piece by piece. An abort of the request cancels the stream too, so that the page stops
 * receiving at once. A response without a body stream is left to its own JSON reader.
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
  const chunks = [];
  let length = 0;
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
      chunks.push(value);
    }
  } finally {
    signal.removeEventListener('abort', cancel);
  }
  return JSON.parse(new TextDecoder().decode(joinedBytes(chunks, length)));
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
