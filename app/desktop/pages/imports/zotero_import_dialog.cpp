/*
 * Shows a Zotero import from the choice of source through the preview to the progress of the run,
 * as a view over ZoteroImportController. User actions go to the controller; its change signal,
 * like the app controller's, calls rebuild(), which makes the top, main and bottom sections and
 * the footer anew. The source form is built once and afterwards only updated, so typed text and
 * the cursor survive. The stage is read from the controller and not stored here: a run id means
 * the run, a preview without one the preview, neither the form. The view itself holds the chosen
 * file and the typed credentials, and drops them after a successful preview.
 */
#include "desktop/pages/imports/zotero_import_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "desktop/pages/imports/zotero_import_dialog_view.h"
#include "desktop/shell/sign_out_dialog.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/tab_chain.h"
#include "features/imports/zotero_import_controller.h"
#include "features/projects/project_controllers.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Empties a section before it is filled again. The host must have a layout, and its items must be
// widgets: a nested layout would be deleted here but its widgets would stay behind as children of
// the host.
void clearChildren(QWidget* host) {
  while (QLayoutItem* item = host->layout()->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the tree at once (a search finds only what shows), deleted
      // once its own event, perhaps the click that replaced it, is over.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // takeAt() hands the item over to the caller, and deleting it does not delete the widget it
    // stood for.
    delete item;
  }
}

// The layout must stay a QVBoxLayout: callers cast it back to that type to add whole rows, and the
// cast would give null for another kind.
QWidget* section(QWidget* parent, const char* name) {
  auto* box = new QWidget(parent);
  box->setObjectName(QString::fromLatin1(name));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  return box;
}

// The style is a function, not a fixed colour, so it takes the ink from the tokens of whichever
// type it is called with.
StyleFn secondary() {
  return [](const QuorvelType& type) { return type.small().withColour(type.tokens().inkSecondary); };
}

// These keys must equal the values of the tabs in buildSourceForm(), or setValue() would name a
// tab that is not there.
QString sourceKey(ZoteroImportController::Source source) {
  return source == ZoteroImportController::Source::rdf ? QStringLiteral("rdf") : QStringLiteral("api");
}

// A large number over its label.
QWidget* tile(const QString& value, const QString& label, QWidget* parent) {
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setSpacing(2);
  column->setContentsMargins(0, 0, 0, 0);
  auto* number = new TextLabel(
      value, [](const QuorvelType& type) { return type.sans(22, {.weight = 600}); }, inner);
  number->setObjectName(QStringLiteral("zotero-tile-value"));
  column->addWidget(number);
  column->addWidget(new TextLabel(label, secondary(), inner));
  auto* box = new DCard(inner, QMargins(14, 12, 14, 12), false, parent);
  // Gives the two labels one spoken phrase, such as "12 items".
  box->setAccessibleName(value + QStringLiteral(" ") + label);
  return box;
}

// One collection of the preview: a box and its path; the row toggles.
class CollectionRow : public KitWidget {
 public:
  // The tick is fixed for the life of the row. A toggle goes to the controller, and the rebuild
  // that follows creates a new row with the new state, so the row never flips its own box.
  CollectionRow(const QString& path, bool ticked, Action onToggle, QWidget* parent = nullptr)
      : KitWidget(parent), _path(path), _ticked(ticked), _onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("zotero-collection-row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    auto* box = new DCheckbox(ticked, {}, this);
    // Clicks on the box fall through to the row, so box and path act alike and one click toggles
    // once. Without focus of its own the box also adds no second Tab stop.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    // The row is the check box assistive technology hears, with the path.
    setAccessibleHidden(box, true);
    row->addWidget(box);
    auto* label = new TextLabel(path, {}, this);
    label->setMaxLines(1);
    label->setWrap(false);
    row->addWidget(label, 1);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _ticked;
    state.focusable = true;
    return state;
  }
  [[nodiscard]] QString accessibleFallbackName() const override { return _path; }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return {QAccessibleActionInterface::toggleAction()};
  }
  // The action's name is not looked at, because toggle is the only one offered.
  void doAccessibleAction(const QString&) override { runAction(_onToggle); }

 protected:
  // The action can lead to a rebuild that takes this row out of the tree while the handler is
  // still running. The deferred delete in clearChildren() keeps the object alive until the event
  // is over; deleting it at once would pull it from under this call.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) runAction(_onToggle);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Space is used up here; other keys go on to the base class, so that keys such as Tab and
    // Escape keep their meaning.
    if (event->key() == Qt::Key_Space) {
      runAction(_onToggle);
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  QString _path;
  bool _ticked;
  Action _onToggle;
};

}  // namespace

