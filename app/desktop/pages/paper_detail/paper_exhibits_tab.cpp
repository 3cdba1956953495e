/*
 * Shows the exhibits tab of a paper and the dialog that steps through its images. The tab derives
 * its groups from the controller's media and exhibits and replaces its whole content whenever one
 * of the watched sources changes, so state worth keeping lives in the controller or in an open
 * dialog, not in the content widgets. A click on a card or image row carries a media id into a
 * viewer, which works on its own copy of the sequence and is untouched by later rebuilds. Images
 * fetch and decode themselves in detached coroutines tied to the widget's lifetime.
 */
#include "desktop/pages/paper_detail/paper_exhibits_tab.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/store/background_task.h"
#include "design/icons.h"
#include "design/paint.h"
#include "desktop/pages/paper_detail/paper_exhibit_tables.h"
#include "desktop/pages/paper_detail/paper_figures_action.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "widgets/display.h"
#include "widgets/outside_image.h"
#include "widgets/text_label.h"

namespace quorvel {

// The page stands in when there is no caption: media on page 4 gives "Page 4". A caption that is
// present but empty is kept as it is.
QString figureCardCaption(const PaperMedia& media) {
  return media.caption().value_or(QStringLiteral("Page %1").arg(media.pageNumber()));
}

// Joins label and card caption, so "Figure 2" without a caption on page 4 reads "Figure 2. Page
// 4".
QString figureCardName(const LabelledMedia& figure) {
  return figure.label + QStringLiteral(". ") + figureCardCaption(figure.media);
}

// Unlike the card's text, this name is heard without a label beside it, so the fallback says
// "Figure on page 4" rather than "Page 4".
QString figureImageLabel(const PaperMedia& media) {
  return media.caption().value_or(QStringLiteral("Figure on page %1").arg(media.pageNumber()));
}

// ---- MediaImage ----------------------------------------------------------------------------

namespace {
constexpr double kErrorIcon = 20;
constexpr double kSpinner = 14;
}  // namespace

// Loading starts at construction and cannot be restarted, so showing another medium takes a new
// widget. `thumbnail` picks which image the controller is asked for; `fill` lets a small image be
// enlarged to the widget's size. The spinner has to exist before load starts, because load is what
// removes it.
MediaImage::MediaImage(PaperDetailController& controller, PaperMedia media, bool thumbnail, bool fill,
                       QWidget* parent)
    : KitWidget(parent), _media(std::move(media)), _thumbnail(thumbnail), _fill(fill) {
  setAccessibleName(figureImageLabel(_media));
  auto* spinner = new DSpinner(kSpinner, 2, {}, {}, this);
  _spinner = spinner;
  startDetached(load(controller));
}

// Fetches the bytes, decodes them in the background and then settles the widget once, as ready or
// failed. After each wait an empty result ends the coroutine before any member is touched, so a
// new wait needs the same check. A failed fetch and a failed decode both leave `decoded` null and
// end in the failed state.
QCoro::Task<> MediaImage::load(PaperDetailController& controller) {
  const OwnerGuard guard(this);
  auto asked = controller.image(_media.id(), _thumbnail);
  const auto bytes = co_await awaitFor(guard, std::move(asked));
  if (!bytes) co_return;
  QImage decoded;
  if (bytes->ok()) {
    // Full images can be large: they are decoded off the event loop.
    const QByteArray data = bytes->value();
    // The lambda holds its own QByteArray, which shares the data without a deep copy, and does not
    // capture the widget, so the background work does not depend on the widget still existing.
    auto decode = [data] { return decodeOutsideImage(data); };
    auto decoding = runInBackground(std::move(decode));
    const auto image = co_await awaitFor(guard, std::move(decoding));
    if (!image) co_return;
    if (image->ok()) decoded = image->value();
  }
  _image = decoded;
  _state = decoded.isNull() ? State::failed : State::ready;
  // Clearing the pointer matters as much as the delete: paintEvent draws nothing and resizeEvent
  // moves the spinner for as long as it is set. The signal comes last, when image and state are
  // final.
  delete _spinner;
  _spinner = nullptr;
  update();
  emit settled();
}

// Keeps the spinner centred while loading; once it is gone the painting centres the image itself.
void MediaImage::resizeEvent(QResizeEvent*) {
  if (_spinner) _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

// The spinner is a child that paints itself, so nothing is drawn under it. After that comes either
// the error icon or the image.
void MediaImage::paintEvent(QPaintEvent*) {
  if (_spinner) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (_state != State::ready) {
    paintIcon(painter, QRectF(rect()), icons::circleAlert, kErrorIcon, tokens().inkMeta);
    return;
  }
  // An image that fits keeps its own size unless `_fill` is set; one too large in either direction
  // is scaled with its proportions kept. In a 198 × 119 area, a 400 × 200 image becomes 198 × 99
  // and starts 10 from the top, while a 100 × 50 one stays as it is and is centred.
  QSizeF size = _image.deviceIndependentSize();
  if (_fill || size.width() > width() || size.height() > height())
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.drawImage(target, _image);
}

// ---- FigureCard ----------------------------------------------------------------------------

namespace {
constexpr int kCardImage = 120;
constexpr int kCardInsetX = 13;
constexpr int kCardInsetY = 11;
constexpr double kCardRadius = 8;

QuorvelTextStyle cardLabelStyle(const QuorvelType& t) { return t.sans(12, {.weight = 500}); }
QuorvelTextStyle cardCaptionStyle(const QuorvelType& t) { return t.sans(11, {.colour = t.tokens().inkMeta}); }
}  // namespace

// A whole-card button: one thumbnail child, with label and caption painted by the card. The
// thumbnail is hidden from accessibility so that a screen reader does not meet the same figure
// twice.
FigureCard::FigureCard(PaperDetailController& controller, LabelledMedia figure, std::function<void()> onOpen,
                       QWidget* parent)
    : KitWidget(parent), _figure(std::move(figure)), _onOpen(std::move(onOpen)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFocusRingShape(kCardRadius, 2, 0.5);
  _image = new MediaImage(controller, _figure.media, true, false, this);
  setAccessibleHidden(_image, true);
}

// The height is 120 for the image, 1 for the divider, 11 above and below the text, and the two
// text lines with 2 between them. It is rounded up so the caption line is not cut, and must stay
// in step with the positions in paintEvent.
QSize FigureCard::sizeHint() const {
  const QuorvelType ty = type();
  const double text = cardLabelStyle(ty).lineHeight() + 2 + cardCaptionStyle(ty).lineHeight();
  return {200, int(std::ceil(kCardImage + 1 + 2 * kCardInsetY + text))};
}

// Leaves one pixel free at the left, right and top for the card's border. The image covers 1 to
// 120 vertically and so ends exactly where the divider begins.
void FigureCard::resizeEvent(QResizeEvent*) { _image->setGeometry(1, 1, width() - 2, kCardImage - 1); }

// The action's name is not looked at, as opening is the one thing the card does.
void FigureCard::doAccessibleAction(const QString&) {
  if (_onOpen) _onOpen();
}

// Qt sends the release to the widget that was pressed even when the pointer has left it, so the
// position check lets the user cancel by dragging off the card.
void FigureCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onOpen) _onOpen();
}

