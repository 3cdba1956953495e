#include "data/api_file.h"

#include <QRegularExpression>
#include <QUrl>

namespace quorvel {

std::optional<QString> ApiFile::filename() const {
  const auto disposition = headers.value("content-disposition");
  if (!disposition) return std::nullopt;
  static const QRegularExpression pattern(QStringLiteral(R"re(filename\*?=(?:UTF-8'')?"?([^";]+)"?)re"),
                                          QRegularExpression::CaseInsensitiveOption);
  const auto match = pattern.match(*disposition);
  if (!match.hasMatch()) return std::nullopt;
  return safeBaseName(QUrl::fromPercentEncoding(match.captured(1).toUtf8()));
}

std::optional<QString> safeBaseName(const QString& name) {
  QString base = name;
  base.replace(QLatin1Char('\\'), QLatin1Char('/'));
  base = base.section(QLatin1Char('/'), -1);

  QString clean;
  clean.reserve(base.size());
  for (const QChar c : base) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || QStringView(u"<>:\"|?*").contains(c)) continue;
    clean.append(c);
  }
  clean = clean.trimmed();
  // Windows drops a trailing dot or space from a name, so two names could
  // meet on one file; the cut below can leave one at the end again. Every
  // kind of space goes with them, as trimmed() takes it: otherwise a name
  // like "paper\u00A0." would lose its dot here and its space only when
  // reduced again, and a reduced name would not be its own reduction.
  const auto dropTrailingDots = [](QString& text) {
    while (!text.isEmpty() && (text.back() == QLatin1Char('.') || text.back().isSpace())) text.chop(1);
  };
  dropTrailingDots(clean);
  if (clean.isEmpty()) return std::nullopt;

  static const QRegularExpression reserved(QStringLiteral(R"(^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\..*)?$)"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (reserved.match(clean).hasMatch()) clean.prepend(QLatin1Char('_'));

  constexpr qsizetype limit = 200;
  if (clean.size() > limit) {
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
    qsizetype keep = limit - extension.size();
    // Never half a surrogate pair.
    if (clean.at(keep - 1).isHighSurrogate()) --keep;
    QString stem = clean.left(keep);
    if (extension.isEmpty()) dropTrailingDots(stem);
    if (stem.isEmpty()) return std::nullopt;
    clean = stem + extension;
  }
  return clean;
}

}  // namespace quorvel
