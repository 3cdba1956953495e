// The entry of the script module the application loads on demand.

#include <QtGlobal>

#include "services/qjs_engines.h"

extern "C" Q_DECL_EXPORT const quorvel::ScriptEngines* quorvel_script_engines() {
  return &quorvel::qjsEngines();
}
