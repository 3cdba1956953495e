#pragma once

// The reading rules that the domain values apply on top of the wire views.
//
// A wire getter answers absent for a missing key, a JSON null or a value of the
// wrong type; the values decide what that absence means. They do it with the
// few rules below, each named once here so every value reads the same way:
//
//   text            the text as stored, the empty text included      textOr
//   non-empty text  the empty text counts as absent                   nonEmptyText, nonEmptyTextOr
//   jsonString      any value in its text form, empty gives absent    jsonStringAt
//   only true       true exactly when the value is the boolean true   onlyTrue
//   unless false    false exactly when the value is the boolean false unlessFalse
//   id or "null"    the writing side's id rule                        idOrNull, requireId
//
// Each rule takes the optional result of a wire getter; the raw-Json overloads
// serve values that hold a bare JSON value (a list element, a patch entry).

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string_view>

#include "models/json.h"
#include "models/wire/wire_view.h"

namespace quorvel {

// --- text: the value when it is text, the empty text included ----------------

inline QString textOr(const std::optional<QString>& value, const QString& fallback = {}) {
  return value ? *value : fallback;
}
// A raw value: its text when it is a JSON text, else absent.
std::optional<QString> textOf(const Json& value);
inline QString textOr(const Json& value, const QString& fallback = {}) {
  return textOr(textOf(value), fallback);
}

// --- non-empty text: the empty text counts as absent --------------------------

inline std::optional<QString> nonEmptyText(const std::optional<QString>& value) {
  if (!value || value->isEmpty()) return std::nullopt;
  return value;
}
inline QString nonEmptyTextOr(const std::optional<QString>& value, const QString& fallback = {}) {
  return value && !value->isEmpty() ? *value : fallback;
}
inline std::optional<QString> nonEmptyText(const Json& value) { return nonEmptyText(textOf(value)); }

// --- jsonString: any value written as text, the empty text counting as absent -
//
// A text getter of a view refuses numbers and booleans; a property whose rule is
// jsonString accepts them, so it is read from the viewed object under its key
// (the key must still be declared by the record). A view over nothing, a
// missing key and a JSON null give absent.
std::optional<QString> jsonStringAt(const WireView& view, std::string_view key);
inline QString jsonStringOr(const WireView& view, std::string_view key, const QString& fallback = {}) {
  return jsonStringAt(view, key).value_or(fallback);
}

// --- true or false ------------------------------------------------------------

// True exactly when the value is the JSON boolean true.
inline bool onlyTrue(const std::optional<bool>& value) { return value.value_or(false); }
inline bool onlyTrue(const Json& value) { return value.is_boolean() && value.get<bool>(); }

// False exactly when the value is the JSON boolean false: a missing value, a
// null and a value of any other type give true. A wire getter answers absent
// for every non-boolean, so the optional form is the same rule.
inline bool unlessFalse(const std::optional<bool>& value) { return value.value_or(true); }
inline bool unlessFalse(const Json& value) { return !(value.is_boolean() && !value.get<bool>()); }

// --- the writing side's id rule -----------------------------------------------
//
// Writing values show a missing or non-text "id" as the four-letter text "null".
// That text is for display and equality only: code that puts an id into a
// request path or a stored key asks for the real one with requireId, so a value
// without an id fails loudly instead of addressing ".../null".

inline const QString& missingIdText() {
  static const QString text = QStringLiteral("null");
  return text;
}
inline QString idOrNull(const std::optional<QString>& id) { return id ? *id : missingIdText(); }
inline QString idOrNull(const Json& id) { return idOrNull(textOf(id)); }

// An id that a request path or a stored key needs but the value does not have.
// A service contract fault, not a message for the user.
class MissingIdError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The id itself; throws MissingIdError (naming `what`) when it is absent.
QString requireId(const std::optional<QString>& id, const char* what);

// --- shared list and time reads -------------------------------------------------

// The entries that are not blank after trimming, kept untrimmed, in order.
QList<QString> nonBlankEntries(const std::optional<QList<QString>>& entries);

// parseTime of a text getter's result; absent when absent or not parsable.
std::optional<QDateTime> timeOf(const std::optional<QString>& text);

// The pointer itself, or one shared empty object for a null pointer, so a value
// built over nothing still has an object to keep as `raw`.
JsonPtr objectOrEmpty(JsonPtr json);

// A list getter's result, or the empty list when absent.
template <class T>
QList<T> listOr(std::optional<QList<T>> value) {
  return value ? std::move(*value) : QList<T>();
}

// One value per record of a list getter's result, each built over the record's
// object (Value must be constructible from JsonPtr); empty when absent.
template <class Value, class Record>
QList<Value> valuesOver(const std::optional<QList<Record>>& records) {
  QList<Value> out;
  if (!records) return out;
  out.reserve(records->size());
  for (const auto& record : *records) out.append(Value(record.shared()));
  return out;
}

}  // namespace quorvel
