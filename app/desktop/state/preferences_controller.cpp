/*
 * Keeps the desktop preferences as one JSON object in the local store and mirrors it in the
 * controller's fields. Loading parses the stored text and hands it to read(), which takes over
 * each usable value by itself. A setter changes its field first and then awaits save(), which
 * marks the state dirty and joins or starts a single drain. That drain writes the complete object
 * from toJson() and repeats while changes arrive during a write. Keys and value names must
 * therefore agree between read(), toJson() and the setters' checks.
 */
#include "desktop/state/preferences_controller.h"

#include <cmath>
#include <stdexcept>

#include "data/async/owner_guard.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

// A stored value of the wrong kind under a key whose read rule needs text.
class MistypedPreference : public std::runtime_error {
 public:
  explicit MistypedPreference(const char* key)
      : std::runtime_error(std::string("The stored desktop preference \"") + key + "\" is not text.") {}
};

// A missing key and a stored null look the same to callers. The result refers into the object or
// to the shared null, so the object must outlive it.
const Json& member(const Json& object, const char* key) {
  static const Json null;
  const auto found = object.find(key);
  return found == object.end() ? null : *found;
}

// Text or null; anything else is recorded and read as absent, so the keys
// after it are still read.
std::optional<QString> textOrNull(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  // The exception is built only to be logged; nothing is thrown, so reading goes on.
  if (!value.is_null()) logControllerError(std::make_exception_ptr(MistypedPreference(key)));
  return std::nullopt;
}

// Quiet counterpart of textOrNull: a value of the wrong kind counts as absent and leaves no log
// entry.
std::optional<QString> textOnly(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) return std::nullopt;
  return QString::fromStdString(value.get<std::string>());
}

// Lets the call site choose the default. With "tray" missing or stored as "no", !exactly(object,
// "tray", false) gives true, while exactly(object, "login", true) gives false for a missing
// "login".
bool exactly(const Json& object, const char* key, bool wanted) {
  const Json& value = member(object, key);
  return value.is_boolean() && value.get<bool>() == wanted;
}

Json optionalText(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(); }

}  // namespace

// These names are the stored form. read() matches only "light" and "dark"; "system" leaves
// themeMode as it was.
QString themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return QStringLiteral("light");
    case ThemeMode::dark:
      return QStringLiteral("dark");
    case ThemeMode::system:
      break;
  }
  return QStringLiteral("system");
}

PreferencesController::Storage PreferencesController::storeOf(LocalStore& store) {
  // The store belongs to the application services, which outlive the
  // desktop and its preferences.
  return storedTextOf(store, storeKey);
}

PreferencesController::PreferencesController(Storage storage, QObject* parent)
    : ChangeNotifier(parent), _storage(std::move(storage)) {}

QCoro::Task<> PreferencesController::load() {
  const OwnerGuard guard(this);
  const std::optional<QString> stored = co_await _storage.read();
  // The controller may have been destroyed while the read was suspended, so the guard comes before
  // any use of its fields. With nothing stored, the fields keep their values.
  if (!guard || !stored) co_return;
  Json object;
  try {
    object = Json::parse(stored->toStdString());
    if (!object.is_object()) throw std::runtime_error("The stored desktop preferences are not an object.");
  } catch (...) {
    // Malformed text or a non-object is logged and the current values stay; the next save replaces
    // that text. A failure of the storage read itself lies outside this try and reaches the
    // caller.
    logControllerError(std::current_exception());
    co_return;
  }
  read(object);
}

