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

}  // namespace quorvel
