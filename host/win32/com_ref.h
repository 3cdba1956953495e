#pragma once

// One owned COM reference, released when it goes, so every path releases
// what it took.

#include <utility>

namespace quorvel {

template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : _pointer(std::exchange(other._pointer, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      _pointer = std::exchange(other._pointer, nullptr);
    }
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (_pointer != nullptr) std::exchange(_pointer, nullptr)->Release();
  }
  // For an out-parameter: releases what is held first.
  Interface** put() {
    reset();
    return &_pointer;
  }
  [[nodiscard]] Interface* get() const { return _pointer; }
  Interface* operator->() const { return _pointer; }
  explicit operator bool() const { return _pointer != nullptr; }

 private:
  Interface* _pointer = nullptr;
};

}  // namespace quorvel
