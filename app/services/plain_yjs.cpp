/*
 * Keeps a local copy of a document's blocks, revision, selection and active formatting in step
 * with the Yjs bridge. Calls that can change the blocks go through plainCall, which parses the
 * JSON answer and has settle patch the copy; edit adds the revision the copy stands at, so one
 * answer must be settled before the next edit is sent. Selecting updates the selection and
 * formatting alone, while copying, materializing and the awareness calls leave the copy as it is.
 * Malformed numbers and lists throw JsonTypeError, whereas absent optional members get defaults.
 * Both open functions make the first bridge call, then build the document from its answer.
 */
#include "services/plain_yjs.h"

#include <QHash>

#include <cmath>

#include "models/json_helpers.h"
#include "models/truncated_integer.h"

namespace quorvel {
namespace {

// Callers rely on this not returning: they go on to use the value they have just checked without
// an else branch.
[[noreturn]] void contractBroken(const QString& what) {
  throw JsonTypeError(QStringLiteral("The bundle's rich answer %1").arg(what).toStdString());
}

// Absent, null and non-numeric members all throw, so a caller gets a usable number or no result at
// all.
qint64 requiredInteger(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) {
    contractBroken(QStringLiteral("lacks a numeric \"%1\"").arg(QLatin1String(key)));
  }
  // Integers are read directly, since a detour through double would lose digits beyond 2^53.
  if (it->is_number_integer()) return it->get<qint64>();
  // A real past qint64's range has no integer, as a non-finite one has none.
  const auto number = truncatedInteger(it->get<double>());
  if (!number)
    contractBroken(QStringLiteral("holds a non-finite or too large \"%1\"").arg(QLatin1String(key)));
  return *number;
}

// Absent and null both mean "not given"; a string or other non-number still throws, so a malformed
// member is not mistaken for a missing one.
std::optional<qint64> optionalInteger(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) contractBroken(QStringLiteral("holds a non-numeric \"%1\"").arg(QLatin1String(key)));
  return requiredInteger(object, key);
}

// Each element copied; a null element becomes an empty object.
QList<Json> copiedList(const Json& value) {
  QList<Json> out;
  // plainMember answers null for an absent member, so a missing list arrives here as null and
  // reads as empty.
  if (value.is_null()) return out;
  if (!value.is_array()) contractBroken(QStringLiteral("holds a list of another type"));
  for (const Json& element : value) out.append(element.is_null() ? Json::object() : element);
  return out;
}

// Answers a copy, with null for an absent key, so callers test the type once and need no separate
// lookup. The copy is deep, which is why the large "changes" and "blocks" members are reached with
// find instead.
Json plainMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? Json() : *it;
}

// toStdString encodes as UTF-8, the encoding the JSON library expects of its strings.
Json jsonText(const QString& text) { return Json(text.toStdString()); }

}  // namespace

// Missing members fall back instead of throwing, but a non-numeric anchor or head still throws.
PlainSelection PlainSelection::fromJson(const Json& value) {
  const Json object = objectOr(value);
  PlainSelection selection;
  const Json type = plainMember(object, "type");
  selection.type =
      type.is_string() ? QString::fromStdString(type.get<std::string>()) : QStringLiteral("text");
  selection.anchor = optionalInteger(object, "anchor").value_or(0);
  // A missing head collapses the selection onto its anchor: {"anchor": 5} gives anchor 5 and head
  // 5, a caret.
  selection.head = optionalInteger(object, "head").value_or(selection.anchor);
  return selection;
}

Json PlainSelection::toJson() const {
  return Json{{"type", type.toStdString()}, {"anchor", anchor}, {"head", head}};
}

QString PlainSelection::toString() const {
  return QStringLiteral("PlainSelection.%1(%2, %3)").arg(type).arg(anchor).arg(head);
}

// Covers the same three members that toJson writes; a member added to the comparison of selections
// may be left out here, but one hashed here and not compared would break lookups.
size_t qHash(const PlainSelection& selection, size_t seed) {
  return qHashMulti(seed, selection.type, selection.anchor, selection.head);
}

Json PlainBlockChange::toJson() const {
  // Starting from an explicit array makes a change without blocks serialize as [] and not as null.
  Json list = Json::array();
  for (const Json& block : blocks) list.push_back(block);
  return Json{{"from", from}, {"to", to}, {"blocks", list}};
}

QString PlainBlockChange::toString() const {
  return QStringLiteral("PlainBlockChange(%1..%2, %3)")
      .arg(from)
      .arg(to)
      .arg(QString::fromStdString(toJson()["blocks"].dump()));
}

