#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pexa {

// The text the system error box shows for an error: for a database error a short Thai explanation of
// the usual causes first (a character the health centre's database cannot store, text too long for
// its field, a duplicate, a lost connection, access denied), then the database's own text on a line
// of its own; for anything else the error's own text.
QString errorBoxText(const std::exception& e);

// Shows the system error box over the active window.
void showErrorBox(const QString& text);

// Runs a handler; an exception it throws is shown in the system error box and the handler returns,
// so the error never travels through Qt's own code (a slot run inside a mouse event).
void runGuarded(const std::function<void()>& handler);

namespace detail {
// Calls f with the longest leading part of the signal's arguments that it takes (a clicked(bool)
// handler may take no argument).
template <std::size_t N, typename F, typename Tuple> void callWithLeading(F& f, Tuple& args) {
    constexpr bool takes = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
    }
    (std::make_index_sequence<N>{});
    if constexpr (takes) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::invoke(f, std::get<I>(args)...);
        }
        (std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the handler cannot take the signal's arguments");
        if constexpr (N > 0) callWithLeading<N - 1>(f, args);
    }
}
} // namespace detail

// Wraps a screen's handler for connect(): connect(button, &QPushButton::clicked, this, guarded(...)).
template <typename F> auto guarded(F f) {
    return [f = std::move(f)](auto&&... args) mutable -> void {
        auto all = std::forward_as_tuple(std::forward<decltype(args)>(args)...);
        runGuarded([&] { detail::callWithLeading<sizeof...(args)>(f, all); });
    };
}

template <typename Object, typename Method> auto guarded(Object* object, Method method) {
    return guarded(std::bind_front(method, object));
}

} // namespace pexa