void FigureCard::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      _onOpen) {
    _onOpen();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// Painted in layers: surface, image ground, divider, border, text. The border comes after the
// ground and divider because both reach the card's edges and would otherwise cover it.
void FigureCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  // Half a pixel in on each side puts the one pixel wide border on whole pixels, so it looks sharp
  // and is not cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(t.surface);
  painter.drawRoundedRect(box, kCardRadius, kCardRadius);
  // The image area's neutral ground, inside the card's rounded top.
  painter.save();
  painter.setClipPath(roundedPath(box, kCardRadius));
  painter.fillRect(QRectF(0, 0, width(), kCardImage), t.fill);
  painter.restore();
  painter.fillRect(QRectF(0, kCardImage, width(), 1), t.divider);
  painter.setPen(QPen(isHovered() || focusShown() ? t.borderHeavy : t.border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, kCardRadius, kCardRadius);

  const double textWidth = width() - 2 * kCardInsetX;
  const QuorvelTextStyle label = cardLabelStyle(ty);
  // The text begins at 120 + 1 + 11 = 132. Both lines are limited to one line without wrapping,
  // which is what keeps the fixed height of sizeHint valid.
  const double labelTop = kCardImage + 1 + kCardInsetY;
  paintText(painter, QRectF(kCardInsetX, labelTop, textWidth, label.lineHeight()), _figure.label, label,
            {.maxLines = 1, .wrap = false});
  const QuorvelTextStyle caption = cardCaptionStyle(ty);
  paintText(painter, QRectF(kCardInsetX, labelTop + label.lineHeight() + 2, textWidth, caption.lineHeight()),
            figureCardCaption(_figure.media), caption, {.maxLines = 1, .wrap = false});
}

// ---- FigureViewer --------------------------------------------------------------------------

namespace {
constexpr int kPanelHeight = 380;
constexpr int kPanelInset = 12;

// The shaded frame around the viewer's image. With the fixed height of 380 and 12 inset on each
// side, the image has 356 in height whatever its own size.
class ImagePanel : public KitWidget {
 public:
  explicit ImagePanel(QWidget* parent) : KitWidget(parent) {
    setFixedHeight(kPanelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPanelInset, kPanelInset, kPanelInset, kPanelInset);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), 8, tokens().fill);
  }
};
}  // namespace

