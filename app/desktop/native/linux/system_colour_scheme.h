#pragma once

// The desktop's light or dark preference on Linux: the desktop portal's
// "color-scheme" setting (org.freedesktop.appearance) when the portal answers
// with a preference, else the GTK theme (GTK_THEME's ":dark" variant, or the
// user's GTK settings file).

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace quorvel {

// 1 prefers dark, 2 prefers light, anything else states no preference.
std::optional<bool> portalPrefersDark(uint colorScheme);
// From the GTK_THEME value and the text of gtk-3.0/settings.ini; none when
// neither says.
std::optional<bool> gtkPrefersDark(const QString& gtkThemeVariable, const QString& settingsText);

// Asks the portal (at most `timeoutMs`), then falls back to GTK; light when
// nothing says.
bool systemPrefersDark(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = 300);

}  // namespace quorvel
