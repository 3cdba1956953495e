/*
 * Applies settings to the stored preferences and, where they are shared, to the account service or
 * the operating system. Each appearance setter builds a one-key patch and a matching local change
 * and hands both to saveAppearance, which stores first and sends afterwards. The stored
 * appearanceUnsynced mark ties this to loading: saveAppearance sets it, and syncAppearance reads
 * it to choose whether to send or to adopt. loadSettings runs the base load, the login check and
 * that sync in order, then notifies. The controller can go away during a wait, so coroutines that
 * use its members after one check a guard or a QPointer first.
 */
#include "desktop/state/desktop_account_controller.h"

#include "data/async/owner_guard.h"
#include "desktop/native/desktop_platform.h"
#include "models/wire/account_wire.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

// Every change that captures more than a plain value is named before its
// co_await: GCC 12 keeps a lambda temporary of the awaited call in the
// coroutine frame and destroys what it owns twice.
using PreferencesChange = std::function<void(PreferencesController&)>;

// A one-key patch. Made by a function, not braced in the co_await: GCC 12
// cannot keep a braced JSON temporary alive across the suspension.
Json oneKey(const char* key, const std::string& value) {
  // For example, the key "theme" with the value "dark" gives {"theme": "dark"}, so the other
  // appearance keys stay out of the request.
  Json patch = Json::object();
  patch[key] = value;
  return patch;
}

// The service's theme when it is one of the three exact texts.
std::optional<ThemeMode> serviceTheme(const std::optional<QString>& text) {
  // The comparison is case-sensitive: "dark" is recognised, while "Dark" or a missing text gives
  // no value and lets the caller keep the local theme.
  for (const ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
    if (text && *text == themeModeName(mode)) return mode;
  }
  return std::nullopt;
}

}  // namespace

DesktopAccountController::DesktopAccountController(QuorvelApi& api, AppController& app,
                                                   PreferencesController& preferences,
                                                   DesktopPlatform* platform, QObject* parent)
    : AccountController(api, app, parent), _preferences(preferences), _platform(platform) {}

// The keys must stay the same as those the single setters send, or a full send would not repair a
// failed single one. The accent is put in upper case here because an adopted accent is stored in
// the service's spelling.
Json DesktopAccountController::appearancePatch() const {
  return Json{{"theme", themeModeName(_preferences.themeMode).toStdString()},
              {"density", _preferences.density.key().toStdString()},
              {"font_size", _preferences.textSize.key().toStdString()},
              {"reading_font", _preferences.readingFont.key().toStdString()},
              {"accent_color", _preferences.accent.toUpper().toStdString()}};
}

// Shared path of the five appearance setters. The patch goes to the service and the function makes
// the same change in the stored preferences, so both must describe the same value.
QCoro::Task<> DesktopAccountController::saveAppearance(Json patch,
                                                       std::function<void(PreferencesController&)> apply) {
  const OwnerGuard guard(this);
  // The new look holds at once; a failure to store it here passes on.
  const PreferencesChange marked = [apply](PreferencesController& stored) {
    apply(stored);
    // Set in the same update as the new value, so the value is not stored without its mark. If the
    // program ends before the service answers, the next load still finds the mark and sends the
    // appearance.
    stored.appearanceUnsynced = true;
  };
  // If storing throws, the coroutine ends here: nothing is counted as in flight and nothing is
  // sent.
  co_await _preferences.update(marked);
  if (!guard) co_return;
  // "Unsynced" may be cleared only once every change made here has been
  // confirmed: an earlier change answered while a later one is still on its
  // way (or after it failed) must not mark the later one as kept.
  ++_appearanceInFlight;
  // What the coroutine needs comes in as parameters, because these are kept in its own frame; a
  // capture would live in the lambda object instead.
  auto send = [](QPointer<DesktopAccountController> self, Json change) -> QCoro::Task<> {
    co_await self->sendPreferences(std::move(change));
  };
  const auto sent = co_await awaitLogged(guard, send(this, std::move(patch)));
  if (!guard || !sent) co_return;
  // Counted down before the result is looked at, since a refused patch is no longer on its way
  // either.
  --_appearanceInFlight;
  if (!sent->ok()) {
    // Left unsynced: the next account load sends the whole appearance.
    _appearanceMissed = true;
    if (recordAccountScope(sent->error())) notify();
    co_return;
  }
  // Example: theme and density are both on their way, so the count is 2. The theme's confirmation
  // brings it to 1 and the mark stays. If the density is then refused, the count is 0 but
  // _appearanceMissed is set, and a later confirmed accent still returns here. Only a full send
  // from syncAppearance resets that flag.
  if (_appearanceInFlight > 0 || _appearanceMissed) co_return;
  auto confirm = [](QPointer<DesktopAccountController> self) -> QCoro::Task<> {
    auto synced = [](PreferencesController& stored) { stored.appearanceUnsynced = false; };
    co_await self->_preferences.update(synced);
  };
  co_await awaitLogged(guard, confirm(this));
}