// `_at` is worked out from the member `_sequence`, since the parameter has already been moved
// from; `_sequence` must therefore be declared before `_at`. Previous and Next start without
// actions, and the closing refresh() gives them theirs. That first refresh usually finds no dialog
// above it to title, which is why the opener refreshes again afterwards.
FigureViewer::FigureViewer(PaperDetailController& controller, QList<LabelledMedia> sequence, qint64 openedId,
                           std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      _controller(&controller),
      _sequence(std::move(sequence)),
      _at(viewerStart(_sequence, openedId)),
      _close(std::move(close)) {
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 14, 0, 0);
  column->setSpacing(0);
  _panel = new ImagePanel(this);
  column->addWidget(_panel);
  column->addSpacing(12);
  _caption = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(13, {.height = 1.6}); }, this);
  _caption->setObjectName(QStringLiteral("caption"));
  column->addWidget(_caption);
  column->addSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  _page = new TextLabel(
      {},
      [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().inkMeta, .letterSpacing = 0.06}); },
      this);
  row->addWidget(_page, 0, Qt::AlignVCenter);
  row->addStretch(1);
  _previous = new DIconButton(icons::chevronLeft, QStringLiteral("Previous"), {}, this);
  _next = new DIconButton(icons::chevronRight, QStringLiteral("Next"), {}, this);
  _closeButton = new DIconButton(
      icons::x, QStringLiteral("Close"),
      [this] {
        if (_close) _close();
      },
      this);
  row->addWidget(_previous);
  row->addWidget(_next);
  row->addWidget(_closeButton);
  column->addLayout(row);
  refresh();
}

// The clamp keeps the index valid for a sequence with entries; an empty one gives 0, which is not
// a valid index there.
int FigureViewer::at() const { return std::clamp(_at, 0, std::max(0, int(_sequence.size()) - 1)); }

// Needs a sequence with at least one entry; refresh() and PaperExhibitsTab::open() check for that
// first.
const LabelledMedia& FigureViewer::shown() const { return _sequence.at(at()); }

// Stops at the ends instead of wrapping: with three entries shown at index 2, step(1) aims at 3
// and does nothing. step(0) keeps the entry and just refreshes the view.
void FigureViewer::step(int delta) {
  const int target = at() + delta;
  if (target < 0 || target >= _sequence.size()) return;
  _at = target;
  refresh();
}

// Other keys go to the base class, which leaves them unhandled so that they can reach the dialog
// around the viewer.
void FigureViewer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left) {
    step(-1);
    return;
  }
  if (event->key() == Qt::Key_Right) {
    step(1);
    return;
  }
  QWidget::keyPressEvent(event);
}

