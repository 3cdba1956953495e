#include "desktop/native/linux/xdg_autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvel {

namespace {

// Quotes an argument of a desktop entry's Exec key: inside double quotes,
// the characters ", `, $ and \ are escaped with a backslash.
QString quotedArgument(const QString& argument) {
  QString quoted;
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    quoted += c;
  }
  // The entry format escapes a backslash once more in string values.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

XdgAutostart::XdgAutostart(QString folder, QString applicationId, QString program)
    : _folder(std::move(folder)), _applicationId(std::move(applicationId)), _program(std::move(program)) {}

QString XdgAutostart::userFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart");
}

QString XdgAutostart::entryPath() const {
  return _folder + QLatin1Char('/') + _applicationId + QStringLiteral(".desktop");
}

QString XdgAutostart::command() const { return quotedArgument(_program) + QStringLiteral(" --background"); }

QByteArray XdgAutostart::entryText() const {
  return QStringLiteral(
             "[Desktop Entry]\nType=Application\nName=Quorvel\nExec=%1\nTerminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(command())
      .toUtf8();
}

bool XdgAutostart::enabled() {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  bool commandMatches = false;
  bool switchedOff = false;
  bool inMainGroup = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inMainGroup = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inMainGroup) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (key == QStringLiteral("Exec")) commandMatches = value == command();
    if (key == QStringLiteral("Hidden") && value == QStringLiteral("true")) switchedOff = true;
    if (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false"))
      switchedOff = true;
  }
  return commandMatches && !switchedOff;
}

void XdgAutostart::setEnabled(bool enable) {
  if (!enable) {
    QFile file(entryPath());
    if (file.exists() && !file.remove()) throw PlatformStateError(kLoginStartFailed);
    return;
  }
  if (!QDir().mkpath(_folder)) throw PlatformStateError(kLoginStartFailed);
  QSaveFile file(entryPath());
  const QByteArray text = entryText();
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    throw PlatformStateError(kLoginStartFailed);
  }
}

}  // namespace quorvel