QCoro::Task<> DesktopAccountController::setTheme(ThemeMode theme) {
  auto change = [theme](PreferencesController& stored) { stored.themeMode = theme; };
  co_await saveAppearance(oneKey("theme", themeModeName(theme).toStdString()), change);
}

QCoro::Task<> DesktopAccountController::setDensity(QuorvelDensity density) {
  auto change = [density](PreferencesController& stored) { stored.density = density; };
  co_await saveAppearance(oneKey("density", density.key().toStdString()), change);
}

// The service calls this value font_size, while the preferences call it textSize; the stored key
// is used for both the patch here and the full one.
QCoro::Task<> DesktopAccountController::setTextSize(QuorvelTextSize textSize) {
  auto change = [textSize](PreferencesController& stored) { stored.textSize = textSize; };
  co_await saveAppearance(oneKey("font_size", textSize.key().toStdString()), change);
}

QCoro::Task<> DesktopAccountController::setReadingFont(QuorvelReadingFont font) {
  auto change = [font](PreferencesController& stored) { stored.readingFont = font; };
  co_await saveAppearance(oneKey("reading_font", font.key().toStdString()), change);
}

QCoro::Task<> DesktopAccountController::setAccent(QString hex) {
  // Converted once so that the stored and the sent accent are spelt alike: "#2c5fa8" is kept and
  // sent as "#2C5FA8".
  const QString upper = hex.toUpper();
  PreferencesChange apply = [upper](PreferencesController& stored) { stored.accent = upper; };
  co_await saveAppearance(oneKey("accent_color", upper.toStdString()), std::move(apply));
}

QCoro::Task<> DesktopAccountController::syncAppearance() {
  const OwnerGuard guard(this);
  auto sync = [](QPointer<DesktopAccountController> self) -> QCoro::Task<> {
    PreferencesController& preferences = self->_preferences;
    // The mark decides the direction for all five values together; local and service values are
    // not merged key by key. If the send throws, the mark stays set and a later load tries again.
    if (preferences.appearanceUnsynced) {
      // This computer holds a change the service has not confirmed: it wins.
      co_await self->sendPreferences(self->appearancePatch());
      if (!self) co_return;
      // A change sent meanwhile settles "unsynced" itself when it answers.
      if (self->_appearanceInFlight > 0) co_return;
      self->_appearanceMissed = false;
      auto change = [](PreferencesController& stored) { stored.appearanceUnsynced = false; };
      co_await preferences.update(change);
      co_return;
    }
    const Json answer = co_await self->fetchPreferences();
    if (!self) co_return;
    const UserPreferencesWire wire(shareJson(answer));
    const ThemeMode theme = serviceTheme(wire.theme()).value_or(preferences.themeMode);
    // A missing density, text size or font goes through fromWire and does not fall back on the
    // local value, unlike theme and accent. A record without a density therefore turns a local
    // "spacious" into "comfortable".
    const QuorvelDensity density = QuorvelDensity::fromWire(wire.density().value_or(QString()));
    const QuorvelTextSize textSize = QuorvelTextSize::fromWire(wire.fontSize().value_or(QString()));
    const QuorvelReadingFont font = QuorvelReadingFont::fromWire(wire.readingFont().value_or(QString()));
    const std::optional<QString> accentColor = wire.accentColor();
    // A text that isAccentHex rejects, such as "not a colour", leaves the local accent in place.
    const QString accent = accentColor && isAccentHex(*accentColor) ? *accentColor : preferences.accent;
    // Avoids a write when nothing differs. Case is ignored for the accent, so "#2f6b4f" from the
    // service counts as equal to a stored "#2F6B4F".
    if (theme == preferences.themeMode && density == preferences.density &&
        textSize == preferences.textSize && font == preferences.readingFont &&
        accent.compare(preferences.accent, Qt::CaseInsensitive) == 0)
      co_return;
    const PreferencesChange adopt = [=](PreferencesController& stored) {
      stored.themeMode = theme;
      stored.density = density;
      stored.textSize = textSize;
      stored.readingFont = font;
      stored.accent = accent;
    };
    co_await preferences.update(adopt);
  };
  const auto synced = co_await awaitLogged(guard, sync(this));
  // No notify here, as loadSettings, the caller, sends one right after this returns.
  if (synced && !synced->ok()) recordAccountScope(synced->error());
}

