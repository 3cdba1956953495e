/*
 * Builds the dialogs that send papers to Zotero or Notion and shows each on a modal route. A
 * change in the send controller or the app calls rebuild(), which makes a new body and footer from
 * the controller's state, so anything that must last belongs in the controller or the dialog, not
 * in the body's widgets. statusBody() gets the first say on what is shown, and the service's own
 * form or connect page follows when it returns null. The route ends with a bool, where true asks
 * for the file export instead. Once it has ended, closing() tells the user about a send that goes
 * on and disposes of the controller.
 */
#include "desktop/pages/imports/integration_send_dialogs.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "desktop/native/desktop_platform.h"
#include "desktop/pages/library/cite_export_dialog.h"
#include "desktop/pages/library/library_select.h"
#include "desktop/shell/sign_out_dialog.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/tab_chain.h"
#include "features/imports/integration_send_controllers.h"
#include "features/projects/project_controllers.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The name is read as Latin-1 and becomes the object name by which the box can be found.
QWidget* column(const char* name) {
  auto* box = new QWidget;
  box->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 4, 0);
  layout->setSpacing(12);
  return box;
}

// The colour is worked out from the tokens of the type handed in, so no fixed colour is stored
// here.
QWidget* plainText(const QString& text) {
  return new TextLabel(
      text, [](const QuorvelType& type) { return type.small().withColour(type.tokens().inkSecondary); });
}

QWidget* tryAgain(const QString& message, Action retry) {
  auto* box = column("integration-try-again");
  box->layout()->addWidget(integrationNote(message, true));
  auto* button = new DButton(QStringLiteral("Try again"), std::move(retry));
  button->setVariant(DButtonVariant::secondary);
  button->setObjectName(QStringLiteral("integration-retry"));
  auto* row = new QHBoxLayout;
  row->addWidget(button);
  // The stretch takes up the spare width, so the button keeps its own size at the left.
  row->addStretch(1);
  // QLayout has addWidget() but no addLayout(), hence the cast; column() always installs a
  // QVBoxLayout, so it succeeds.
  qobject_cast<QVBoxLayout*>(box->layout())->addLayout(row);
  return box;
}

// The caps label over a destination.
QWidget* destinationLabel(const QString& text) { return new MonoLabel(text); }

}  // namespace

// Carries the scope of a send over to the file export, so that switching to a file keeps the same
// papers: a send of papers 4 and 9 becomes a selection of 4 and 9, and a folder send keeps its
// folder id.
CiteExportRequest citeExportFor(const SendScope& scope) {
  CiteExportRequest request;
  if (const auto* papers = std::get_if<PaperSendScope>(&scope)) {
    request.scope = CiteExportScope::selection;
    request.selection = papers->paperIds();
  } else if (const auto* folder = std::get_if<FolderSendScope>(&scope)) {
    request.scope = CiteExportScope::folder;
    request.folderId = folder->folderId;
  } else {
    // Whatever is neither picked papers nor a folder ends here, so a further kind of scope would
    // export the whole project until it gets a branch of its own.
    request.scope = CiteExportScope::project;
  }
  return request;
}

// ---- Shared frame ------------------------------------------------------------------------

