#pragma once

// How controllers act on the form that shows them. The desktop services and
// the phone services implement it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "state/link_target.h"

namespace quorvel {

class AppHost {
 public:
  struct MessageOptions {
    std::optional<QString> actionLabel;
    bool error = false;
    std::function<void()> onAction;
  };

  virtual ~AppHost() = default;

  // Follows a link target inside the application.
  virtual void open(const LinkTarget& target) = 0;
  // Opens an address in the default browser (http and https only). False
  // when it was refused or the system could not open it.
  virtual bool openWeb(const QUrl& address) = 0;
  // Opens a mailto address in the mail program; no other scheme reaches the
  // system here. False when it is not one or nothing opened it; a host
  // without a way to hand mail on answers false.
  virtual bool openMail(const QUrl& address);

  // What a user-started hand-off calls: opens the web address (or, for a
  // mailto address, the mail program) and, when nothing opened, says so with
  // `failure` (a plain default when empty) and shows the address with a Copy
  // action, so the user can finish by hand. An address refused for its
  // scheme is not offered. Answers whether it opened.
  bool openOrOffer(const QUrl& address, const QString& failure = {});
  // Shows a toast.
  virtual void showMessage(const QString& text, const MessageOptions& options) = 0;
  void showMessage(const QString& text) { showMessage(text, MessageOptions{}); }
  // Shows a titled notice.
  virtual void notify(const QString& title, const QString& text, bool error) = 0;
  virtual void copyText(const QString& text) = 0;
  virtual void shareText(const QString& text) = 0;
  // Saves bytes at a place the user chooses (offered under `suggestedName`,
  // limited to `extensions` when given); answers the chosen path, or none when
  // the user cancelled.
  virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes,
                                                       QStringList extensions) = 0;
};

// Says that `address` did not open (with `failure`, or a plain default when
// empty) and shows it with a Copy action: what openOrOffer does when nothing
// opened, for a host whose opening goes its own way.
void offerUnopenedAddress(AppHost& host, const QUrl& address, const QString& failure = {});

// The text that offer shows and the text its Copy action copies (for a
// mailto address, the mailbox).
QString unopenedAddressMessage(const QUrl& address, const QString& failure = {});
QString unopenedAddressText(const QUrl& address);

}  // namespace quorvel
