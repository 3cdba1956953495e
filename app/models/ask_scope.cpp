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
  Json ids = Json::array();
  for (const qint64 id : _fileIds) ids.push_back(id);
  Json out = Json::object();
  out["kind"] = _kind.toStdString();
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
  QList<qint64> left = a._fileIds;
  QList<qint64> right = b._fileIds;
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  return left == right;
}

size_t qHash(const AskScope& scope, size_t seed) {
  return qHashMulti(seed, scope.kind(), scope.folderId().has_value(), scope.folderId().value_or(0),
                    scope.includeSubfolders(), scope.fileIds().size());
}

namespace {

std::optional<qint64> positiveId(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  const qint64 id = text.toLongLong(&ok);
  if (!ok || id <= 0) return std::nullopt;
  return id;
}

}  // namespace

std::optional<AskScope> askScopeFromView(const QString& text) {
  if (text == QStringLiteral("library")) return AskScope();
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) return std::nullopt;
  const QString kind = text.left(colon);
  const QString rest = text.mid(colon + 1);
  if (kind == QStringLiteral("folder")) {
    const bool only = rest.endsWith(QStringLiteral(":only"));
    const auto id = positiveId(only ? rest.chopped(5) : rest);
    if (!id) return std::nullopt;
    return AskScope::folder(*id, !only);
  }
  if (kind == QStringLiteral("paper")) {
    const auto id = positiveId(rest);
    if (!id) return std::nullopt;
    return AskScope::paper(*id);
  }
  if (kind == QStringLiteral("papers")) {
    QList<qint64> ids;
    for (const QString& piece : rest.split(QLatin1Char(','))) {
      const auto id = positiveId(piece);
      if (!id) return std::nullopt;
      ids.append(*id);
    }
    return AskScope::papers(std::move(ids));
  }
  return std::nullopt;
}

QString encodeAskScope(const AskScope& scope) {
  if (scope.kind() == QStringLiteral("folder") && scope.folderId()) {
    QString key = QStringLiteral("folder:") + QString::number(*scope.folderId());
    if (!scope.includeSubfolders()) key += QStringLiteral(":only");
    return key;
  }
  if (scope.kind() == QStringLiteral("paper") && scope.fileIds().size() == 1) {
    return QStringLiteral("paper:") + QString::number(scope.fileIds().first());
  }
  if (scope.kind() == QStringLiteral("papers") && !scope.fileIds().isEmpty()) {
    QStringList ids;
    for (const qint64 id : scope.fileIds()) ids << QString::number(id);
    return QStringLiteral("papers:") + ids.join(QLatin1Char(','));
  }
  return QStringLiteral("library");
}

}  // namespace quorvel
