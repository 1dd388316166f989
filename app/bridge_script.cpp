/*
 * Holds the page's half of the bridge as a constant script and parses the string frames it posts.
 * The channel and object names are written straight into the script text, so it needs no filling
 * in before use. A frame puts the name last because the encoded body holds no line break while a
 * name may, which lets read_bridge_frame cut at the first one.
 */
#include "app/bridge_script.hpp"

namespace tavrelle {
namespace {

// The channel is looked up once, before any page script runs, so the page cannot redirect
// calls by replacing window.webkit later.
constexpr std::string_view script = R"JS((() => {
  'use strict';
  const channel = window.webkit.messageHandlers.tavrelle;

  const describe = (error) => {
    try {
      return error instanceof Error ? error.message : String(error);
    } catch {
      return 'unknown error';
    }
  };

  const toBase64 = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  };

  // "<kind>:<body>", where neither base64 nor JSON text without indentation holds a line break.
  const encode = (payload) => {
    if (payload instanceof ArrayBuffer) {
      return `bytes:${toBase64(new Uint8Array(payload))}`;
    }
    if (ArrayBuffer.isView(payload)) {
      const view = new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
      return `bytes:${toBase64(view)}`;
    }
    const text = JSON.stringify(payload === undefined ? null : payload);
    return `json:${text === undefined ? 'null' : text}`;
  };

  const settle = (reply) => {
    const settled = JSON.parse(reply);
    if ('error' in settled) {
      throw settled.error;
    }
    return settled.ok;
  };

  // A call travels as one string, "<kind>:<body>\n<name>": WebKit carries a string across to
  // the native side at a fraction of what an object of three strings costs it, which is most
  // of a call's price on top of the bare message.
  const invoke = (name, payload) => {
    let frame;
    try {
      const command = String(name);
      frame = `${encode(payload)}\n${command}`;
    } catch (error) {
      return Promise.reject(`payload cannot be serialised as JSON: ${describe(error)}`);
    }
    return channel.postMessage(frame).then(settle);
  };

  Object.defineProperty(window, '__TAVRELLE_BRIDGE__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
)JS";

} // namespace

std::string_view bridge_script()
{
    // The view refers to a string literal, so it remains valid for the whole run and costs no
    // allocation.
    return script;
}

BridgeMessage read_bridge_frame(std::string_view frame)
{
    const std::size_t colon = frame.find(':');
    const std::size_t line_end = frame.find('\n');
    // Both separators must be present and in this order; otherwise the body length below, an
    // unsigned difference, could wrap around.
    if (colon == std::string_view::npos || line_end == std::string_view::npos || line_end < colon) {
        return {};
    }
    // For "bytes:AAE=\nsave" the colon is at 5 and the line break at 10, so the body is 10 - 5 - 1
    // = 4 characters from 6, and the name runs from 11 to the end. The copies make the message
    // independent of the frame's storage.
    return {std::string(frame.substr(line_end + 1)), std::string(frame.substr(0, colon)),
            std::string(frame.substr(colon + 1, line_end - colon - 1))};
}

} // namespace tavrelle
