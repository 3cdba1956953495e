/*
 * Draws the export choices and a preview, and carries out the export. Option rows hold no choice
 * of their own: a press calls back into the dialog, which changes one field and goes through
 * changed() to refresh(), where the fields are copied onto the widgets. changed() also starts a
 * short timer that ends in loadPreview(), whose answer supplies the text, the counts and the
 * suggested file name. The primary button leads through run() to runAction(), which awaits one of
 * save(), copy() or append() and reports by toast. These coroutines can outlive the dialog, so
 * after a wait they touch members only once their guard has passed.
 */
#include "desktop/pages/reader/annotation_export_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_overlays.h"
#include "features/reader/reader_controller.h"
#include "models/json_helpers.h"
#include "models/wire/annotations_wire.h"
#include "services/local_error_log.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
constexpr const AnnotationExportStyle& kExport = kAnnotationExportStyle;
}  // namespace

// One row of the dialog's left column: a destination (selected with a check
// mark at its end) or an include field (a checkbox square before its label).
class ExportOptionRow : public KitWidget {
 public:
  enum class Kind { destination, checkbox };

  // A row does not switch itself on when pressed. It only calls onPressed, and the owner answers
  // with setOn() once its own state has changed, so row and state cannot drift apart.
  ExportOptionRow(Kind kind, Icon icon, QString label, QString description, std::function<void()> onPressed,
                  QWidget* parent)
      : KitWidget(parent),
        _kind(kind),
        _icon(icon),
        _label(std::move(label)),
        _description(std::move(description)),
        _onPressed(std::move(onPressed)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The label is painted by hand, so assistive tools learn it only through this name.
    setAccessibleName(_label);
    // The paint code places text at fixed offsets that rely on this height: in a destination row
    // of 50 the description runs from 27 to 43.
    setFixedHeight(kind == Kind::destination ? kExport.destinationHeight : kExport.checkboxHeight);
  }

  void setOn(bool on) {
    // The dialog calls this for every row on each refresh; the early return limits repaints to
    // rows that really changed.
    if (_on == on) return;
    _on = on;
    update();
  }
  [[nodiscard]] bool isOn() const { return _on; }

  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return _kind == Kind::checkbox ? QAccessible::CheckBox : QAccessible::Button;
  }
  // Checkbox rows report checkable and checked, destination rows selectable and selected, in step
  // with the role given above. Both read the same _on flag.
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    if (_kind == Kind::checkbox) {
      state.checkable = true;
      state.checked = _on;
    } else {
      state.selectable = true;
      state.selected = _on;
    }
    return state;
  }
  // The action name is ignored, since a row can only be pressed.
  void doAccessibleAction(const QString&) override { press(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release and only inside the row, so dragging off the row before letting go abandons
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      press();
      return;
    }
    // Other keys go to the base class, so that Tab and the like keep working.
    KitWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const auto scale = type();
    // Half a pixel inwards on each side, so a one pixel outline falls on whole pixels and is not
    // cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_kind == Kind::destination) {
      const QColor fill = _on ? t.canvas : (isHovered() ? t.fill : t.surface);
      paintBox(painter, box, kExport.rowRadius, fill, _on ? t.accent : t.border);
      paintIcon(painter,
                QRectF(kExport.iconLeft, (height() - kExport.icon) / 2.0, kExport.icon, kExport.icon), _icon,
                kExport.icon, _on ? t.accent : t.inkTertiary);
      const TextOptions oneLine{.maxLines = 1, .wrap = false};
      // What is left between the icon and the check. A row 360 wide gives 360 - 40 - 36 = 284, so
      // text ends at 324 and the check starts at 360 - 28 = 332. The room is kept even when the
      // row is off, so the text does not shift on selection.
      const double textSpan = width() - kExport.textLeft - kExport.textRightRoom;
      paintText(painter, QRectF(kExport.textLeft, kExport.labelTop, textSpan, kExport.labelHeight), _label,
                scale.sans(kExport.labelSize, {.weight = kExport.labelWeight}), oneLine);
      paintText(painter,
                QRectF(kExport.textLeft, kExport.descriptionTop, textSpan, kExport.descriptionHeight),
                _description, scale.sans(kExport.smallSize, {.colour = t.inkTertiary}), oneLine);
      if (_on)
        paintIcon(painter,
                  QRectF(width() - kExport.checkRight, (height() - kExport.check) / 2.0, kExport.check,
                         kExport.check),
                  icons::check, kExport.check, t.accent);
    } else {
      // Centred vertically: with a height of 28 and a box of 16 the square starts at (28 - 16) / 2
      // = 6.
      const QRectF square(kExport.boxLeft, (height() - kExport.box) / 2.0, kExport.box, kExport.box);
      if (_on) {
        paintBox(painter, square, kExport.boxRadius, t.accent);
        paintIcon(painter, square, icons::check, kExport.boxCheck, t.onAccent);
      } else {
        paintBox(painter, square.adjusted(0.5, 0.5, -0.5, -0.5), kExport.boxRadius, t.surface,
                 t.borderStrong);
      }
      paintText(painter, QRectF(kExport.boxTextLeft, 0, width() - kExport.boxTextLeft, height()), _label,
                scale.sans(kExport.labelSize),
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    }
    // Painted last so the ring lies over the row's own outline.
    if (focusShown())
      paintBox(painter, box, kExport.rowRadius, Qt::transparent, t.focusRing, kExport.focusPen);
  }

 private:
  void press() {
    // Calling an empty std::function would throw, so a row without a callback simply does nothing.
    if (_onPressed) _onPressed();
  }

  Kind _kind;
  Icon _icon;
  QString _label;
  QString _description;
  std::function<void()> _onPressed;
  bool _on = false;
};

