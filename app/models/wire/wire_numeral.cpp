/*
 * Parses text as a signed 64-bit decimal and leaves every other kind of JSON value to the Integer
 * conversion.
 */
#include "models/wire/wire_numeral.h"

#include <QByteArray>

namespace quorvel::wire {

std::optional<qint64> Numeral::from(const JsonPtr& owner, const Json& value) {
  if (!value.is_string()) return Integer::from(owner, value);
  const auto& text = value.get_ref<const std::string&>();
  bool ok = false;
  // Borrows the bytes without copying; `value` keeps them alive.
  const qint64 number = QByteArray::fromRawData(text.data(), qsizetype(text.size())).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return number;
}

}  // namespace quorvel::wire
