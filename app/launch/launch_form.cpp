/*
 * Turns the start arguments and one environment variable into a phone or tablet form with its
 * window size, or into nothing for the desktop. The form name is settled first and gives the
 * device size; only then is a size argument read, so a size alone never selects a form.
 */
#include "launch/launch_form.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

namespace {

// The value of `--name value` or `--name=value`; the last one given wins.
std::optional<QString> launchArgument(const QStringList& arguments, const QString& name) {
  std::optional<QString> value;
  for (qsizetype at = 0; at < arguments.size(); ++at) {
    const QString& argument = arguments.at(at);
    // A name in last place has no value and is passed over. The increment consumes the value, so
    // it is not read again as an option.
    if (argument == name && at + 1 < arguments.size()) {
      value = arguments.at(++at);
    } else if (argument.startsWith(name + QLatin1Char('='))) {
      value = argument.mid(name.size() + 1);
    }
  }
  return value;
}

std::optional<QSize> launchFormDeviceSize(const QString& form) {
  if (form == QStringLiteral("phone")) return QSize(390, 844);
  if (form == QStringLiteral("tablet")) return QSize(1024, 1366);
  if (form == QStringLiteral("tablet-landscape")) return QSize(1366, 1024);
  return std::nullopt;
}

std::optional<QSize> launchFormSize(const QString& text) {
  // Five digits at most keep both numbers well within an int.
  static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX×]\\s*(\\d{1,5})\\s*$"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  // Each side is raised on its own: 100x600 becomes 320x600.
  return QSize(std::max(match.captured(1).toInt(), MobileLaunchForm::minimumSize.width()),
               std::max(match.captured(2).toInt(), MobileLaunchForm::minimumSize.height()));
}

}  // namespace

std::optional<MobileLaunchForm> mobileLaunchForm(const QStringList& arguments,
                                                 const QProcessEnvironment& environment) {
#ifdef Q_OS_WIN
  // The phone and tablet form is built on Windows and never started there.
  Q_UNUSED(arguments);
  Q_UNUSED(environment);
  return std::nullopt;
#else
  // The environment is used only when the argument is absent, so `--form desktop` hides a
  // QUORVEL_FORM of "phone" and gives no form.
  QString form = launchArgument(arguments, QStringLiteral("--form"))
                     .value_or(environment.value(QStringLiteral("QUORVEL_FORM")))
                     .trimmed()
                     .toLower();
  const std::optional<QSize> deviceSize = launchFormDeviceSize(form);
  if (!deviceSize) return std::nullopt;
  MobileLaunchForm chosen{form, *deviceSize};
  // Text that does not parse leaves the device's size in place.
  if (const auto size = launchArgument(arguments, QStringLiteral("--size"))) {
    if (const auto asked = launchFormSize(*size)) chosen.size = *asked;
  }
  return chosen;
#endif
}

}  // namespace quorvel