void PreferencesController::read(const Json& object) {
  if (const auto theme = textOnly(object, "theme")) {
    if (*theme == QStringLiteral("light")) themeMode = ThemeMode::light;
    if (*theme == QStringLiteral("dark")) themeMode = ThemeMode::dark;
  }
  if (const auto text = textOrNull(object, "density")) density = QuorvelDensity::fromWire(*text);
  if (const auto text = textOrNull(object, "text_size")) textSize = QuorvelTextSize::fromWire(*text);
  if (const auto text = textOrNull(object, "reading_font")) readingFont = QuorvelReadingFont::fromWire(*text);
  if (const auto text = textOnly(object, "accent"); text && isAccentHex(*text)) accent = *text;
  appearanceUnsynced = exactly(object, "appearance_unsynced", true);
  keepSyncingInTray = !exactly(object, "tray", false);
  launchAtLogin = exactly(object, "login", true);
  quickCapture = !exactly(object, "capture", false);
  if (const auto text = textOrNull(object, "capture_key")) {
    // Text that yields no shortcut leaves the current one in place.
    if (const auto shortcut = GlobalShortcut::fromStorage(*text)) captureShortcut = *shortcut;
  }
  watchFolder = exactly(object, "watch", true);
  // Unlike the settings above, these three are assigned even when absent, so a missing key clears
  // them.
  watchPath = textOrNull(object, "watch_path");
  watchAccess = textOrNull(object, "watch_access");
  watchProject = textOrNull(object, "watch_project");
  keepOpenedPdfs = exactly(object, "keep_opened", true);
  desktopNotifications = !exactly(object, "notify", false);
  notifyProcessing = !exactly(object, "notify_processing", false);
  notifyMentions = !exactly(object, "notify_mentions", false);
  sidePanelOpen = !exactly(object, "side_panel", false);
  // Milliseconds since the epoch in UTC, shown as local time. Null, text and fractions such as 1.5
  // are passed over.
  if (const Json& check = member(object, "update_check"); check.is_number_integer()) {
    lastUpdateCheck = QDateTime::fromMSecsSinceEpoch(check.get<qint64>(), Qt::UTC).toLocalTime();
  }
  if (const Json& widths = member(object, "pane_widths"); widths.is_object()) {
    for (const auto& [key, value] : widths.items()) {
      if (!value.is_number()) continue;
      const double width = value.get<double>();
      // Same bounds as setPaneWidth(): a stored 0 or -20 is skipped and the other panes are still
      // read.
      if (std::isfinite(width) && width > 0) paneWidths.insert(QString::fromStdString(key), width);
    }
  }
  if (const auto layout = textOnly(object, "projects_layout");
      layout && (*layout == QStringLiteral("grid") || *layout == QStringLiteral("list"))) {
    projectsLayout = *layout;
  }
  if (const auto sort = textOnly(object, "projects_sort");
      sort && (*sort == QStringLiteral("recent") || *sort == QStringLiteral("name") ||
               *sort == QStringLiteral("papers"))) {
    projectsSort = *sort;
  }
  writingPreviewOpen = !exactly(object, "writing_preview", false);
  if (textOnly(object, "note_editor") == QStringLiteral("markdown"))
    noteEditorMode = QStringLiteral("markdown");
  if (const Json& modes = member(object, "last_modes"); modes.is_object()) {
    for (const auto& [key, value] : modes.items()) {
      if (!value.is_string()) continue;
      // An unrecognised mode drops only its own entry.
      if (const auto mode = workspaceModeFromStored(QString::fromStdString(value.get<std::string>()))) {
        lastModes.insert(QString::fromStdString(key), *mode);
      }
    }
  }
}

// Builds the object afresh, so a stored key that is not listed here disappears with the next save.
Json PreferencesController::toJson() const {
  Json widths = Json::object();
  for (auto it = paneWidths.begin(); it != paneWidths.end(); ++it)
    widths[it.key().toStdString()] = it.value();
  Json modes = Json::object();
  for (auto it = lastModes.begin(); it != lastModes.end(); ++it) {
    modes[it.key().toStdString()] = workspaceModeName(it.value()).toStdString();
  }
  Json object = Json::object();
  object["theme"] = themeModeName(themeMode).toStdString();
  object["density"] = density.key().toStdString();
  object["text_size"] = textSize.key().toStdString();
  object["reading_font"] = readingFont.key().toStdString();
  object["accent"] = accent.toStdString();
  object["appearance_unsynced"] = appearanceUnsynced;
  object["tray"] = keepSyncingInTray;
  object["login"] = launchAtLogin;
  object["capture"] = quickCapture;
  object["capture_key"] = captureShortcut.storageValue().toStdString();
  object["watch"] = watchFolder;
  object["watch_path"] = optionalText(watchPath);
  object["watch_access"] = optionalText(watchAccess);
  object["watch_project"] = optionalText(watchProject);
  object["keep_opened"] = keepOpenedPdfs;
  object["notify"] = desktopNotifications;
  object["notify_processing"] = notifyProcessing;
  object["notify_mentions"] = notifyMentions;
  object["side_panel"] = sidePanelOpen;
  // Null stands for no recorded check; read() ignores it because it is not an integer.
  object["update_check"] = lastUpdateCheck ? Json(lastUpdateCheck->toMSecsSinceEpoch()) : Json();
  object["pane_widths"] = std::move(widths);
  object["projects_layout"] = projectsLayout.toStdString();
  object["projects_sort"] = projectsSort.toStdString();
  object["writing_preview"] = writingPreviewOpen;
  object["note_editor"] = noteEditorMode.toStdString();
  object["last_modes"] = std::move(modes);
  return object;
}

