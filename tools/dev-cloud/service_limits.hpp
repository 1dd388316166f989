#pragma once

#include <cstdint>

#include <httplib.h>

namespace tavrelle::dev_cloud {

// The largest request body the service reads. The page's largest request is a heal request: a
// snapshot of at most 24,000 UTF-16 code units, each of which JSON escaping can turn into six
// bytes (a control character becomes \u001f), so 144,000 bytes, beside the step, the failed
// selectors and the page address. One mebibyte holds that several times over.
inline constexpr std::uint64_t kBodyLimitBytes = 1024 * 1024;

// Bounds what clients can make the service hold: how long an idle or slow client keeps a
// thread, and how many connections are served and kept waiting at once.
void apply_service_limits(httplib::Server& server);

} // namespace tavrelle::dev_cloud
