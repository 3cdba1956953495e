#pragma once

// The script engines' one entry: linked into the test and benchmark
// programs, and into the module the application loads on demand
// (script_module.cpp).

#include "services/script_engines.h"

namespace quorvel {

const ScriptEngines& qjsEngines();

}  // namespace quorvel
