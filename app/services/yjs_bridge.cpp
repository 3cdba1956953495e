/*
 * Loads a script bundle into an engine and turns each call on it into a checked C++ value.
 * `shared` reads the bundle in the background, builds the bridge on the event loop and hands the
 * one result to everyone who waits. The document methods then build a JSON argument list, send it
 * through `call`, `textCall` or the bundle's `answer`, and pass what comes back to a reader that
 * throws when the shape is wrong. Documents are named by id in each call, so the bridge itself
 * holds only the engine and the warm-up flag.
 */
#include "services/yjs_bridge.h"

#include <QFile>

#include <cmath>

#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"
#include "data/clock.h"
#include "data/store/background_task.h"
#include "models/json_helpers.h"
#include "models/truncated_integer.h"

namespace quorvel {
namespace {

using Load = SharedRun<std::shared_ptr<YjsBridge>>;

// A pause in the calls this long (a person stopping between sentences, a
// file shown and read before the first key) has the engine collect its heap
// (ScriptBundle::collectWhenIdle).
constexpr std::chrono::milliseconds kCollectWhenIdleAfter{500};

// The process's load: none, running or finished. Only the event loop touches it.
std::optional<Load>& processLoad() {
  // Returned by reference: `shared` fills the slot when a load starts and empties it when that
  // load fails.
  static std::optional<Load> load;
  return load;
}

QString& configuredBundlePath() {
  static QString path;
  return path;
}

// Being noreturn, it lets the readers below use a value straight after the check that would have
// thrown.
[[noreturn]] void wrongType(const QString& name, const char* expected) {
  throw JsonTypeError(QStringLiteral("The bundle answered %1 with something other than %2")
                          .arg(name, QLatin1String(expected))
                          .toStdString());
}

// Accepts both JSON number forms: 3 is returned as it is and 3.0 goes through the truncation to 3.
// Text such as "3" is refused, not parsed.
qint64 bridgeInteger(const Json& value, const QString& name, const char* what) {
  if (!value.is_number()) wrongType(name, what);
  if (value.is_number_integer()) return value.get<qint64>();
  // A real past qint64's range has no integer: as a NaN, it breaks the contract.
  const auto number = truncatedInteger(value.get<double>());
  if (!number) wrongType(name, what);
  return *number;
}

// A missing key and an explicit null both mean no number; a value of another type is still an
// error and throws.
std::optional<qint64> optionalNumber(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return bridgeInteger(*it, QStringLiteral("an awareness entry"), "a number");
}

// A string is taken without quotes, and any other value becomes its JSON text: 12 gives "12" and
// true gives "true".
QString textForm(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>())
                           : QString::fromStdString(value.dump());
}

// Runs on a background thread, so it touches nothing but its own file and reports failure by
// throwing.
QByteArray readBundle(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw YjsBridgeException(QStringLiteral("Live editing could not load: ") + file.errorString());
  }
  QByteArray bytes = file.readAll();
  // `readAll` has no failure answer of its own and returns what it got, so the error is checked
  // afterwards; otherwise half a script could reach the engine.
  if (file.error() != QFileDevice::NoError) {
    throw YjsBridgeException(QStringLiteral("Live editing could not load: ") + file.errorString());
  }
  return bytes;
}

}  // namespace

// The keys are tried in a fixed order and a null counts as missing: {"insert": null, "delete": 2}
// becomes a removal of 2, and {} a retain of 0, which moves nothing.
TextDeltaOp TextDeltaOp::fromJson(const Json& op) {
  if (!op.is_object()) wrongType(QStringLiteral("drainRemoteDelta"), "a list of operations");
  const auto insert = op.find("insert");
  if (insert != op.end() && !insert->is_null()) return insertOf(textForm(*insert));
  const auto remove = op.find("delete");
  if (remove != op.end() && !remove->is_null()) {
    return removeOf(bridgeInteger(*remove, QStringLiteral("drainRemoteDelta"), "a delete count"));
  }
  const auto retain = op.find("retain");
  if (retain == op.end() || retain->is_null()) return retainOf(0);
  return retainOf(bridgeInteger(*retain, QStringLiteral("drainRemoteDelta"), "a retain count"));
}

