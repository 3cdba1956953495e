/*
 * Shows a writing's compiled PDF under a header bar, a banner and a list of compile problems. The
 * controller's change signal runs refresh, which rewrites the widgets from the controller and the
 * pane's own state and ends in syncSurface. When the compile id is new, syncSurface starts
 * openSurface, which acquires the document, swaps in a new view and leaves surfaceReady to place
 * it one event loop turn later. An empty _zoom means fit to width, with _fitZoom holding the
 * computed value. _surfaceReady and _applying keep the view's signals from overwriting the
 * reader's page, position and zoom while the code itself moves the view.
 */
#include "desktop/pages/writing/writing_preview.h"
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "data/async/owner_guard.h"
#include "data/pdf/pdf_document_registry.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_theme.h"
#include "design/surface_colours.h"
#include "desktop/pages/reader/reader_layout.h"
#include "desktop/pages/writing/writing_rows.h"
#include "desktop/widgets/d_button.h"
#include "features/writing/writing_controller.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/pdf/pdf_document_view.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The colour is a pointer to a token member, not a colour value, so it is looked up afresh in the
// tokens of the type passed in each time the style runs.
StyleFn sansStyle(double size, ColourRole colour = &QuorvelTokens::ink, int weight = 400) {
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size, {.colour = type.tokens().*colour, .height = 1.45, .weight = weight});
  };
}

StyleFn monoStyle(double size, ColourRole colour = &QuorvelTokens::inkSecondary) {
  return
      [size, colour](const QuorvelType& type) { return type.mono(size, {.colour = type.tokens().*colour}); };
}

// A chip: monospaced text on a rounded tint.
class Chip : public TextLabel {
 public:
  explicit Chip(const QString& tooltip) : TextLabel(QString(), monoStyle(11, &QuorvelTokens::inkSecondary)) {
    setToolTip(plainToolTip(tooltip));
    setContentsMargins(8, 3, 8, 3);
    setWrap(false);
    setAlignment(Qt::AlignCenter);
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // This painter must end with the block: a widget takes one active painter at a time, and the
      // base class paints the text next, on top of the tint.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      paintBox(painter, QRectF(rect()), 5, accentSubtle(QuorvelTokens::of(this)), QColor(Qt::transparent));
    }
    TextLabel::paintEvent(event);
  }
};

// One problem of the compile; a problem with a file id opens it.
class DiagnosticRow : public KitWidget {
 public:
  DiagnosticRow(CompileDiagnostic diagnostic, std::function<void(const CompileDiagnostic&)> open)
      : _diagnostic(std::move(diagnostic)), _open(std::move(open)) {
    _where = _diagnostic.file()
                 ? *_diagnostic.file() +
                       (_diagnostic.line() ? QStringLiteral(", line %1").arg(*_diagnostic.line()) : QString())
                 : _diagnostic.severity();
    const bool opens = _diagnostic.fileId().has_value();
    if (opens) {
      setCursor(Qt::PointingHandCursor);
      setFocusPolicy(Qt::StrongFocus);
    }
    setAccessibleName(_where + QStringLiteral(": ") + _diagnostic.message());
    // The heights follow the text rows in paintEvent: the message ends at 21 + 16 = 37, within 38,
    // and a hint ends at 37 + 14 = 51, within 54. Change both places together.
    setMinimumHeight(_diagnostic.hint() ? 54 : 38);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return _diagnostic.fileId() ? QAccessible::Button : QAccessible::StaticText;
  }
  // Mouse and keyboard both end here, and rows without a file id receive those events too, so the
  // id is checked again before the callback runs.
  void press() {
    if (_diagnostic.fileId() && _open) _open(_diagnostic);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    if (_diagnostic.fileId() && (isHovered() || hasFocus())) painter.fillRect(rect(), t.rowHover);
    painter.setPen(Qt::NoPen);
    // Severities other than "error" get the warning colour.
    painter.setBrush(_diagnostic.severity() == u"error" ? t.danger : t.warning);
    painter.drawEllipse(QRectF(12, 12, 5, 5));
    paintText(painter, QRectF(26, 6, width() - 36, 16), _where, type().mono(11, {.colour = t.inkSecondary}),
              {Qt::AlignLeft, 1, false});
    paintText(painter, QRectF(26, 21, width() - 36, 16), _diagnostic.message(), type().sans(12.5),
              {Qt::AlignLeft, 1, false});
    if (_diagnostic.hint())
      paintText(painter, QRectF(26, 37, width() - 36, 14), *_diagnostic.hint(),
                type().sans(11.5, {.colour = t.inkTertiary}), {Qt::AlignLeft, 1, false});
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release inside the row, so dragging off before letting go cancels the press.
    if (rect().contains(event->position().toPoint())) press();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (isActivationKey(event)) return press();
    KitWidget::keyPressEvent(event);
  }

