#pragma once

#include <memory>

#include <glib-object.h>

namespace tavrelle {

// Owning pointers for the GLib handles the shell holds: each releases its handle the way GLib
// expects when it goes out of scope. A handle type names its release function once:
// GHandle<WebKitUserScript, webkit_user_script_unref>.
template <auto Release> struct ReleaseWith {
    template <typename T> void operator()(T* handle) const noexcept { Release(handle); }
};
template <typename T, auto Release> using GHandle = std::unique_ptr<T, ReleaseWith<Release>>;

template <typename T> using GObjectPtr = GHandle<T, g_object_unref>;
using GCharPtr = GHandle<char, g_free>;
using GErrorPtr = GHandle<GError, g_error_free>;
using GBytesPtr = GHandle<GBytes, g_bytes_unref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <typename T> GObjectPtr<T> adopt(T* object) noexcept
{
    return GObjectPtr<T>(object);
}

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

// A reference that leaves its object free to go: get() gives a strong reference while the
// object lives and nothing after. It stays where it was made, since GLib keeps its address.
template <typename T> class GWeakPtr {
public:
    explicit GWeakPtr(T* object) noexcept { g_weak_ref_init(&ref_, object); }
    GWeakPtr(const GWeakPtr&) = delete;
    GWeakPtr& operator=(const GWeakPtr&) = delete;
    ~GWeakPtr() { g_weak_ref_clear(&ref_); }

    GObjectPtr<T> get() noexcept { return GObjectPtr<T>(static_cast<T*>(g_weak_ref_get(&ref_))); }

private:
    GWeakRef ref_;
};

} // namespace tavrelle
