/*
 * Parses text into web and ORCID addresses, answering none as soon as a check fails; orcidAddress
 * builds its address only from the canonical id that validOrcid returns.
 */
#include "features/paper/paper_links.h"

#include <QRegularExpression>

namespace quorvel {

std::optional<QUrl> webAddress(const QString& text) {
  const QUrl address(text.trimmed(), QUrl::StrictMode);
  if (!address.isValid() || address.host().isEmpty()) return std::nullopt;
  const QString scheme = address.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return std::nullopt;
  return address;
}

std::optional<QString> validOrcid(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^(?:(?:https?://)?(?:www\\.)?orcid\\.org/)?(\\d{4})-(\\d{4})-(\\d{4})-(\\d{3}[\\dX])$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = form.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const QString id =
      (match.captured(1) + u'-' + match.captured(2) + u'-' + match.captured(3) + u'-' + match.captured(4))
          .toUpper();
  // ISO 7064 MOD 11-2 over the fifteen digits; 10 is written "X".
  int total = 0;
  // Hyphens are skipped. For 0000-0002-1825-0097 the total runs 4, 10, 36, 76, 162, 324, 648, 1314
  // from the digit 2 on; 1314 % 11 is 5, and 12 - 5 gives the check digit 7.
  for (const QChar c : id.left(id.size() - 1)) {
    if (c.isDigit()) total = (total + c.digitValue()) * 2;
  }
  // The outer modulo matters when the remainder is 1: 12 - 1 is 11, which must become 0.
  const int check = (12 - total % 11) % 11;
  const QChar expected = check == 10 ? u'X' : QChar(u'0' + check);
  if (id.back() != expected) return std::nullopt;
  return id;
}

std::optional<QUrl> orcidAddress(const QString& text) {
  const auto id = validOrcid(text);
  if (!id) return std::nullopt;
  return QUrl(QStringLiteral("https://orcid.org/") + *id);
}

}  // namespace quorvel
