#pragma once

// A callback handed to another object (a view's handler struct, a menu item,
// a button) is wrapped once with its owner: called after the owner is gone,
// it does nothing (and gives a default value where it returns one). The
// wrapped function may then use the owner freely, with no hand-written check.
// A connection with a context object needs none of this: Qt ends it with
// its receiver.

#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <utility>

namespace quorvel {

template <class Owner, class F>
[[nodiscard]] auto guardCallback(Owner* owner, F f) {
  static_assert(std::is_base_of_v<QObject, Owner>, "the owner is a QObject");
  return [owner = QPointer<Owner>(owner), f = std::move(f)](auto&&... args) mutable {
    using Result = std::invoke_result_t<F&, decltype(args)...>;
    if (owner.isNull()) {
      if constexpr (std::is_void_v<Result>)
        return;
      else
        return Result{};
    }
    return std::invoke(f, std::forward<decltype(args)>(args)...);
  };
}

}  // namespace quorvel