// Brings image, caption, page, buttons and dialog title in line with the current entry. It may be
// called repeatedly for the same entry.
void FigureViewer::refresh() {
  if (_sequence.isEmpty() || !_controller) return;
  const LabelledMedia& entry = shown();
  // The image is replaced only when the entry's id differs, so a refresh by step(0) does not fetch
  // and decode the full image again.
  if (!_image || _imageFor != entry.media.id()) {
    delete _image;
    _image = new MediaImage(*_controller, entry.media, false, true, _panel);
    _imageFor = entry.media.id();
    _panel->layout()->addWidget(_image);
  }
  const auto caption = entry.media.caption();
  _caption->setText(caption.value_or(QString()));
  // Without a caption the label is hidden rather than left blank, so it takes no height in the
  // column.
  _caption->setVisible(caption.has_value());
  _page->setText(QStringLiteral("PAGE %1").arg(entry.media.pageNumber()));
  const int position = at();
  // At either end the button gets an empty action. In a sequence of one, both do.
  _previous->setOnPressed(position > 0 ? Action([this] { step(-1); }) : Action());
  _next->setOnPressed(position < _sequence.size() - 1 ? Action([this] { step(1); }) : Action());
  // The dialog's title follows the entry shown.
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    // The nearest dialog above the viewer is the one to title, so the walk stops there. The label
    // is found by its object name "title", and the accessible name is set along with it so that
    // both say the same.
    if (auto* dialog = qobject_cast<DDialog*>(up)) {
      if (auto* title = dialog->findChild<TextLabel*>(QStringLiteral("title"))) title->setText(entry.label);
      dialog->setAccessibleName(entry.label);
      break;
    }
  }
}

// ---- PaperExhibitsTab ----------------------------------------------------------------------

namespace {
constexpr int kGroupsMaxWidth = 1180;
constexpr int kEmptyActionMaxWidth = 600;
constexpr int kGroupGap = 30;
constexpr int kGroupLabelGap = 12;
constexpr int kImageRowGap = 9;

// A thin rule over the footer row.
class FooterRule : public KitWidget {
 public:
  explicit FooterRule(QWidget* parent) : KitWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().divider); }
};
}  // namespace

// The connections are made before the loads start, so that a change a load reports is not missed.
// The rebuild at the end gives the tab content at once, without waiting for one of them. App and
// quote changes matter too, because the buttons depend on being online and the badge on a price.
PaperExhibitsTab::PaperExhibitsTab(PaperExhibitsTabInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-exhibits"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  // The figures, tables and equations, and whether they are being
  // extracted; the controller's other changes leave an open table as it is.
  connect(&_in.controller, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    using C = PaperDetailController;
    if (flags & (C::exhibitsChanged | C::mediaChanged | C::actionsChanged | C::paperChanged)) rebuild();
  });
  connect(&_in.app, &ChangeNotifier::changed, this, [this] { rebuild(); });
  connect(&_in.quotes, &ChangeNotifier::changed, this, [this] { rebuild(); });
  startDetached(_in.controller.loadMedia());
  startDetached(_in.controller.loadExhibits());
  startDetached(_in.quotes.load());
  rebuild();
}

PaperExhibitsTab::~PaperExhibitsTab() = default;

// The copy callback is tied to the tab, since dialogs that hold it may outlive a given content.
// Without desktop services it neither copies nor shows the toast, so no message claims a copy that
// did not happen.
ExhibitActions PaperExhibitsTab::actions() {
  ExhibitActions actions;
  actions.openAt = _in.openAt;
  actions.copy = guardCallback(this, [this](const QString& text, const QString& toast) {
    DesktopServices* services = DesktopServices::of(this);
    if (!services) return;
    services->copyText(text);
    services->showMessage(toast);
  });
  return actions;
}

// Online state and busy state are read once, here; the button follows later changes by being built
// anew in rebuild(). Offline it gets an empty action. The controller is held weakly, so a late
// press after its end does nothing.
DButton* PaperExhibitsTab::extractButton(const QString& label, QWidget* parent) {
  QPointer<PaperDetailController> owner(&_in.controller);
  auto* button = new DButton(label,
                             _in.app.online() ? Action([owner] {
                               if (owner) startDetached(owner->extractMedia());
                             })
                                              : Action(),
                             parent);
  button->setIcon(icons::image);
  button->setBusy(_in.controller.extractingMedia());
  return button;
}