// The parts are created in the order in which they stand on screen. The app is held by reference
// and must outlive the view, while the controller is checked for null wherever a callback uses it.
ZoteroImportDialogView::ZoteroImportDialogView(ZoteroImportController& controller, AppController& app,
                                               bool canSpend, Action close, Action reconnect, QWidget* parent)
    : IntegrationDialog(QStringLiteral("Import from Zotero"), 720, parent),
      _controller(&controller),
      _app(app),
      _canSpend(canSpend),
      _close(std::move(close)),
      _reconnect(std::move(reconnect)) {
  setObjectName(QStringLiteral("zotero-import-dialog"));
  _content = new QWidget;
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 4, 0);
  column->setSpacing(14);
  _top = section(_content, "zotero-import-top");
  column->addWidget(_top);
  // Creates _source as a child of _content, so _content must exist before and the widget can be
  // added only after.
  buildSourceForm();
  column->addWidget(_source);
  _main = section(_content, "zotero-import-main");
  column->addWidget(_main);
  _bottom = section(_content, "zotero-import-bottom");
  column->addWidget(_bottom);
  column->addStretch(1);
  setBody(_content);
  // Both signals lead to the same full rebuild, so a change of connection and a change of the
  // import need no separate handling. The connections end with the view.
  connect(&controller, &ChangeNotifier::changed, this, &ZoteroImportDialogView::rebuild);
  connect(&app, &ChangeNotifier::changed, this, &ZoteroImportDialogView::rebuild);
  // Comes last because it touches widgets from each of the parts above; without it the sections
  // and the footer would stay empty until the first change.
  rebuild();
}

ZoteroImportDialogView::~ZoteroImportDialogView() {
  // The secrets go with the dialog.
  _key->setText({});
  _password->setText({});
}

