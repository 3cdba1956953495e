#pragma once

// This computer's desktop preferences: appearance, tray and start-at-login
// behaviour, the quick-note hot key, the watched folder, notification
// switches, the last update check, pane widths, layout choices and each
// project's last workspace mode. They live as one JSON object in the
// encrypted store, read once at start and written whole after each change;
// they belong to the computer, so signing out keeps them.
//
// Reading is forgiving key by key: a value of the wrong kind costs only its
// own key (recorded in the error log), never the keys after it. Writing is
// coalesced: changes made while a write is under way (a pane being dragged)
// go out together in one more write of the latest state.

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "data/async/shared_run.h"
#include "design/quorvel_appearance.h"
#include "desktop/native/platform_values.h"
#include "desktop/navigation/desktop_route.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "state/stored_text.h"

namespace quorvel {

class LocalStore;

enum class ThemeMode { system, light, dark };
QString themeModeName(ThemeMode mode);

class PreferencesController : public ChangeNotifier {
  Q_OBJECT

 public:
  static inline const QString storeKey = QStringLiteral("desktop_preferences");
  static inline const QString defaultAccent = QStringLiteral("#0079BC");

  // Where the object is kept; the local store's key-value table in the
  // application, a map in tests of the views above.
  using Storage = StoredText;
  static Storage storeOf(LocalStore& store);

  explicit PreferencesController(Storage storage, QObject* parent = nullptr);

  // Reads the stored object once; nothing stored keeps the defaults.
  QCoro::Task<> load();

  // Runs the change on the controller, notifies and saves, whether or not
  // anything changed. Completes when a write holding the change is stored,
  // and fails with that write.
  QCoro::Task<> update(std::function<void(PreferencesController&)> change);
  // These take a value only when it is valid and differs from the stored one.
  QCoro::Task<> setPaneWidth(QString key, double width);
  QCoro::Task<> setWritingPreviewOpen(bool open);
  QCoro::Task<> setNoteEditorMode(QString mode);
  QCoro::Task<> setProjectsLayout(QString layout);
  QCoro::Task<> setProjectsSort(QString sort);
  // Stores a project's last mode and saves, without notifying: only the
  // navigator reads it, at start.
  QCoro::Task<> rememberMode(QString projectId, WorkspaceMode mode);

  [[nodiscard]] QuorvelAppearance appearance() const;
  // The whole object as it is written.
  [[nodiscard]] Json toJson() const;
  // Completes when every change made so far is stored (or its write failed).
  QCoro::Task<> flush();
  [[nodiscard]] int writesStarted() const { return _writesStarted; }

  ThemeMode themeMode = ThemeMode::system;
  QuorvelDensity density = QuorvelDensity::comfortable;
  QuorvelTextSize textSize = QuorvelTextSize::normal;
  QuorvelReadingFont readingFont = QuorvelReadingFont::sans;
  QString accent = defaultAccent;
  bool appearanceUnsynced = false;
  bool keepSyncingInTray = true;
  bool launchAtLogin = false;
  bool quickCapture = true;
  GlobalShortcut captureShortcut = GlobalShortcut::quickCapture();
  bool watchFolder = false;
  std::optional<QString> watchPath;
  std::optional<QString> watchAccess;
  std::optional<QString> watchProject;
  bool keepOpenedPdfs = false;
  bool desktopNotifications = true;
  bool notifyProcessing = true;
  bool notifyMentions = true;
  bool sidePanelOpen = true;
  std::optional<QDateTime> lastUpdateCheck;
  QMap<QString, double> paneWidths;
  QString projectsLayout = QStringLiteral("grid");
  QString projectsSort = QStringLiteral("recent");
  bool writingPreviewOpen = true;
  QString noteEditorMode = QStringLiteral("rich");
  QHash<QString, WorkspaceMode> lastModes;

 private:
  void read(const Json& object);
  QCoro::Task<> save();
  QCoro::Task<> drain(SharedRun<> run);

  Storage _storage;
  // Set when the fields changed after the last write began.
  bool _dirty = false;
  std::optional<SharedRun<>> _drain;
  int _writesStarted = 0;
};

}  // namespace quorvel
