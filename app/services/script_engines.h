#pragma once

// The JavaScript engines behind the script bundles: live editing's bridge
// (ScriptBundle) and the formula typesetter (MathTypesetter). Qt's engine and
// the QML library it comes in are large, and only a document edited live or
// showing a formula needs them, so the application loads them as a module
// beside its own library on first use (data/on_demand_module.h); test and
// benchmark programs link them in. Nothing crosses as an exception: the
// answers carry their failures.

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// A bundle loaded in an engine of its own, with the host functions it builds
// on (see script_bundle.h).
class BundleEngine {
 public:
  virtual ~BundleEngine() = default;
  struct Outcome {
    // Thrown by the bundle, or not an answer at all; `text` says why.
    bool failed = false;
    // The bundle's answer as JSON text ("null" for none), or, when
    // `isValue`, the text that a successful call answered, as it is.
    QString text;
    bool isValue = false;
  };
  // Runs the call `name` with the argument list `argsJson`, in which the
  // texts of `payloads` stand at the places `payloadPathsJson` (a JSON list
  // of key paths) names. Long texts (whole states, updates) cross this way
  // so that neither side writes or reads them as JSON; a text answer comes
  // back the same way when the bundle has QuorvelYjs.callValue(name, args),
  // else the answer of QuorvelYjs.call(name, argsJsonWithPayloads).
  virtual Outcome invoke(const QString& name, const QString& argsJson, const QString& payloadPathsJson,
                         const QStringList& payloads) = 0;
  // Collects the engine's whole heap now.
  virtual void collectGarbage() = 0;
};

// The typesetting bundle in an engine of its own.
class TypesetEngine {
 public:
  virtual ~TypesetEngine() = default;
  // The SVG document of the formula; none when the bundle does not parse it
  // or did not load.
  virtual std::optional<QString> typeset(const QString& tex, bool display) = 0;
};

struct ScriptEngines {
  // The bundle `source` loaded in a new engine; null with `error` set when it
  // does not load. `fileName` names the script in the engine's errors.
  BundleEngine* (*loadBundle)(const QString& source, const QString& fileName, QString& error);
  // A new engine with the typesetting bundle at `path` loaded; a bundle that
  // cannot be read or does not load is reported as a warning, and the engine
  // then typesets nothing.
  TypesetEngine* (*loadTypesetter)(const QString& path);
};

// The engines, loaded on the first call from any thread. Throws
// std::runtime_error when the module cannot be loaded.
const ScriptEngines& scriptEngines();

// What the module exports its engines under, as an unmangled C symbol.
inline constexpr char scriptModuleEntry[] = "quorvel_script_engines";
using ScriptModuleEntry = const ScriptEngines* (*)();

}  // namespace quorvel