// Runs once, from the constructor. What depends on state, such as which pane shows, the file name
// and the button's label, is left to rebuild().
void ZoteroImportDialogView::buildSourceForm() {
  _source = section(_content, "zotero-import-source");
  auto* tabs = new UnderlineTabs<QString>(
      {UnderlineTab<QString>{QStringLiteral("api"), QStringLiteral("Zotero account"), icons::keyRound},
       UnderlineTab<QString>{QStringLiteral("rdf"), QStringLiteral("RDF with files"), icons::fileText}},
      QStringLiteral("api"),
      [this](const QString& value) {
        // The tab only tells the controller. The panes switch when its change comes back through
        // rebuild(), so the controller's source stays the one that counts.
        if (_controller)
          _controller->setSource(value == QLatin1String("rdf") ? ZoteroImportController::Source::rdf
                                                               : ZoteroImportController::Source::api);
      },
      nullptr, _source);
  tabs->setObjectName(QStringLiteral("zotero-import-tabs"));
  _tabs = tabs;
  _source->layout()->addWidget(tabs);

  _apiPane = section(_source, "zotero-import-api");
  DTextField::Options keyOptions;
  keyOptions.hint = QStringLiteral("A read-only personal library key");
  keyOptions.obscure = true;
  keyOptions.autofocus = true;
  keyOptions.semanticLabel = QStringLiteral("Zotero API key");
  _key = new DTextField(keyOptions);
  _key->setObjectName(QStringLiteral("zotero-api-key"));
  // The key is not known to the controller until the preview, so each edit has to ask for the
  // rebuild that turns the Preview button on or off.
  _key->setOnChanged([this](const QString&) { rebuild(); });
  // Enter reaches runPreview() without going through the button, which is why that method checks
  // the conditions again.
  _key->setOnSubmitted([this](const QString&) { runPreview(); });
  _apiPane->layout()->addWidget(new DFormField(
      QStringLiteral("Zotero API key"), _key, false,
      QStringLiteral("Create a read-only key in your Zotero account settings. Quorvel uses it to read your "
                     "library and removes it when the import finishes."),
      _apiPane));
  // Whether the fields show is kept in the view alone. Hiding them does not clear them, and
  // preview() reads them in either case.
  _webdavToggle = new DButton(QStringLiteral("PDFs stored on WebDAV?"), [this] {
    _webdavShown = !_webdavShown;
    rebuild();
  });
  _webdavToggle->setVariant(DButtonVariant::ghost);
  _webdavToggle->setObjectName(QStringLiteral("zotero-webdav-toggle"));
  auto* toggleRow = new QHBoxLayout;
  toggleRow->addWidget(_webdavToggle);
  toggleRow->addStretch(1);
  // QLayout itself has no addLayout(), hence the cast back to the type that section() creates.
  qobject_cast<QVBoxLayout*>(_apiPane->layout())->addLayout(toggleRow);
  _webdav = section(_apiPane, "zotero-webdav");
  // Creates one WebDAV field and appends it to the section, so _webdav must exist before the first
  // call and the order of the calls is the order on screen.
  const auto field = [this](const QString& hint, const QString& label, bool obscure, const char* name) {
    DTextField::Options options;
    options.hint = hint;
    options.semanticLabel = label;
    options.obscure = obscure;
    auto* edit = new DTextField(options);
    edit->setObjectName(QString::fromLatin1(name));
    _webdav->layout()->addWidget(edit);
    return edit;
  };
  _url = field(QStringLiteral("https://dav.example.org/zotero"), QStringLiteral("WebDAV HTTPS URL"), false,
               "zotero-webdav-url");
  // Only a hint for input methods such as on-screen keyboards; it does not check the address.
  if (QLineEdit* line = _url->lineEdit()) line->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  _user = field(QStringLiteral("Username"), QStringLiteral("WebDAV username"), false, "zotero-webdav-user");
  _password =
      field(QStringLiteral("Password"), QStringLiteral("WebDAV password"), true, "zotero-webdav-password");
  _apiPane->layout()->addWidget(_webdav);
  _source->layout()->addWidget(_apiPane);

  _rdfPane = section(_source, "zotero-import-rdf");
  auto* picker = new QWidget(_rdfPane);
  auto* pickRow = new QHBoxLayout(picker);
  pickRow->setContentsMargins(0, 0, 0, 0);
  pickRow->setSpacing(10);
  _fileButton = new DButton(QStringLiteral("Choose file…"), [this] { startDetached(pickFile()); });
  _fileButton->setVariant(DButtonVariant::secondary);
  _fileButton->setObjectName(QStringLiteral("zotero-choose-file"));
  pickRow->addWidget(_fileButton);
  _fileName = new TextLabel({}, {}, picker);
  _fileName->setMaxLines(1);
  _fileName->setWrap(false);
  _fileName->setObjectName(QStringLiteral("zotero-file-name"));
  pickRow->addWidget(_fileName, 1);
  _rdfPane->layout()->addWidget(new DFormField(
      QStringLiteral("Zotero RDF export with files, zipped"), picker, false,
      QStringLiteral(
          "In Zotero, export the library as Zotero RDF with files and notes, then zip the RDF and its "
          "files folder together. Maximum 48 MB."),
      _rdfPane));
  _source->layout()->addWidget(_rdfPane);
}

// Tells whether there is enough to ask for a preview: a chosen file for RDF, or a key that is more
// than blanks for the account. The WebDAV fields are optional and have no say.
bool ZoteroImportDialogView::sourceReady() const {
  if (!_controller) return false;
  if (_controller->source() == ZoteroImportController::Source::rdf) return _file.has_value();
  return !_key->text().trimmed().isEmpty();
}

