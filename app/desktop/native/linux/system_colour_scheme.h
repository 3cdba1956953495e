#pragma once

// The desktop's light or dark preference on Linux: the desktop portal's
// "color-scheme" setting (org.freedesktop.appearance) when the portal states
// a preference, else the GTK theme (GTK_THEME's ":dark" variant, or the
// user's GTK settings file).
//
// The portal is read once, without waiting on the event loop, and then
// followed through its SettingChanged signal, so a light or dark switch of the
// desktop reaches a "System" theme at once; until the portal answers (and
// where none runs) the GTK theme decides. The desktop's text scaling
// (org.gnome.desktop.interface "text-scaling-factor") is read and followed the
// same way; 1 where the desktop states none.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// 1 prefers dark, 2 prefers light, anything else states no preference.
std::optional<bool> portalPrefersDark(uint colorScheme);
// From the GTK_THEME value and the text of gtk-3.0/settings.ini; none when
// neither says.
std::optional<bool> gtkPrefersDark(const QString& gtkThemeVariable, const QString& settingsText);

class SystemColourScheme final : public QObject {
  Q_OBJECT

 public:
  explicit SystemColourScheme(QDBusConnection bus, QObject* parent = nullptr);

  // The process's one, on the session bus, started on first use.
  static SystemColourScheme& process();

  // Reads the GTK theme, asks the portal without waiting and follows its
  // changes. A second call does nothing.
  void start();
  [[nodiscard]] bool prefersDark() const { return _portal.value_or(_gtk); }
  // The factor the desktop scales text by; 1 when it states none.
  [[nodiscard]] double textScale() const { return _textScale; }
  // Whether the portal's first answer arrived (or it could not be asked).
  [[nodiscard]] bool portalAnswered() const { return _answered; }

 signals:
  // The light or dark preference or the text scale changed.
  void changed();

 private slots:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void adopt(std::optional<bool> portal);
  void adoptTextScale(double scale);
  void read(const QString& group, const QString& key, std::function<void(const QVariant&)> onValue);

  QDBusConnection _bus;
  std::optional<bool> _portal;
  bool _gtk = false;
  double _textScale = 1.0;
  bool _started = false;
  bool _answered = false;
};

}  // namespace quorvel
