/*
 * Turns a web link or a push payload into the paper or project area to open. A link's path is
 * split while still percent-encoded, each segment is decoded, and the paper form is tried before
 * the area form; a link that names a project but fits neither leads to that project's library. A
 * push payload tries its link the same way, then falls back on its ids. Nothing here keeps state,
 * and input that cannot be read gives no target instead of an error.
 */
#include "state/link_target.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <array>
#include <cctype>
#include <map>

#include "models/json_helpers.h"

namespace quorvel {

namespace {

// Indexed by ProjectArea's numeric value in both directions, so the order must match the enum:
// index 4 is "graph" and ProjectArea::graph. A new area needs its name at the same position here
// and a larger array size.
constexpr std::array<const char*, 11> areaNames = {"library", "analytics", "progress", "discover",
                                                   "graph",   "compare",   "writing",  "notes",
                                                   "ask",     "people",    "settings"};

// Percent-decodes one component strictly: a "%" must start two hexadecimal
// digits and the bytes must be UTF-8. `plusIsSpace` for query components.
std::optional<QString> decodeComponent(const QString& encoded, bool plusIsSpace) {
  QByteArray bytes;
  const QByteArray raw = encoded.toUtf8();
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '%') {
      // An escape cut short at the end is refused before its digits are read: in "ab%4", i is 2
      // and the size is 4.
      if (i + 2 >= raw.size()) return std::nullopt;
      const QByteArray hex = raw.mid(i + 1, 2);
      if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
          !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
        return std::nullopt;
      }
      const int value = hex.toInt(nullptr, 16);
      // Escapes yield bytes, not characters: "%C3%A9" becomes two bytes that only together decode
      // to one letter, so the UTF-8 decoding waits until the loop is done.
      bytes.append(static_cast<char>(value));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      bytes.append(' ');
    } else {
      bytes.append(c);
    }
  }
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() does its work when converted to QString, so the error flag can be asked only after
  // this line.
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// The decoded query entries (the first value of a key wins); none when the
// query cannot be decoded.
std::optional<std::map<QString, QString>> queryOf(const QUrl& address) {
  std::map<QString, QString> entries;
  if (!address.hasQuery()) return entries;
  // Split while still encoded, so that an escaped "&" or "=" stays inside its value: "a=x%26y"
  // gives "x&y" for "a".
  const QString query = address.query(QUrl::FullyEncoded);
  for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    const auto key = decodeComponent(equals < 0 ? pair : pair.left(equals), true);
    const auto value = decodeComponent(equals < 0 ? QString() : pair.mid(equals + 1), true);
    if (!key || !value) return std::nullopt;
    entries.try_emplace(*key, *value);
  }
  return entries;
}

// Only ASCII digits pass, so a sign or a leading blank, which Qt's number parsing accepts, is
// refused; the range is left to the callers' ok flag.
bool isWholeNumber(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  return digits.match(text).hasMatch();
}

// A missing, malformed, zero or too large number counts as not given, so the link still opens
// without it: "page=0" and "page=99999999999" both open the paper with no page.
std::optional<int> positiveNumber(const std::map<QString, QString>& query, const char* key) {
  const auto found = query.find(QString::fromLatin1(key));
  if (found == query.end() || !isWholeNumber(found->second)) return std::nullopt;
  bool ok = false;
  const int value = found->second.toInt(&ok);
  if (!ok || value < 1) return std::nullopt;
  return value;
}

QString optionalText(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }
QString optionalNumber(const std::optional<int>& value) {
  return value ? QString::number(*value) : QStringLiteral("null");
}

}  // namespace

QString projectAreaName(ProjectArea area) {
  return QString::fromLatin1(areaNames[static_cast<std::size_t>(area)]);
}

std::optional<ProjectArea> projectAreaByName(const QString& name) {
  for (std::size_t i = 0; i < areaNames.size(); ++i) {
    if (name == QLatin1String(areaNames[i])) return static_cast<ProjectArea>(i);
  }
  return std::nullopt;
}

