#pragma once

#include <string>

#include "app/health/failure_reason.hpp"
#include "app/health/platforms.hpp"

namespace tavrelle {

// The words the sync's health writes, in the user's language: the platforms' names, the reasons
// of failures and the notices' formats. The shell fills them from its message catalogue, tests
// with texts of their own. A format names what it takes in braces, each filled in where it
// stands: {platform}, one name; {platforms}, a list; {count}, always two or more; {reason}; and
// {before} and {after}, two sentences of a notice's body.
struct NoticeTexts {
    PlatformNames platform_names;
    ReasonTexts reasons;
    std::string list_separator;     // between the names of a list
    std::string reason_separator;   // between platforms each with its reason
    std::string sentences;          // one sentence after another; {before} {after}
    std::string one_failing;        // title; {platform} {reason}
    std::string many_failing_for;   // title, all for one reason; {count} {reason}
    std::string many_failing;       // title, each for its own; {count}
    std::string platform_reason;    // {platform} {reason}
    std::string listed;             // the sentence of a list; {platforms}
    std::string recovered_too;      // {platforms}, recovered as others began to fail
    std::string still_failing;      // {platforms}
    std::string recipes_kept;       // what a failure leaves, and what comes next
    std::string one_recovered;      // title; {platform}
    std::string many_recovered;     // title; {count}
    std::string all_syncing;        // no platform fails any more
    std::string background_title;   // the window closed while the daemon runs
    std::string background_tray;    // ... and the tray icon brings it back
    std::string background_no_tray; // ... and launching the app again brings it back

    friend bool operator==(const NoticeTexts&, const NoticeTexts&) = default;
};

} // namespace tavrelle