// Reads leniently: a flag, link or comment of an unexpected type counts as absent, and only the
// numeric heading can throw on a wrong type.
PlainActive PlainActive::fromJson(const Json& value) {
  const Json object = objectOr(value);
  PlainActive active;
  const Json marks = objectOr(plainMember(object, "marks"));
  for (auto it = marks.begin(); it != marks.end(); ++it) {
    // A mark counts when its value is exactly true; false, null or an object under its name leaves
    // it out of the set.
    if (it->is_boolean() && it->get<bool>()) active.marks.insert(QString::fromStdString(it.key()));
  }
  // Zero stands for no heading given.
  active.heading = static_cast<int>(optionalInteger(object, "heading").value_or(0));
  const auto flag = [&object](const char* key) {
    const Json v = plainMember(object, key);
    return v.is_boolean() && v.get<bool>();
  };
  active.bulletList = flag("bulletList");
  active.orderedList = flag("orderedList");
  active.table = flag("table");
  const Json link = plainMember(object, "link");
  if (link.is_string()) active.link = QString::fromStdString(link.get<std::string>());
  const Json comment = plainMember(object, "comment");
  // The comment is set whenever an object is present, even if its id or body is not a string; such
  // a text is then left as a null QString.
  if (comment.is_object()) {
    const auto text = [&comment](const char* key) {
      const Json v = plainMember(comment, key);
      return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
    };
    active.comment = Comment{text("id"), text("body")};
  }
  return active;
}

namespace {

// The index is required because an entry without one could not be matched to an update; the error
// text is optional and stays a null QString when absent.
QList<PlainSkippedUpdate> skippedUpdates(const Json& value) {
  QList<PlainSkippedUpdate> out;
  if (value.is_null()) return out;
  if (!value.is_array()) contractBroken(QStringLiteral("holds skipped updates that are not a list"));
  for (const Json& element : value) {
    if (!element.is_object()) contractBroken(QStringLiteral("holds a skipped update that is not an object"));
    const Json error = plainMember(element, "error");
    out.append({requiredInteger(element, "index"),
                error.is_string() ? QString::fromStdString(error.get<std::string>()) : QString()});
  }
  return out;
}

}  // namespace

PlainChangeResult PlainChangeResult::fromJson(const Json& value) {
  // The answer is read where it stands: its changed blocks are copied once,
  // into the result. Each copy of the whole answer cost as much as the
  // copy of the blocks, and a paste or a long paragraph answers with
  // megabytes.
  static const Json empty = Json::object();
  // Both branches are const lvalues, so this binds a reference and copies nothing. A null answer
  // is read as an empty object and then fails on the missing revision.
  const Json& object = value.is_null() ? empty : value;
  if (!object.is_object()) contractBroken(QStringLiteral("is not an object"));
  PlainChangeResult result;
  result.revision = requiredInteger(object, "revision");
  const auto changes = object.find("changes");
  if (changes != object.end() && !changes->is_null() && !changes->is_array())
    contractBroken(QStringLiteral("holds changes that are not a list"));
  if (changes != object.end() && changes->is_array()) {
    for (const Json& element : *changes) {
      // A null change is treated as an empty object and so fails on its missing "from".
      const Json& change = element.is_null() ? empty : element;
      if (!change.is_object()) contractBroken(QStringLiteral("holds a change that is not an object"));
      PlainBlockChange parsed;
      parsed.from = requiredInteger(change, "from");
      parsed.to = requiredInteger(change, "to");
      const auto blocks = change.find("blocks");
      // Without "blocks" the list stays empty, which makes the change a plain removal of from..to.
      if (blocks != change.end()) parsed.blocks = copiedList(*blocks);
      result.changes.append(std::move(parsed));
    }
  }
  result.selection = PlainSelection::fromJson(plainMember(object, "selection"));
  const Json update = plainMember(object, "update");
  if (update.is_string()) result.update = QString::fromStdString(update.get<std::string>());
  const Json handled = plainMember(object, "handled");
  // An answer that doesn't mention "handled" counts as handled; an explicit false is needed to say
  // otherwise.
  result.handled = handled.is_boolean() ? handled.get<bool>() : true;
  result.storedMarks = copiedList(plainMember(object, "storedMarks"));
  const Json active = plainMember(object, "active");
  // Left unset when the answer has no active object, which tells settle to keep the formatting it
  // already holds.
  if (active.is_object()) result.active = PlainActive::fromJson(active);
  result.skipped = skippedUpdates(plainMember(object, "skipped"));
  return result;
}

