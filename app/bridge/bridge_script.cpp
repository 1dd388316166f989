/*
 * Supplies the script that gives the page its invoke function, and splits the strings that
 * function posts back into a BridgeMessage. In the page, a call is encoded, framed with its name
 * last and posted; settle then parses the reply and returns its ok value or throws its error.
 * read_bridge_frame undoes that framing on the native side, so the frame layout in the script and
 * the parser have to change together.
 */
#include "app/bridge/bridge_script.hpp"

#include <string>

#include "app/names/names.hpp"

namespace tavrelle {
namespace {

// The channel is looked up once, before any page script runs, so the page cannot redirect
// calls by replacing window.webkit later. The @NAME@ placeholders take the shared names.
constexpr std::string_view script_template = R"JS((() => {
  'use strict';
  const channel = window.webkit.messageHandlers.@BRIDGE_CHANNEL@;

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

  Object.defineProperty(window, '@BRIDGE_OBJECT_NAME@', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
)JS";

// `text` with its one `placeholder` replaced by `value`.
std::string fill_in(std::string text, std::string_view placeholder, std::string_view value)
{
    // The placeholder has to occur in the text: when find returns npos, replace throws
    // std::out_of_range. Just the first occurrence is filled in.
    return text.replace(text.find(placeholder), placeholder.size(), value);
}

} // namespace

std::string_view bridge_script()
{
    // Built on the first call and kept until the program ends, so the returned view stays valid;
    // the language makes this first initialisation safe across threads.
    static const std::string script =
        fill_in(fill_in(std::string(script_template), "@BRIDGE_CHANNEL@", bridge_channel),
                "@BRIDGE_OBJECT_NAME@", bridge_object_name);
    return script;
}

BridgeMessage read_bridge_frame(std::string_view frame)
{
    const std::size_t colon = frame.find(':');
    const std::size_t line_end = frame.find('\n');
    // A line break ahead of the first colon means there is no kind. For "a\nb:c" the positions are
    // 1 and 3, and the unsigned length computed below would wrap around.
    if (colon == std::string_view::npos || line_end == std::string_view::npos || line_end < colon) {
        return {};
    }
    // For "json:null\nsync" the colon is at 4 and the line break at 9: the kind is "json", the
    // body the 4 characters from 5, and the name starts at 10. Later colons and line breaks stay
    // in the body or name.
    return {std::string(frame.substr(line_end + 1)), std::string(frame.substr(0, colon)),
            std::string(frame.substr(colon + 1, line_end - colon - 1))};
}

} // namespace tavrelle
