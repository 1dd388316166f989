#pragma once

#include "app/health/notice_texts.hpp"

namespace tavrelle {

// The words of the sync's notices, the platforms' names and the reasons of failures, in the
// language of the locale's messages.
NoticeTexts notice_texts();

} // namespace tavrelle