// Modifiers that are not pressed are omitted instead of being sent as false.
Json PlainKey::toJson() const {
  Json json{{"key", key.toStdString()}, {"keyCode", keyCode}};
  if (shift) json["shift"] = true;
  if (mod) json["mod"] = true;
  if (alt) json["alt"] = true;
  return json;
}

QString PlainKey::toString() const {
  QStringList parts;
  if (mod) parts << QStringLiteral("Mod");
  if (alt) parts << QStringLiteral("Alt");
  if (shift) parts << QStringLiteral("Shift");
  parts << key;
  return QStringLiteral("PlainKey(%1)").arg(parts.join(QLatin1Char('-')));
}

// The revision taken here is the base the first edit will name, so an opening answer without one
// is refused.
PlainEditingDocument::PlainEditingDocument(std::shared_ptr<YjsBridge> bridge, QString id, const Json& opened)
    : _bridge(std::move(bridge)), _id(std::move(id)) {
  if (!opened.is_object()) contractBroken(QStringLiteral("to an open is not an object"));
  _revision = requiredInteger(opened, "revision");
  _blocks = copiedList(plainMember(opened, "blocks"));
  _selection = PlainSelection::fromJson(plainMember(opened, "selection"));
  _active = PlainActive::fromJson(plainMember(opened, "active"));
}

// Works in two passes: the first validates, the second modifies. A bad index in a later change
// therefore throws while the blocks, revision and selection are still those of the previous
// answer.
const PlainChangeResult& PlainEditingDocument::settle(const PlainChangeResult& result) {
  // Every index is checked against the length the earlier changes leave
  // before anything changes; the list is then patched in place, so a
  // keystroke in a long document copies no block it did not change.
  qsizetype length = _blocks.size();
  for (const PlainBlockChange& change : result.changes) {
    // Indices count in the list as the earlier changes left it, with "to" exclusive. With 10
    // blocks, replacing 2..4 by 3 blocks leaves 11, so the next change may reach 11. Equal "from"
    // and "to" insert without removing, and at the full length they append.
    if (change.from < 0 || change.to < change.from || change.to > length) {
      contractBroken(
          QStringLiteral("changes blocks %1..%2 of %3").arg(change.from).arg(change.to).arg(length));
    }
    length += change.blocks.size() - (change.to - change.from);
  }
  for (const PlainBlockChange& change : result.changes) {
    // Changes must be applied in the order given, since the positions of a later one already
    // account for the earlier ones.
    _blocks.remove(change.from, change.to - change.from);
    // Room for all of them at once: inserted one by one, every block of a
    // large paste moved the rest of the document along.
    _blocks.insert(change.from, change.blocks.size(), Json());
    // Fills the null slots just inserted; the blocks behind them have already moved to their final
    // places.
    for (qsizetype i = 0; i < change.blocks.size(); ++i) _blocks[change.from + i] = change.blocks[i];
  }
  _revision = result.revision;
  _selection = result.selection;
  // An answer without active formatting keeps the previous value, unlike the selection, which is
  // replaced each time.
  if (result.active) _active = *result.active;
  return result;
}

// Parsing comes before settling, so an answer that cannot be read leaves the local copy untouched.
// The caller gets the same result that was settled.
PlainChangeResult PlainEditingDocument::plainCall(const QString& call, const Json& args) {
  PlainChangeResult result = PlainChangeResult::fromJson(_bridge->call(call, args));
  settle(result);
  return result;
}

// The base is the revision of the last settled answer, telling the bridge which state the
// positions in the options refer to.
PlainChangeResult PlainEditingDocument::edit(const QString& call, Json options) {
  // "base" first, then the operation's own members.
  Json ordered{{"base", _revision}};
  // A member named "base" in the options would overwrite the revision, so callers must not pass
  // one.
  for (auto it = options.begin(); it != options.end(); ++it) ordered[it.key()] = *it;
  return plainCall(call, Json::array({jsonText(_id), ordered}));
}

PlainChangeResult PlainEditingDocument::textInput(qint64 from, qint64 to, const QString& text,
                                                  const PlainSelection& selection) {
  return edit(QStringLiteral("plainTextInput"),
              Json{{"from", from}, {"to", to}, {"text", jsonText(text)}, {"selection", selection.toJson()}});
}

// Uses the same bridge operation as textInput, but sends a flag in place of from and to, leaving
// the range to the selection.
PlainChangeResult PlainEditingDocument::replaceSelection(const QString& text,
                                                         const PlainSelection& selection) {
  return edit(QStringLiteral("plainTextInput"),
              Json{{"replaceSelection", true}, {"text", jsonText(text)}, {"selection", selection.toJson()}});
}

