#pragma once

// Service answers kept as JSON files under testdata/, for tests that read them
// through the wire records. Built only into the tests.

#include <functional>
#include <optional>

#include "models/wire/wire_catalogue.h"
#include "models/wire/wire_view.h"

namespace quorvel::test {

// The parsed content of testdata/<file>; a missing or malformed file throws,
// which fails the test that asked for it.
JsonPtr wireFixture(const char* file);

// One answer of a fixture file, viewed as the record R; the view shares the
// file's JSON, as a nested view shares its parent's.
template <class R>
R answer(const JsonPtr& fixture, const char* key) {
  return R(JsonPtr(fixture, &fixture->at(key)));
}

// An answer that is a JSON list of records, read as a list getter reads one.
template <class R>
QList<R> answerList(const JsonPtr& fixture, const char* key) {
  return wire::ListOf<wire::Nested<R>>::from(fixture, fixture->at(key)).value_or(QList<R>());
}

// One field of every element of a list, described as JSON (null where the
// field reads absent); a null result when the list itself is absent. Lets a
// test compare a whole column of a list with one expected literal.
template <class R, class Getter>
Json collect(const std::optional<QList<R>>& list, Getter getter) {
  if (!list) return Json();
  Json out = Json::array();
  for (const auto& element : *list) out.push_back(wire::describe(std::invoke(getter, element)));
  return out;
}
template <class R, class Getter>
Json collect(const QList<R>& list, Getter getter) {
  return collect(std::optional<QList<R>>(list), getter);
}

}  // namespace quorvel::test
