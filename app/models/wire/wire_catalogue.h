#pragma once

// Every generated record and field, each with a probe that reads the field
// through its getter and describes the result as JSON (null for absent). Built
// only into the tests, which check each getter against its declared key and
// type without one hand-written line per getter.

#include <functional>
#include <vector>

#include "models/wire/wire_view.h"

namespace quorvel::wire {

struct CatalogueField {
  const char* name;
  const char* key;
  const char* type;  // as written in the schema: text, int, list<TagWire>, ...
  std::function<Json(const JsonPtr&)> probe;
};

struct CatalogueRecord {
  const char* name;
  bool camelCaseKeys;
  std::vector<CatalogueField> fields;
};

const std::vector<CatalogueRecord>& catalogue();

inline Json describeValue(const QString& v) { return v.toStdString(); }
inline Json describeValue(qint64 v) { return v; }
inline Json describeValue(double v) { return v; }
inline Json describeValue(bool v) { return v; }
inline Json describeValue(const JsonPtr& v) { return *v; }
inline Json describeValue(const WireView& v) { return v.json(); }
template <class T>
Json describeValue(const QList<T>& list) {
  Json out = Json::array();
  for (const auto& element : list) out.push_back(describeValue(element));
  return out;
}
template <class T>
Json describeValue(const WireMap<T>& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[key.toStdString()] = describeValue(value);
  return out;
}
template <class T>
Json describe(const std::optional<T>& value) {
  return value ? describeValue(*value) : Json();
}

}  // namespace quorvel::wire
