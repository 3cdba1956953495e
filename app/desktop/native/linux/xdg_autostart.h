#pragma once

// Start at login on Linux: an XDG autostart entry for the current user
// ("<config>/autostart/<application id>.desktop") that starts the program
// with "--background". The entry counts as enabled only when its command is
// the expected one and the desktop has not switched it off ("Hidden=true" or
// "X-GNOME-Autostart-enabled=false").

#include <QString>

#include "desktop/native/platform_backends.h"

namespace quorvel {

class XdgAutostart final : public LoginStartBackend {
 public:
  // `folder` is the user's autostart folder, `program` the executable's full
  // path.
  XdgAutostart(QString folder, QString applicationId, QString program);
  // The user's autostart folder, after XDG_CONFIG_HOME.
  static QString userFolder();

  bool enabled() override;
  void setEnabled(bool enabled) override;

  [[nodiscard]] QString entryPath() const;
  // The Exec line's value: the program quoted for the desktop-entry format,
  // then "--background".
  [[nodiscard]] QString command() const;
  // The entry's whole text.
  [[nodiscard]] QByteArray entryText() const;

 private:
  QString _folder;
  QString _applicationId;
  QString _program;
};

}  // namespace quorvel