// Forms that are not given are left out of the call, and several may be sent together. An empty
// node list still goes as [], distinct from no nodes.
PlainChangeResult PlainEditingDocument::paste(const PlainSelection& selection,
                                              const std::optional<QString>& text,
                                              const std::optional<Json>& slice,
                                              const std::optional<QList<Json>>& nodes) {
  Json options = Json::object();
  if (text) options["text"] = jsonText(*text);
  if (slice) options["slice"] = *slice;
  if (nodes) {
    Json list = Json::array();
    for (const Json& node : *nodes) list.push_back(node);
    options["nodes"] = std::move(list);
  }
  options["selection"] = selection.toJson();
  return edit(QStringLiteral("plainPaste"), std::move(options));
}

PlainChangeResult PlainEditingDocument::key(const PlainKey& key, const PlainSelection& selection) {
  return edit(QStringLiteral("plainKey"), Json{{"key", key.toJson()}, {"selection", selection.toJson()}});
}

// Arguments that are not an array, null included, are replaced by an empty array.
PlainChangeResult PlainEditingDocument::command(const QString& name, const PlainSelection& selection,
                                                const Json& args) {
  return edit(QStringLiteral("plainCommand"), Json{{"name", jsonText(name)},
                                                   {"args", args.is_array() ? args : Json::array()},
                                                   {"selection", selection.toJson()}});
}

// The steps travel in one call, so the whole chain yields one answer and is settled once.
PlainChangeResult PlainEditingDocument::chain(const Json& steps, const PlainSelection& selection) {
  return edit(QStringLiteral("plainCommand"), Json{{"chain", steps}, {"selection", selection.toJson()}});
}

// Sends no base revision, only the id; the answer is settled like that of an edit.
PlainChangeResult PlainEditingDocument::undo() {
  return plainCall(QStringLiteral("plainUndo"), Json::array({jsonText(_id)}));
}

PlainChangeResult PlainEditingDocument::redo() {
  return plainCall(QStringLiteral("plainRedo"), Json::array({jsonText(_id)}));
}

// The answer is itself the selection, with "active" beside its members, so it bypasses settle.
// What gets stored and returned is the bridge's selection, which may differ from the one
// requested.
PlainSelection PlainEditingDocument::select(const PlainSelection& selection) {
  const Json answer =
      _bridge->call(QStringLiteral("plainSelect"), Json::array({jsonText(_id), selection.toJson()}));
  if (!answer.is_object()) contractBroken(QStringLiteral("to plainSelect is not an object"));
  _selection = PlainSelection::fromJson(answer);
  const Json active = plainMember(answer, "active");
  if (active.is_object()) _active = PlainActive::fromJson(active);
  return _selection;
}

// Reads without settling anything. Text or slice of another type is left at its default in the
// clip.
PlainClip PlainEditingDocument::copy(qint64 from, qint64 to) {
  const Json answer = objectOr(_bridge->call(QStringLiteral("plainSlice"),
                                             Json::array({jsonText(_id), Json{{"from", from}, {"to", to}}})));
  PlainClip clip;
  const Json text = plainMember(answer, "text");
  if (text.is_string()) clip.text = QString::fromStdString(text.get<std::string>());
  const Json slice = plainMember(answer, "slice");
  if (slice.is_object()) clip.slice = slice;
  return clip;
}

QString PlainEditingDocument::materialize() {
  return _bridge->textCall(QStringLiteral("plainMaterialize"), Json::array({jsonText(_id)}));
}

void PlainEditingDocument::stopCapturing() { _bridge->stopCapturing(_id); }

// Acts on the bridge alone; the blocks, revision and selection held here stay as last settled.
void PlainEditingDocument::destroy() { _bridge->destroy(_id); }

// Matches by prefix, so details may follow the code; a failure that carries no error text answers
// false, as in the two checks below.
bool PlainEditingDocument::isUnsupportedSchema(const YjsBridgeException& failure) {
  return failure.error() && failure.error()->startsWith(QLatin1String("unsupported-schema"));
}

bool PlainEditingDocument::needsBrowser(const YjsBridgeException& failure) {
  return failure.error() && failure.error()->startsWith(QLatin1String("needs-browser"));
}

bool PlainEditingDocument::isTooDeep(const YjsBridgeException& failure) {
  return failure.error() && failure.error()->startsWith(QLatin1String("too-deep"));
}

PlainYjsDocument::PlainYjsDocument(std::shared_ptr<YjsBridge> bridge, QString id, const Json& opened,
                                   QString update)
    : PlainEditingDocument(std::move(bridge), std::move(id), opened), _update(std::move(update)) {}