QCoro::Task<> DesktopAccountController::checkLaunchAtLogin() {
  const OwnerGuard guard(this);
  // Without a platform the stored preference is left alone and _launchAtLoginSupported keeps its
  // initial true.
  if (!_platform) co_return;
  auto check = [](QPointer<DesktopAccountController> self) -> QCoro::Task<> {
    const bool supported = co_await self->_platform->launchAtLoginSupported();
    if (!self) co_return;
    self->_launchAtLoginSupported = supported;
    // The platform is held by a QPointer and may have gone during the wait, so it is checked again
    // before the second question.
    if (!supported || !self->_platform) co_return;
    bool enabled = false;
    try {
      enabled = co_await self->_platform->launchAtLoginEnabled();
    } catch (...) {
      // A query that fails counts as "not registered", so a stored true becomes false below.
      enabled = false;
    }
    if (!self) co_return;
    // The operating system's registration wins over the stored preference.
    auto change = [enabled](PreferencesController& stored) { stored.launchAtLogin = enabled; };
    if (enabled != self->_preferences.launchAtLogin) co_await self->_preferences.update(change);
  };
  const auto checked = co_await awaitLogged(guard, check(this));
  (void)checked;
}

// The order matters: an exception from the base load skips both desktop steps, and the final
// notify comes after the login state and the appearance have settled, so listeners read the
// finished values.
QCoro::Task<> DesktopAccountController::loadSettings() {
  const OwnerGuard guard(this);
  co_await AccountController::loadSettings();
  if (!guard) co_return;
  co_await checkLaunchAtLogin();
  if (!guard) co_return;
  co_await syncAppearance();
  if (!guard) co_return;
  notify();
}

QCoro::Task<> DesktopAccountController::setLaunchAtLogin(bool on) {
  const OwnerGuard guard(this);
  // The platform is asked before anything is stored. If it throws, the preference keeps its old
  // value and the caller receives the exception.
  if (_platform) co_await _platform->setLaunchAtLogin(on);
  if (!guard) co_return;
  auto change = [on](PreferencesController& stored) { stored.launchAtLogin = on; };
  co_await _preferences.update(change);
}

QCoro::Task<> DesktopAccountController::setKeepSyncingInTray(bool on) {
  auto change = [on](PreferencesController& stored) { stored.keepSyncingInTray = on; };
  co_await _preferences.update(change);
}

QCoro::Task<> DesktopAccountController::setQuickCaptureEnabled(bool on) {
  auto change = [on](PreferencesController& stored) { stored.quickCapture = on; };
  co_await _preferences.update(change);
}

QCoro::Task<> DesktopAccountController::setDesktopNotifications(bool on) {
  auto change = [on](PreferencesController& stored) { stored.desktopNotifications = on; };
  co_await _preferences.update(change);
}

QCoro::Task<> DesktopAccountController::setKeepOpenedPdfs(bool on) {
  auto change = [on](PreferencesController& stored) { stored.keepOpenedPdfs = on; };
  co_await _preferences.update(change);
}

QCoro::Task<> DesktopAccountController::setWatchFolderEnabled(bool on) {
  // Changes only the switch. The path, the kept access and the project stay stored, so watching
  // can be paused and resumed without choosing the folder again.
  auto change = [on](PreferencesController& stored) { stored.watchFolder = on; };
  co_await _preferences.update(change);
}

QCoro::Task<> DesktopAccountController::changeWatchFolder(QString path, QString projectId) {
  const OwnerGuard guard(this);
  std::optional<QString> access;
  if (_platform) {
    // Without kept access the folder is still watched while the program runs.
    const auto kept = co_await awaitLogged(guard, _platform->retainAccess(path));
    if (!kept) co_return;
    if (kept->ok()) access = kept->value();
  }
  const PreferencesChange watch = [path, access, projectId](PreferencesController& stored) {
    stored.watchPath = path;
    // Written even when empty: access kept for the previous folder must not remain beside the new
    // path.
    stored.watchAccess = access;
    stored.watchProject = projectId;
    // Choosing a folder also turns watching on, even if it was paused before.
    stored.watchFolder = true;
  };
  co_await _preferences.update(watch);
}

// Unlike switching the folder off, this forgets it. All four values go in one update, so no path
// is left stored without its switch, or the other way round.
QCoro::Task<> DesktopAccountController::clearWatchFolder() {
  auto change = [](PreferencesController& stored) {
    stored.watchFolder = false;
    stored.watchPath.reset();
    stored.watchAccess.reset();
    stored.watchProject.reset();
  };
  co_await _preferences.update(change);
}

QCoro::Task<> DesktopAccountController::setMentionsAndReplies(bool on) {
  const OwnerGuard guard(this);
  // The base class goes first because it talks to the service. When that throws, the line storing
  // notifyMentions is not reached and the local switch still matches the account.
  co_await AccountController::setMentionsAndReplies(on);
  if (!guard) co_return;
  auto change = [on](PreferencesController& stored) { stored.notifyMentions = on; };
  co_await _preferences.update(change);
}

QCoro::Task<> DesktopAccountController::setProcessingFinished(bool on) {
  const OwnerGuard guard(this);
  // Same order as setMentionsAndReplies: the local copy follows only after the base call has
  // returned without an exception.
  co_await AccountController::setProcessingFinished(on);
  if (!guard) co_return;
  auto change = [on](PreferencesController& stored) { stored.notifyProcessing = on; };
  co_await _preferences.update(change);
}

}  // namespace quorvel

#include "moc_desktop_account_controller.cpp"
