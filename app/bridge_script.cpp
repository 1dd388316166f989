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

  const encode = (payload) => {
    if (payload instanceof ArrayBuffer) {
      return { kind: 'bytes', body: toBase64(new Uint8Array(payload)) };
    }
    if (ArrayBuffer.isView(payload)) {
      const view = new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
      return { kind: 'bytes', body: toBase64(view) };
    }
    const text = JSON.stringify(payload === undefined ? null : payload);
    return { kind: 'json', body: text === undefined ? 'null' : text };
  };

  const invoke = (name, payload) => {
    let message;
    try {
      message = { name: String(name), ...encode(payload) };
    } catch (error) {
      return Promise.reject(`payload cannot be serialised as JSON: ${describe(error)}`);
    }
    return channel.postMessage(message).then((reply) => {
      const settled = JSON.parse(reply);
      if ('error' in settled) {
        throw settled.error;
      }
      return settled.ok;
    });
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
    return script;
}

} // namespace tavrelle
