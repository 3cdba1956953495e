/*
 * Builds the domain values for writings, their files, engine, zip imports and co-editing state on
 * top of the wire views. The factories pass the incoming JSON through objectOrEmpty, and the
 * getters then wrap _raw in a view at each call, so results follow the object rather than a stored
 * copy. The views report only present or absent; this layer decides what absence means, either
 * supplying a default or passing the empty optional on. Identifiers come in two forms, a lenient
 * one for display and comparison and a required one for requests.
 */
#include "models/writing.h"

#include "models/json_helpers.h"
#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/writing_wire.h"

namespace quorvel {
namespace {

// Shared by the summary and the detail, so a writing without a title shows the same text in both.
const QString kUntitledWriting = QStringLiteral("Untitled writing");

// A plain writing is never read-only, whatever the flag says. A missing or unknown format parses
// as latex, so there the flag still counts. Summary and detail both call this to stay in
// agreement.
bool readOnlyOf(const WritingDetailWire& wire) {
  return WritingFormat::parse(wire.format()) != WritingFormat::plain && onlyTrue(wire.readOnly());
}

}  // namespace

// --- enumerations ---------------------------------------------------------------

WritingFormat WritingFormat::parse(const std::optional<QString>& text) {
  // Absent and unknown formats both fall back to latex, so callers always get a usable value. The
  // match is exact: "Typst" with a capital also gives latex.
  if (!text) return latex;
  if (*text == u"typst") return typst;
  if (*text == u"plain") return plain;
  return latex;
}

// Returns the same spellings that parse accepts, so parsing a name gives back the same format. The
// latex case leaves the switch for the final return, which also covers a value outside the
// enumeration; with no default branch, compilers can warn when a new format is not handled.
QString WritingFormat::name() const {
  switch (_value) {
    case typst:
      return QStringLiteral("typst");
    case plain:
      return QStringLiteral("plain");
    case latex:
      break;
  }
  return QStringLiteral("latex");
}

QString WritingFormat::label() const {
  switch (_value) {
    case typst:
      return QStringLiteral("Typst");
    case plain:
      return QStringLiteral("Plain");
    case latex:
      break;
  }
  return QStringLiteral("LaTeX");
}

QString WritingFormat::toString() const { return QStringLiteral("WritingFormat.") + name(); }

namespace {

// Ties one enumerator to the text used in JSON and the text shown to people. Both are
// null-terminated UTF-16 literals, as QString::fromUtf16 needs when it is given no length.
struct DocumentTypeRow {
  WritingDocumentType::Value value;
  const char16_t* wire;
  const char16_t* label;
};

// The row order is the order that all() returns. The row for other has to stay last, because rowOf
// falls back to the last entry.
constexpr DocumentTypeRow kDocumentTypes[] = {
    {WritingDocumentType::paper, u"paper", u"Research paper"},
    {WritingDocumentType::thesis, u"thesis", u"Thesis or dissertation"},
    {WritingDocumentType::article, u"article", u"Article"},
    {WritingDocumentType::report, u"report", u"Report"},
    {WritingDocumentType::blog, u"blog", u"Blog post"},
    {WritingDocumentType::other, u"other", u"Other"},
};

// Always returns a row, so wireValue and label need no failure path. A value without a row of its
// own is treated as other.
const DocumentTypeRow& rowOf(WritingDocumentType::Value value) {
  for (const auto& row : kDocumentTypes) {
    if (row.value == value) return row;
  }
  return kDocumentTypes[std::size(kDocumentTypes) - 1];
}

}  // namespace

// Unlike the format, an unknown type is not replaced by a default: "memo" gives nothing rather
// than other, and only the exact text "other" gives other.
std::optional<WritingDocumentType> WritingDocumentType::parse(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  for (const auto& row : kDocumentTypes) {
    if (*text == QStringView(row.wire)) return WritingDocumentType(row.value);
  }
  return std::nullopt;
}

QList<WritingDocumentType> WritingDocumentType::all() {
  QList<WritingDocumentType> out;
  for (const auto& row : kDocumentTypes) out.append(row.value);
  return out;
}

QString WritingDocumentType::wireValue() const { return QString::fromUtf16(rowOf(_value).wire); }
QString WritingDocumentType::label() const { return QString::fromUtf16(rowOf(_value).label); }
QString WritingDocumentType::toString() const { return QStringLiteral("WritingDocumentType.") + wireValue(); }

QString toString(WritingFileKind kind) {
  switch (kind) {
    case WritingFileKind::folder:
      return QStringLiteral("WritingFileKind.folder");
    case WritingFileKind::binary:
      return QStringLiteral("WritingFileKind.binary");
    case WritingFileKind::text:
      break;
  }
  return QStringLiteral("WritingFileKind.text");
}

// --- WritingFileNode ----------------------------------------------------------------

WritingFileNode WritingFileNode::fromJson(JsonPtr json) {
  return WritingFileNode(objectOrEmpty(std::move(json)));
}
QString WritingFileNode::id() const { return idOrNull(WritingFileNodeWire(_raw).id()); }
// Applies the same nonEmptyText test as requestId, so it tells beforehand whether requestId has an
// id to pass on to requireId.
bool WritingFileNode::hasId() const { return nonEmptyText(WritingFileNodeWire(_raw).id()).has_value(); }
QString WritingFileNode::requestId() const {
  return requireId(nonEmptyText(WritingFileNodeWire(_raw).id()), "writing file");
}
QString WritingFileNode::path() const {
  return jsonStringAt(WritingFileNodeWire(_raw), "path").value_or(QString());
}

QString WritingFileNode::name() const {
  // An explicit name wins; otherwise the last path segment is used. For "sections/intro.tex" the
  // slash is at 8, so the text from 9 on is "intro.tex". Without a slash lastIndexOf gives -1, and
  // the whole path is kept from position 0.
  if (auto name = jsonStringAt(WritingFileNodeWire(_raw), "name")) return *name;
  const QString full = path();
  return full.mid(full.lastIndexOf(u'/') + 1);
}

WritingFileKind WritingFileNode::kind() const {
  const auto kind = WritingFileNodeWire(_raw).kind();
  // An absent optional equals neither literal, so a node with a missing or unknown kind is treated
  // as text.
  if (kind == u"folder") return WritingFileKind::folder;
  if (kind == u"binary") return WritingFileKind::binary;
  return WritingFileKind::text;
}

std::optional<QString> WritingFileNode::mime() const {
  return jsonStringAt(WritingFileNodeWire(_raw), "mime");
}
bool WritingFileNode::isImage() const {
  const auto type = mime();
  // The type is tested first because the optional may not be dereferenced when empty. The prefix
  // match is case-sensitive and includes the slash.
  return type && type->startsWith(u"image/");
}

// Works on name(), so it also benefits from the path fallback. Only the part after the last dot
// counts, in lower case: "Plot.PNG" gives "png" and "archive.tar.gz" gives "gz". A name with no
// dot gives an empty string, and so does one ending in a dot.
QString WritingFileNode::extension() const {
  const QString file = name();
  const qsizetype dot = file.lastIndexOf(u'.');
  return dot < 0 ? QString() : file.mid(dot + 1).toLower();
}

bool WritingFileNode::isMain() const { return onlyTrue(WritingFileNodeWire(_raw).isMain()); }
bool WritingFileNode::generated() const { return onlyTrue(WritingFileNodeWire(_raw).generated()); }
std::optional<qint64> WritingFileNode::entries() const { return WritingFileNodeWire(_raw).entries(); }

// --- WritingEngine ----------------------------------------------------------------

WritingEngine WritingEngine::fromJson(JsonPtr json) { return WritingEngine(objectOrEmpty(std::move(json))); }
bool WritingEngine::available() const { return unlessFalse(EngineInfoWire(_raw).available()); }
QString WritingEngine::label() const {
  return jsonStringAt(EngineInfoWire(_raw), "label").value_or(QStringLiteral("Compiler"));
}
std::optional<QString> WritingEngine::message() const {
  return jsonStringAt(EngineInfoWire(_raw), "message");
}

// --- WritingSummary -----------------------------------------------------------------

WritingSummary WritingSummary::fromJson(JsonPtr json) {
  return WritingSummary(objectOrEmpty(std::move(json)));
}
// The summary reads through the same wire record as the detail, so the fields they have in common
// follow one set of keys and conversions.
QString WritingSummary::id() const { return idOrNull(WritingDetailWire(_raw).id()); }
bool WritingSummary::hasId() const { return nonEmptyText(WritingDetailWire(_raw).id()).has_value(); }
QString WritingSummary::requestId() const {
  return requireId(nonEmptyText(WritingDetailWire(_raw).id()), "writing");
}
QString WritingSummary::title() const {
  return jsonStringAt(WritingDetailWire(_raw), "title").value_or(kUntitledWriting);
}
bool WritingSummary::readOnly() const { return readOnlyOf(WritingDetailWire(_raw)); }
WritingFormat WritingSummary::format() const {
  return WritingFormat::parse(WritingDetailWire(_raw).format());
}
// A missing count reads as 0 and cannot be told apart from a writing that reports no files.
qint64 WritingSummary::fileCount() const { return WritingDetailWire(_raw).fileCount().value_or(0); }
std::optional<QString> WritingSummary::updatedByName() const {
  // The key is spelled out by hand here, so it has to match the snake_case key in the JSON; a typo
  // would compile and simply read as absent.
  return jsonStringAt(WritingDetailWire(_raw), "updated_by_name");
}
std::optional<QDateTime> WritingSummary::updatedAt() const {
  return timeOf(WritingDetailWire(_raw).updatedAt());
}

// --- WritingDetail ------------------------------------------------------------------

WritingDetail WritingDetail::fromJson(JsonPtr json) { return WritingDetail(objectOrEmpty(std::move(json))); }
QString WritingDetail::id() const { return idOrNull(WritingDetailWire(_raw).id()); }
bool WritingDetail::hasId() const { return nonEmptyText(WritingDetailWire(_raw).id()).has_value(); }
QString WritingDetail::requestId() const {
  return requireId(nonEmptyText(WritingDetailWire(_raw).id()), "writing");
}
QString WritingDetail::title() const {
  return jsonStringAt(WritingDetailWire(_raw), "title").value_or(kUntitledWriting);
}
WritingFormat WritingDetail::format() const { return WritingFormat::parse(WritingDetailWire(_raw).format()); }
bool WritingDetail::readOnly() const { return readOnlyOf(WritingDetailWire(_raw)); }
QList<WritingFileNode> WritingDetail::files() const {
  return valuesFrom<WritingFileNode>(WritingDetailWire(_raw).files());
}
// Stays optional so that the result can go straight into file(), which accepts an absent id and
// then returns nothing.
std::optional<QString> WritingDetail::mainFileId() const {
  return jsonStringAt(WritingDetailWire(_raw), "main_file_id");
}
std::optional<QString> WritingDetail::lastFileId() const {
  return jsonStringAt(WritingDetailWire(_raw), "last_file_id");
}
QList<QString> WritingDetail::expandedFolders() const {
  return listOr(WritingDetailWire(_raw).expandedFolders());
}
qint64 WritingDetail::libraryPapers() const { return WritingDetailWire(_raw).libraryPapers().value_or(0); }
// Returns an engine value even if the writing carries none, so callers need no separate check; a
// missing label then shows as "Compiler".
WritingEngine WritingDetail::engine() const {
  return WritingEngine::fromJson(sharedOf(WritingDetailWire(_raw).engine()));
}
QString WritingDetail::goal() const {
  return jsonStringAt(WritingDetailWire(_raw), "goal").value_or(QString());
}
QString WritingDetail::audience() const {
  return jsonStringAt(WritingDetailWire(_raw), "audience").value_or(QString());
}
// Gives the raw text, including types that WritingDocumentType does not know. Callers who need the
// enumeration can pass the result directly to WritingDocumentType::parse.
std::optional<QString> WritingDetail::documentType() const {
  return jsonStringAt(WritingDetailWire(_raw), "document_type");
}

// Scans the wire records in order and builds a domain node just for the match. If two files share
// an id, the first one wins.
std::optional<WritingFileNode> WritingDetail::file(const std::optional<QString>& fileId) const {
  if (!fileId) return std::nullopt;
  // The list is kept in a local because a loop directly over the dereferenced temporary could
  // outlive it.
  const auto nodes = WritingDetailWire(_raw).files();
  if (!nodes) return std::nullopt;
  for (const auto& node : *nodes) {
    const auto id = nonEmptyText(node.id());
    // Nodes whose id does not pass nonEmptyText are skipped before the comparison. The match hands
    // over its shared pointer, so the returned node reads the same JSON object as the view.
    if (id && *id == *fileId) return WritingFileNode::fromJson(node.shared());
  }
  return std::nullopt;
}

// --- WritingFileContent ---------------------------------------------------------------

WritingFileContent WritingFileContent::fromJson(JsonPtr json) {
  return WritingFileContent(objectOrEmpty(std::move(json)));
}
QString WritingFileContent::content() const { return textOr(FileContentWire(_raw).content()); }
qint64 WritingFileContent::version() const { return FileContentWire(_raw).version().value_or(0); }
std::optional<QString> WritingFileContent::updatedByName() const {
  return jsonStringAt(FileContentWire(_raw), "updated_by_name");
}

// --- WritingZipImport -------------------------------------------------------------------

WritingZipImport WritingZipImport::fromJson(JsonPtr json) {
  return WritingZipImport(objectOrEmpty(std::move(json)));
}

QList<QString> WritingZipImport::imported() const {
  return WritingZipImportResultWire(_raw).imported().value_or(QList<QString>());
}

// Entries are raw JSON objects rather than typed records, so their two keys are looked up here. An
// entry is kept even when incomplete: {"path":"a.png"} gives the path "a.png" with an empty
// reason.
QList<WritingZipImport::Skipped> WritingZipImport::skipped() const {
  QList<Skipped> out;
  const auto entries = WritingZipImportResultWire(_raw).skipped();
  if (!entries) return out;
  out.reserve(entries->size());
  for (const auto& entry : *entries) {
    const auto member = [&](const char* key) {
      const auto it = entry->find(key);
      // The end check has to come first, as dereferencing the end iterator is undefined. A value
      // that jsonString cannot read ends up as the same empty text as a missing key.
      return it == entry->end() ? QString() : jsonString(*it).value_or(QString());
    };
    // The braces fill Skipped by position, so path and reason must stay in the order of its
    // members.
    out.append({member("path"), member("reason")});
  }
  return out;
}

// --- co-editing ---------------------------------------------------------------------------

CollaborationState CollaborationState::fromJson(JsonPtr json) {
  return CollaborationState(objectOrEmpty(std::move(json)));
}
bool CollaborationState::initialized() const {
  return onlyTrue(WritingCollaborationStateWire(_raw).initialized());
}
std::optional<QString> CollaborationState::epoch() const {
  return jsonStringAt(WritingCollaborationStateWire(_raw), "epoch");
}
std::optional<QString> CollaborationState::snapshot() const {
  return jsonStringAt(WritingCollaborationStateWire(_raw), "snapshot");
}
// This number and headSeq stay optional, which keeps a missing sequence number distinct from a
// real 0; version() below does not make that distinction.
std::optional<qint64> CollaborationState::snapshotSeq() const {
  return WritingCollaborationStateWire(_raw).snapshotSeq();
}
std::optional<qint64> CollaborationState::headSeq() const {
  return WritingCollaborationStateWire(_raw).headSeq();
}

// Keeps the order of the JSON list and does not sort by sequence number. An update without a
// number is still included and carries 0, so a 0 here may mean that none was sent.
QList<CollaborationState::Update> CollaborationState::updates() const {
  QList<Update> out;
  const auto updates = WritingCollaborationStateWire(_raw).updates();
  if (!updates) return out;
  out.reserve(updates->size());
  for (const auto& update : *updates) {
    // Filled by position, so these four values must follow the member order of Update. The user
    // and the creation time are passed on as read, without a default.
    out.append({textOr(update.payload()), update.seq().value_or(0), update.userId(), update.createdAt()});
  }
  return out;
}

// Returned without a default, so absent content can be told from empty text, unlike
// WritingFileContent::content, which always yields a string.
std::optional<QString> CollaborationState::content() const {
  return WritingCollaborationStateWire(_raw).content();
}
qint64 CollaborationState::version() const {
  return WritingCollaborationStateWire(_raw).version().value_or(0);
}
std::optional<QString> CollaborationState::colour() const {
  return jsonStringAt(WritingCollaborationStateWire(_raw), "colour");
}

CollaborationResult CollaborationResult::fromJson(JsonPtr json) {
  return CollaborationResult(objectOrEmpty(std::move(json)));
}

}  // namespace quorvel