// The sequence is copied because rebuild() may replace `_groups` while the dialog is open. The id
// chooses the entry shown first, and the viewer can step on from there through figures and image
// tables alike.
void PaperExhibitsTab::open(qint64 mediaId) {
  const QList<LabelledMedia> sequence = _groups.sequence;
  QPointer<PaperDetailController> controller(&_in.controller);
  DialogBuilder builder = [sequence, controller, mediaId](ModalRoute& route) -> QWidget* {
    // The viewer's close callback holds the route weakly, so it does nothing once the route is
    // gone.
    QPointer<ModalRoute> shown(&route);
    auto* viewer = new FigureViewer(*controller, sequence, mediaId, [shown] {
      if (shown) shown->close();
    });
    auto* dialog = new DDialog(viewer->shown().label, viewer, {}, 760);
    // The title follows the entry now that the viewer sits in its dialog.
    viewer->step(0);
    viewer->setFocus();
    return dialog;
  };
  // The builder reads the first shown entry and the controller without checks of its own, so both
  // are checked before it is handed on.
  if (sequence.isEmpty() || !controller) return;
  // The coroutine takes the widget and builder as parameters, not captures: parameters live in the
  // coroutine's frame, while captures would die with this temporary lambda at the end of the
  // statement, with the dialog still open.
  startDetached([](QWidget* on, DialogBuilder build) -> QCoro::Task<> {
    auto showing = showDDialogRoute(on, std::move(build));
    co_await std::move(showing);
  }(this, std::move(builder)));
}

// Derives the groups afresh and swaps the content for one of three views. The loading view appears
// only while there is no media value yet, so a reload keeps the present exhibits on screen. Until
// then it also takes precedence over tables and equations that have already arrived.
void PaperExhibitsTab::rebuild() {
  const auto& media = _in.controller.media();
  _groups = exhibitGroups(media.value.value_or(QList<PaperMedia>()), _in.controller.exhibits().value);
  // Later: the rebuild may run inside a click on the old content.
  if (_content) {
    // Because deletion is deferred, the old content must be hidden and taken out of the layout
    // now, or it would share the tab with the new content until the event loop runs again.
    _content->hide();
    _column->removeWidget(_content);
    _content->deleteLater();
  }
  if (media.loading && !media.value) {
    _view = View::loading;
    _content = new PaperTabState(
        {.icon = icons::image, .title = QStringLiteral("Loading figures"), .loading = true}, this);
  } else if (_groups.empty()) {
    _view = View::empty;
    _content = buildEmpty(this);
  } else {
    _view = View::groups;
    _content = buildGroups(this);
  }
  _column->addWidget(_content);
}

