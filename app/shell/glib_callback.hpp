#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include <gio/gio.h>

namespace tavrelle {

namespace callback_detail {

// The C handler for a callable of signature R(Args...): GLib calls it with the callback's own
// arguments and the data it was given, which is the callable itself.
template <typename Callable, typename Member> struct Trampoline;

template <typename Callable, typename R, typename... Args>
struct Trampoline<Callable, R (Callable::*)(Args...) const> {
    // Nothing may unwind into C, whatever the callable does: what escapes it ends here, and the
    // callback answers its type's zero (FALSE, NULL, nothing). A callback that must answer
    // something else when it fails catches for itself.
    static R call(Args... args, gpointer callable) noexcept
    {
        try {
            return (*static_cast<const Callable*>(callable))(args...);
        } catch (...) {
            if constexpr (!std::is_void_v<R>) {
                return R{};
            }
        }
    }
};

template <typename Callable>
constexpr auto handler_of = &Trampoline<Callable, decltype(&Callable::operator())>::call;

} // namespace callback_detail

// Callables in place of a C handler and its gpointer data. A callable's parameters are the
// callback's own, typed as GLib or WebKit document them, without the user data: what it needs
// besides it captures. Whoever takes the callback owns a copy of the callable and drops it when
// done, so nothing at a call site casts a pointer.

// Connects `callable` to `signal` of `instance` (the instance is its first parameter). The
// connection drops the callable when the signal is disconnected or the instance finalized. The
// one cast to GCallback that GLib's C interface needs lives here.
template <typename Instance, typename Callable>
gulong connect_signal(Instance* instance, const char* signal, Callable callable)
{
    return g_signal_connect_data(
        instance, signal, G_CALLBACK(callback_detail::handler_of<Callable>),
        new Callable(std::move(callable)),
        [](gpointer owned, GClosure*) { delete static_cast<Callable*>(owned); }, GConnectFlags{});
}

// For a C interface that takes a handler, its data and a GDestroyNotify: calls
// `take(handler, data, destroy)` with `callable` in that form.
template <typename Take, typename Callable> void pass_callback(Take take, Callable callable)
{
    take(callback_detail::handler_of<Callable>,
         static_cast<gpointer>(new Callable(std::move(callable))),
         [](gpointer owned) { delete static_cast<Callable*>(owned); });
}

// Adds the action `name` to `map`, running `callable` with the action and its parameter (null for
// an action without one) when it is activated.
template <typename Callable> void add_action(GActionMap* map, const char* name, Callable callable)
{
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    connect_signal(action, "activate", std::move(callable));
    g_action_map_add_action(map, G_ACTION(action));
    g_object_unref(action);
}

// For an asynchronous call that takes a GAsyncReadyCallback and its data: calls
// `start(handler, data)` with `callable` in that form. The callable runs once, with the source
// object and the result, and is dropped after it.
template <typename Start, typename Callable> void call_async(Start start, Callable callable)
{
    start(
        [](GObject* source, GAsyncResult* result, gpointer owned) noexcept {
            const std::unique_ptr<Callable> once(static_cast<Callable*>(owned));
            try {
                (*once)(source, result);
            } catch (...) {
                // As for every callback: nothing may unwind into C.
            }
        },
        static_cast<gpointer>(new Callable(std::move(callable))));
}

} // namespace tavrelle