namespace {

// There is no default case, which lets the compiler warn when a destination is added without an
// icon. The clipboard leaves the switch for the final return, which also gives every path a value.
Icon targetIcon(ExportDestination destination) {
  switch (destination) {
    case ExportDestination::markdown:
      return icons::fileText;
    case ExportDestination::draft:
      return icons::pencil;
    case ExportDestination::csv:
      return icons::list;
    case ExportDestination::docx:
      return icons::file;
    case ExportDestination::clipboard:
      break;
  }
  return icons::copy;
}

// The caps label over a group of the dialog.
MonoLabel* micro(const QString& text, QWidget* parent) {
  auto* label = new MonoLabel(text, &QuorvelTokens::inkTertiary, kExport.capsSpacing, parent);
  label->setStyle([](const QuorvelType& t) {
    return t.mono(kExport.capsSize, {.colour = t.tokens().inkTertiary, .weight = kExport.capsWeight});
  });
  return label;
}

// Trimming serves only the test for emptiness: a title of three spaces becomes "Untitled writing",
// while " Notes " is returned with its spaces.
QString titleOf(const WritingSummary& writing) {
  const QString title = writing.title().trimmed();
  return title.isEmpty() ? QStringLiteral("Untitled writing") : writing.title();
}

// The right column's background.
class PreviewColumn : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto& t = QuorvelTokens::of(this);
    painter.fillRect(rect(), t.canvas);
    // A one pixel line down the left edge, dividing the two columns.
    painter.fillRect(QRect(0, 0, 1, height()), t.border);
  }
};

}  // namespace

// The base class is initialised before the members, so the subtitle can still read the controller
// parameter before it is moved into _controller. From then on the parameter is spent, which is why
// _scope is worked out from the member; _controller must therefore stay declared before _scope.
AnnotationExportDialog::AnnotationExportDialog(AnnotationExportController controller,
                                               std::optional<qint64> markCount,
                                               ExportDestination initialDestination,
                                               std::optional<ExportFolder> folder, ReaderServices services,
                                               ModalRoute* route, QWidget* parent)
    : ReaderDialogFrame(
          QStringLiteral("Export annotations as notes"),
          exportSubtitle(controller.paperId().has_value(), controller.paperIds().size(), markCount),
          new QWidget, new QWidget, kWidth, parent),
      _controller(std::move(controller)),
      _markCount(markCount),
      _folder(std::move(folder)),
      _services(std::move(services)),
      _route(route),
      _target(initialDestination),
      _scope(_controller.paperId() ? ExportScope::paper : ExportScope::selection),
      _include(defaultExportInclude()) {
  setObjectName(QStringLiteral("reader-export-dialog"));
  // Both builders must run before anything below them: loadWritings() and changed() call refresh()
  // straight away, and refresh() uses the widgets without null checks.
  buildBody();
  buildFooter();
  if (_target == ExportDestination::draft) startDetached(loadWritings());
  changed(true);
  refresh();
}

