#pragma once

// GoogleMock matchers for std::expected, so that a failed check shows what the result held
// instead of "has_value() is false":
//   EXPECT_THAT(load(), IsOkAnd("bytes"));
//   EXPECT_THAT(save(), IsErrorWith(HasSubstr("File too large")));
#include <gmock/gmock.h>

namespace tavrelle::testing {

// A result that holds a value, whatever it is (also for std::expected<void, E>).
MATCHER(IsOk, "holds a value")
{
    if (arg.has_value()) {
        return true;
    }
    *result_listener << "which holds the error " << ::testing::PrintToString(arg.error());
    return false;
}

// A result that holds a value matching `value` (a matcher or a value to compare with).
MATCHER_P(IsOkAnd, value, "")
{
    if (!arg.has_value()) {
        *result_listener << "which holds the error " << ::testing::PrintToString(arg.error());
        return false;
    }
    *result_listener << "whose value is " << ::testing::PrintToString(*arg) << " ";
    return ::testing::ExplainMatchResult(value, *arg, result_listener);
}

// A result that holds an error matching `error` (a matcher or a value to compare with).
MATCHER_P(IsErrorWith, error, "")
{
    if (arg.has_value()) {
        *result_listener << "which holds a value";
        return false;
    }
    *result_listener << "whose error is " << ::testing::PrintToString(arg.error()) << " ";
    return ::testing::ExplainMatchResult(error, arg.error(), result_listener);
}

} // namespace tavrelle::testing
