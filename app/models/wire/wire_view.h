#pragma once

// Typed read-only views over one decoded service JSON object.
//
// A view holds the object by shared reference and reads each field when it is
// asked for, so it costs nothing to make and always shows the object's current
// content. A getter never fails: a missing key, a JSON null and a value of the
// wrong type all read as absent. Defaults and time parsing belong to the domain
// values built on top of the views, never to the views themselves.

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "models/json.h"

namespace quorvel {

// An ordered map from text keys, as the service sends it (insertion order).
template <class T>
class WireMap {
 public:
  using Entry = std::pair<QString, T>;

  void insert(QString key, T value) { _entries.emplaceBack(std::move(key), std::move(value)); }

  [[nodiscard]] qsizetype size() const { return _entries.size(); }
  [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
  [[nodiscard]] bool contains(const QString& key) const { return find(key) != nullptr; }
  [[nodiscard]] const T* find(const QString& key) const {
    for (const auto& entry : _entries) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  [[nodiscard]] QList<QString> keys() const {
    QList<QString> out;
    out.reserve(_entries.size());
    for (const auto& entry : _entries) out.append(entry.first);
    return out;
  }
  [[nodiscard]] const QList<Entry>& entries() const { return _entries; }
  [[nodiscard]] auto begin() const { return _entries.cbegin(); }
  [[nodiscard]] auto end() const { return _entries.cend(); }

  friend bool operator==(const WireMap&, const WireMap&) = default;

 private:
  QList<Entry> _entries;
};

namespace wire {

// The element conversions. Each turns one JSON value (owned by `owner`) into an
// optional typed value; nested views and JSON objects share ownership with the
// owner through std::shared_ptr's aliasing constructor instead of copying.
struct Text {
  using Value = QString;
  static std::optional<Value> from(const JsonPtr& owner, const Json& value);
};
struct Boolean {
  using Value = bool;
  static std::optional<Value> from(const JsonPtr& owner, const Json& value);
};
struct Integer {
  using Value = qint64;
  static std::optional<Value> from(const JsonPtr& owner, const Json& value);
};
struct Real {
  using Value = double;
  static std::optional<Value> from(const JsonPtr& owner, const Json& value);
};
struct Object {
  using Value = JsonPtr;
  static std::optional<Value> from(const JsonPtr& owner, const Json& value);
};

template <class Record>
struct Nested {
  using Value = Record;
  static std::optional<Value> from(const JsonPtr& owner, const Json& value) {
    if (auto object = Object::from(owner, value)) return Record(std::move(*object));
    return std::nullopt;
  }
};

template <class Element>
struct ListOf {
  using Value = QList<typename Element::Value>;
  static std::optional<Value> from(const JsonPtr& owner, const Json& value) {
    if (!value.is_array()) return std::nullopt;
    Value out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& element : value) {
      if (auto converted = Element::from(owner, element)) out.append(std::move(*converted));
    }
    return out;
  }
};

template <class Element>
struct MapOf {
  using Value = WireMap<typename Element::Value>;
  static std::optional<Value> from(const JsonPtr& owner, const Json& value) {
    if (!value.is_object()) return std::nullopt;
    Value out;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (auto converted = Element::from(owner, it.value())) {
        out.insert(QString::fromStdString(it.key()), std::move(*converted));
      }
    }
    return out;
  }
};

}  // namespace wire

// The base of every generated record: one piece of state, the viewed object.
class WireView {
 public:
  // A view over nothing reads every field as absent.
  WireView() = default;
  explicit WireView(JsonPtr object) noexcept : _object(std::move(object)) {}

  // The viewed JSON object; a JSON null for a view over nothing.
  [[nodiscard]] const Json& json() const;
  // The shared reference to the viewed object, for values that keep it as `raw`.
  [[nodiscard]] const JsonPtr& shared() const { return _object; }

 protected:
  template <class Conversion>
  [[nodiscard]] std::optional<typename Conversion::Value> read(std::string_view key) const {
    const Json* value = lookup(key);
    if (value == nullptr) return std::nullopt;
    return Conversion::from(_object, *value);
  }

 private:
  [[nodiscard]] const Json* lookup(std::string_view key) const;

  JsonPtr _object;
};

}  // namespace quorvel