// The title tells processing, failure and "nothing yet" apart; the last two share one message. The
// figures action below appears for any paper with a file, even during processing.
QWidget* PaperExhibitsTab::buildEmpty(QWidget* parent) {
  const QString status = _in.controller.extractionStatus();
  const bool processing = status == u"processing";
  const Paper& paper = _in.controller.paper();
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  PaperTabState::Options options;
  options.icon = icons::image;
  options.title = processing            ? QStringLiteral("Extracting figures")
                  : status == u"failed" ? QStringLiteral("Figure extraction failed")
                                        : QStringLiteral("Nothing extracted yet");
  options.message = processing
                        ? QStringLiteral("Figures and tables will appear here when processing finishes.")
                        : QStringLiteral(
                              "No structured exhibits are available from the text layer. "
                              "Add Figures and tables to read the original PDF.");
  options.loading = processing;
  // Extraction is offered only with a file whose parsing has completed, with spending allowed, and
  // while none is in progress. The button gets no parent yet because the state widget that
  // receives it is created afterwards.
  if (paper.hasFile() && paper.parsingStatus() == u"completed" && _in.canSpend && !processing)
    options.action = extractButton(QStringLiteral("Extract embedded images"), nullptr);
  column->addWidget(new PaperTabState(std::move(options), box));
  if (paper.hasFile()) {
    auto* action = new PaperFiguresAction(_in.controller, _in.app, _in.quotes, box);
    column->addSpacing(24);
    action->setMaximumWidth(kEmptyActionMaxWidth);
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  return box;
}

// Lays the groups out top to bottom and leaves out empty ones. The column grows to 1180 and the
// stretch beside it takes the rest, so in a 1500 wide tab the content stays left with 320 free at
// the right.
QWidget* PaperExhibitsTab::buildGroups(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* outer = new QHBoxLayout(box);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* groups = new QWidget(box);
  groups->setMaximumWidth(kGroupsMaxWidth);
  outer->addWidget(groups, 1, Qt::AlignTop);
  outer->addStretch(0);
  auto* column = new QVBoxLayout(groups);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const Paper& paper = _in.controller.paper();
  if (paper.hasFile()) column->addWidget(new PaperFiguresAction(_in.controller, _in.app, _in.quotes, groups));
  // The figures action counts as something above the first group. With a file, the first heading
  // gets the 30 gap; without one it starts at the top and only later groups get it.
  bool first = !paper.hasFile();
  const auto group = [&](const QString& label, qsizetype count) {
    if (!first) column->addSpacing(kGroupGap);
    first = false;
    column->addWidget(new PaperGroupLabel(label, int(count), groups));
    column->addSpacing(kGroupLabelGap);
  };
  // Cards and image rows share this path into open(). It passes the id rather than an index, so
  // the entry is looked up in the sequence as it is at the time of the click.
  const auto opener = [this](qint64 id) { return guardCallback(this, [this, id] { open(id); }); };
  if (!_groups.figures.isEmpty()) {
    group(QStringLiteral("Figures"), _groups.figures.size());
    auto* grid = new PaperColumnGrid([](int width) { return figureGrid(width).columns; }, 13, groups);
    grid->setObjectName(QStringLiteral("figure-grid"));
    for (const LabelledMedia& figure : _groups.figures)
      grid->addCell(new FigureCard(_in.controller, figure, opener(figure.media.id())));
    column->addWidget(grid);
  }
  if (!_groups.textTables.isEmpty()) {
    group(QStringLiteral("Tables"), _groups.textTables.size());
    column->addWidget(exhibitTextTables(_groups.textTables, actions(), groups));
  }
  if (!_groups.imageTables.isEmpty()) {
    group(QStringLiteral("Tables"), _groups.imageTables.size());
    // Tables that exist only as images open in the figure viewer, not the table dialog, and have
    // no size to show. The 9 gap follows the last row too, so a group after them starts 39 below.
    for (const LabelledMedia& table : _groups.imageTables) {
      column->addWidget(new ExhibitTableRow({.title = table.label,
                                             .caption = table.media.caption(),
                                             .pages = QStringLiteral("P. %1").arg(table.media.pageNumber()),
                                             .onOpen = opener(table.media.id())},
                                            groups));
      column->addSpacing(kImageRowGap);
    }
  }
  if (!_groups.equations.isEmpty()) {
    group(QStringLiteral("Equations"), _groups.equations.size());
    column->addWidget(exhibitEquations(_groups.equations, actions(), _in.tex, groups));
  }
  // The footer needs a file to read again and permission to spend. Being offline does not hide it;
  // extractButton then leaves the button without an action.
  if (_in.canSpend && paper.hasFile()) {
    column->addSpacing(kGroupGap);
    column->addWidget(new FooterRule(groups));
    column->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new TextLabel(
        QStringLiteral("Missing a figure?"),
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkMeta}); }, groups));
    row->addSpacing(13);
    DButton* again = extractButton(QStringLiteral("Extract again"), groups);
    again->setObjectName(QStringLiteral("extract-again"));
    again->setHeight(30);
    // The price depends on the page count. The badge is left out while no quote is known and when
    // the quote is below one credit; a quote arriving later brings it in through rebuild().
    if (const auto quote = _in.quotes.quoteOf(QStringLiteral("paper.figures_reextract"), paper.pageCount());
        quote && quote->credits >= 1)
      again->setTrailing(new CostBadge(quote->credits, quote->approximate));
    row->addWidget(again);
    row->addStretch(1);
    column->addLayout(row);
  }
  return box;
}

}  // namespace quorvel

#include "moc_paper_exhibits_tab.cpp"