// Only remembers the path; the file is not opened here. The controller hears nothing of the
// choice, so the view calls rebuild() itself.
void ZoteroImportDialogView::chooseFile(const QString& path) {
  _file = path;
  rebuild();
}

QCoro::Task<> ZoteroImportDialogView::pickFile() {
  // The dialog may close while the picker is open. The guard lives in the coroutine and not in the
  // view, so it can still be read after the wait.
  const QPointer<ZoteroImportDialogView> self(this);
  DesktopServices* services = DesktopServices::of(this);
  if (!services || !services->platform()) co_return;
  const QString label = QStringLiteral("Zotero RDF export (zip)");
  const QStringList extensions{QStringLiteral("zip")};
  const QStringList picked = co_await services->platform()->pickFiles(label, extensions, false);
  // Cancelling gives an empty list and leaves an earlier choice as it was.
  if (!self || picked.isEmpty()) co_return;
  chooseFile(picked.first());
}

// Checks again what the Preview button already depends on, because Enter in the key field comes
// here directly. Pressed offline, or while a preview is running, it does nothing.
void ZoteroImportDialogView::runPreview() {
  if (!_controller || !sourceReady() || !_app.online() || _controller->busy()) return;
  startDetached(preview());
}

// Expects what runPreview() has checked: a controller and a ready source.
QCoro::Task<> ZoteroImportDialogView::preview() {
  // Both the view and the controller can go away during the request, so neither may be touched
  // after it until these guards have been read.
  const QPointer<ZoteroImportDialogView> self(this);
  const QPointer<ZoteroImportController> controller = _controller;
  if (controller->source() == ZoteroImportController::Source::rdf) {
    co_await controller->previewFile(_file.value_or(QString()));
  } else {
    co_await controller->previewAccount(_key->text(), _url->text(), _user->text(), _password->text());
  }
  // A request that gave no preview leaves the key and the file in place, so the user can try again
  // without entering them anew. The error, if the controller has one, is shown by rebuild().
  if (!self || !controller || !controller->preview()) co_return;
  // The secrets have done their one job.
  _key->setText({});
  _password->setText({});
  _file.reset();
  // The file was dropped after the controller's last signal, so the button and the file name need
  // one more pass.
  rebuild();
}

