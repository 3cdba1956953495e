#include "desktop/native/linux/system_colour_scheme.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QStandardPaths>

namespace quorvel {

std::optional<bool> portalPrefersDark(uint colorScheme) {
  if (colorScheme == 1) return true;
  if (colorScheme == 2) return false;
  return std::nullopt;
}

std::optional<bool> gtkPrefersDark(const QString& gtkThemeVariable, const QString& settingsText) {
  if (gtkThemeVariable.endsWith(QStringLiteral(":dark"), Qt::CaseInsensitive)) return true;
  if (!gtkThemeVariable.isEmpty()) return false;
  std::optional<bool> answer;
  for (const QString& raw : settingsText.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed().toLower();
    if (key == QStringLiteral("gtk-application-prefer-dark-theme")) {
      if (value == QStringLiteral("1") || value == QStringLiteral("true")) return true;
      answer = false;
    } else if (key == QStringLiteral("gtk-theme-name") && !answer) {
      answer = value.endsWith(QStringLiteral("-dark")) || value.endsWith(QStringLiteral(":dark"));
    }
  }
  return answer;
}

bool systemPrefersDark(QDBusConnection bus, int timeoutMs) {
  const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
  // The read happens before the first frame. A portal that is not running
  // would be started by the call (bus activation takes seconds when it comes
  // up at all), so only a running one is asked; a session whose portal runs
  // answers within a few milliseconds.
  if (bus.isConnected() && bus.interface() != nullptr && bus.interface()->isServiceRegistered(portal)) {
    QDBusMessage read = QDBusMessage::createMethodCall(
        portal, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(read, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      // The value comes wrapped in a variant, sometimes twice.
      QVariant value = reply.arguments().first();
      while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
      }
      if (const auto dark = portalPrefersDark(value.toUInt())) return *dark;
    }
  }
  QString settings;
  QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
             QStringLiteral("/gtk-3.0/settings.ini"));
  if (file.open(QIODevice::ReadOnly)) settings = QString::fromUtf8(file.readAll());
  return gtkPrefersDark(qEnvironmentVariable("GTK_THEME"), settings).value_or(false);
}

}  // namespace quorvel