QString TextDeltaOp::toString() const {
  // Dumping the text as JSON quotes and escapes it, so a line break shows as \n and the operation
  // stays on one line.
  if (insert)
    return QStringLiteral("insert(%1)").arg(QString::fromStdString(Json(insert->toStdString()).dump()));
  if (remove) return QStringLiteral("delete(%1)").arg(*remove);
  return QStringLiteral("retain(%1)").arg(retain.value_or(0));
}

// Only `clientId` is required. `guest` is not read from the entry and stays false here, so whoever
// knows the project's members has to set it.
RemoteCursor RemoteCursor::fromJson(const Json& entry) {
  if (!entry.is_object()) wrongType(QStringLiteral("an awareness entry"), "an object");
  const auto id = entry.find("clientId");
  if (id == entry.end()) wrongType(QStringLiteral("an awareness entry"), "a clientId");
  RemoteCursor cursor;
  cursor.clientId = bridgeInteger(*id, QStringLiteral("an awareness entry"), "a numeric clientId");
  const Json user = objectOr(entry.contains("user") ? entry["user"] : Json());
  const auto text = [&user](const char* key) -> std::optional<QString> {
    const auto it = user.find(key);
    if (it == user.end() || it->is_null()) return std::nullopt;
    return textForm(*it);
  };
  cursor.userId = text("id");
  // The default stands in for a missing or null name only. An empty name stays empty here, and
  // `cursorTag` replaces it when it draws the tag.
  cursor.name = text("name").value_or(QStringLiteral("Anonymous"));
  cursor.color = text("color").value_or(QStringLiteral("#30bced"));
  const auto range = entry.find("cursor");
  // A null or missing cursor leaves both ends unset, and each end is read on its own, so one can
  // be set without the other.
  if (range != entry.end() && range->is_object()) {
    cursor.anchor = optionalNumber(*range, "anchor");
    cursor.head = optionalNumber(*range, "head");
  }
  return cursor;
}

// For a guest named "Blue Fox (guest)" the mark is cut, "Blue" is the first word, and the mark is
// put back: "Blue (guest)". A member named the same way gets plain "Blue".
QString cursorTag(const RemoteCursor& cursor) {
  constexpr int kTagLength = 24;
  static const QString mark = QStringLiteral(" (guest)");
  QString name = cursor.name;
  // Cut before the name is split, or a guest whose name is nothing but the mark would be tagged
  // "(guest) (guest)" instead of "Anonymous (guest)".
  if (cursor.guest && name.endsWith(mark)) name.chop(mark.size());
  // Leading spaces are skipped, but only the space character separates words: a tab stays inside
  // the word and is dropped by the filter below.
  QString first = name.section(QChar(' '), 0, 0, QString::SectionSkipEmpty);
  if (first.isEmpty()) first = name.trimmed();
  QString tag;
  for (const QChar c : first) {
    // The test looks at one UTF-16 unit at a time, and half of a surrogate pair is not printable,
    // so a word made only of such characters ends up empty and takes the default name.
    if (c.isPrint()) tag += c;
  }
  // The ellipsis counts towards the limit: a word of 30 characters keeps 23 and gains one, making
  // 24. The guest mark comes on top of that.
  if (tag.size() > kTagLength) tag = tag.left(kTagLength - 1) + QChar(0x2026);
  if (tag.isEmpty()) tag = RemoteCursor().name;
  return cursor.guest ? tag + mark : tag;
}

Json AwarenessUser::toJson() const {
  return Json{{"id", id.toStdString()},
              {"name", name.toStdString()},
              {"color", color.toStdString()},
              {"colorLight", colorLight.toStdString()}};
}

YjsBridge::YjsBridge(std::unique_ptr<ScriptBundle> bundle) : _bundle(std::move(bundle)) {}

// Takes effect at the next load that is given no path; a load already running or finished keeps
// the bundle it started with.
void YjsBridge::setBundlePath(const QString& path) { configuredBundlePath() = path; }

QString YjsBridge::bundlePath() { return configuredBundlePath(); }

