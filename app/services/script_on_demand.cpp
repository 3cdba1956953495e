// scriptEngines for the application: the script module is loaded from beside
// the application's own library on first use.

#include "data/on_demand_module.h"
#include "services/script_engines.h"

namespace quorvel {

const ScriptEngines& scriptEngines() {
  // Resolved once for the process, from whichever thread asks first.
  static const ScriptEngines& engines = *reinterpret_cast<ScriptModuleEntry>(
      resolveOnDemand(QStringLiteral("script"), scriptModuleEntry, QStringLiteral("The script engine")))();
  return engines;
}

}  // namespace quorvel
