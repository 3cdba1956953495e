/*
 * Builds a dialog that lists saved versions of the current file or of deleted files, previews the
 * chosen one, names the current version and restores an older one. The constructor creates the
 * widgets once; after that, the handlers and coroutines change the state members and call refresh,
 * which derives visibility, labels and tiles from them. load fetches a list and hands its first
 * entry to select, which reads that version's content for the preview. Restoring takes two steps,
 * startConfirming and then restoreSelected. _busy blocks loading, naming and restoring while a
 * naming or restore call is running, and the counters _loads and _selections tie an awaited answer
 * to the request it belongs to.
 */
#include "desktop/pages/writing/writing_history_dialog.h"
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "desktop/pages/writing/writing_rows.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_pressable.h"
#include "features/writing/writing_texts.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Takes the colour as a pointer to member and reads it only when the style runs, so the result
// follows the tokens of the type passed in then.
StyleFn historyText(double size, ColourRole colour = &QuorvelTokens::ink, int weight = 400) {
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size, {.colour = type.tokens().*colour, .height = 1.45, .weight = weight});
  };
}

// Takes the click handler by value and moves it into the button; the height falls back to 36 where
// a caller gives none.
DButton* historyButton(const QString& label, DButtonVariant variant, Action action, double height = 36) {
  auto* button = new DButton(label, std::move(action));
  button->setVariant(variant);
  button->setHeight(height);
  return button;
}

// One version in the list on the left.
class VersionTile : public DPressable {
 public:
  VersionTile(QString title, QString meta, bool selected, std::function<void()> choose)
      : _title(std::move(title)), _meta(std::move(meta)), _selected(selected), _choose(std::move(choose)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_title);
    // The heights follow from the paint offsets: 8 above, 18 for the title and 8 below make 34,
    // and a meta line of 16 brings that to 50.
    setFixedHeight(_meta.isEmpty() ? 34 : 50);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.selected = _selected;
    return state;
  }

 protected:
  // Choosing a tile runs select, whose refresh rebuilds the list, so the call stays the last thing
  // done here.
  void pressed() override {
    if (_choose) _choose();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // Selection wins over hover when both apply, and a tile with neither gets no background.
    if (_selected || isHovered())
      paintBox(painter, QRectF(rect()).adjusted(2, 1, -2, -1), 6, _selected ? t.fill : t.rowHover,
               QColor(Qt::transparent));
    paintText(painter, QRectF(10, 8, width() - 20, 18), _title, type().sans(12.5, {.weight = 500}),
              {Qt::AlignLeft, 1, false});
    if (!_meta.isEmpty())
      paintText(painter, QRectF(10, 26, width() - 20, 16), _meta, type().sans(11, {.colour = t.inkTertiary}),
                {Qt::AlignLeft, 1, false});
  }

 private:
  QString _title;
  QString _meta;
  bool _selected;
  std::function<void()> _choose;
};

}  // namespace

// A version without a name falls back to its number, so number 7 reads "Version 7".
QString versionLabel(const FileVersion& version) {
  return version.name().value_or(QStringLiteral("Version %1").arg(version.version()));
}