AnnotationExportDialog::~AnnotationExportDialog() = default;

void AnnotationExportDialog::buildBody() {
  auto* columns = new QHBoxLayout(body());
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  auto* left = new QWidget(body());
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(kExport.columnMargins);
  leftColumn->setSpacing(0);
  leftColumn->addWidget(micro(QStringLiteral("Destination"), left));
  leftColumn->addSpacing(kExport.capsGap);
  for (const ExportTarget& target : exportTargets()) {
    // Copied out of the loop variable so that the callback holds its own value.
    const ExportDestination destination = target.destination;
    auto* row = new ExportOptionRow(
        ExportOptionRow::Kind::destination, targetIcon(destination), target.label, target.description,
        [this, destination] { chooseDestination(destination); }, left);
    row->setObjectName(exportDestinationName(destination));
    _targetRows.insert(destination, row);
    leftColumn->addWidget(row);
    leftColumn->addSpacing(kExport.destinationGap);
  }

  // Shown by refresh() only for the draft destination. The note and the button start empty and get
  // their texts there too.
  _draftChooser = new QWidget(left);
  auto* chooser = new QHBoxLayout(_draftChooser);
  chooser->setContentsMargins(kExport.chooserMargins);
  chooser->setSpacing(kExport.chooserSpacing);
  _draftNote = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(kExport.noteSize, {.colour = t.tokens().inkTertiary}); },
      _draftChooser);
  chooser->addWidget(_draftNote);
  _draftBox = new DButton(
      {}, [this] { openWritingMenu(); }, _draftChooser);
  _draftBox->setObjectName(QStringLiteral("export-draft-select"));
  _draftBox->setVariant(DButtonVariant::secondary);
  _draftBox->setHeight(kExport.chooserHeight);
  _draftBox->setTrailingIcon(icons::chevronDown);
  chooser->addWidget(_draftBox, 1);
  leftColumn->addWidget(_draftChooser);

  leftColumn->addSpacing(kExport.includeGap);
  leftColumn->addWidget(micro(QStringLiteral("Include"), left));
  leftColumn->addSpacing(kExport.capsGap);
  for (const ExportIncludeField& field : exportIncludeFields()) {
    const QString key = field.key;
    auto* row = new ExportOptionRow(
        ExportOptionRow::Kind::checkbox, {}, field.label, {}, [this, key] { toggleInclude(key); }, left);
    row->setObjectName(QStringLiteral("export-") + key);
    _includeRows.insert(key, row);
    leftColumn->addWidget(row);
  }
  leftColumn->addSpacing(kExport.scopeGap);
  leftColumn->addWidget(micro(QStringLiteral("Scope"), left));
  leftColumn->addSpacing(kExport.capsGap);
  // Created without options; refresh() fills them in from scopeOptions() and then sets the current
  // value.
  _scopes = new DSegmented<ExportScope>(
      {}, _scope, [this](ExportScope scope) { chooseScope(scope); }, left);
  _scopes->setObjectName(QStringLiteral("export-scope"));
  leftColumn->addWidget(_scopes);
  leftColumn->addStretch(1);
  columns->addWidget(left, 1);

  auto* right = new PreviewColumn(body());
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(kExport.columnMargins);
  rightColumn->setSpacing(kExport.previewSpacing);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(kExport.headingSpacing);
  MonoLabel* previewLabel = micro(QStringLiteral("Preview"), right);
  previewLabel->setObjectName(QStringLiteral("export-preview-label"));
  heading->addWidget(previewLabel, 0, Qt::AlignVCenter);
  _extension = new TextLabel(
      {}, [](const QuorvelType& t) { return t.mono(kExport.capsSize, {.colour = t.tokens().inkSecondary}); },
      right);
  _extension->setObjectName(QStringLiteral("export-extension"));
  heading->addWidget(_extension, 0, Qt::AlignVCenter);
  heading->addStretch(1);
  rightColumn->addLayout(heading);
  auto* box = new QScrollArea(right);
  box->setFrameShape(QFrame::NoFrame);
  box->setWidgetResizable(true);
  box->setMinimumHeight(kExport.previewMinHeight);
  box->setMaximumHeight(kExport.previewMaxHeight);
  _previewText = new TextLabel({}, [](const QuorvelType& t) {
    return t.mono(kExport.previewSize, {.colour = t.tokens().ink, .height = kExport.previewHeight});
  });
  _previewText->setObjectName(QStringLiteral("export-preview"));
  _previewText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The label was made without a parent; the scroll area takes ownership of it here.
  box->setWidget(_previewText);
  // Spare height is shared ten to one with the stretch at the end of the column until the box
  // reaches its maximum of 440.
  rightColumn->addWidget(box, kExport.previewStretch);
  rightColumn->addWidget(new TextLabel(
      QStringLiteral(
          "Ink and area marks export as cropped page images with their page number. Export costs no "
          "credits."),
      [](const QuorvelType& t) { return t.sans(kExport.smallSize, {.colour = t.tokens().inkTertiary}); },
      right));
  // The box stops growing at its cap; the height left over goes below the
  // footnote, not between the heading and the box.
  rightColumn->addStretch(1);
  columns->addWidget(right, 1);
}

