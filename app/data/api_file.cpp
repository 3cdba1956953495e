#include "data/api_file.h"

#include <QRegularExpression>
#include <QUrl>

namespace quorvel {
namespace {

// Windows opens a device for these names whatever the case and whatever
// follows the first dot, and it ignores the spaces before that dot: "con",
// "Con.txt" and "nul .tar.gz" all name a device, as do COM and LPT with a
// superscript digit.
bool isReservedDeviceName(const QString& name) {
  static const QRegularExpression reserved(
      QStringLiteral("^(con|prn|aux|nul|com[0-9\u00B9\u00B2\u00B3]|lpt[0-9\u00B9\u00B2\u00B3]) *(\\..*)?$"),
      QRegularExpression::CaseInsensitiveOption);
  return reserved.match(name).hasMatch();
}

}  // namespace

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

  // The cut keeps at most 200 characters, the extension with them; what is
  // left before the extension loses a trailing dot or space again.
  const auto fitLength = [&dropTrailingDots](QString& text) {
    constexpr qsizetype limit = 200;
    if (text.size() <= limit) return true;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && text.size() - dot <= 16 ? text.mid(dot) : QString();
    qsizetype keep = limit - extension.size();
    // Never half a surrogate pair.
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    QString stem = text.left(keep);
    if (extension.isEmpty()) dropTrailingDots(stem);
    if (stem.isEmpty()) return false;
    text = stem + extension;
    return true;
  };
  if (!fitLength(clean)) return std::nullopt;
  // Checked on the name as it will be used: the cut can leave a device name
  // ("Con . . . ." cut to "Con"). A prefixed name may need the cut again;
  // it keeps its "_", so it stays clear of every device name.
  if (isReservedDeviceName(clean)) {
    clean.prepend(QLatin1Char('_'));
    fitLength(clean);
  }
  return clean;
}

}  // namespace quorvel
