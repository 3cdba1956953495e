/*
 * Sends a link to the browser or the mail program and, when nothing took it, leaves the user a
 * toast with the address to copy. openOrOffer sorts the address, calls the host's virtual opener
 * and hands a failure to offerUnopenedAddress, which builds its texts with the two unopenedAddress
 * functions.
 */
#include "state/app_host.h"

#include <QPointer>

#include <exception>

namespace quorvel {

namespace {

bool isMail(const QUrl& address) { return address.scheme().compare(u"mailto", Qt::CaseInsensitive) == 0; }

// The host is required too: "https:page" has the right scheme but no host, so it is refused.
bool isWeb(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  return address.isValid() && !address.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

}  // namespace

bool AppHost::openMail(const QUrl&) { return false; }

// "mailto:reader?subject=Hi" gives "reader": the query is dropped.
QString unopenedAddressText(const QUrl& address) {
  return isMail(address) ? address.path() : address.toString(QUrl::FullyEncoded);
}

QString unopenedAddressMessage(const QUrl& address, const QString& failure) {
  const QString text = unopenedAddressText(address);
  if (!failure.isEmpty()) return failure + u' ' + text;
  return isMail(address) ? QStringLiteral("No mail program opened. Write to ") + text
                         : QStringLiteral("The browser did not open. Open this address yourself: ") + text;
}

bool AppHost::openOrOffer(const QUrl& address, const QString& failure) {
  // A mailto address without a mailbox counts as neither kind, so it ends in false with no toast.
  const bool mail = isMail(address) && !address.path().isEmpty();
  if (!mail && !isWeb(address)) return false;
  if (mail ? openMail(address) : openWeb(address)) return true;
  offerUnopenedAddress(*this, address, failure);
  return false;
}

void offerUnopenedAddress(AppHost& host, const QUrl& address, const QString& failure) {
  AppHost::MessageOptions options;
  options.error = true;
  options.actionLabel = QStringLiteral("Copy");
  // The toast may outlive a host that is an object; a Copy after it is gone
  // does nothing.
  const QPointer<QObject> alive(dynamic_cast<QObject*>(&host));
  // `guarded` tells a host that was never a QObject from one that has gone, since `alive` is null
  // for both. A host that is no QObject cannot be tracked and must outlive the toast.
  options.onAction = [&host, alive, guarded = !alive.isNull(), text = unopenedAddressText(address)] {
    if (guarded && !alive) return;
    try {
      host.copyText(text);
      host.showMessage(QStringLiteral("Address copied"));
    } catch (const std::exception&) {
      host.showMessage(QStringLiteral("The address could not be copied."),
                       AppHost::MessageOptions{.error = true});
    }
  };
  host.showMessage(unopenedAddressMessage(address, failure), options);
}

}  // namespace quorvel
