#include "desktop/native/linux/system_colour_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QStandardPaths>

namespace quorvel {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kTextScaling = QStringLiteral("text-scaling-factor");

// The value comes wrapped in a variant, sometimes twice.
QVariant unwrapped(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

// A scale the desktop offers (GNOME's range is 0.5 to 3); anything else is none.
double sensibleScale(const QVariant& value) {
  bool ok = false;
  const double scale = value.toDouble(&ok);
  return ok && scale >= 0.5 && scale <= 3.0 ? scale : 1.0;
}

bool gtkThemePrefersDark() {
  QString settings;
  QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
             QStringLiteral("/gtk-3.0/settings.ini"));
  if (file.open(QIODevice::ReadOnly)) settings = QString::fromUtf8(file.readAll());
  return gtkPrefersDark(qEnvironmentVariable("GTK_THEME"), settings).value_or(false);
}

}  // namespace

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

SystemColourScheme::SystemColourScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent), _bus(std::move(bus)) {}

SystemColourScheme& SystemColourScheme::process() {
  static auto* const scheme = [] {
    auto* made = new SystemColourScheme(QDBusConnection::sessionBus());
    made->start();
    return made;
  }();
  return *scheme;
}

void SystemColourScheme::start() {
  if (_started) return;
  _started = true;
  _gtk = gtkThemePrefersDark();
  if (!_bus.isConnected()) {
    _answered = true;
    return;
  }
  _bus.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
               SLOT(settingChanged(QString, QString, QDBusVariant)));
  // Asked without waiting: a portal that is not running yet is started by the
  // bus, which can take seconds, and the event loop goes on meanwhile. A
  // change that arrived while a read was on its way is newer than its answer.
  read(kAppearance, kColorScheme, [this](const QVariant& value) {
    _answered = true;
    if (!_portal) adopt(portalPrefersDark(unwrapped(value).toUInt()));
  });
  read(kGnomeInterface, kTextScaling, [this](const QVariant& value) {
    if (_textScale == 1.0) adoptTextScale(sensibleScale(unwrapped(value)));
  });
}

void SystemColourScheme::read(const QString& group, const QString& key,
                              std::function<void(const QVariant&)> onValue) {
  QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QStringLiteral("Read"));
  call << group << key;
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
  const bool scheme = key == kColorScheme;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, scheme, onValue = std::move(onValue)](QDBusPendingCallWatcher* answered) {
            answered->deleteLater();
            const QDBusPendingReply<QVariant> reply = *answered;
            if (!reply.isError()) {
              onValue(reply.value());
            } else if (scheme) {
              _answered = true;
            }
          });
}

void SystemColourScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  if (group == kAppearance && key == kColorScheme) {
    adopt(portalPrefersDark(unwrapped(value.variant()).toUInt()));
  } else if (group == kGnomeInterface && key == kTextScaling) {
    adoptTextScale(sensibleScale(unwrapped(value.variant())));
  }
}

void SystemColourScheme::adoptTextScale(double scale) {
  if (scale == _textScale) return;
  _textScale = scale;
  emit changed();
}

void SystemColourScheme::adopt(std::optional<bool> portal) {
  const bool before = prefersDark();
  _portal = portal;
  if (prefersDark() != before) emit changed();
}

}  // namespace quorvel

#include "moc_system_colour_scheme.cpp"