void AnnotationExportDialog::buildFooter() {
  auto* row = new QHBoxLayout(footerRow());
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kExport.footerSpacing);
  _summary = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(kExport.noteSize, {.colour = t.tokens().inkTertiary}); },
      footerRow());
  _summary->setObjectName(QStringLiteral("export-summary"));
  row->addWidget(_summary, 1);
  auto* cancel = new DButton(
      QStringLiteral("Cancel"),
      [this] {
        // The route is held by a QPointer and may already be gone. Closing does not reset or stop
        // a run under way: runAction() goes on and still shows its toast.
        if (_route) _route->close();
      },
      footerRow());
  cancel->setVariant(DButtonVariant::secondary);
  cancel->setHeight(kExport.buttonHeight);
  row->addWidget(cancel);
  // Has no label and no action yet; refresh() supplies both, and gives an action only while
  // canRun() holds.
  _runButton = new DButton({}, {}, footerRow());
  _runButton->setObjectName(QStringLiteral("export-run"));
  _runButton->setVariant(DButtonVariant::primary);
  _runButton->setHeight(kExport.buttonHeight);
  _runButton->setIcon(icons::download);
  row->addWidget(_runButton);
}

QList<ExportScopeOption> AnnotationExportDialog::scopeOptions() const {
  return exportScopeOptions(_controller.paperId().has_value(), _controller.paperIds().size(), _folder);
}

// The preview's own count wins over the one given at opening, because it reflects the current
// choices. Opened with 12 marks, this returns 12 until a preview reports, say, 5. With neither
// number it returns 0, which keeps canRun() false.
qint64 AnnotationExportDialog::count() const {
  if (_preview) {
    if (const auto marks = AnnotationExportPreviewWire(shareJson(*_preview)).marks()) return *marks;
  }
  return _markCount.value_or(0);
}

// Falls back to the first writing when none was picked or the picked id is not in the list. Empty
// while the list is not loaded or has no entries, and then a draft export cannot run.
std::optional<WritingSummary> AnnotationExportDialog::chosenWriting() const {
  if (!_writings || _writings->isEmpty()) return std::nullopt;
  if (_writingId) {
    for (const WritingSummary& writing : *_writings)
      if (writing.id() == *_writingId) return writing;
  }
  return _writings->first();
}

