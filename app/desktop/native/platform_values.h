#pragma once

// The small values the desktop platform takes and gives: window events, tray
// menu entries, hot-key combinations with their stored text, file-type groups
// of the pickers, notification responses, and the error the platform raises
// when the system refuses a change.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace quorvel {

enum class WindowEventKind { focus, blur, maximize, unmaximize, show, closeRequested };

// A change the operating system refused ("The tray icon could not be
// created.", "Login startup could not be updated."); its text is the user's.
class PlatformStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// The session has no notification area at all, so no tray can be shown; a
// caller keeps the window reachable some other way.
class TrayUnavailableError : public PlatformStateError {
 public:
  TrayUnavailableError() : PlatformStateError("The tray icon could not be created.") {}
};

// One entry of the tray menu: without an id it is a separator (whatever its
// label); a disabled entry is shown greyed and reports nothing.
struct TrayMenuItem {
  std::optional<QString> id;
  QString label;
  bool enabled = true;

  static TrayMenuItem action(const QString& id, const QString& label, bool enabled = true) {
    return {id, label, enabled};
  }
  static TrayMenuItem separator() { return {}; }
  [[nodiscard]] bool isSeparator() const { return !id.has_value(); }
  bool operator==(const TrayMenuItem&) const = default;
};

// A system-wide hot-key combination. `key` is a Qt::Key; `primary` is the
// platform's primary modifier (Control on Windows and Linux).
struct GlobalShortcut {
  int key = 0;
  bool primary = false;
  bool shift = false;
  bool alt = false;

  // The quick note's default: primary + Shift + N.
  static GlobalShortcut quickCapture();

  // "P", "S", "A" for the held modifiers in that order, ":", then the key's
  // logical identifier in decimal ("PS:110" for the default).
  [[nodiscard]] QString storageValue() const;
  // The combination a stored text names; none when the text has no ":", the
  // identifier is no integer or names no key this program knows.
  static std::optional<GlobalShortcut> fromStorage(const QString& text);

  // The keyboard model's identifier of a key: the lower-case character code of
  // a printable key (110 for N), the key's own value for the others. Zero for
  // a value that is no key.
  static qint64 logicalKeyId(int qtKey);
  // The Qt::Key of an identifier, or none when it names no known key.
  static std::optional<int> keyOfLogicalId(qint64 id);

  // Two combinations are the same when their stored texts are.
  bool operator==(const GlobalShortcut& other) const { return storageValue() == other.storageValue(); }
};

// One type group of a file dialog.
struct FileTypeGroup {
  QString label;
  QStringList extensions;  // without the dot
  QStringList mimeTypes;

  static FileTypeGroup pdf();
  static FileTypeGroup images();
  // The save dialog's group: labelled with the first extension in upper case;
  // none for an empty list (the dialog then has no filter).
  static std::optional<FileTypeGroup> forSaving(const QStringList& extensions);
  // The Qt dialog filter text, "PDF (*.pdf)".
  [[nodiscard]] QString filter() const;
  bool operator==(const FileTypeGroup&) const = default;
};

// What a file dialog is asked for.
struct FileDialogRequest {
  enum class Kind { open, save, folder };
  Kind kind = Kind::open;
  // None: no type filter.
  std::optional<FileTypeGroup> group;
  bool multiple = false;
  // The proposed name of a save, already a safe base name.
  QString suggestedName;
  // The folder a folder choice opens in; empty: the dialog's own choice.
  QString startIn;
  bool operator==(const FileDialogRequest&) const = default;
};

// A response of the notification facility: a click on a notification (or one
// of its actions).
struct NotificationResponse {
  qint64 notificationId = 0;
  QString actionId;
  QString input;
  QString payload;
  int type = 0;  // 0: the notification itself, 1: one of its actions
  bool operator==(const NotificationResponse&) const = default;
};

// The file name a save dialog proposes: a suggested name from outside reduced
// to a safe base name, or "download" when nothing usable is left.
QString suggestedSaveName(const QString& suggested);

}  // namespace quorvel
