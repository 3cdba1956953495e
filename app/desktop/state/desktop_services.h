#pragma once

// The one object through which desktop views and coordinators reach the
// long-lived parts of the application: the service API, the application
// controller, the navigator, the preferences, the toasts and the platform,
// the feedback draft, the open document's title and the member photo cache.
// Other long-lived coordinators are registered by their type and looked up
// by type; a registration is never removed, a later sign-in replaces it.
// It is also the desktop's AppHost, and it reacts to two application events
// itself: a sign-out (the feedback draft is cleared and the navigator goes
// back to the connect page) and a notice (shown once as a toast).

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <typeindex>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/state/palette_controller.h"
#include "desktop/state/workspace_chrome.h"
#include "features/account/app_controllers.h"
#include "models/change_notifier.h"
#include "state/app_host.h"
#include "state/observable.h"

class QWidget;

namespace quorvel {

class AppController;
class DesktopAccountController;
class DesktopNavigator;
class FeedbackDraft;
class PreferencesController;
class QuorvelApi;
class ToastController;

// Members' profile photos, fetched once per member and kept until sign-out;
// a failed fetch is remembered as no photo.
class MemberPhotos {
 public:
  using Fetch = std::function<QCoro::Task<QByteArray>(QString projectId, QString userId)>;
  explicit MemberPhotos(Fetch fetch) : _fetch(std::move(fetch)) {}

  // None at once when the member has no photo or an id is empty; every caller
  // for the same member shares one fetch.
  QCoro::Task<std::optional<QImage>> photo(QString projectId, QString userId, bool hasPhoto);
  void clear() { _entries.clear(); }
  [[nodiscard]] qsizetype size() const { return static_cast<qsizetype>(_entries.size()); }

 private:
  static QCoro::Task<> load(Fetch fetch, QString projectId, QString userId,
                            SharedRun<std::optional<QImage>> run);

  Fetch _fetch;
  std::map<std::pair<QString, QString>, SharedRun<std::optional<QImage>>> _entries;
};

class DesktopServices : public ChangeNotifier, public AppHost {
  Q_OBJECT

 public:
  // How long openProject waits for the project's landing mode.
  static constexpr Clock::Duration landingTimeout = std::chrono::milliseconds(1500);
  // Opens http and https addresses in the browser and mailto addresses in
  // the mail program; tests record them.
  using WebOpener = std::function<bool(const QUrl& address)>;
  using TextCopier = std::function<void(const QString& text)>;

  DesktopServices(QuorvelApi& api, AppController& app, DesktopNavigator& navigator, DesktopPlatform* platform,
                  PreferencesController& preferences, ToastController& toasts, Clock& clock = Clock::system(),
                  QObject* parent = nullptr);
  ~DesktopServices() override;

  // The locator of the view tree a widget belongs to (the nearest ancestor
  // that was given one with provideTo), or null. Reading it subscribes the
  // caller to nothing.
  static DesktopServices* of(const QWidget* widget);
  // Makes this locator the one of `root` and everything below it.
  void provideTo(QWidget* root);

  // The facade, for the composition root and the window-wide coordinators
  // it makes; views get their controllers from controllers() or from their
  // project's session.
  [[nodiscard]] QuorvelApi& api() const { return _api; }
  // The recipes of the controllers that belong to no one project.
  [[nodiscard]] const AppControllers& controllers() const { return _controllers; }
  [[nodiscard]] AppController& app() const { return _app; }
  [[nodiscard]] DesktopNavigator& navigator() const { return _navigator; }
  [[nodiscard]] DesktopPlatform* platform() const { return _platform; }
  [[nodiscard]] PreferencesController& preferences() const { return _preferences; }
  [[nodiscard]] ToastController& toasts() const { return _toasts; }
  [[nodiscard]] Clock& clock() const { return _clock; }
  [[nodiscard]] FeedbackDraft& feedbackDraft() const { return *_feedbackDraft; }
  // Set by the feedback sender while its dialog opens or shows.
  bool feedbackOpen = false;
  // The open document's title; the reader sets and clears it, the shell puts
  // it in the window title.
  [[nodiscard]] Observable<std::optional<QString>>& documentTitle() { return _documentTitle; }
  [[nodiscard]] MemberPhotos& memberPhotos();
  // What the active page claims in the chrome, and whether the palette is open.
  [[nodiscard]] WorkspaceChrome& workspaceChrome() const { return *_workspaceChrome; }
  [[nodiscard]] PaletteController& palette() const { return *_palette; }

