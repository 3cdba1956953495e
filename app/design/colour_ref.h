#pragma once

// A colour input of a component: either a fixed colour or a token role, which
// is read from the token set in force at paint time (so it follows a change of
// theme). A null reference means "the component's default".

#include <QColor>

#include <variant>

#include "design/quorvel_tokens.h"

namespace quorvel {

using ColourRole = QColor QuorvelTokens::*;

class ColourRef {
 public:
  ColourRef() = default;
  ColourRef(const QColor& colour) : _value(colour) {}            // NOLINT: implicit by design
  ColourRef(Qt::GlobalColor colour) : _value(QColor(colour)) {}  // NOLINT
  ColourRef(ColourRole role) : _value(role) {}                   // NOLINT

  [[nodiscard]] bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
  // The colour in the token set; `fallback` when null.
  [[nodiscard]] QColor resolve(const QuorvelTokens& tokens, const ColourRef& fallback = {}) const {
    if (const auto* colour = std::get_if<QColor>(&_value)) return *colour;
    if (const auto* role = std::get_if<ColourRole>(&_value)) return tokens.*(*role);
    return fallback.isNull() ? QColor() : fallback.resolve(tokens);
  }
  friend bool operator==(const ColourRef&, const ColourRef&) = default;

 private:
  std::variant<std::monostate, QColor, ColourRole> _value;
};

}  // namespace quorvel