// Needs no open document: the call carries the content and no id.
QString PlainYjsDocument::seedState(YjsBridge& bridge, const QString& content) {
  return bridge.textCall(QStringLiteral("plainSeedState"), Json::array({jsonText(content), nullptr}));
}

std::unique_ptr<PlainYjsDocument> PlainYjsDocument::open(std::shared_ptr<YjsBridge> bridge, const QString& id,
                                                         qint64 clientId, const QList<QString>& updates,
                                                         qint64 required) {
  Json list = Json::array();
  for (const QString& update : updates) list.push_back(jsonText(update));
  // The bridge is called here, before the pointer is moved into the document further down; the
  // order cannot be swapped.
  const Json opened = bridge->call(
      QStringLiteral("plainOpen"),
      Json::array({jsonText(id), Json{{"clientId", clientId}, {"updates", list}, {"required", required}}}));
  if (!opened.is_object()) contractBroken(QStringLiteral("to plainOpen is not an object"));
  // Called for its check alone: the value is dropped, but an answer without a numeric clientId
  // throws before a document is built.
  requiredInteger(opened, "clientId");
  const Json update = plainMember(opened, "update");
  QString text = update.is_string() ? QString::fromStdString(update.get<std::string>()) : QString();
  std::unique_ptr<PlainYjsDocument> document(
      new PlainYjsDocument(std::move(bridge), id, opened, std::move(text)));
  // Updates skipped while opening are kept on the document; those skipped later come back in the
  // result of applyUpdates.
  document->_skipped = skippedUpdates(plainMember(opened, "skipped"));
  return document;
}

// Names no base revision, since the updates are not expressed against the local one; the resulting
// block changes are settled like those of an edit.
PlainChangeResult PlainYjsDocument::applyUpdates(const QList<QString>& updates) {
  Json list = Json::array();
  for (const QString& update : updates) list.push_back(jsonText(update));
  return plainCall(QStringLiteral("plainApplyUpdates"), Json::array({jsonText(id()), list}));
}

QString PlainYjsDocument::encodeAwareness(const QString& name, const QString& color,
                                          std::optional<CursorRange> cursor, const QString& userId) {
  Json user{{"name", jsonText(name)}, {"color", jsonText(color)}};
  // An empty user id is omitted, so the state has no "id" member instead of a blank one.
  if (!userId.isEmpty()) user["id"] = jsonText(userId);
  // The cursor is an explicit null until one is given, so the member is present in both cases.
  Json state{{"user", user}, {"cursor", nullptr}};
  if (cursor) state["cursor"] = Json{{"anchor", cursor->anchor}, {"head", cursor->head}};
  return YjsBridge::textAnswer(
      QStringLiteral("plainEncodeAwareness"),
      bridge()->call(QStringLiteral("plainEncodeAwareness"), Json::array({jsonText(id()), state})));
}

QList<RemoteCursor> PlainYjsDocument::applyAwareness(const QString& payload) {
  return YjsBridge::cursorsAnswer(
      QStringLiteral("plainApplyAwareness"),
      bridge()->call(QStringLiteral("plainApplyAwareness"), Json::array({jsonText(id()), jsonText(payload)})),
      true);
}

QList<RemoteCursor> PlainYjsDocument::awarenessStates() {
  return YjsBridge::cursorsAnswer(
      QStringLiteral("plainAwarenessStates"),
      bridge()->call(QStringLiteral("plainAwarenessStates"), Json::array({jsonText(id())})), true);
}

QString PlainYjsDocument::setAwarenessNull() { return bridge()->setAwarenessNull(id()); }

QString PlainYjsDocument::encodeState() { return bridge()->encodeState(id()); }

std::unique_ptr<PlainLocalDocument> PlainLocalDocument::open(std::shared_ptr<YjsBridge> bridge,
                                                             const QString& id, const QList<Json>& blocks) {
  // The blocks are copied once, into the list; the list and the document
  // built around it are moved.
  Json list = Json::array();
  // With no blocks given the list is still sent, as [].
  for (const Json& block : blocks) list.push_back(block);
  Json document = Json::object();
  document["blocks"] = std::move(list);
  Json arguments = Json::array();
  arguments.push_back(jsonText(id));
  arguments.push_back(std::move(document));
  const Json opened = bridge->call(QStringLiteral("plainLocalOpen"), arguments);
  // The opening call above had to come first, because the pointer is given up here.
  return std::unique_ptr<PlainLocalDocument>(new PlainLocalDocument(std::move(bridge), id, opened));
}

}  // namespace quorvel