QString linkTargetText(const LinkTarget& target) {
  if (const auto* paper = std::get_if<PaperTarget>(&target)) {
    return QStringLiteral("PaperTarget(%1, %2, %3, %4, %5)")
        .arg(paper->projectId)
        .arg(paper->paperId)
        .arg(optionalNumber(paper->page), optionalText(paper->anchor), optionalNumber(paper->passage));
  }
  const auto& project = std::get<ProjectTarget>(target);
  return QStringLiteral("ProjectTarget(%1, %2, %3, %4)")
      .arg(project.projectId, projectAreaName(project.area), optionalText(project.item),
           optionalText(project.detail));
}

std::optional<LinkTarget> linkTargetForUrl(const QString& text) {
  const QUrl address(text, QUrl::StrictMode);
  QStringList segments;
  if (address.isValid()) {
    const QString path = address.path(QUrl::FullyEncoded);
    QStringList raw = path.split(QLatin1Char('/'));
    if (!raw.isEmpty() && raw.first().isEmpty()) raw.removeFirst();
    if (raw.size() == 1 && raw.first().isEmpty()) raw.clear();
    for (const QString& each : raw) {
      const auto decoded = decodeComponent(each, false);
      if (!decoded) return std::nullopt;
      segments.append(*decoded);
    }
  }
  const qsizetype n = segments.size();
  if (n < 2 || segments[0] != QStringLiteral("workspace")) return std::nullopt;
  const QString projectId = segments[1];

  // Segments after "read" are ignored. A paper id that is not digits or does not fit 64 bits falls
  // through, and as "paper" is no area name, the link then ends at the project's library.
  if (n >= 5 && segments[2] == QStringLiteral("paper") && segments[4] == QStringLiteral("read") &&
      isWholeNumber(segments[3])) {
    bool ok = false;
    const qint64 paperId = segments[3].toLongLong(&ok);
    if (ok) {
      const auto query = queryOf(address);
      if (!query) return std::nullopt;
      PaperTarget target{projectId, paperId, positiveNumber(*query, "page"), std::nullopt,
                         positiveNumber(*query, "p")};
      if (const auto anchor = query->find(QStringLiteral("a")); anchor != query->end()) {
        const QString trimmed = anchor->second.trimmed();
        if (!trimmed.isEmpty()) target.anchor = trimmed;
      }
      return target;
    }
  }
  if (n >= 3) {
    if (const auto area = projectAreaByName(segments[2])) {
      const auto query = queryOf(address);
      if (!query) return std::nullopt;
      ProjectTarget target{projectId, *area, std::nullopt, std::nullopt};
      if (*area == ProjectArea::library) {
        if (const auto folder = query->find(QStringLiteral("folder")); folder != query->end()) {
          target.detail = folder->second;
        }
      }
      return target;
    }
  }
  // The query is not read on this path, so one that cannot be decoded voids a paper or area link
  // but not this fallback.
  return ProjectTarget{projectId, ProjectArea::library, std::nullopt, std::nullopt};
}

std::optional<LinkTarget> linkTargetForPush(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto field = [&payload](const char* key) -> std::optional<QString> {
    const auto found = payload.find(key);
    return found == payload.end() ? std::nullopt : jsonString(*found);
  };
  if (const auto link = field("link"); link && !link->isEmpty()) {
    if (auto target = linkTargetForUrl(*link)) return target;
  }
  const auto projectId = field("project_id");
  if (!projectId || projectId->isEmpty()) return std::nullopt;
  if (const auto paperId = field("paper_id"); paperId && isWholeNumber(*paperId)) {
    bool ok = false;
    const qint64 id = paperId->toLongLong(&ok);
    if (ok) return PaperTarget{*projectId, id, std::nullopt, std::nullopt, std::nullopt};
  }
  // Reached also when the paper id is absent, not digits or too large, so a push that names a
  // project still opens its library.
  return ProjectTarget{*projectId, ProjectArea::library, std::nullopt, std::nullopt};
}

}  // namespace quorvel
