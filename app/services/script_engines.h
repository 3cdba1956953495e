#pragma once

// The JavaScript engines behind the script bundles: live editing's bridge
// (ScriptBundle) and the formula typesetter (MathTypesetter). Qt's engine and
// the QML library it comes in are large, and only a document edited live or
// showing a formula needs them, so the application loads them as a module
// beside its own library on first use (data/on_demand_module.h); test and
// benchmark programs link them in. Nothing crosses as an exception: the
// answers carry their failures.

#include <QString>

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
    // The bundle's answer as text ("null" for none).
    QString text;
  };
  // QuorvelYjs.call(name, argsJson).
  virtual Outcome invoke(const QString& name, const QString& argsJson) = 0;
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