HistoryDialog::HistoryDialog(Setup setup, HistoryOperations operations, ModalRoute* route, QWidget* parent)
    : QWidget(parent),
      _setup(std::move(setup)),
      _operations(std::move(operations)),
      _route(route),
      _view(_setup.fileIsText ? View::currentFile : View::deletedFiles) {
  setObjectName(QStringLiteral("history-dialog"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  addIntro(column);
  addFields(column);
  buildPane();
  column->addWidget(_pane);
  const QList<QWidget*> actions = buildActions();
  auto* dialog = new DDialog(QString(), body, actions, 760);
  // The lookup can come back null, which is why refresh checks _titleLabel before using it.
  _titleLabel = dialog->findChild<TextLabel*>(QStringLiteral("title"), Qt::FindDirectChildrenOnly);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(dialog);
  // refresh uses the widgets from the four build steps without null checks, so it can run only
  // after all of them. The same holds for load, which calls refresh itself.
  refresh();
  startDetached(load(_view));
}

// What the snapshots keep, and the switch between the current file's
// history and the deleted files'.
void HistoryDialog::addIntro(QVBoxLayout* column) {
  auto* intro = new TextLabel(
      QStringLiteral(
          "Automatic snapshots: all from the last 24 hours, then the newest per hour up to 7 days, per day "
          "up to 30 days, and per week after that. Named versions and the newest automatic snapshot are "
          "always kept. Older history is thinned daily. Restoring keeps a copy of the current file."),
      historyText(12.5, &QuorvelTokens::inkSecondary));
  intro->setWrap(true);
  column->addWidget(intro);
  auto* views = new QHBoxLayout;
  views->setSpacing(8);
  _currentButton = historyButton(
      QStringLiteral("Current file"), DButtonVariant::secondary,
      [this] { startDetached(load(View::currentFile)); }, 28);
  _deletedButton = historyButton(
      QStringLiteral("Deleted files"), DButtonVariant::secondary,
      [this] { startDetached(load(View::deletedFiles)); }, 28);
  views->addWidget(_currentButton);
  views->addWidget(_deletedButton);
  views->addStretch(1);
  column->addLayout(views);
  auto* deletedIntro =
      new TextLabel(QStringLiteral("Restore a snapshot as a new text file. Choose an unused path in an "
                                   "existing folder. Existing files are never overwritten."),
                    historyText(12.5, &QuorvelTokens::inkSecondary));
  deletedIntro->setWrap(true);
  _deletedIntro = deletedIntro;
  column->addWidget(_deletedIntro);
}

// The path to restore a deleted file to, the version name, the banner, the
// spinner and the empty text.
void HistoryDialog::addFields(QVBoxLayout* column) {
  _path = new DTextField({.hint = QStringLiteral("Restore to path"),
                          .maxLength = 1000,
                          .semanticLabel = QStringLiteral("Restore to path")});
  // Editing the path withdraws an open confirmation, so the user confirms again with the path as
  // it now stands. The refresh also updates whether "Restore this version" is enabled.
  _path->setOnChanged([this](const QString&) {
    _confirming = false;
    refresh();
  });
  column->addWidget(_path);
  _nameRow = new QWidget;
  auto* nameRow = new QHBoxLayout(_nameRow);
  nameRow->setContentsMargins(0, 0, 0, 0);
  nameRow->setSpacing(8);
  _name = new DTextField({.hint = QStringLiteral("Name the current version"),
                          .maxLength = 255,
                          .semanticLabel = QStringLiteral("Version name")});
  _name->setOnChanged([this](const QString&) { refresh(); });
  // Submitting from the field doesn't pass through the button's enabled state, so nameCurrent
  // checks for an empty name and for _busy itself.
  _name->setOnSubmitted([this](const QString&) { startDetached(nameCurrent()); });
  nameRow->addWidget(_name, 1);
  _saveName = historyButton(QStringLiteral("Save named version"), DButtonVariant::secondary,
                            [this] { startDetached(nameCurrent()); });
  nameRow->addWidget(_saveName);
  column->addWidget(_nameRow);
  _bannerBox = new QWidget;
  // The parent argument installs the layout on the box. It stays empty until refresh puts an error
  // banner in it.
  new QVBoxLayout(_bannerBox);
  _bannerBox->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_bannerBox);
  _spinner = new DSpinner(16, 2);
  column->addWidget(_spinner, 0, Qt::AlignHCenter);
  _empty = new TextLabel(QString(), historyText(13, &QuorvelTokens::inkTertiary));
  _empty->setWrap(true);
  column->addWidget(_empty);
}

// The versions' tiles beside the preview of the one chosen.
void HistoryDialog::buildPane() {
  _pane = new QWidget;
  _pane->setFixedHeight(300);
  auto* pane = new QHBoxLayout(_pane);
  pane->setContentsMargins(0, 0, 0, 0);
  pane->setSpacing(10);
  auto* tilesScroll = new QScrollArea;
  tilesScroll->setFrameShape(QFrame::NoFrame);
  tilesScroll->setWidgetResizable(true);
  tilesScroll->setFixedWidth(210);
  _tiles = new QWidget;
  // rebuildTiles casts this layout back to QVBoxLayout with static_cast, so the type here and
  // there must stay the same.
  auto* tiles = new QVBoxLayout(_tiles);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(1);
  tilesScroll->setWidget(_tiles);
  pane->addWidget(tilesScroll);
  auto* previewColumn = new QVBoxLayout;
  _previewTitle = new TextLabel(QString(), historyText(13, &QuorvelTokens::ink, 600));
  _previewTitle->setWrap(false);
  _previewTitle->setMaxLines(1);
  previewColumn->addWidget(_previewTitle);
  _previewText = new QPlainTextEdit;
  _previewText->setReadOnly(true);
  // Set after setReadOnly, because that call replaces the interaction flags and would drop
  // selection by keyboard.
  _previewText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _previewText->setAccessibleName(QStringLiteral("Version preview"));
  QFont mono(QStringLiteral("IBM Plex Mono"));
  mono.setPixelSize(12);
  _previewText->setFont(mono);
  previewColumn->addWidget(_previewText, 1);
  pane->addLayout(previewColumn, 1);
}

// The dialog's buttons, in their order.
QList<QWidget*> HistoryDialog::buildActions() {
  auto* checkpoints = historyButton(
      QStringLiteral("Whole writing checkpoints"), DButtonVariant::secondary,
      [this] {
        if (_operations.openCheckpoints) _operations.openCheckpoints();
      },
      30);
  _confirmText = new TextLabel(QString(), historyText(13, &QuorvelTokens::ink, 500));
  _confirmText->setWrap(false);
  _confirmText->setMaxLines(1);
  _close = historyButton(QStringLiteral("Close"), DButtonVariant::secondary, [this] {
    // The route closes with false here and with true after a successful restore, which lets the
    // opener tell the two apart.
    if (_route) _route->closeWith(false);
  });
  _cancel = historyButton(QStringLiteral("Cancel"), DButtonVariant::secondary, [this] {
    _confirming = false;
    refresh();
  });
  _restoreThis = historyButton(QStringLiteral("Restore this version"), DButtonVariant::primary,
                               [this] { startConfirming(); });
  _restoreVersion = historyButton(QStringLiteral("Restore version"), DButtonVariant::primary,
                                  [this] { startDetached(restoreSelected()); });
  return {checkpoints, _confirmText, _close, _cancel, _restoreThis, _restoreVersion};
}

QString HistoryDialog::title() const {
  return QStringLiteral("Version history \u00B7 ") +
         (_view == View::deletedFiles ? QStringLiteral("Deleted files") : _setup.filePath);
}

// Each view has its own permission: canNameAndRestore for the current file, canEdit for deleted
// files. Without a selection the answer is false in both.
bool HistoryDialog::canRestore() const {
  return _selected && (_view == View::currentFile ? _setup.canNameAndRestore : _setup.canEdit);
}

// Switches the view and starts over: list, selection, preview, error and confirmation are cleared
// before the fetch, so nothing from the previous view stays on screen while waiting. It does
// nothing while a naming or restore call is running.
QCoro::Task<> HistoryDialog::load(View view) {
  if (_busy) co_return;
  _view = view;
  ++_loads;
  const OwnerGuard guard(this, _loads);
  // Raised as well as _loads, so that a preview read begun in the previous view no longer matches
  // the current count when it ends.
  ++_selections;
  _error.reset();
  _list.reset();
  _selected.reset();
  _preview.reset();
  _confirming = false;
  refresh();
  auto& list = view == View::currentFile ? _operations.versions : _operations.deletedVersions;
  QCoro::Task<QList<FileVersion>> listing = list();
  const auto listed = co_await awaitFor(guard, std::move(listing));
  // An empty result means there is no answer for this request to use, so the coroutine leaves
  // without touching any member. The other coroutines here do the same.
  if (!listed) co_return;
  if (!listed->ok()) {
    _error = apiErrorMessage(listed->error());
    refresh();
    co_return;
  }
  _list = listed->value();
  refresh();
  // front() on an empty list is undefined, so an empty history stops here and refresh has already
  // shown the empty text.
  if (_list->isEmpty()) co_return;
  QCoro::Task<> selecting = select(_list->front());
  co_await std::move(selecting);
}

// Takes the version by value, which keeps a copy in the coroutine while the list and its tiles are
// replaced during the wait. Choosing A and then B raises the count twice, and the guard made for A
// holds the older one.
QCoro::Task<> HistoryDialog::select(FileVersion version) {
  ++_selections;
  const OwnerGuard guard(this, _selections);
  _selected = version;
  // Offers the version's own path as the restore target; the user can change it in the deleted
  // files view.
  _path->setText(version.path());
  _preview.reset();
  _confirming = false;
  _error.reset();
  refresh();
  QCoro::Task<QString> reading = _operations.content(version.requestId());
  const auto content = co_await awaitFor(guard, std::move(reading));
  if (!content) co_return;
  if (!content->ok()) {
    _error = apiErrorMessage(content->error());
  } else {
    _preview = versionPreviewText(_setup.format, content->value());
  }
  refresh();
}

// Saves the current state under the trimmed name, puts the new version at the top of the list and
// selects it. On failure the typed name stays in the field for another try.
QCoro::Task<> HistoryDialog::nameCurrent() {
  const QString name = _name->text().trimmed();
  if (name.isEmpty() || _busy) co_return;
  const OwnerGuard guard(this);
  _busy = true;
  _error.reset();
  refresh();
  QCoro::Task<FileVersion> naming = _operations.nameVersion(name);
  const auto named = co_await awaitFor(guard, std::move(naming));
  if (!named) co_return;
  // Cleared before either outcome is drawn, since refresh disables the buttons while it is set.
  _busy = false;
  if (!named->ok()) {
    _error = apiErrorMessage(named->error());
    refresh();
    co_return;
  }
  // The list can still be unset here, because the name row is shown even while the listing is
  // pending or after it failed.
  if (!_list) _list = QList<FileVersion>{};
  _list->prepend(named->value());
  _name->setText(QString());
  QCoro::Task<> selecting = select(named->value());
  co_await std::move(selecting);
}

// Needs a loaded preview, so a version whose content hasn't arrived can't be confirmed. For a
// deleted file a path of only spaces counts as empty.
void HistoryDialog::startConfirming() {
  if (!canRestore() || _busy || !_preview) return;
  if (_view == View::deletedFiles && _path->text().trimmed().isEmpty()) return;
  _confirming = true;
  refresh();
}

QCoro::Task<> HistoryDialog::restoreSelected() {
  if (!_selected || _busy) co_return;
  const OwnerGuard guard(this);
  _busy = true;
  _error.reset();
  refresh();
  // Only a deleted file passes a path, trimmed, so " notes/a.txt " becomes "notes/a.txt". For the
  // current file the operation gets no path at all.
  const std::optional<QString> path =
      _view == View::deletedFiles ? std::optional<QString>(_path->text().trimmed()) : std::nullopt;
  QCoro::Task<> restoring = _operations.restore(_selected->requestId(), path);
  const auto restored = co_await awaitFor(guard, std::move(restoring));
  if (!restored) co_return;
  if (restored->ok()) {
    // _busy stays set on success, which keeps the buttons disabled while the dialog closes.
    if (_route) _route->closeWith(true);
    co_return;
  }
  _busy = false;
  // A failed restore goes back to the first step, with the error in the banner and the selection
  // and preview kept.
  _confirming = false;
  _error = apiErrorMessage(restored->error());
  refresh();
}

void HistoryDialog::rebuildTiles() {
  QLayout* tiles = _tiles->layout();
  clearRows(tiles);
  if (!_list) return;
  const QLocale locale;
  for (const FileVersion& version : *_list) {
    const QString label = versionLabel(version);
    // Deleted files share one list, so the path goes in front of the label, as in "notes/a.txt ·
    // Version 3".
    const QString title =
        _view == View::deletedFiles ? version.path() + QStringLiteral(" \u00B7 ") + label : label;
    // Date and author are both optional. With neither, the joined text is empty and the tile takes
    // its lower height.
    QStringList meta;
    if (const auto at = version.createdAt())
      meta << locale.toString(*at, QStringLiteral("d MMM yyyy, HH:mm"));
    if (const auto by = version.createdByName()) meta << *by;
    const bool selected = _selected && _selected->id() == version.id();
    tiles->addWidget(new VersionTile(title, meta.join(QStringLiteral(" \u00B7 ")), selected,
                                     [this, version] { startDetached(select(version)); }));
  }
  // Takes up the spare height, so a short list stays at the top with its tiles together.
  static_cast<QVBoxLayout*>(tiles)->addStretch(1);
}

// Redraws everything from the state members and changes none of them, so it can be called after
// any change and in any state, including before a list has arrived.
void HistoryDialog::refresh() {
  if (_titleLabel) _titleLabel->setText(title());
  const bool deleted = _view == View::deletedFiles;
  _currentButton->setVisible(_setup.fileIsText);
  _currentButton->setEnabled(!_busy);
  _currentButton->setSelected(!deleted);
  _deletedButton->setEnabled(!_busy);
  _deletedButton->setSelected(deleted);
  _deletedIntro->setVisible(deleted);
  _path->setVisible(deleted && canRestore());
  _nameRow->setVisible(!deleted && _setup.canNameAndRestore);
  // _busy covers naming and restoring alike. A restore starts from the confirming step, so busy
  // without confirming is shown as saving.
  _saveName->setLabel(_busy && !_confirming ? QStringLiteral("Saving\u2026")
                                            : QStringLiteral("Save named version"));
  _saveName->setEnabled(!_busy && !_name->text().trimmed().isEmpty());

  QLayout* banner = _bannerBox->layout();
  clearRows(banner);
  if (_error) banner->addWidget(new DBanner(*_error, true));
  _bannerBox->setVisible(_error.has_value());
  // No list and no error means the listing is still on its way. An empty list is a result and
  // shows the empty text instead.
  _spinner->setVisible(!_list && !_error);
  const bool empty = _list && _list->isEmpty();
  _empty->setVisible(empty);
  _empty->setText(
      deleted ? QStringLiteral("No deleted file history.")
              : QStringLiteral("No earlier versions yet. Changes create automatic snapshots, and you can "
                               "name the current version above."));
  _pane->setVisible(_list && !_list->isEmpty());
  rebuildTiles();
  if (_selected) _previewTitle->setText(versionLabel(*_selected) + QStringLiteral(" \u00B7 Preview"));
  const QString shown = _preview.value_or(QStringLiteral("Loading preview\u2026"));
  // setPlainText resets the cursor, selection and scroll position, so the text is replaced only
  // when it differs; otherwise typing in a field would disturb the preview.
  if (_previewText->toPlainText() != shown) _previewText->setPlainText(shown);

  // Both conditions are needed, so a confirmation never shows for a selection that can't be
  // restored.
  const bool confirming = _confirming && canRestore();
  _confirmText->setVisible(confirming);
  if (_selected) _confirmText->setText(QStringLiteral("Restore ") + versionLabel(*_selected) + u'?');
  _cancel->setVisible(confirming);
  _cancel->setEnabled(!_busy);
  _restoreVersion->setVisible(confirming);
  _restoreVersion->setBusy(_busy);
  _restoreVersion->setLabel(_busy ? QStringLiteral("Restoring\u2026") : QStringLiteral("Restore version"));
  _close->setVisible(!confirming);
  _restoreThis->setVisible(!confirming && canRestore());
  // Matches the checks in startConfirming, so the button is enabled only when pressing it would
  // open the confirmation.
  _restoreThis->setEnabled(!_busy && _preview && !(deleted && _path->text().trimmed().isEmpty()));
}

}  // namespace quorvel

#include "moc_writing_history_dialog.cpp"
