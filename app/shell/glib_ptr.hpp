#pragma once

#include <memory>

#include <glib-object.h>

namespace tavrelle {

// Owning pointers for the GLib handles the shell holds: each releases its handle the way GLib
// expects when it goes out of scope.

struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <typename T> GObjectPtr<T> adopt(T* object) noexcept
{
    return GObjectPtr<T>(object);
}

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Lets a GError** out-parameter fill a GErrorPtr: `call(..., OutError(error))`.
class OutError {
public:
    explicit OutError(GErrorPtr& target) noexcept
        : target_(target)
    {
    }
    OutError(const OutError&) = delete;
    OutError& operator=(const OutError&) = delete;
    ~OutError() { target_.reset(raw_); }
    operator GError**() noexcept { return &raw_; }

private:
    GErrorPtr& target_;
    GError* raw_ = nullptr;
};

} // namespace tavrelle