QCoro::Task<std::shared_ptr<YjsBridge>> YjsBridge::shared(std::optional<QString> bundlePath) {
  std::optional<Load>& slot = processLoad();
  if (slot) {
    // A copy, because a failing load empties the slot while callers still wait; the copy keeps
    // their run alive.
    const Load running = *slot;
    co_return co_await running.result();
  }
  // Kept before the first suspension, so that every later caller joins it.
  Load load;
  slot = load;
  const QString path = bundlePath.value_or(configuredBundlePath());
  // Named before it is awaited: g++ 12 destroys a lambda inside a co_await
  // expression twice.
  auto read = [path] {
    // Thrown inside the task, so a missing path takes the same route as a failed read and also
    // clears the slot. An empty path passed by the caller ends here too, since it does not fall
    // back to the configured one.
    if (path.isEmpty())
      throw YjsBridgeException(QStringLiteral("Live editing could not load: no bundle is installed"));
    return readBundle(path);
  };
  QCoro::Task<QByteArray> reading = runInBackground(std::move(read));
  // The error is captured instead of thrown, because leaving the coroutine here would keep an
  // unfinished load in the slot and later callers would wait on it for good.
  Outcome<QByteArray> source = co_await capture(std::move(reading));
  std::exception_ptr failure = source.error();
  if (!failure) {
    try {
      // The script is evaluated here and not in the background task, since the engine belongs to
      // the thread that loads it.
      load.finish(fromSource(QString::fromUtf8(source.value()), path));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    // Forgotten, so that the next use tries again; failures that are not the
    // bridge's own become its "could not load".
    slot.reset();
    // The slot is already empty when the waiters hear of the failure, so one that retries at once
    // starts a new load instead of joining the failed one.
    try {
      std::rethrow_exception(failure);
    } catch (const YjsBridgeException&) {
      load.fail(failure);
    } catch (const std::exception& error) {
      load.fail(std::make_exception_ptr(YjsBridgeException(QStringLiteral("Live editing could not load: ") +
                                                           QString::fromUtf8(error.what()))));
    }
  }
  co_return co_await load.result();
}

// Independent of the process's load: each call builds an engine of its own, and documents opened
// in one bridge do not exist in another.
std::shared_ptr<YjsBridge> YjsBridge::fromSource(const QString& source, const QString& fileName) {
  std::unique_ptr<ScriptBundle> bundle = ScriptBundle::fromSource(source, fileName);
  bundle->collectWhenIdle(Clock::system(), kCollectWhenIdleAfter);
  // The constructor is private, which rules out `make_shared`.
  return std::shared_ptr<YjsBridge>(new YjsBridge(std::move(bundle)));
}

Json YjsBridge::call(const QString& name, const Json& args) { return _bundle->call(name, args); }

QString YjsBridge::textCall(const QString& name, const Json& args, const QStringList& trailing) {
  ScriptBundle::Answer answer = _bundle->answer(name, args, trailing);
  // A text that crossed on its own is moved out, which spares a copy of a large state; otherwise
  // the JSON value has to be a string.
  if (answer.text) return std::move(*answer.text);
  return textAnswer(name, answer.value);
}

QString YjsBridge::textAnswer(const QString& name, const Json& value) {
  if (!value.is_string()) wrongType(name, "a text");
  return QString::fromStdString(value.get<std::string>());
}

QList<RemoteCursor> YjsBridge::cursorsAnswer(const QString& name, const Json& value, bool nullAsEmpty) {
  QList<RemoteCursor> cursors;
  if (value.is_null()) return cursors;
  if (!value.is_array()) wrongType(name, "a list of awareness entries");
  // One malformed entry throws and the whole list is lost with it, so callers get either every
  // cursor or none.
  for (const Json& entry : value) {
    cursors.append(RemoteCursor::fromJson(nullAsEmpty && entry.is_null() ? Json::object() : entry));
  }
  return cursors;
}

QString YjsBridge::seedState(const QString& text) {
  return textCall(QStringLiteral("seedState"), Json::array(), {text});
}

qint64 YjsBridge::open(const QString& id, qint64 clientId) {
  const Json value = call(QStringLiteral("open"), Json::array({id.toStdString(), "text", nullptr, clientId}));
  if (!value.is_object() || !value.contains("clientId")) wrongType(QStringLiteral("open"), "{\"clientId\"}");
  // The id returned is the one the bundle answered, not the argument handed back.
  return bridgeInteger(value["clientId"], QStringLiteral("open"), "a numeric clientId");
}

void YjsBridge::applyUpdate(const QString& id, const QString& update) {
  // The answer is ignored: only a failure counts.
  _bundle->answer(QStringLiteral("applyUpdate"), Json::array({id.toStdString()}), {update});
}

YjsBridge::Applied YjsBridge::applyUpdates(const QString& id, const QStringList& updates) {
  // Nothing crosses to the engine for an empty list, so changes still waiting there are left for
  // `drainRemoteDelta`.
  if (updates.isEmpty()) return {};
  ScriptBundle::Answer answer =
      _bundle->answer(QStringLiteral("applyUpdates"), Json::array({id.toStdString()}), updates);
  if (answer.text) wrongType(QStringLiteral("applyUpdates"), "{\"skipped\", \"deltas\"}");
  return appliedAnswer(answer.value, updates.size());
}

// With a `count` of 3 the indexes 0 to 2 are accepted and 3 throws. The bundle has already run the
// call by then, so a throw here undoes nothing in the document.
YjsBridge::Applied YjsBridge::appliedAnswer(const Json& value, qsizetype count) {
  const QString name = QStringLiteral("applyUpdates");
  if (!value.is_object()) wrongType(name, "{\"skipped\", \"deltas\"}");
  Applied applied;
  const auto skipped = value.find("skipped");
  if (skipped != value.end() && !skipped->is_null()) {
    if (!skipped->is_array()) wrongType(name, "a list of skipped updates");
    for (const Json& entry : *skipped) {
      if (!entry.is_object() || !entry.contains("index")) wrongType(name, "a list of skipped updates");
      const qint64 index = bridgeInteger(entry["index"], name, "an update's index");
      // An index of no update given breaks the contract: it would name
      // another member's update that was applied.
      if (index < 0 || index >= count) wrongType(name, "the index of an update given");
      const auto error = entry.find("error");
      applied.skipped.append(
          {qsizetype(index), error == entry.end() || error->is_null() ? QString() : textForm(*error)});
    }
  }
  const auto deltas = value.find("deltas");
  // Shape errors inside the deltas are reported under the name `drainRemoteDelta`, also when they
  // came from `applyUpdates`.
  if (deltas != value.end()) applied.deltas = deltasAnswer(*deltas);
  return applied;
}

QString YjsBridge::localEdit(const QString& id, qint64 index, qint64 deleteCount, const QString& text) {
  return textCall(QStringLiteral("localEdit"), Json::array({id.toStdString(), index, deleteCount}), {text});
}

// Positions and texts travel as two parallel lists. Inserting "c" at 0 and then deleting one
// character at 1 sends the spans [[0,0],[1,1]] followed by the texts "c" and "".
QString YjsBridge::localEdits(const QString& id, const QList<Edit>& edits) {
  Json spans = Json::array();
  QStringList texts;
  for (const Edit& edit : edits) {
    spans.push_back(Json::array({edit.index, edit.deleteCount}));
    // Appended even when empty, as for a pure deletion; skipping it would pair the later texts
    // with the wrong spans.
    texts << edit.text;
  }
  return textCall(QStringLiteral("localEdits"), Json::array({id.toStdString(), spans}), texts);
}

QString YjsBridge::text(const QString& id) {
  return textCall(QStringLiteral("text"), Json::array({id.toStdString()}));
}

QString YjsBridge::encodeState(const QString& id) {
  return textCall(QStringLiteral("encodeState"), Json::array({id.toStdString()}));
}

QList<QList<TextDeltaOp>> YjsBridge::drainRemoteDelta(const QString& id) {
  return deltasAnswer(call(QStringLiteral("drainRemoteDelta"), Json::array({id.toStdString()})));
}

QList<QList<TextDeltaOp>> YjsBridge::deltasAnswer(const Json& value) {
  QList<QList<TextDeltaOp>> deltas;
  if (value.is_null()) return deltas;
  if (!value.is_array()) wrongType(QStringLiteral("drainRemoteDelta"), "a list of deltas");
  for (const Json& delta : value) {
    if (!delta.is_array()) wrongType(QStringLiteral("drainRemoteDelta"), "a list of deltas");
    QList<TextDeltaOp> ops;
    for (const Json& op : delta) ops.append(TextDeltaOp::fromJson(op));
    deltas.append(std::move(ops));
  }
  return deltas;
}

QString YjsBridge::undo(const QString& id) {
  return textCall(QStringLiteral("undo"), Json::array({id.toStdString()}));
}

QString YjsBridge::redo(const QString& id) {
  return textCall(QStringLiteral("redo"), Json::array({id.toStdString()}));
}

void YjsBridge::stopCapturing(const QString& id) {
  call(QStringLiteral("stopCapturing"), Json::array({id.toStdString()}));
}

QString YjsBridge::encodeAwareness(const QString& id, const AwarenessUser& user,
                                   std::optional<CursorRange> cursor) {
  // Without a cursor the key is still sent, as an explicit null.
  Json state{{"user", user.toJson()}, {"cursor", nullptr}};
  if (cursor) state["cursor"] = Json{{"anchor", cursor->anchor}, {"head", cursor->head}};
  return textCall(QStringLiteral("encodeAwareness"), Json::array({id.toStdString(), state}));
}

QList<RemoteCursor> YjsBridge::applyAwareness(const QString& id, const QString& payload) {
  return cursorsAnswer(
      QStringLiteral("applyAwareness"),
      call(QStringLiteral("applyAwareness"), Json::array({id.toStdString(), payload.toStdString()})));
}

QList<RemoteCursor> YjsBridge::awarenessStates(const QString& id) {
  return cursorsAnswer(QStringLiteral("awarenessStates"),
                       call(QStringLiteral("awarenessStates"), Json::array({id.toStdString()})));
}

QString YjsBridge::setAwarenessNull(const QString& id) {
  return textCall(QStringLiteral("setAwarenessNull"), Json::array({id.toStdString()}));
}

void YjsBridge::removeAwareness(const QString& id, const QList<qint64>& clients) {
  // The clients go as one nested list, so clients 5 and 9 make the arguments [id, [5, 9]].
  Json list = Json::array();
  for (const qint64 client : clients) list.push_back(client);
  call(QStringLiteral("removeAwareness"), Json::array({id.toStdString(), list}));
}

void YjsBridge::destroy(const QString& id) {
  call(QStringLiteral("destroy"), Json::array({id.toStdString()}));
}

void YjsBridge::warmTextEdits() {
  if (_textEditsWarm) return;
  // Set before the runs, so a warm-up that fails is not tried again and `textEditsWarm` tells only
  // that it was attempted.
  _textEditsWarm = true;
  // Callers name their documents "writing:…", "plain:…", "note:…": this id
  // is nobody's, and a document left open under it by a failure is freed
  // before it is used again.
  const QString id = QStringLiteral("bridge-warm-up");
  // Enough runs of each call for the engine to compile what it runs.
  constexpr int kRuns = 4;
  try {
    destroy(id);
    open(id, 1);
    const AwarenessUser user{QStringLiteral("warm"), QStringLiteral("warm"), QStringLiteral("#000000"),
                             QStringLiteral("#00000033")};
    // Each pass leaves the text one character longer, which keeps index `i` valid. The first goes
    // "a", "b", "cb", "c"; the second starts from "c" and ends at "cb".
    for (int i = 0; i < kRuns; ++i) {
      localEdit(id, i, 0, QStringLiteral("a"));
      localEdit(id, i, 1, QStringLiteral("b"));
      localEdits(id, {Edit{0, 0, QStringLiteral("c")}, Edit{1, 1, QString()}});
      encodeAwareness(id, user, CursorRange{i, i});
      awarenessStates(id);
      stopCapturing(id);
    }
    // Undo comes first, as it is what gives redo something to bring back.
    undo(id);
    redo(id);
    drainRemoteDelta(id);
    text(id);
  } catch (const std::exception&) {
    // The path stays cold: the edits themselves report their failures.
  }
  // Has a try of its own so that the scratch document is freed even when the runs above stopped
  // halfway.
  try {
    destroy(id);
  } catch (const std::exception&) {
  }
}

}  // namespace quorvel