bool AnnotationExportDialog::canRun() const {
  if (_running || count() == 0) return false;
  return _target != ExportDestination::draft || chosenWriting().has_value();
}

// The one place where state is copied to the widgets. Code that changes a field calls this
// afterwards rather than touching widgets itself, and it may be called at any time once they are
// built.
void AnnotationExportDialog::refresh() {
  for (auto it = _targetRows.begin(); it != _targetRows.end(); ++it) it.value()->setOn(it.key() == _target);
  for (auto it = _includeRows.begin(); it != _includeRows.end(); ++it)
    it.value()->setOn(_include.value(it.key().toStdString(), false));

  _draftChooser->setVisible(_target == ExportDestination::draft);
  const std::optional<WritingSummary> chosen = chosenWriting();
  if (chosen) {
    _draftNote->setText(QStringLiteral("Into"));
    _draftBox->setLabel(titleOf(*chosen));
    _draftBox->show();
  } else {
    // The failure is tested first because _writings is unset after a failed load as well as during
    // a pending one; the other way round, a failure would read as still searching.
    _draftNote->setText(_writingsFailed ? QStringLiteral("Could not load the drafts.")
                        : !_writings
                            ? QStringLiteral("Finding your drafts\u2026")
                            : QStringLiteral("No drafts in this project yet. Start one in Writing first."));
    _draftBox->hide();
  }

  QList<DOption<ExportScope>> options;
  for (const ExportScopeOption& option : scopeOptions()) options.append({option.scope, option.label});
  _scopes->setOptions(std::move(options));
  _scopes->setValue(_scope);

  _extension->setText(exportTarget(_target).extensionLabel);
  QString text;
  // The last preview stays visible while a newer one is being prepared; the texts below stand in
  // only when there is nothing to show.
  if (_preview) text = AnnotationExportPreviewWire(shareJson(*_preview)).text().value_or(QString());
  if (text.isEmpty())
    text = _preparing ? QStringLiteral("Preparing the preview\u2026")
                      : QStringLiteral("Nothing to export with these choices.");
  _previewText->setText(text);

  qint64 groups = 0;
  if (_preview) groups = AnnotationExportPreviewWire(shareJson(*_preview)).groups().value_or(0);
  _summary->setText(exportSummary(_target, _include.value("colour_headings", false), count(), groups));

  _runButton->setLabel(exportRunLabel(_target));
  _runButton->setBusy(_running);
  // An empty action keeps the button from doing anything while a run is under way, the count is 0,
  // or a draft export has no writing.
  _runButton->setOnPressed(canRun() ? Action([this] { run(); }) : Action());
}

void AnnotationExportDialog::chooseDestination(ExportDestination destination) {
  _target = destination;
  // Costs nothing when the drafts are loaded or loading. After a failed load, choosing this
  // destination again is what retries it.
  if (destination == ExportDestination::draft) startDetached(loadWritings());
  changed();
}

void AnnotationExportDialog::toggleInclude(const QString& key) {
  const std::string name = key.toStdString();
  _include[name] = !_include.value(name, false);
  changed();
}

void AnnotationExportDialog::chooseScope(ExportScope scope) {
  _scope = scope;
  changed();
}

// Only refreshes: the chosen writing is not part of the preview request, so no new preview is
// needed.
void AnnotationExportDialog::chooseWriting(const QString& writingId) {
  _writingId = writingId;
  refresh();
}

