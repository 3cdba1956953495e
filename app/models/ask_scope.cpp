/*
 * Converts an Ask scope between its in-memory value, the JSON object exchanged with the service
 * and the short text key. The two directions differ in strictness: fromJson keeps a kind it does
 * not know, while askScopeFromView accepts four kinds and gives nothing for the rest. Equality and
 * qHash belong together, because a hash container finds a scope only if equal scopes hash alike. A
 * field added to the class has to be considered in toJson, fromJson, operator== and both key
 * functions.
 */
#include "models/ask_scope.h"

#include <QHash>

#include <algorithm>

#include "models/value_reading.h"
#include "models/wire/ask_wire.h"

namespace quorvel {

AskScope::AskScope(QString kind, std::optional<qint64> folderId, bool includeSubfolders,
                   QList<qint64> fileIds)
    : _kind(std::move(kind)),
      _folderId(folderId),
      _includeSubfolders(includeSubfolders),
      _fileIds(std::move(fileIds)) {}

AskScope AskScope::folder(qint64 folderId, bool includeSubfolders) {
  return AskScope(QStringLiteral("folder"), folderId, includeSubfolders, {});
}

// The single id travels in the file ids, so paper(5) and papers({5}) differ in nothing but their
// kind.
AskScope AskScope::paper(qint64 paperId) {
  return AskScope(QStringLiteral("paper"), std::nullopt, false, {paperId});
}

AskScope AskScope::papers(QList<qint64> paperIds) {
  return AskScope(QStringLiteral("papers"), std::nullopt, false, std::move(paperIds));
}

AskScope AskScope::fromJson(const JsonPtr& json) {
  const ScopeWire scope(json);
  return AskScope(textOr(scope.kind(), QStringLiteral("library")), scope.folderId(),
                  onlyTrue(scope.includeSubfolders()), listOr(scope.fileIds()));
}

AskScope AskScope::fromJson(const Json& json) {
  // The view needs shared ownership; a non-owning pointer is enough while it reads.
  return fromJson(JsonPtr(JsonPtr(), &json));
}

Json AskScope::toJson() const {
  // Starts as an array so that a scope without ids sends [] and not null.
  Json ids = Json::array();
  for (const qint64 id : _fileIds) ids.push_back(id);
  Json out = Json::object();
  out["kind"] = _kind.toStdString();
  // A default Json is null, which keeps the member present when there is no folder.
  out["folder_id"] = _folderId ? Json(*_folderId) : Json();
  out["include_subfolders"] = _includeSubfolders;
  out["file_ids"] = std::move(ids);
  return out;
}

bool operator==(const AskScope& a, const AskScope& b) {
  if (a._kind != b._kind || a._folderId != b._folderId || a._includeSubfolders != b._includeSubfolders ||
      a._fileIds.size() != b._fileIds.size()) {
    return false;
  }
  // Sorts copies, since the scopes' own order is what toJson sends. [2, 1, 1] and [1, 2, 1] both
  // become [1, 1, 2] and compare equal.
  QList<qint64> left = a._fileIds;
  QList<qint64> right = b._fileIds;
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  return left == right;
}

size_t qHash(const AskScope& scope, size_t seed) {
  // The presence of a folder is hashed apart from its id, so no folder and folder 0 give different
  // input. The ids themselves stay out: {1, 2} and {3, 4} collide, and operator== tells them
  // apart.
  return qHashMulti(seed, scope.kind(), scope.folderId().has_value(), scope.folderId().value_or(0),
                    scope.includeSubfolders(), scope.fileIds().size());
}

namespace {

// A piece that reads as a whole integer above zero; other pieces (words,
// zero, negative numbers, numbers too large) are skipped by the caller.
std::optional<qint64> positiveId(QStringView text) {
  // A leading minus passes the digit check and is refused below by the sign test. "+5" and " 5"
  // stop at their first character, though toLongLong alone would take them.
  const QStringView digits = text.startsWith(QLatin1Char('-')) ? text.mid(1) : text;
  if (digits.isEmpty()) return std::nullopt;
  for (const QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  // Clears ok for digits beyond the 64-bit range, such as 9223372036854775808.
  const qint64 id = text.toLongLong(&ok);
  if (!ok || id <= 0) return std::nullopt;
  return id;
}

}  // namespace

std::optional<AskScope> askScopeFromView(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  // Splitting gives at least one part, so first() is valid even for a key without a colon.
  const QStringList parts = text.split(QLatin1Char(':'));
  const QString& kind = parts.first();
  QList<qint64> ids;
  if (parts.size() >= 2) {
    // "papers:3,x,0,7" leaves [3, 7].
    for (const QStringView piece : QStringView(parts[1]).split(QLatin1Char(','))) {
      if (const auto id = positiveId(piece)) ids.append(*id);
    }
  }
  if (kind == QStringLiteral("library")) return AskScope();
  // The count is taken after skipping: "folder:1,2" names no scope, but "folder:x,8" is folder 8.
  if (kind == QStringLiteral("folder") && ids.size() == 1) {
    // Just the exact word "only" leaves subfolders out; another third part is ignored.
    const bool only = parts.size() >= 3 && parts[2] == QStringLiteral("only");
    return AskScope::folder(ids.first(), !only);
  }
  if (kind == QStringLiteral("paper") && ids.size() == 1) return AskScope::paper(ids.first());
  if (kind == QStringLiteral("papers") && !ids.isEmpty()) {
    if (ids.size() == 1) return AskScope::paper(ids.first());
    return AskScope::papers(std::move(ids));
  }
  return std::nullopt;
}

QString encodeAskScope(const AskScope& scope) {
  if (scope.kind() == QStringLiteral("library")) return QStringLiteral("library");
  if (scope.kind() == QStringLiteral("folder")) {
    // A folder scope without its folder names nothing a key can carry.
    if (!scope.folderId()) return QStringLiteral("library");
    QString key = QStringLiteral("folder:") + QString::number(*scope.folderId());
    if (!scope.includeSubfolders()) key += QStringLiteral(":only");
    return key;
  }
  if (scope.kind() == QStringLiteral("paper")) {
    if (scope.fileIds().isEmpty()) return QStringLiteral("library");
    return QStringLiteral("paper:") + QString::number(scope.fileIds().first());
  }
  QStringList ids;
  // Order and repeats are kept: 3, 1, 3 gives "papers:3,1,3".
  for (const qint64 id : scope.fileIds()) ids << QString::number(id);
  return QStringLiteral("papers:") + ids.join(QLatin1Char(','));
}

}  // namespace quorvel
