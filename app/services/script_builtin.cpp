// scriptEngines for the programs that link the engines in.

#include "services/qjs_engines.h"

namespace quorvel {

const ScriptEngines& scriptEngines() { return qjsEngines(); }

}  // namespace quorvel