void AnnotationExportDialog::openWritingMenu() {
  if (!_writings || _writings->isEmpty()) return;
  const std::optional<WritingSummary> chosen = chosenWriting();
  QList<DMenuItem> items;
  for (const WritingSummary& writing : *_writings) {
    const QString id = writing.id();
    DMenuItem item;
    item.label = titleOf(writing);
    item.icon = icons::fileText;
    // Compared with the effective choice, so the first writing is checked even before the user has
    // picked one.
    item.checked = chosen && chosen->id() == id;
    item.onSelected = [this, id] { chooseWriting(id); };
    items.append(item);
  }
  // Created at the first opening and reused; the items are rebuilt each time so that the check
  // mark follows the current choice.
  if (!_writingMenu) {
    _writingMenu = new DMenu(
        {}, {.width = kExport.menuWidth, .checkable = true, .alignmentOffset = kExport.menuOffset}, this);
  }
  _writingMenu->setItems(std::move(items));
  _writingMenu->toggle(_draftBox);
}

// The folder id goes along whenever the dialog was opened with a folder, whatever the scope; the
// scope name says what is to be covered.
Json AnnotationExportDialog::request(const QString& format) const {
  std::optional<qint64> folderId;
  if (_folder) folderId = _folder->id;
  return _controller.request(format, folderId, _include, exportScopeName(_scope));
}

// Each call replaces the pending timer, so quick choices share one request: clicks at 0, 100 and
// 200 ms lead to a single load at about 450 ms. This relies on a dropped handle no longer firing.
// The opening call passes true and uses a delay of zero.
void AnnotationExportDialog::changed(bool immediately) {
  _debounce.reset();
  _preparing = true;
  refresh();
  _debounce = _services.clock.singleShot(immediately ? Clock::Duration(0) : kDebounce,
                                         [this] { startDetached(loadPreview()); });
}

QCoro::Task<> AnnotationExportDialog::loadPreview() {
  // Every load takes a new number, so of two overlapping requests only the later one's answer gets
  // past the guard.
  ++_generation;
  const OwnerGuard guard(this, _generation);
  // Built when the timer fires, not when it was set, so it carries all the choices made during the
  // delay.
  Json body = request(exportPreviewFormat(_target));
  auto task = _controller.preview(std::move(body));
  const auto outcome = co_await awaitFor(guard, std::move(task));
  // Closed, or answered a choice a newer one replaced: dropped.
  if (!outcome) co_return;
  _preparing = false;
  // A failure keeps the previous preview.
  if (outcome->ok()) _preview = outcome->value();
  refresh();
}

QCoro::Task<> AnnotationExportDialog::loadWritings() {
  // A loaded list is kept for the life of the dialog, and a second call during a load does not
  // send another request. A failed load leaves both unset, so the next call tries again.
  if (_writings || _writingsLoading) co_return;
  const OwnerGuard guard(this);
  _writingsLoading = true;
  // Cleared before the refresh so that a retry shows the searching text instead of the old
  // failure.
  _writingsFailed = false;
  refresh();
  auto task = _controller.drafts();
  const auto outcome = co_await awaitFor(guard, std::move(task));
  // The dialog is gone, so its members must not be touched.
  if (!outcome) co_return;
  _writingsLoading = false;
  if (outcome->ok()) {
    _writings = outcome->value();
  } else {
    _writingsFailed = true;
  }
  refresh();
}

void AnnotationExportDialog::run() {
  // Checked again because run() is public and can be called without the button.
  if (!canRun()) return;
  startDetached(runAction());
}

QCoro::Task<> AnnotationExportDialog::runAction() {
  const OwnerGuard guard(this);
  // Set before the first wait, so canRun() refuses a second run until this one ends.
  _running = true;
  refresh();
  // Taken before the wait, since _services cannot be reached through the dialog once it is
  // destroyed.
  ToastController& toasts = _services.toasts;
  // QCoro tasks start at the call, so the chosen action reads the dialog's fields here, while the
  // dialog surely exists, up to its own first wait.
  QCoro::Task<std::optional<QString>> action = _target == ExportDestination::clipboard ? copy()
                                               : _target == ExportDestination::draft   ? append()
                                                                                       : save();
  // Turns an exception from the action into a failed outcome, so all three actions can report
  // trouble by throwing.
  const Outcome<std::optional<QString>> outcome = co_await capture(std::move(action));
  if (!outcome.ok()) {
    toasts.error(kFailed);
    // The error toast comes before this check on purpose of order: a failure is reported even when
    // the dialog has closed meanwhile.
    if (!guard) co_return;
    _running = false;
    refresh();
    co_return;
  }
  if (outcome.value()) {
    // The action's own message; the dialog closes, if it is still open.
    toasts.show(*outcome.value());
    if (guard && _route) _route->close();
    co_return;
  }
  // No message means the user cancelled the save: no toast appears, the dialog stays open and the
  // button becomes usable again.
  if (!guard) co_return;
  _running = false;
  refresh();
}

