#pragma once

// JSON inputs for tests, written as text.

#include "models/json.h"

namespace quorvel::test {

// The value of a JSON text (which must parse), and its shared form.
inline Json json(const char* text) { return Json::parse(text); }
inline JsonPtr object(const char* text) { return shareJson(Json::parse(text)); }

}  // namespace quorvel::test