  // Stores the object under T, replacing an earlier one; answers it.
  template <class T>
  T* registerAs(std::shared_ptr<T> object) {
    T* raw = object.get();
    _registry.insert_or_assign(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(object)));
    return raw;
  }
  // The object stored under T, or null.
  template <class T>
  [[nodiscard]] T* lookup() const {
    const auto found = _registry.find(std::type_index(typeid(T)));
    return found == _registry.end() ? nullptr : static_cast<T*>(found->second.get());
  }

  // AppHost.
  void open(const LinkTarget& target) override;
  bool openWeb(const QUrl& address) override;
  bool openMail(const QUrl& address) override;
  using AppHost::showMessage;
  // A toast; an error one stays 7 s, others the toasts' default.
  void showMessage(const QString& text, const MessageOptions& options) override;
  void notify(const QString& title, const QString& text, bool error) override;
  void copyText(const QString& text) override;
  // There is no share sheet on the desktop: the text goes to the clipboard.
  void shareText(const QString& text) override;
  QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes,
                                               QStringList extensions) override;

  // Opens a project at its landing mode: the project's own choice when the
  // service answers within 1.5 s, else the mode last used there (library
  // when none). Never fails.
  QCoro::Task<> openProject(QString projectId);
  // The project of the navigator's current route.
  [[nodiscard]] std::optional<QString> openProjectId() const;
  // Whether this user may add PDFs to a cached, live project.
  [[nodiscard]] bool canImportPdfs(const QString& projectId) const;
  // The signed-in account's controller, made on the first request of a
  // sign-in (the signed-in coordinators ask first) and the same object for
  // every later one until stopAccount.
  [[nodiscard]] DesktopAccountController& account();
  // Makes the account's controller now when it does not exist yet, so views
  // made afterwards find it.
  void startAccount();
  // Null until the first request of this sign-in.
  [[nodiscard]] DesktopAccountController* existingAccount() const;
  // Ends what belongs to one sign-in: the member photo cache and the desktop
  // account controller, which is disposed and forgotten.
  void stopAccount();

  void setWebOpener(WebOpener opener) { _webOpener = std::move(opener); }
  void setTextCopier(TextCopier copier) { _textCopier = std::move(copier); }

 private:
  void onCore();
  void onNotice();
  QCoro::Task<WorkspaceMode> landingMode(QString projectId);

  QuorvelApi& _api;
  AppController& _app;
  AppControllers _controllers;
  DesktopNavigator& _navigator;
  QPointer<DesktopPlatform> _platform;
  PreferencesController& _preferences;
  ToastController& _toasts;
  Clock& _clock;
  bool _wasSignedIn = false;
  std::unique_ptr<FeedbackDraft> _feedbackDraft;
  Observable<std::optional<QString>> _documentTitle;
  std::unique_ptr<MemberPhotos> _memberPhotos;
  // Deleted later: views that listen to it may be on the stack.
  QPointer<DesktopAccountController> _account;
  std::unique_ptr<WorkspaceChrome> _workspaceChrome = std::make_unique<WorkspaceChrome>();
  std::unique_ptr<PaletteController> _palette = std::make_unique<PaletteController>();
  std::map<std::type_index, std::shared_ptr<void>> _registry;
  WebOpener _webOpener;
  TextCopier _textCopier;
};

}  // namespace quorvel