QCoro::Task<std::optional<QString>> AnnotationExportDialog::save() {
  // Drops the leading dot: ".md" becomes "md", the form used for both the suggested name and the
  // save dialog's filter.
  const QString extension = exportTarget(_target).extensionLabel.mid(1);
  Json body = request(exportFileFormat(_target));
  std::optional<QString> previewName;
  if (_preview) previewName = AnnotationExportPreviewWire(shareJson(*_preview)).filename();
  const QString suggested = exportSuggestedName(previewName, extension);
  // Copies kept in the coroutine, because the dialog may be destroyed during the waits below;
  // nothing after them reads a member. copy() and append() follow the same rule.
  const AnnotationExportController controller = _controller;
  const ReaderServices::SaveFile saveFile = _services.saveFile;
  // The file is rendered before the user is asked for a place, so cancelling the save discards
  // finished bytes.
  QByteArray bytes = co_await controller.file(std::move(body));
  const QStringList extensions{extension};
  const std::optional<QString> written = co_await saveFile(suggested, std::move(bytes), extensions);
  if (!written) co_return std::nullopt;
  // The name the user kept or typed in the save dialog, not the suggestion.
  const QString name = QFileInfo(*written).fileName();
  // A written path ending in "notes.md" gives "Exported notes.md"; the suggestion fills in when
  // the path has no file name part.
  co_return QStringLiteral("Exported ") + (name.isEmpty() ? suggested : name);
}

QCoro::Task<std::optional<QString>> AnnotationExportDialog::copy() {
  // Asks for the text afresh instead of reusing _preview, which may still answer earlier choices
  // or be left from before a failed load.
  Json body = request(QStringLiteral("text"));
  const AnnotationExportController controller = _controller;
  const ReaderServices::CopyText copyText = _services.copyText;
  const Json answer = co_await controller.preview(std::move(body));
  const QString text = AnnotationExportPreviewWire(shareJson(answer)).text().value_or(QString());
  copyText(text);
  co_return QStringLiteral("Copied the notes to the clipboard");
}

QCoro::Task<std::optional<QString>> AnnotationExportDialog::append() {
  const std::optional<WritingSummary> writing = chosenWriting();
  // Caught by capture() in runAction() and shown as the general failure message.
  if (!writing) throw std::runtime_error("no writing chosen");
  Json body = request(QStringLiteral("draft"));
  const AnnotationExportController controller = _controller;
  const QString id = writing->id();
  const QString title = writing->title();
  // The number in the message is the one this call returns, not the count shown in the dialog.
  const qint64 marks = co_await controller.appendToDraft(id, std::move(body));
  co_return exportAppendedMessage(marks, title);
}

QCoro::Task<> showReaderExportDialog(QWidget* context, ExportDestination destination,
                                     std::optional<ExportFolder> folder, ReaderController& reader,
                                     ReaderServices services) {
  // Serves as the count until the first preview arrives. The reader is used only before the wait
  // below; the dialog works on copies held by the builder.
  const qint64 marks = reader.marks().size();
  AnnotationExportController controller = reader.annotationExport();
  // A named builder: GCC 12 destroys a lambda temporary in the arguments of
  // an awaited call twice, and this one owns copies.
  DialogBuilder builder = [controller, marks, destination, folder, services](ModalRoute& route) {
    return new AnnotationExportDialog(controller, marks, destination, folder, services, &route);
  };
  co_await showReaderDialog<bool>(context, std::move(builder));
}

}  // namespace quorvel

#include "moc_annotation_export_dialog.cpp"
