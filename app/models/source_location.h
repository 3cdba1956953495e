#pragma once

// Where in the source a call was made, for error-log stack lines and test
// failures. std::source_location where the standard library has it; clang
// before 15 lacks the builtin libstdc++ 12 builds it on, so there the same
// interface is made from the older builtins every compiler here knows.

#include <source_location>

#include <cstdint>

namespace quorvel {

#if defined(__cpp_lib_source_location)

using SourceLocation = std::source_location;

#else

class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          std::uint_least32_t line = __builtin_LINE(),
                                          std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    SourceLocation where;
    where._file = file;
    where._function = function;
    where._line = line;
    where._column = column;
    return where;
  }

  constexpr SourceLocation() noexcept = default;
  [[nodiscard]] constexpr const char* file_name() const noexcept { return _file; }
  [[nodiscard]] constexpr const char* function_name() const noexcept { return _function; }
  [[nodiscard]] constexpr std::uint_least32_t line() const noexcept { return _line; }
  [[nodiscard]] constexpr std::uint_least32_t column() const noexcept { return _column; }

 private:
  const char* _file = "";
  const char* _function = "";
  std::uint_least32_t _line = 0;
  std::uint_least32_t _column = 0;
};

#endif

}  // namespace quorvel