// Brings the whole dialog in line with the present state. It runs on each signal and each edit of
// the key, so it must give the same result however often it is called and must not itself cause a
// change in the controller.
void ZoteroImportDialogView::rebuild() {
  if (!_controller) return;
  ZoteroImportController& c = *_controller;
  const bool online = _app.online();
  // A run id outranks a preview in each choice below, so a run shows as a run even if the
  // controller still holds its preview.
  const bool started = c.runId().has_value();
  setSubtitle(started
                  ? QStringLiteral("Your library import continues in the background.")
                  : QStringLiteral("Bring your papers, folders, tags and available PDFs into this project."));

  clearChildren(_top);
  // Only before the start: once a run exists, buildRun() shows its own banner, which says that the
  // import goes on.
  if (!online && !started)
    _top->layout()->addWidget(integrationOfflineBanner(
        QStringLiteral("You are offline. Importing from Zotero needs a connection.")));
  if (c.needsReconnect()) {
    _top->layout()->addWidget(integrationReconnectBanner(QStringLiteral("import from Zotero"), [this] {
      // Copied to locals first, because closing can destroy the view and with it the members that
      // the second call would read.
      const Action close = _close, reconnect = _reconnect;
      runAction(close);
      runAction(reconnect);
    }));
  }
  // An empty section is hidden so that it takes no spacing in the column.
  _top->setVisible(_top->layout()->count() > 0);

  const bool sourceForm = !started && !c.preview();
  _source->setVisible(sourceForm);
  const bool rdf = c.source() == ZoteroImportController::Source::rdf;
  // The member has a plainer type than the tabs created in buildSourceForm(), the one place that
  // sets it, so the cast holds as long as the value type there stays QString. Setting the value
  // here keeps the tab right when the source changes by another way than a click.
  static_cast<UnderlineTabs<QString>*>(_tabs)->setValue(sourceKey(c.source()));
  _apiPane->setVisible(!rdf);
  _rdfPane->setVisible(rdf);
  _webdav->setVisible(_webdavShown);
  _webdavToggle->setTrailingIcon(_webdavShown ? icons::chevronDown : icons::chevronRight);
  _fileButton->setLabel(_file ? QStringLiteral("Choose another…") : QStringLiteral("Choose file…"));
  // Shows the name without its folders: "/tmp/zotero/export.zip" reads "export.zip".
  _fileName->setText(_file ? QFileInfo(*_file).fileName() : QStringLiteral("No file chosen"));
  _fileName->setStyle(_file ? StyleFn() : StyleFn([](const QuorvelType& type) {
    return type.body().withColour(type.tokens().inkTertiary);
  }));

  clearChildren(_main);
  if (started) {
    _main->layout()->addWidget(buildRun());
  } else if (c.preview()) {
    _main->layout()->addWidget(buildPreview());
  }
  _main->setVisible(_main->layout()->count() > 0);

  clearChildren(_bottom);
  if (c.error()) _bottom->layout()->addWidget(integrationNote(*c.error(), true));
  _bottom->setVisible(_bottom->layout()->count() > 0);

  QList<QWidget*> actions;
  // Close is offered at every stage; a run that has started does not depend on the dialog.
  auto* close = integrationFooterButton(QStringLiteral("Close"), [this] { runAction(_close); });
  close->setObjectName(QStringLiteral("zotero-close"));
  actions << close;
  // A new import can begin only once the present run has finished. reset() is left to the
  // controller, whose change brings the form back.
  if (started && c.finished()) {
    auto* again = integrationFooterButton(QStringLiteral("New import"), [this] {
      if (_controller) _controller->reset();
    });
    again->setObjectName(QStringLiteral("zotero-new-import"));
    actions << again;
  }
  if (!started && !c.preview()) {
    // The Preview button stays in view when it cannot be used: it is then given an empty action
    // instead of being left out.
    const bool enabled = online && sourceReady() && !c.busy();
    auto* preview = integrationPrimaryButton(c.busy(), QStringLiteral("Preview library"),
                                             enabled ? Action([this] { runPreview(); }) : Action());
    preview->setObjectName(QStringLiteral("zotero-preview"));
    actions << preview;
  } else if (!started) {
    // The controller decides whether the choices allow a start; the connection is added here.
    const bool enabled = online && c.canStart();
    auto* start = integrationPrimaryButton(c.busy(), QStringLiteral("Start import"),
                                           enabled ? Action([this] {
                                             if (_controller) startDetached(_controller->start());
                                           })
                                                   : Action());
    start->setObjectName(QStringLiteral("zotero-start"));
    actions << start;
  }
  setActions(actions);
  // Must come after everything is in place. New widgets join the focus chain in the order they
  // were created, so after a rebuild Tab would no longer follow the order on screen.
  orderTabChain(this);
}

