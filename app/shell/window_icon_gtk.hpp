#pragma once

namespace tavrelle {

// Makes the compiled-in window icon available to the icon theme under the application's
// resource path, so that windows can name it. Safe to call more than once.
void register_window_icon();

} // namespace tavrelle