SendDialogView::SendDialogView(const QString& title, IntegrationSendController& controller,
                               AppController& app, DesktopPlatform* platform, ToastController* toasts,
                               QString backgroundToast, std::function<void(bool)> close, Action reconnect)
    : IntegrationDialog(title, 560),
      _app(app),
      _close(std::move(close)),
      _reconnect(std::move(reconnect)),
      _base(&controller),
      _toasts(toasts),
      _backgroundToast(std::move(backgroundToast)) {
  setSubtitle(sendScopeTitle(controller.scope()));
  // Taken before the first app change arrives, so a dialog opened online does not mistake that
  // change for a return from offline.
  _wasOnline = app.online();
  // With this dialog as the context object, Qt drops the connection when the dialog is destroyed,
  // and the lambda cannot run on a dead one.
  connect(&controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  connect(&app, &ChangeNotifier::changed, this, &SendDialogView::appChanged);
  if (platform) {
    // Without a platform the dialog still works, but it does not check the connection again when
    // its window gets the focus.
    connect(platform, &DesktopPlatform::windowEvent, this, [this](WindowEventKind kind) {
      // A connection made in the browser is seen as soon as the user is back.
      if (kind == WindowEventKind::focus && online()) refresh();
    });
  }
}

SendDialogView::~SendDialogView() = default;

bool SendDialogView::online() const { return _app.online(); }

// Loads on the step from offline to online, and just when no connection is known yet: a dialog
// opened offline starts its first load here. It rebuilds on every app change, because the offline
// banner and the Send button both depend on online().
void SendDialogView::appChanged() {
  const bool now = online();
  const bool cameBack = now && !_wasOnline;
  // Stored before load() and rebuild(), so that another app change set off by either is not taken
  // for a second return.
  _wasOnline = now;
  if (cameBack && !hasConnection()) load();
  rebuild();
}

void SendDialogView::close(bool useFileExport) {
  // Works on a copy, since the callback ends the route and may take this dialog, and _close with
  // it, away while it is still running.
  const auto close = _close;
  if (close) close(useFileExport);
}

// Called at the end of the concrete dialogs' constructors, not from this class's own: load() and
// rebuild() are implemented further down the hierarchy and use _controller, which does not exist
// while this base is being constructed.
void SendDialogView::open(QWidget* parent, const QString& name) {
  setParent(parent);
  setObjectName(name);
  // Comes before the first rebuild(), so that whatever state the load sets at once is already in
  // the first body. When offline nothing is loaded, and appChanged() makes up for it later.
  if (online()) load();
  rebuild();
}

// Reached both after the route has ended and from the destructor, in either order of need; the
// flag keeps the toast and the disposal to one time.
void SendDialogView::closing() {
  if (_closed) return;
  _closed = true;
  // Has to come before dispose(), because it asks the controller whether a run is still going on.
  if (_base && _base->runGoingOn() && _toasts) _toasts->show(_backgroundToast);
  if (_base) _base->dispose();
}

QWidget* SendDialogView::reconnectBanner(const QString& action) {
  return integrationReconnectBanner(action, [this] {
    // Copied first, because close() may destroy the dialog; after it, nothing here may touch a
    // member. The dialog is closed before reconnecting starts.
    const Action reconnect = _reconnect;
    close(false);
    runAction(reconnect);
  });
}

QWidget* SendDialogView::runView(const QString& target) {
  // The link callback is held by the view, so it checks that the dialog still exists before it
  // looks up the services through it.
  const QPointer<SendDialogView> self(this);
  auto* view =
      new SendRunView(_base->run(), target, _base->runError(), !online(), [self](const QString& link) {
        if (self) startDetached(openRunLink(DesktopServices::of(self), link));
      });
  // Each rebuild makes a new view, so the view cannot know what was announced before; _runSaid
  // belongs to the dialog and lasts from one view to the next.
  _runSaid.announce(view);
  return view;
}

// ---- The send's own controller ---------------------------------------------------------

template <class Controller>
SendDialogOf<Controller>::SendDialogOf(QString service, QString backgroundToast,
                                       std::unique_ptr<Controller> controller, AppController& app,
                                       DesktopPlatform* platform, ToastController* toasts,
                                       std::function<void(bool)> close, Action reconnect)
    : SendDialogView(QStringLiteral("Send to ") + service, *controller, app, platform, toasts,
                     std::move(backgroundToast), std::move(close), std::move(reconnect)),
      _service(std::move(service)),
      _controller(std::move(controller)) {}

template <class Controller>
SendDialogOf<Controller>::~SendDialogOf() {
  // Must happen here and not in the base destructor: _controller is destroyed as soon as this body
  // ends, and closing() still needs it through _base.
  closing();
}

template <class Controller>
void SendDialogOf<Controller>::load() {
  // Nothing waits for the load; its outcome reaches the dialog through the controller's changed
  // signal, which rebuilds it.
  startDetached(_controller->load());
}

template <class Controller>
void SendDialogOf<Controller>::refresh() {
  startDetached(_controller->refreshConnection());
}

template <class Controller>
bool SendDialogOf<Controller>::hasConnection() const {
  return _controller->connection().has_value();
}

template <class Controller>
QWidget* SendDialogOf<Controller>::offlineBanner() const {
  return integrationOfflineBanner(QStringLiteral("You are offline. Sending papers to ") + _service +
                                  QStringLiteral(" needs a connection."));
}

// Picks the first state that applies, so the order of the checks is the rule. A null return leaves
// the body to the service's own rebuild().
template <class Controller>
QWidget* SendDialogOf<Controller>::statusBody() {
  const Controller& c = *_controller;
  const bool connection = c.connection().has_value();
  // A run comes before everything else, so its progress stays on screen even when the app goes
  // offline or the connection needs renewing.
  if (c.runId()) return runView(_service);
  if (c.needsReconnect()) return reconnectBanner(QStringLiteral("send papers to ") + _service);
  // Being offline fills the body only while no connection is known. With one, the form stays and
  // puts the same banner at its top.
  if (!online() && !connection) return offlineBanner();
  // Loading replaces the body only for the first check. When a known connection is checked again,
  // the form stays where it is. Loading is tested before the error, so a retry shows as loading
  // even if the old error is still set.
  if (c.loading() && !connection)
    return integrationLoading(QStringLiteral("Checking ") + _service + QStringLiteral(" connection…"));
  if (c.error() && !connection)
    return tryAgain(QStringLiteral("Could not check your ") + _service +
                        QStringLiteral(" connection. Try again. ") + *c.error(),
                    [this] { load(); });
  // Also reached online with no connection, no load and no error, so callers cannot take null to
  // mean that a connection exists.
  return nullptr;
}

// Once a run exists the footer has just "Close", whatever offerSend says; before that it has
// "Cancel", followed by "Send papers" when offered.
template <class Controller>
void SendDialogOf<Controller>::setFooter(bool offerSend) {
  const Controller& c = *_controller;
  const bool started = c.runId().has_value();
  QList<QWidget*> actions;
  auto* cancel = integrationFooterButton(started ? QStringLiteral("Close") : QStringLiteral("Cancel"),
                                         [this] { close(false); });
  cancel->setObjectName(QStringLiteral("send-cancel"));
  actions << cancel;
  if (!started && offerSend) {
    // When offline, or when canSend() is false, the button is still shown but is given an empty
    // Action, so it has nothing to start.
    auto* send = integrationPrimaryButton(
        c.starting(), QStringLiteral("Send papers"),
        c.canSend() && online() ? Action([this] { startDetached(_controller->send()); }) : Action());
    send->setObjectName(QStringLiteral("send-start"));
    actions << send;
  }
  setActions(actions);
  // The buttons are new after each rebuild, so the tab order is set again. It covers the whole
  // dialog, which is why rebuild() puts the body in before it calls setFooter().
  orderTabChain(this);
}

// The template's members are defined in a .cpp file, so other translation units cannot instantiate
// them; a further controller type needs its own line here.
template class SendDialogOf<ZoteroSendController>;
template class SendDialogOf<NotionSendController>;

// ---- Zotero ------------------------------------------------------------------------------

ZoteroSendDialogView::ZoteroSendDialogView(std::unique_ptr<ZoteroSendController> controller,
                                           AppController& app, DesktopPlatform* platform,
                                           ToastController* toasts, std::function<void(bool)> close,
                                           Action reconnect, QWidget* parent)
    : SendDialogOf(
          QStringLiteral("Zotero"),
          QStringLiteral("The send to Zotero keeps going in the background. Papers already sent stay "
                         "in Zotero."),
          std::move(controller), app, platform, toasts, std::move(close), std::move(reconnect)) {
  open(parent, QStringLiteral("zotero-send-dialog"));
}

// connected() decides twice: between the form and the connect page, and whether the footer offers
// to send. The collection is chosen within the form, so it plays no part in offering the button.
void ZoteroSendDialogView::rebuild() {
  QWidget* body = statusBody();
  if (!body) body = _controller->connected() ? form() : disconnected();
  setBody(body);
  setFooter(_controller->connected());
}

// Not connected: the hand-off to the browser, or the file export instead.
QWidget* ZoteroSendDialogView::disconnected() {
  QWidget* body = column("zotero-send-disconnected");
  body->layout()->addWidget(new BrowserHandoff(QStringLiteral("Connect Zotero before sending papers."),
                                               QStringLiteral("Connect in browser")));
  body->layout()->addWidget(
      plainText(QStringLiteral("Prefer to keep Zotero disconnected? Download a BibTeX, RIS or CSL-JSON "
                               "file and import it in Zotero.")));
  // Closing with true makes the route's result true, on which showZoteroSendDialog() opens the
  // file export for the same papers.
  auto* fileExport = new DButton(QStringLiteral("Use file export"), [this] { close(true); });
  fileExport->setVariant(DButtonVariant::secondary);
  fileExport->setObjectName(QStringLiteral("zotero-send-file-export"));
  auto* row = new QHBoxLayout;
  row->addWidget(fileExport);
  row->addStretch(1);
  qobject_cast<QVBoxLayout*>(body->layout())->addLayout(row);
  return body;
}

QWidget* ZoteroSendDialogView::form() {
  ZoteroSendController& c = *_controller;
  auto* box = column("zotero-send-form");
  if (!online()) box->layout()->addWidget(offlineBanner());
  box->layout()->addWidget(destinationLabel(QStringLiteral("Destination collection")));
  // The empty key stands for "nothing chosen", so a controller without a collection key selects
  // this first entry.
  LibrarySelect::Options options{{QVariant(QString()), QStringLiteral("Choose a collection…")}};
  for (const ZoteroCollection& collection : c.collections())
    options.append({QVariant(collection.key), zoteroCollectionPath(c.collections(), collection.key)});
  auto* select = new LibrarySelect(
      options, QVariant(c.collectionKey()),
      [this](const QVariant& value) {
        // A pick made while the collections are being loaded is dropped, as the list it came from
        // is about to be replaced.
        if (!_controller->loadingCollections()) _controller->chooseCollection(value.toString());
      },
      QStringLiteral("Destination collection"), 480);
  select->setObjectName(QStringLiteral("zotero-send-collection"));
  box->layout()->addWidget(select);
  if (c.loadingCollections())
    box->layout()->addWidget(integrationNote(QStringLiteral("Finding collections…")));
  if (c.collectionsError()) {
    box->layout()->addWidget(
        integrationNote(QStringLiteral("Could not load Zotero collections. Check your key in Settings. ") +
                            *c.collectionsError(),
                        true));
    auto* retry =
        new DLink(QStringLiteral("Try again"), [this] { startDetached(_controller->loadCollections()); });
    retry->setObjectName(QStringLiteral("zotero-send-collections-retry"));
    box->layout()->addWidget(retry);
  }
  // An empty list alone proves nothing, since it may not have been loaded yet or may have failed
  // to load. The advice appears only after a finished load without an error.
  if (c.collectionsLoaded() && !c.loadingCollections() && !c.collectionsError() && c.collections().isEmpty())
    box->layout()->addWidget(integrationNote(QStringLiteral("Create a collection in Zotero first.")));
  // Also false when there is no connection, so the pointer access is reached only with a value.
  const bool files = c.connection() && c.connection()->canWriteFiles;
  // Without file access the callback is empty, which disables the row, and the detail text says
  // why. The row still shows the controller's attachPdfs() value.
  auto* pdfs = new IntegrationCheckRow(
      QStringLiteral("Attach PDFs"),
      files
          ? QStringLiteral("Uploads PDFs stored in Quorvel when your Zotero key has file access and storage "
                           "space.")
          : QStringLiteral(
                "Your Zotero key has no file access, so only paper details are sent. Replace it in "
                "Settings to attach PDFs."),
      c.attachPdfs(),
      files ? std::function<void(bool)>([this](bool on) { _controller->setIncludePdfs(on); })
            : std::function<void(bool)>());
  pdfs->setObjectName(QStringLiteral("zotero-send-pdfs"));
  box->layout()->addWidget(pdfs);
  // Shows the error of a send that has no run; once a run id exists, statusBody() shows the run's
  // view instead of this form.
  if (c.sendError()) box->layout()->addWidget(integrationNote(*c.sendError(), true));
  box->layout()->addWidget(plainText(QStringLiteral(
      "Sending again updates the same Zotero item. You can also download BibTeX, RIS or CSL-JSON "
      "from Export bibliography and import the file in Zotero.")));
  return box;
}

// ---- Notion ------------------------------------------------------------------------------

NotionSendDialogView::NotionSendDialogView(std::unique_ptr<NotionSendController> controller,
                                           AppController& app, DesktopPlatform* platform,
                                           ToastController* toasts, std::function<void(bool)> close,
                                           Action reconnect, QWidget* parent)
    : SendDialogOf(QStringLiteral("Notion"),
                   QStringLiteral("The send to Notion keeps going in the background. Pages already sent stay "
                                  "in Notion."),
                   std::move(controller), app, platform, toasts, std::move(close), std::move(reconnect)) {
  open(parent, QStringLiteral("notion-send-dialog"));
}

// Unlike the Zotero dialog, this has a state between the shared ones and the connect page: a
// connection that is missing or not configured gets a note, as connecting in the browser is
// offered only for a configured one.
void NotionSendDialogView::rebuild() {
  const NotionSendController& c = *_controller;
  QWidget* body = statusBody();
  // The missing connection is tested first because configured is read through the optional. This
  // check also lets form() read the connection without testing it again.
  if (!body && (!c.connection() || !c.connection()->configured)) {
    body = integrationNote(
        QStringLiteral("The Quorvel Notion connection is being configured. Check back soon."));
  } else if (!body) {
    body = c.connected()
               ? form()
               : new BrowserHandoff(QStringLiteral("Connect your Notion workspace before sending papers."),
                                    QStringLiteral("Connect in browser"));
  }
  setBody(body);
  // The database is chosen in the browser, not in this form, so without one the Send button is
  // left out altogether instead of being shown without an action.
  setFooter(c.connected() && c.hasDestination());
}

QWidget* NotionSendDialogView::form() {
  NotionSendController& c = *_controller;
  auto* box = column("notion-send-form");
  if (!online()) box->layout()->addWidget(offlineBanner());
  box->layout()->addWidget(destinationLabel(QStringLiteral("Destination database")));
  const bool destination = c.hasDestination();
  // A chosen database may come without a name and then reads "Chosen database", which keeps it
  // apart from having none.
  const QString name = destination
                           ? c.connection()->dataSourceName.value_or(QStringLiteral("Chosen database"))
                           : QStringLiteral("No database chosen yet");
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  // An empty StyleFn leaves the label its default style; the placeholder text gets the secondary
  // ink, so it does not look like a database name.
  auto* label = new TextLabel(name, destination ? StyleFn() : StyleFn([](const QuorvelType& type) {
                                return type.body().withColour(type.tokens().inkSecondary);
                              }));
  label->setMaxLines(1);
  label->setWrap(false);
  label->setObjectName(QStringLiteral("notion-send-destination"));
  row->addWidget(label, 1);
  box->layout()->addWidget(new DCard(inner, QMargins(12, 8, 12, 8)));
  // Shown for the first load only: when a list is already there, loading it again adds no note.
  if (c.loadingSources() && !c.dataSources())
    box->layout()->addWidget(integrationNote(QStringLiteral("Finding shared databases…")));
  if (c.sourcesError())
    box->layout()->addWidget(integrationNote(
        QStringLiteral("Could not load Notion databases. Try reconnecting in Settings. ") + *c.sourcesError(),
        true));
  // No list and an empty list differ: the first means that none has arrived, the second that
  // nothing is shared, and only the second calls for this advice.
  if (c.dataSources() && c.dataSources()->isEmpty())
    box->layout()->addWidget(
        integrationNote(QStringLiteral("Share a database with the Quorvel connection in Notion first.")));
  if (destination && c.destinationUnshared())
    box->layout()->addWidget(integrationNote(
        QStringLiteral(
            "This database is no longer shared with the Quorvel connection. Share it again in Notion or "
            "choose another in Settings."),
        true));
  // Without a database the full message and button lead to the browser; with one, a link is enough
  // for changing it.
  if (!destination) {
    box->layout()->addWidget(new BrowserHandoff(
        QStringLiteral("Choose the database for your papers in Settings › Connections, then come "
                       "back."),
        QStringLiteral("Choose in browser")));
  } else {
    box->layout()->addWidget(browserHandoffLink());
  }
  // The callback is always set, so this row can be toggled even when offline or without a
  // database.
  auto* notes = new IntegrationCheckRow(
      QStringLiteral("Include my notes"),
      QStringLiteral(
          "Only notes you wrote that are linked to these papers. Other members’ notes stay private."),
      c.includeNotes(), [this](bool on) { _controller->setIncludeNotes(on); });
  notes->setObjectName(QStringLiteral("notion-send-notes"));
  box->layout()->addWidget(notes);
  if (c.sendError()) box->layout()->addWidget(integrationNote(*c.sendError(), true));
  box->layout()->addWidget(plainText(QStringLiteral(
      "Each paper becomes a page with metadata and summary sections. Sending again updates its page "
      "and replaces the page content with the latest Quorvel summary and selected notes.")));
  return box;
}

// ---- Opening -----------------------------------------------------------------------------

namespace {

// Shows one dialog and waits until its route has ended. Returns true for the file export, false
// for a plain close, and nullopt when the route ended without a bool.
template <class View, class Controller>
QCoro::Task<std::optional<bool>> showSendDialog(QWidget* context, std::unique_ptr<Controller> controller,
                                                QPointer<DesktopServices> services) {
  // A lambda that captures a unique_ptr cannot be copied, so the controller travels in a
  // shared_ptr. The builder moves it out, so it can make a working dialog just once.
  auto made = std::make_shared<std::unique_ptr<Controller>>(std::move(controller));
  // Filled by the builder and read after the wait. The QPointer inside turns null if the route has
  // already deleted the dialog, whose destructor has then called closing() itself.
  auto view = std::make_shared<QPointer<View>>();
  DialogBuilder builder = [made, view, services](ModalRoute& route) -> QWidget* {
    // The route sits on the top-level window, above the root the services
    // were given to: the dialog's parts find them through the route.
    services->provideTo(&route);
    // The dialog's close callback goes through this guarded pointer, so calling it after the route
    // is gone does nothing.
    const QPointer<ModalRoute> target(&route);
    auto close = [target](bool useFileExport) {
      if (target) target->closeWith(useFileExport);
    };
    auto reconnect = [services] { startDetached(reconnectWithServices(services)); };
    auto* made_view = new View(std::move(*made), services->app(), services->platform(), &services->toasts(),
                               close, reconnect);
    *view = made_view;
    return made_view;
  };
  const std::optional<QVariant> result = co_await showDDialogRoute(context, std::move(builder));
  // Closed in any way: the toast, if a run goes on.
  if (*view) (*view)->closing();
  // Kept apart from false, so that a caller can tell a dismissal from a button that closed the
  // dialog.
  if (!result || !result->canConvert<bool>()) co_return std::nullopt;
  co_return result->toBool();
}

}  // namespace

QCoro::Task<> showZoteroSendDialog(QWidget* context, SendScope scope, ProjectSession& session) {
  const QPointer<DesktopServices> services = DesktopServices::of(context);
  if (!services) co_return;
  // The wait below lasts as long as the dialog is open, and the widget, the session or the
  // services may be gone by then. The guarded pointers are what may be used after it, not the
  // session reference.
  const QPointer<QWidget> opener(context);
  const QPointer<ProjectSession> owner(&session);
  // The scope is passed on without being moved, because the file export needs it again after the
  // dialog.
  auto controller = ProjectControllers(session).zoteroSend(scope);
  const std::optional<bool> useFileExport =
      co_await showSendDialog<ZoteroSendDialogView>(context, std::move(controller), services);
  // Goes on only for a result of true; nullopt is tested before the value is read, and each
  // guarded pointer before it is used.
  if (!useFileExport || !*useFileExport || !opener || !owner || !services) co_return;
  const CiteExportRequest request = citeExportFor(scope);
  auto model = ProjectControllers(*owner).citeExport(services->clock(), services->toasts(), request,
                                                     desktopCiteExportHost(*services));
  co_await showCiteExportDialog(opener, std::move(model), request);
}

QCoro::Task<> showNotionSendDialog(QWidget* context, SendScope scope, ProjectSession& session) {
  const QPointer<DesktopServices> services = DesktopServices::of(context);
  if (!services) co_return;
  // The scope can be moved here, and the dialog's result is ignored, because the Notion dialog has
  // no way on to the file export.
  auto controller = ProjectControllers(session).notionSend(std::move(scope));
  co_await showSendDialog<NotionSendDialogView>(context, std::move(controller), services);
}

void startPapersSend(QWidget* context, ProjectSession& session, const QList<qint64>& paperIds,
                     const std::optional<QString>& title, PaperSendTarget target) {
  // A local that is gone when this function returns, while the dialog is still open; both
  // coroutines take the scope by value and so keep a copy of their own.
  const PaperSendScope scope = pickedPapersScope(paperIds, title);
  // Any target other than notion opens the Zotero dialog.
  if (target == PaperSendTarget::notion) {
    startDetached(showNotionSendDialog(context, scope, session));
  } else {
    startDetached(showZoteroSendDialog(context, scope, session));
  }
}

}  // namespace quorvel

#include "moc_integration_send_dialogs.cpp"
