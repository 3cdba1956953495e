#pragma once

// A script bundle running in its own JavaScript engine, reached through one
// entry point: the global QuorvelYjs.call(name, argsJson), which answers the
// JSON text {"ok": true, "value": ...} or {"ok": false, "error": ...}.
//
// Arguments cross as one JSON text handed to the function through
// QJSValue::call, so no script text is ever built from data; long texts in
// them (whole states and updates of up to 8 MiB as base64) are handed over
// beside it as they are, and so is a text answer, because writing and
// reading them as JSON on both sides cost more than Yjs itself. The engine also
// gets the native functions the bundle builds on: __quorvelRandomBytes(count)
// (the operating system's secure random bytes, behind crypto.getRandomValues),
// __quorvelBase64Encode(arrayBuffer), __quorvelBase64Decode(text),
// __quorvelUtf8Encode(text) and __quorvelUtf8Decode(arrayBuffer, fatal,
// keepBom) (behind TextEncoder and TextDecoder).
//
// Calls are synchronous and run on the thread that loaded the bundle.

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include "models/json.h"

namespace quorvel {

class Clock;

// Every failure of loading the bundle or of a call. The message is for the
// user; `error` is the bundle's own error text, present only when the bundle
// answered {"ok": false}.
class ScriptBundleException : public std::runtime_error {
 public:
  explicit ScriptBundleException(const QString& message, std::optional<QString> error = std::nullopt);

  [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }

 private:
  std::optional<QString> _error;
};

class ScriptBundle {
 public:
  // Reads the bundle's script file (synchronously) and loads it.
  static std::unique_ptr<ScriptBundle> fromFile(const QString& path);
  // Loads the bundle from its script text in a new engine and checks that it
  // answers "version". `fileName` names the script in the engine's errors.
  static std::unique_ptr<ScriptBundle> fromSource(const QString& source, const QString& fileName = {});

  ~ScriptBundle();
  ScriptBundle(const ScriptBundle&) = delete;
  ScriptBundle& operator=(const ScriptBundle&) = delete;

  // Runs the call `name` with the argument list `args` (a JSON array) and
  // answers its "value" (null when the answer has none). Throws
  // ScriptBundleException when the script fails, the answer is not JSON or it
  // is not {"ok": true}; std::invalid_argument when `args` is not an array.
  Json call(const QString& name, const Json& args = Json::array());

  // The same call, with an answer that is a text handed over as it is,
  // never written as JSON: the way whole states come back.
  struct Answer {
    // The answer when it is a text.
    std::optional<QString> text;
    // The answer otherwise.
    Json value;
  };
  // `trailing` are texts that follow `args` in the list, passed as they are
  // (never converted to UTF-8 and back): updates, states and inserted text.
  Answer answer(const QString& name, const Json& args = Json::array(), const QStringList& trailing = {});
  // The JSON text a call answered read as the envelope above: its "value",
  // or the ScriptBundleException of a failed or unreadable answer.
  static Answer readAnswer(const QString& name, const QString& text);

  // Collects the engine's heap once no call came for `after` and one came
  // since the last such collection. Qt's engine collects its whole heap at
  // once, and not bit by bit, when an allocation finds no room left (some
  // 12 ms for the state of a 2,000-block document): a collection while the
  // caller pauses frees that room before the calls that follow need it, so
  // that a burst of calls after a pause (a person typing) rarely meets one.
  // The timer runs on `clock`, on the thread that makes the calls.
  void collectWhenIdle(Clock& clock, std::chrono::milliseconds after);
  // How many of those collections ran.
  [[nodiscard]] int idleCollections() const;

 private:
  struct Runtime;
  explicit ScriptBundle(std::unique_ptr<Runtime> runtime);

  std::unique_ptr<Runtime> _runtime;
};

}  // namespace quorvel
