/*
 * Builds the paper screen's texts and one web address from the arguments alone, with no state kept
 * between calls. A missing part is either left out of its line or replaced by a fixed fallback,
 * while an empty optional tells the caller that there is nothing to show or open.
 */
#include "features/mobile_library/paper_screen_texts.h"

#include <QStringList>
#include <QUrlQuery>

#include <cmath>

#include "features/mobile_shell/tablet_format.h"
#include "models/paper.h"

namespace quorvel {

using namespace mobile;

QString paperAuthorsLine(const QList<QString>& authors) {
  QStringList named;
  for (const QString& author : authors) {
    // Blank names go before the count, so they cannot push a list of three over to "et al.".
    if (!author.trimmed().isEmpty()) named.append(author.trimmed());
  }
  if (named.isEmpty()) return QStringLiteral("Unknown authors");
  if (named.size() <= 3) return named.join(QStringLiteral(", "));
  return named.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" et al.");
}

QString paperFactsLine(const Paper& paper) {
  QStringList parts;
  if (paper.year()) parts.append(QString::number(*paper.year()));
  if (const std::optional<QString> venue = paper.venue(); venue && !venue->trimmed().isEmpty())
    parts.append(venue->trimmed().toUpper());
  // The record's own number: the model's accessor drops the fraction, and
  // the score is rounded here (std::round takes halves away from zero).
  const JsonPtr& raw = paper.raw();
  // A record that is absent or not an object simply gives no score.
  if (raw && raw->is_object()) {
    const auto found = raw->find("significance");
    if (found != raw->end() && found->is_number()) {
      const double significance = found->get<double>();
      // NaN and infinity have no integer value, so they are kept from the cast. 71.5 becomes "SIG
      // 72".
      if (std::isfinite(significance))
        parts.append(QStringLiteral("SIG ") + QString::number(qint64(std::round(significance))));
    }
  }
  return parts.join(QStringLiteral(" · "));
}

QString paperBackLabel(const RouteStack& stack, const MobileRoute& shown) {
  qsizetype at = stack.lastIndexOf(shown);
  // A route that is not in the stack is treated as the top one. An empty stack leaves -1 here,
  // which the next check catches before anything is indexed.
  if (at < 0) at = stack.size() - 1;
  if (at <= 0) return QStringLiteral("Library");
  const MobileRoute& below = stack[at - 1];
  if (below.is<NotificationsRoute>()) return QStringLiteral("Notifications");
  if (below.is<DiscoverRoute>()) return QStringLiteral("Discover");
  if (below.is<SearchRoute>()) return QStringLiteral("Search");
  return QStringLiteral("Library");
}

std::optional<QString> regenerateFooterReason(bool online, bool maySpend,
                                              const std::optional<QString>& payerName) {
  // The connection is asked first, so offline a member without the right to spend reads this
  // reason too.
  if (!online) return QStringLiteral("Regenerating a summary needs a connection.");
  if (maySpend) return std::nullopt;
  return QStringLiteral("Only members allowed to spend ") + payerName.value_or(QStringLiteral("the owner")) +
         QStringLiteral("’s credits can regenerate this.");
}

std::optional<QUrl> presetSettingsWebUri(const AppConfig& config, const QString& projectId) {
  std::optional<QUrl> address = webHandoffUri(config, WebHandoffPlace::projectSettings, projectId);
  if (!address) return std::nullopt;
  QUrlQuery query(*address);
  // addQueryItem appends, so an existing "tab" has to go first or the address would carry two.
  query.removeAllQueryItems(QStringLiteral("tab"));
  query.addQueryItem(QStringLiteral("tab"), QStringLiteral("processing"));
  address->setQuery(query);
  return address;
}

}  // namespace quorvel