QuorvelAppearance PreferencesController::appearance() const {
  return {density, textSize, readingFont, accent};
}

// The change is applied unchecked, and listeners are told before the write begins. It notifies and
// saves even if the callback altered nothing.
QCoro::Task<> PreferencesController::update(std::function<void(PreferencesController&)> change) {
  change(*this);
  notifyListeners();
  co_await save();
}

QCoro::Task<> PreferencesController::setPaneWidth(QString key, double width) {
  if (!std::isfinite(width) || width <= 0) co_return;
  // An exact comparison: repeating 240 costs no write, while 240.5 counts as a change.
  if (const auto known = paneWidths.find(key); known != paneWidths.end() && *known == width) co_return;
  paneWidths.insert(key, width);
  notifyListeners();
  co_await save();
}

QCoro::Task<> PreferencesController::setWritingPreviewOpen(bool open) {
  if (writingPreviewOpen == open) co_return;
  writingPreviewOpen = open;
  notifyListeners();
  co_await save();
}

QCoro::Task<> PreferencesController::setNoteEditorMode(QString mode) {
  // Unknown names are refused before the field changes, so they never reach listeners or the
  // store.
  if (mode != QStringLiteral("rich") && mode != QStringLiteral("markdown")) co_return;
  if (noteEditorMode == mode) co_return;
  noteEditorMode = mode;
  notifyListeners();
  co_await save();
}

QCoro::Task<> PreferencesController::setProjectsLayout(QString layout) {
  if (layout != QStringLiteral("grid") && layout != QStringLiteral("list")) co_return;
  if (projectsLayout == layout) co_return;
  projectsLayout = layout;
  notifyListeners();
  co_await save();
}

QCoro::Task<> PreferencesController::setProjectsSort(QString sort) {
  if (sort != QStringLiteral("recent") && sort != QStringLiteral("name") &&
      sort != QStringLiteral("papers")) {
    co_return;
  }
  if (projectsSort == sort) co_return;
  projectsSort = sort;
  notifyListeners();
  co_await save();
}

// Replaces the project's earlier mode and saves without notifying listeners, even when the mode is
// the same.
QCoro::Task<> PreferencesController::rememberMode(QString projectId, WorkspaceMode mode) {
  lastModes.insert(projectId, mode);
  co_await save();
}

QCoro::Task<> PreferencesController::save() {
  _dirty = true;
  // A local copy, because the drain clears _drain when it ends, possibly before the await below.
  std::optional<SharedRun<>> run = _drain;
  if (!run) {
    // Taken before the drain starts: a store that answers at once ends the
    // run before drain() returns.
    run.emplace();
    _drain = run;
    // Runs on by itself; every caller joins the run that stores its change.
    startDetached(drain(*run));
  }
  co_await run->result();
}

// Waits for the run in progress and starts none; returns at once when idle.
QCoro::Task<> PreferencesController::flush() {
  if (!_drain) co_return;
  const SharedRun<> run = *_drain;
  co_await run.result();
}

QCoro::Task<> PreferencesController::drain(SharedRun<> run) {
  const OwnerGuard guard(this);
  std::exception_ptr failure;
  while (guard && _dirty) {
    // Cleared before the snapshot, so a change made during the write sets it again and earns
    // another pass. Three changes during one write lead to a single further write; clearing it
    // afterwards would lose them.
    _dirty = false;
    // The whole object of this moment; later changes make the next pass.
    QString text = QString::fromStdString(toJson().dump());
    ++_writesStarted;
    // Copied into the coroutine, so the callable stays alive if the controller is destroyed during
    // the write.
    const auto write = _storage.write;
    try {
      co_await write(std::move(text));
    } catch (...) {
      // A failure ends the run without a retry. The fields keep their values, and a later save
      // writes them all again.
      failure = std::current_exception();
      break;
    }
  }
  // Cleared before the run is settled, so a waiter that resumes and saves again starts a new run
  // instead of joining the finished one.
  if (guard) _drain.reset();
  // Settled even when the controller is gone, since callers may still be waiting on their copies
  // of the run.
  if (failure) {
    run.fail(failure);
  } else {
    run.finish();
  }
}

}  // namespace quorvel

#include "moc_preferences_controller.cpp"