 private:
  CompileDiagnostic _diagnostic;
  std::function<void(const CompileDiagnostic&)> _open;
  QString _where;
};

DIconButton* headerButton(const Icon& icon, const QString& tooltip, Action action) {
  auto* button = new DIconButton(icon, tooltip, std::move(action));
  button->setButtonSize(28);
  button->setIconSize(15);
  return button;
}

// Maps a key press to a zoom action, or to nothing when neither Ctrl nor Meta is held, so that
// plain typing passes through. The equals key counts as zoom in because many layouts put plus on
// it behind Shift.
std::optional<PreviewZoomKey> zoomKeyOf(const QKeyEvent* event) {
  if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return std::nullopt;
  switch (event->key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      return PreviewZoomKey::zoomIn;
    case Qt::Key_Minus:
      return PreviewZoomKey::zoomOut;
    case Qt::Key_0:
      return PreviewZoomKey::fit;
    default:
      return std::nullopt;
  }
}

}  // namespace

WritingPreview::WritingPreview(WritingController& controller, PdfDocumentRegistry& documents, QWidget* parent)
    : KitWidget(parent), _controller(controller), _documents(documents) {
  // Key presses reach keyPressEvent only while the pane has focus, so a click has to be able to
  // give it.
  setFocusPolicy(Qt::ClickFocus);
  setAccessibleName(QStringLiteral("PDF preview"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The build methods must run before refresh, which uses the widgets they create without null
  // checks. The body alone gets a stretch factor, so it takes the height the other parts leave.
  buildHeader();
  column->addWidget(_header);
  _bannerText = new TextLabel(QString(), sansStyle(12.5, &QuorvelTokens::dangerInk));
  _bannerText->setWrap(true);
  _banner = new DBanner(_bannerText, true);
  column->addWidget(_banner);

  buildProblems();
  column->addWidget(_problemsBox);
  buildBody();
  column->addWidget(_body, 1);

  connect(&_controller, &ChangeNotifier::changed, this, &WritingPreview::refresh);
  refresh();
}

// The title, the page and paper chips, the compile state, the problems
// button, download, zoom and the full-view switch.
void WritingPreview::buildHeader() {
  _header = new QWidget;
  _header->setObjectName(QStringLiteral("preview-header"));
  _header->setFixedHeight(40);
  auto* row = new QHBoxLayout(_header);
  row->setContentsMargins(6, 0, 8, 0);
  row->setSpacing(6);
  // The lambda reads the callback at click time, so it can be set or replaced after the header is
  // built.
  row->addWidget(headerButton(icons::chevronsRight, QStringLiteral("Collapse preview"), [this] {
    if (_onCollapse) _onCollapse();
  }));
  _title = new TextLabel(QString(), sansStyle(13, &QuorvelTokens::ink, 600));
  _title->setWrap(false);
  _title->setMaxLines(1);
  row->addWidget(_title, 0, Qt::AlignVCenter);
  _pageChip = new Chip(QStringLiteral("The page in view"));
  row->addWidget(_pageChip, 0, Qt::AlignVCenter);
  _compilingBox = new QWidget;
  auto* compiling = new QHBoxLayout(_compilingBox);
  compiling->setContentsMargins(0, 0, 0, 0);
  compiling->setSpacing(6);
  compiling->addWidget(new DSpinner(12, 1.5));
  _compilingLabel =
      new TextLabel(QStringLiteral("Compiling\u2026"), sansStyle(12, &QuorvelTokens::inkSecondary));
  compiling->addWidget(_compilingLabel);
  row->addWidget(_compilingBox);
  _problems = new DButton(QString(), [this] { toggleProblems(); });
  _problems->setVariant(DButtonVariant::ghost);
  _problems->setIcon(icons::circleAlert);
  _problems->setForeground(&QuorvelTokens::danger);
  _problems->setHeight(26);
  row->addWidget(_problems);
  row->addStretch(1);
  _download = headerButton(icons::download, QStringLiteral("Download PDF"), [this] {
    if (_onDownload) _onDownload();
  });
  row->addWidget(_download);
  _paperChip = new Chip(QStringLiteral("Paper size \u2014 set in the document preamble"));
  row->addWidget(_paperChip, 0, Qt::AlignVCenter);
  _zoomOut = headerButton(icons::minus,
                          QStringLiteral("Zoom out (") + shortcutLabel(QStringLiteral("\u2212")) + u')',
                          [this] { zoomKey(PreviewZoomKey::zoomOut); });
  row->addWidget(_zoomOut);
  // Any fixed zoom goes back to fit, and fit goes to 100%: 1.5 becomes empty, and the next click
  // gives 1.0.
  _zoomLabel = new DButton(QString(), [this] { setZoom(_zoom ? std::nullopt : std::optional<double>(1.0)); });
  _zoomLabel->setVariant(DButtonVariant::ghost);
  _zoomLabel->setHeight(26);
  _zoomLabel->setTooltip(QStringLiteral("Toggle fit width / 100%"));
  _zoomLabel->setAccessibleName(QStringLiteral("Toggle fit width / 100%"));
  row->addWidget(_zoomLabel);
  _zoomIn = headerButton(icons::plus, QStringLiteral("Zoom in (") + shortcutLabel(QStringLiteral("+")) + u')',
                         [this] { zoomKey(PreviewZoomKey::zoomIn); });
  row->addWidget(_zoomIn);
  _fullViewButton = headerButton(icons::bookOpen, QString(), [this] {
    if (_onToggleFullView) _onToggleFullView();
  });
  row->addWidget(_fullViewButton);
}

// In a narrow pane parts give way whole, before anything is cut: first the
// title (the collapse button names the pane), then the zoom steps, which
// the keyboard and the zoom label still reach, then the compile state's
// label. The page chip and the other controls keep their full width.
void WritingPreview::fitHeader() {
  // First adds up the width of the parts that must stay, leaving out the title and the zoom steps,
  // then hands out what is left in order of importance.
  auto* row = static_cast<QHBoxLayout*>(_header->layout());
  int needed = row->contentsMargins().left() + row->contentsMargins().right();
  int shown = 0;
  for (int i = 0; i < row->count(); ++i) {
    QWidget* widget = row->itemAt(i)->widget();
    // The test is isHidden, not isVisible: it reports the widget's own flag, so the sum also holds
    // while the pane itself is not yet on screen. The stretch item has no widget and is skipped
    // here.
    if (!widget || widget == _title || widget == _zoomOut || widget == _zoomIn || widget->isHidden())
      continue;
    needed += widget->sizeHint().width();
    ++shown;
  }
  needed += shown * row->spacing();
  // Measured with the compile state's label, shown or not, so the choice
  // below does not flip the next time round.
  const bool compiling = !_compilingBox->isHidden();
  // The 6 is the spacing between spinner and label in the compiling box. It is added by hand only
  // when the label is hidden, since otherwise the box's size hint includes it.
  const int compilingText = _compilingLabel->sizeHint().width() + 6;
  if (compiling && _compilingLabel->isHidden()) needed += compilingText;
  // With size hints of 28 for each button and a spacing of 6, the steps need 28 + 28 + 12 = 68
  // pixels of room.
  const int steps = _zoomOut->sizeHint().width() + _zoomIn->sizeHint().width() + 2 * row->spacing();
  // The spinner alone says a compile runs once the label has no room.
  _compilingLabel->setVisible(!compiling || width() - needed >= 0);
  // The room still counts the label even if it was just hidden, so the zoom steps do not come back
  // into the space it gave up.
  const int room = width() - needed;
  _zoomOut->setVisible(room >= steps);
  _zoomIn->setVisible(room >= steps);
  // The title is judged on what remains after the steps, so it shows only when they do. With steps
  // of 68 and a title of 90 it needs 68 + 90 + 6 = 164 pixels.
  _title->setVisible(room - steps >= _title->sizeHint().width() + row->spacing());
}

void WritingPreview::buildProblems() {
  _problemsBox = new QScrollArea;
  auto* problemsArea = static_cast<QScrollArea*>(_problemsBox);
  problemsArea->setWidgetResizable(true);
  problemsArea->setFrameShape(QFrame::NoFrame);
  // The list grows to 200 pixels at most and scrolls beyond that, so a long log cannot push the
  // pages out of the pane.
  problemsArea->setMaximumHeight(200);
  _problemsRows = new QWidget;
  new QVBoxLayout(_problemsRows);
  _problemsRows->layout()->setContentsMargins(0, 4, 0, 4);
  _problemsRows->layout()->setSpacing(0);
  problemsArea->setWidget(_problemsRows);
}

// The compiled pages once there are some; until then what is missing, with
// the compile button.
void WritingPreview::buildBody() {
  _body = new QWidget;
  auto* body = new QVBoxLayout(_body);
  body->setContentsMargins(0, 0, 0, 0);
  _empty = new QWidget;
  auto* empty = new QVBoxLayout(_empty);
  empty->addStretch(1);
  _emptyText = new TextLabel(QString(), sansStyle(13, &QuorvelTokens::inkSecondary));
  _emptyText->setWrap(true);
  _emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  _emptyText->setMaximumWidth(260);
  empty->addWidget(_emptyText, 0, Qt::AlignHCenter);
  empty->addSpacing(12);
  // The task runs detached; its outcome comes back through the controller's change signal and
  // refresh, not through this handler.
  _compile = new DButton(QStringLiteral("Compile"), [this] { startDetached(_controller.compileNow()); });
  _compile->setVariant(DButtonVariant::primary);
  _compile->setHeight(32);
  empty->addWidget(_compile, 0, Qt::AlignHCenter);
  empty->addStretch(1);
  body->addWidget(_empty);
}

WritingPreview::~WritingPreview() = default;

void WritingPreview::setFullView(bool fullView) {
  if (_fullView == fullView) return;
  _fullView = fullView;
  // The header can change at once, but the zoom waits for the next event loop turn, when the
  // layout has had a chance to give the view its new width.
  refresh();
  QTimer::singleShot(0, this, [this] { applyZoom(); });
}

void WritingPreview::setOnDownload(std::function<void()> action) {
  _onDownload = std::move(action);
  // Whether the download button shows depends on the callback being set, so the header has to be
  // worked out again.
  refresh();
}

// Takes a snapshot of the controller for the preview helper functions, which decide from it what
// to show. Without a detail the engine fields keep the defaults of PreviewFacts.
PreviewFacts WritingPreview::facts() const {
  PreviewFacts facts;
  facts.status = _controller.compileStatus();
  facts.requestInFlight = _controller.compiling();
  facts.compileError = _controller.compileError();
  facts.pdfHeld = _controller.pdf().has_value();
  if (const auto& detail = _controller.detail()) {
    facts.engineAvailable = detail->engine().available();
    facts.engineMessage = detail->engine().message();
  }
  return facts;
}

// Safe to call repeatedly and at any time after construction: it derives everything shown from
// current state. It never sets the view's zoom, which is why callers that change the width or the
// zoom also call applyZoom.
void WritingPreview::refresh() {
  const PreviewFacts f = facts();
  const bool compiling = previewCompiling(f);
  const std::optional<CompileStatus>& status = f.status;
  const qint64 errors = status ? status->errorCount() : 0;
  const qint64 warnings = status ? status->warningCount() : 0;
  const QString summary = compileSummary(errors, warnings);
  const auto& detail = _controller.detail();
  _title->setText(detail && detail->format().value() == WritingFormat::typst ? QStringLiteral("Typst preview")
                                                                             : QStringLiteral("PDF preview"));
  // A plain count with -1 for none: GCC 12 at -O3 reports the value of an
  // optional int read after its check as maybe uninitialised.
  int shownCount = -1;
  // The count of the laid-out document wins; the compile status fills in until a surface has been
  // ready once.
  if (_pageCount) {
    shownCount = *_pageCount;
  } else if (status && status->pageCount()) {
    shownCount = int(*status->pageCount());
  }
  _pageChip->setVisible(f.pdfHeld && shownCount >= 0);
  if (shownCount >= 0) _pageChip->setText(QStringLiteral("p. %1/%2").arg(_pageInView).arg(shownCount));
  _compilingBox->setVisible(compiling);
  _problems->setVisible(!compiling && !summary.isEmpty());
  // A compact pane shows the bare total, so 2 errors and 3 warnings read "5"; the tooltip and the
  // accessible name keep the full summary.
  _problems->setLabel(compact() ? QString::number(errors + warnings) : summary);
  _problems->setTooltip(summary);
  _problems->setAccessibleName(summary + QStringLiteral(": show the compile log"));
  _download->setVisible(bool(_onDownload) && f.pdfHeld);
  _paperChip->setVisible(_pageSize && (_fullView || width() >= paperChipWidth));
  if (_pageSize) _paperChip->setText(paperLabel(_pageSize->width(), _pageSize->height()));
  // The buttons use the same base and the same stepZoom as zoomKey, so a button is disabled
  // exactly when its step would do nothing.
  const double base = _zoom.value_or(_fitZoom);
  _zoomOut->setEnabled(stepZoom(-1, base).has_value());
  _zoomIn->setEnabled(stepZoom(+1, base).has_value());
  _zoomLabel->setLabel(_zoom ? zoomLabel(*_zoom) : QStringLiteral("Fit"));
  // In a narrow pane the title is what gets cut, never the zoom.
  _zoomLabel->setMinimumWidth(_zoomLabel->sizeHint().width());
  _fullViewButton->setTooltip(_fullView ? QStringLiteral("Back to editor")
                                        : QStringLiteral("Full view \u2014 read the whole PDF"));
  _fullViewButton->setBackground(_fullView ? ColourRef(&QuorvelTokens::fill) : ColourRef());
  // Has to follow the texts and visibilities set above, because it measures size hints and skips
  // hidden widgets.
  fitHeader();

  const std::optional<QString> banner = previewBanner(f);
  _banner->setVisible(banner.has_value());
  if (banner) _bannerText->setText(*banner);

  const bool showProblems = _problemsOpen && status && !status->diagnostics().isEmpty();
  _problemsBox->setVisible(showProblems);
  // The rows are made anew on every refresh while the list is open, so no state may be kept in
  // them.
  if (showProblems) rebuildProblems();

  _empty->setVisible(!f.pdfHeld);
  _emptyText->setText(previewEmptyText(f));
  const bool offerCompile = _controller.canEdit() && !compiling && !previewEngineMessage(f);
  _compile->setVisible(offerCompile);
  _compile->setEnabled(_controller.canCompile() && _controller.online());
  _compile->setTooltip(_controller.online() ? QString() : QStringLiteral("Compiling needs a connection"));
  // Comes last because it can remove the surface or start opening another. The refresh that
  // follows from surfaceReady ends quickly here, as the compile id then matches.
  syncSurface();
}

// Reads the compile status without a check, so it may be called only when there is one, as refresh
// makes sure.
void WritingPreview::rebuildProblems() {
  QLayout* rows = _problemsRows->layout();
  clearRows(rows);
  for (const CompileDiagnostic& diagnostic : _controller.compileStatus()->diagnostics()) {
    rows->addWidget(new DiagnosticRow(diagnostic, [this](const CompileDiagnostic& d) {
      if (_onOpenDiagnostic) _onOpenDiagnostic(d);
    }));
  }
}

void WritingPreview::toggleProblems() {
  _problemsOpen = !_problemsOpen;
  refresh();
}

void WritingPreview::zoomKey(PreviewZoomKey key) {
  if (key == PreviewZoomKey::fit) return setZoom(std::nullopt);
  // Steps start from the zoom in effect, so the first step out of fit starts at the fitted value.
  // At the end of the range stepZoom gives nothing and the zoom stays.
  if (const auto target = stepZoom(key == PreviewZoomKey::zoomIn ? 1 : -1, _zoom.value_or(_fitZoom)))
    setZoom(*target);
}

void WritingPreview::setZoom(std::optional<double> zoom) {
  if (zoom == _zoom) return;
  // Kept even when no surface is ready; applyZoom then does nothing and surfaceReady picks the
  // value up.
  _zoom = zoom;
  refresh();
  applyZoom();
}

// ---- the surface

void WritingPreview::syncSurface() {
  // Brings the surface in line with the controller's PDF: none held removes it, a new compile id
  // opens one, and an id already shown or being opened changes nothing.
  const std::optional<QString>& compileId = _controller.pdfCompileId();
  if (!_controller.pdf() || !compileId) {
    if (_surface) {
      _surface->deleteLater();
      _surface = nullptr;
    }
    _document.reset();
    _surfaceCompileId.reset();
    _openingCompileId.reset();
    // Moves the generation on, so an open still waiting for its document no longer matches and
    // does not bring a surface back.
    ++_surfaceGeneration;
    return;
  }
  if (compileId == _surfaceCompileId || compileId == _openingCompileId) return;
  // Set before the task starts, because openSurface clears it and could get that far before
  // startDetached returns. It also stops further refreshes from opening the same compile twice.
  _openingCompileId = compileId;
  startDetached(openSurface(*compileId, *_controller.pdf()));
}

// Takes its arguments by value: the coroutine outlives the call, and the controller may replace
// its id and bytes while the document is being acquired.
QCoro::Task<> WritingPreview::openSurface(QString compileId, QByteArray bytes) {
  // Raised before the guard is made, so the guard carries the new number and one from an earlier
  // open carries an old one.
  ++_surfaceGeneration;
  OwnerGuard guard(this, _surfaceGeneration);
  // The bytes are shared with the controller's copy, not duplicated.
  PdfDocumentRegistry::Loader load = [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
  QCoro::Task<PdfDocumentRegistry::Document> acquiring =
      _documents.acquire(PdfSource::compile(compileId), std::move(load));
  const auto opened = co_await awaitFor(guard, std::move(acquiring));
  // An empty result means the guard no longer holds, so the coroutine leaves without touching a
  // member.
  if (!opened) co_return;
  _openingCompileId.reset();
  if (!opened->ok() || !opened->value()) {
    if (!opened->ok()) logControllerError(opened->error());
    // A failed compile id is recorded as shown, so later refreshes do not try it again and again.
    // The previous surface, if there is one, stays in place.
    _surfaceCompileId = compileId;
    co_return;
  }
  // The new surface takes the place of the old one; the old document goes
  // with it, so two PDFs are held only for this swap.
  PdfViewStyle style;
  style.pageMargin = margin;
  style.backdrop = &QuorvelTokens::readerBackdrop;
  // The alpha is 0.15 * 255 = 38.25, cut to 38.
  style.shadow = QColor(0x24, 0x23, 0x22, int(0.15 * 255));
  style.shadowOffset = QPointF(0, 2);
  style.shadowBlur = 10;
  auto* surface = new PdfDocumentView(_body, style);
  surface->setObjectName(QStringLiteral("preview-surface-") + compileId);
  // Both need the filter: in a scroll area mouse presses arrive at the viewport, while keys go to
  // the view.
  surface->installEventFilter(this);
  surface->viewport()->installEventFilter(this);
  connect(surface, &PdfDocumentView::pageChanged, this, [this, surface](int page) {
    // A replaced view lives until its deferred deletion and can still signal, hence the
    // comparison. Before the surface is ready, page changes come from layout and would lose the
    // reader's page.
    if (surface != _surface || !_surfaceReady || !_pageCount) return;
    const int clamped = std::clamp(page, 1, *_pageCount);
    if (clamped == _pageInView) return;
    _pageInView = clamped;
    refresh();
  });
  connect(surface, &PdfDocumentView::zoomChanged, this, [this, surface](double zoom) {
    if (surface != _surface || !_surfaceReady || _applying) return;
    // A zoom the reader made (the wheel with Ctrl) becomes the fixed zoom.
    if (std::abs(zoom - _zoom.value_or(_fitZoom)) >= 0.005) {
      _zoom = zoom;
      refresh();
    }
  });
  connect(surface->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, surface] {
    if (surface != _surface || !_surfaceReady || !_controller.detail()) return;
    // Stored with the writing's id, so that the position is not applied to another writing opened
    // later in the same pane.
    _savedPosition = SavedPosition{surface->visibleRect().topLeft(), _controller.detail()->id()};
  });
  if (_surface) _surface->deleteLater();
  _surface = surface;
  // Lowered before setDocument, whose signals would otherwise replace the page and position that
  // are about to be restored.
  _surfaceReady = false;
  _document = opened->value();
  _surfaceCompileId = compileId;
  static_cast<QVBoxLayout*>(_body->layout())->addWidget(surface, 1);
  _empty->hide();
  surface->show();
  surface->setDocument(_document, _pageInView);
  // Laid out on the next turn, then placed where the reader was.
  QTimer::singleShot(0, surface, [this, surface] {
    // Another open may have replaced this surface by the time the timer fires. With the surface as
    // context, the call is dropped if the view is already destroyed.
    if (surface == _surface) surfaceReady();
  });
}

void WritingPreview::surfaceReady() {
  // Zero pages must stop here: the clamps on the page number need an upper bound of at least 1.
  if (!_surface || !_document || _surface->pageCount() == 0) return;
  const QRectF first = _surface->pageRects().value(0);
  _pageSize = first.size();
  _pageCount = _surface->pageCount();
  // A reader on page 12 lands on page 9 when the new compile has only nine pages.
  _pageInView = std::clamp(_pageInView, 1, *_pageCount);
  _fitZoom = fitZoom(_surface->viewport()->width(), first.width(), _fullView);
  const std::optional<QPointF> position =
      _savedPosition && _controller.detail() && _savedPosition->writingId == _controller.detail()->id()
          ? std::optional<QPointF>(_savedPosition->topLeft)
          : std::nullopt;
  const double target = _zoom.value_or(_fitZoom);
  _applying = true;
  // The zoom goes first, because the visible rectangle read below depends on it.
  _surface->setZoom(target);
  _applying = false;
  if (position) {
    const QRectF visible = _surface->visibleRect();
    // The saved point is a top-left corner and the call is given the centre: a corner at (0, 1200)
    // with 600 by 800 visible becomes (300, 1600).
    _surface->goToTransform(*position + QPointF(visible.width() / 2, visible.height() / 2), false);
  } else {
    _surface->goToPage(_pageInView, false);
  }
  // Raised only once the view is placed; from here on its signals count as the reader's own.
  _surfaceReady = true;
  refresh();
}

// Recomputes the fit for the current width and moves the view if its zoom is off. The fit is
// updated under a fixed zoom too, so a later return to fit starts from the right value.
void WritingPreview::applyZoom() {
  if (!_surface || !_surfaceReady || !_pageSize) return;
  // A zoom change that fails leaves the view where it was; it is logged and
  // goes no further, and the next change of the view reports what it shows.
  try {
    const double fit = fitZoom(_surface->viewport()->width(), _pageSize->width(), _fullView);
    if (std::abs(fit - _fitZoom) > 0.0005) _fitZoom = fit;
    const double target = _zoom.value_or(_fitZoom);
    // The tolerance avoids setting a zoom that the view already has, apart from rounding.
    if (std::abs(_surface->zoom() - target) >= 0.001) {
      _applying = true;
      _surface->setZoom(target);
      _applying = false;
    }
  } catch (...) {
    // Must be lowered on this path as well, or the view's later zoom changes would all be ignored.
    _applying = false;
    logControllerError(std::current_exception());
  }
  refresh();
}

// ---- input and painting

void WritingPreview::keyPressEvent(QKeyEvent* event) {
  if (const auto key = zoomKeyOf(event)) {
    zoomKey(*key);
    return;
  }
  KitWidget::keyPressEvent(event);
}

bool WritingPreview::eventFilter(QObject* watched, QEvent* event) {
  if (_surface && (watched == _surface || watched == _surface->viewport())) {
    if (event->type() == QEvent::KeyPress) {
      if (const auto key = zoomKeyOf(static_cast<QKeyEvent*>(event))) {
        zoomKey(*key);
        // Consumes the key, so the view does not act on it as well.
        return true;
      }
    }
    if (event->type() == QEvent::MouseButtonPress && !hasFocus() && !isAncestorOf(focusWidget()))
      setFocus(Qt::MouseFocusReason);
  }
  return KitWidget::eventFilter(watched, event);
}

void WritingPreview::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // The width decides on the compact labels, the paper chip and the header parts, so these follow
  // at once; the zoom waits until the layout has resized the viewport.
  refresh();
  QTimer::singleShot(0, this, [this] { applyZoom(); });
}

void WritingPreview::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event)
  QPainter painter(this);
  const QuorvelTokens& t = tokens();
  painter.fillRect(rect(), t.surface);
  const QRect header = _header->geometry();
  painter.fillRect(header, writingBarColor(t));
  // QRect's bottom is the last row inside the rectangle, so for a header at 0 with a height of 40
  // the line is drawn at 39, within the header.
  painter.fillRect(QRect(header.left(), header.bottom(), header.width(), 1), t.border);
}

}  // namespace quorvel

#include "moc_writing_preview.cpp"