// Call only while the controller has a preview, as rebuild() checks. The box has no parent until
// the caller adds it to a layout.
QWidget* ZoteroImportDialogView::buildPreview() {
  ZoteroImportController& c = *_controller;
  const ZoteroImportPreview& preview = *c.preview();
  auto* box = section(nullptr, "zotero-preview");
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(10);
  // Equal stretch gives the four tiles the same width however long their numbers are.
  tiles->addWidget(tile(QString::number(preview.items.size()), QStringLiteral("items"), box), 1);
  tiles->addWidget(tile(QString::number(preview.collections.size()), QStringLiteral("collections"), box), 1);
  tiles->addWidget(tile(QString::number(preview.pdfCount()), QStringLiteral("PDFs"), box), 1);
  tiles->addWidget(tile(QString::number(preview.duplicateCount()), QStringLiteral("likely duplicates"), box),
                   1);
  qobject_cast<QVBoxLayout*>(box->layout())->addLayout(tiles);
  auto* summary =
      new TextLabel(QStringLiteral("Likely duplicates will be reused. Papers without an available PDF "
                                   "will be added as records. ") +
                        zoteroNotesFoundText(preview.notes),
                    secondary(), box);
  summary->setObjectName(QStringLiteral("zotero-preview-summary"));
  box->layout()->addWidget(summary);
  // A library without collections gets neither the heading nor the note on choosing them.
  if (!preview.collections.isEmpty()) {
    auto* heading = new QHBoxLayout;
    heading->addWidget(new MonoLabel(QStringLiteral("Collections"), {}, 0.08, box));
    heading->addStretch(1);
    auto* all = new DLink(QStringLiteral("Select all"), [this] {
      if (_controller) _controller->selectAll();
    });
    all->setObjectName(QStringLiteral("zotero-select-all"));
    heading->addWidget(all);
    qobject_cast<QVBoxLayout*>(box->layout())->addLayout(heading);
    auto* list = new DListBox;
    for (const ZoteroImportCollection& collection : preview.collections) {
      // A copy for the callback, which lives longer than this loop and may run when the preview it
      // came from is gone.
      const QString key = collection.key;
      list->addRow(new CollectionRow(preview.collectionPath(key), c.isChosen(key), [this, key] {
        if (_controller) _controller->toggleCollection(key);
      }));
    }
    auto* scroller = new QScrollArea(box);
    scroller->setObjectName(QStringLiteral("zotero-collections"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(list);
    clearScrollBackground(scroller);
    // Measured after the rows are added: a list 90 high gets 90, and one 300 high gets 176 and
    // scrolls.
    scroller->setFixedHeight(std::min(176, list->sizeHint().height()));
    box->layout()->addWidget(scroller);
    box->layout()->addWidget(
        integrationNote(QStringLiteral("Choosing a collection includes its subcollections. Unfiled items are "
                                       "included when all collections are "
                                       "selected.")));
  }
  // Without the right to spend credits the switch shows off, even when the controller's setting is
  // on, and has no callback to change it.
  auto* processing = new DToggleRow(
      QStringLiteral("Parse and summarize PDFs"),
      QStringLiteral(
          "Processing uses project credits. Leave this off to import now and process papers later."),
      c.autoProcess() && _canSpend,
      _canSpend ? std::function<void(bool)>([this](bool on) {
        if (_controller) _controller->setAutoProcess(on);
      })
                : std::function<void(bool)>());
  processing->setObjectName(QStringLiteral("zotero-processing"));
  processing->toggle()->setSemanticLabel(QStringLiteral("Parse and summarize PDFs"));
  box->layout()->addWidget(processing);
  // The key, the password and the file were dropped when the preview arrived, so going back to the
  // form means giving them again.
  auto* change = new DButton(QStringLiteral("Change source"), [this] {
    if (_controller) _controller->changeSource();
  });
  change->setVariant(DButtonVariant::ghost);
  change->setObjectName(QStringLiteral("zotero-change-source"));
  auto* changeRow = new QHBoxLayout;
  changeRow->addWidget(change);
  changeRow->addStretch(1);
  qobject_cast<QVBoxLayout*>(box->layout())->addLayout(changeRow);
  return box;
}

// Call only once a run id exists. The id can be there before the run's data has been loaded, so
// both cases are handled.
QWidget* ZoteroImportDialogView::buildRun() {
  ZoteroImportController& c = *_controller;
  auto* box = new KitWidget;
  box->setObjectName(QStringLiteral("zotero-run"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // Returns early because the rest reads the run. The loading text is also the box's accessible
  // name, so it is announced like any other state.
  if (!c.run()) {
    column->addWidget(integrationLoading(QStringLiteral("Loading import progress…")));
    box->setAccessibleName(QStringLiteral("Loading import progress…"));
    // The box is new at each rebuild while _runSaid stays with the view; the name must be set
    // before the box is handed to it.
    _runSaid.announce(box);
    return box;
  }
  const ZoteroImportRun& run = *c.run();
  auto* title = new TextLabel(
      zoteroRunTitle(run.status), [](const QuorvelType& type) { return type.body().withWeight(500); }, box);
  title->setObjectName(QStringLiteral("zotero-run-title"));
  column->addWidget(title);
  // The colour of the bar changes for a failed run only; other states use the default.
  const bool failed = run.status == QLatin1String("failed");
  column->addWidget(new DProgressBar(
      run.progress(), 6, failed ? ColourRef(&QuorvelTokens::danger) : ColourRef(), {}, {}, true, box));
  auto* counts = new TextLabel(zoteroRunCountsLine(run), secondary(), box);
  counts->setObjectName(QStringLiteral("zotero-run-counts"));
  column->addWidget(counts);
  if (run.notesSkipped > 0) column->addWidget(integrationNote(zoteroNotesSkippedText(run.notesSkipped)));
  if (!run.errors.isEmpty()) {
    auto* list = new DListBox;
    for (const ZoteroImportIssue& issue : run.errors) {
      // The label paints from its own edge: the row's inset is a layout's.
      auto* row = new QWidget;
      row->setObjectName(QStringLiteral("zotero-run-issue"));
      auto* inset = new QVBoxLayout(row);
      inset->setContentsMargins(12, 6, 12, 6);
      auto* line = new TextLabel(
          issue.title + QStringLiteral(": ") + issue.message,
          [](const QuorvelType& type) { return type.small().withColour(type.tokens().danger); }, row);
      // An issue may need several lines, unlike the file name and the collection paths, which are
      // kept to one.
      line->setWrap(true);
      inset->addWidget(line);
      list->addRow(row);
    }
    auto* scroller = new QScrollArea(box);
    scroller->setObjectName(QStringLiteral("zotero-run-issues"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(list);
    clearScrollBackground(scroller);
    // As for the collections, the list takes its own height up to a limit, here 160, and scrolls
    // beyond it.
    scroller->setFixedHeight(std::min(160, list->sizeHint().height()));
    column->addWidget(scroller);
  }
  // Being offline comes first: a refresh that fails is then to be expected, so its error is not
  // shown beside the banner.
  if (!_app.online()) {
    column->addWidget(integrationOfflineBanner(QStringLiteral(
        "You are offline. The import keeps going on Quorvel’s servers; this view updates when you "
        "are back online.")));
  } else if (c.runError()) {
    column->addWidget(
        integrationNote(QStringLiteral("Could not refresh progress. Trying again. ") + *c.runError(), true));
  }
  // Built from the labels themselves, so what is spoken cannot differ from what is shown. It must
  // be set before the announcement below.
  box->setAccessibleName(title->text() + QStringLiteral(". ") + counts->text());
  _runSaid.announce(box);
  return box;
}

// Completes when the dialog closes, or at once without showing anything when the context has no
// services. The session must outlive the dialog, and the right to spend is the one passed at
// opening; later changes to it are not followed.
QCoro::Task<> showZoteroImportDialog(QWidget* context, bool canSpend, ProjectSession& session) {
  const QPointer<DesktopServices> services = DesktopServices::of(context);
  if (!services) co_return;
  // The ProjectControllers is a temporary, but the controller it returns remains valid after it
  // and is used for as long as the dialog is open.
  ZoteroImportController& controller = ProjectControllers(session).zoteroImport();
  AppController& app = services->app();
  // The controller and the app are captured by reference, which holds because this coroutine waits
  // below until the dialog is closed.
  DialogBuilder builder = [&controller, &app, canSpend, services](ModalRoute& route) -> QWidget* {
    // The route sits on the top-level window, above the root the services
    // were given to: the dialog's parts find them through the route.
    services->provideTo(&route);
    // The close action can be called when the route is already gone; it then does nothing.
    const QPointer<ModalRoute> target(&route);
    auto close = [target] {
      if (target) target->close();
    };
    // Works from the services and not from the view, since the banner closes the dialog before it
    // calls this.
    auto reconnect = [services] { startDetached(reconnectWithServices(services)); };
    return new ZoteroImportDialogView(controller, app, canSpend, close, reconnect);
  };
  co_await showDDialogRoute(context, std::move(builder));
}

}  // namespace quorvel

#include "moc_zotero_import_dialog_view.cpp"
