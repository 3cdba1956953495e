/*
 * Shows a paper's poster and lets an editor attach, replace or remove it. PaperPosterTab builds
 * its content anew whenever the controller reports a change in files or uploads, and picks the
 * view from the controller's state. The user's actions only start work on the controller's file
 * actions; the result comes back through those same reports. PosterView fetches the bytes in a
 * coroutine, decodes an image or renders a PDF page in the background, and paints what came back.
 * Each wait goes through an OwnerGuard, and an empty answer ends the coroutine before it touches a
 * member.
 */
#include "desktop/pages/paper_detail/paper_poster_tab.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/pdf/pdf_document.h"
#include "data/store/background_task.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/chrome/import_drop_layer.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/pages/paper_detail/paper_files_tab.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/paper_detail_controller.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/outside_image.h"
#include "widgets/text_label.h"

namespace quorvel {

QString uploadPercentText(double fraction) {
  // The clamp comes before the rounding, so 1.2 reads "100%" and -0.1 reads "0%".
  const double share = std::clamp(fraction, 0.0, 1.0);
  return QString::number(static_cast<qint64>(std::round(share * 100))) + u'%';
}

QString posterRemovalMessage(const PaperAttachment& poster) {
  return poster.name() +
         QStringLiteral(
             " is removed from this paper for everyone in the project, and deleted for good. It "
             "cannot be brought back.");
}

namespace {
// Caps the width of whatever rebuild() places in the tab, not only of the poster.
constexpr int kPosterMaxWidth = 1120;
// The margin around a state's message. heightForWidth() and paintEvent() must use the same value,
// or the text would not fit the height reserved for it.
constexpr int kStateInset = 24;
constexpr double kBoxRadius = 2;

QuorvelTextStyle posterMutedStyle(const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkMeta}); }

// A small spinner and a muted text side by side.
QWidget* spinnerRow(const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(new DSpinner(14, 2, {}, {}, row));
  layout->addWidget(new TextLabel(text, posterMutedStyle, row));
  return row;
}
}  // namespace

// ---- PosterView ----------------------------------------------------------------------------

PosterView::PosterView(PaperDetailController& controller, PaperAttachment poster, QWidget* parent)
    : KitWidget(parent), _posterId(poster.id()), _name(poster.name()), _image(poster.isImage()) {
  // Layouts then take the height from heightForWidth(), which changes with the state as well as
  // with the width; that is why state changes below call updateGeometry().
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The coroutine runs at once up to its first wait, so the members it uses must be set by now.
  // The poster is moved only here, after the initialisers have read its id, name and kind.
  startDetached(load(controller, std::move(poster)));
}

PosterView::~PosterView() = default;

// This text is painted, measured for the height and read out by assistive technology, so a new
// state that shows no picture needs a text here.
QString PosterView::message() const {
  switch (_state) {
    case State::loading:
      return QStringLiteral("Loading the poster\u2026");
    case State::failed:
      return QStringLiteral("The poster could not be shown. Download it to open it.");
    case State::undecodable:
      return QStringLiteral("This image could not be drawn. Download it to open it.");
    case State::opening:
      return QStringLiteral("Drawing the poster\u2026");
    case State::ready:
      return {};
  }
  return {};
}

// Takes the view from loading to a state that lasts. An image ends in ready or undecodable; a PDF
// passes through opening, and once it is open the last state and settled() are left to drawPage().
QCoro::Task<> PosterView::load(PaperDetailController& controller, PaperAttachment poster) {
  const OwnerGuard guard(this);
  // The controller is used only here, before the first wait, so the reference is not needed while
  // the bytes are on their way.
  auto fetching = controller.fileActions().attachmentBytes(std::move(poster));
  const auto bytes = co_await awaitFor(guard, std::move(fetching));
  if (!bytes) co_return;
  // An answer that succeeds with no bytes counts as a failure too.
  if (!bytes->ok() || bytes->value().isEmpty()) {
    _state = State::failed;
    updateGeometry();
    update();
    emit settled();
    co_return;
  }
  const QByteArray data = bytes->value();
  if (_image) {
    // The lambda holds its own copy of the byte array, which shares the data, and nothing of the
    // widget, so the decoding does not depend on the view still being there.
    auto decode = [data] { return decodeOutsideImage(data); };
    auto decoding = runInBackground(std::move(decode));
    const auto image = co_await awaitFor(guard, std::move(decoding));
    if (!image) co_return;
    // A decode can also succeed with a null image; that must not become ready, since there would
    // be nothing to paint.
    if (image->ok() && !image->value().isNull()) {
      _picture = image->value();
      _state = State::ready;
    } else {
      _state = State::undecodable;
    }
    updateGeometry();
    update();
    emit settled();
    co_return;
  }
  // _aspect is still 0, so the height goes on coming from the message until the page's size is
  // known.
  _state = State::opening;
  update();
  auto opening = openPdfDocument(data);
  const auto document = co_await awaitFor(guard, std::move(opening));
  if (!document) co_return;
  // The page count is checked because first() below must not be called on an empty list.
  if (!document->ok() || !document->value() || document->value()->pageCount() < 1) {
    _state = State::failed;
    updateGeometry();
    update();
    emit settled();
    co_return;
  }
  _document = document->value();
  const QSizeF page = _document->pages().first().size;
  // Width over height: a page of 600 by 800 gives 0.75. A page without a height gets a fixed
  // portrait shape, which avoids a division by zero.
  _aspect = page.height() > 0 ? page.width() / page.height() : 8.5 / 11;
  // With _aspect set, the layout can reserve the page's height before the page is drawn, so the
  // content does not jump when the picture arrives.
  updateGeometry();
  startDetached(drawPage());
}

// Renders the first page at the widget's present width. It runs after the document opens and again
// on each change of width; with no width yet it does nothing, and the resize that brings one
// starts it again.
QCoro::Task<> PosterView::drawPage() {
  if (!_document || width() <= 0) co_return;
  // Raised before the guard takes it, so each run has its own number and a slow render for an old
  // width cannot replace a newer one.
  ++_drawGeneration;
  const OwnerGuard guard(this, _drawGeneration);
  // Kept from before the wait, because _drawnWidth must name the width that was rendered, even if
  // the widget has been resized since.
  const int width = this->width();
  const QSizeF page = _document->pages().first().size;
  // Sized for the screen's real pixels: a widget 900 wide at a device ratio of 2, showing a page
  // 600 wide, gives 900 * 2 / 600 = 3.
  const double scale = page.width() > 0 ? width * devicePixelRatioF() / page.width() : 1;
  // A shared owner for the background task, so the document lives until the render is done even if
  // the view goes first.
  std::shared_ptr<const PdfDocument> document = _document;
  auto work = [document, scale] { return document->render(1, scale); };
  auto rendering = runInBackground(std::move(work));
  const auto image = co_await awaitFor(guard, std::move(rendering));
  if (!image) co_return;
  if (!image->ok() || image->value().isNull()) {
    _state = State::failed;
  } else {
    _picture = image->value();
    _picture.setDevicePixelRatio(devicePixelRatioF());
    _drawnWidth = width;
    _state = State::ready;
  }
  updateGeometry();
  update();
  emit settled();
}

// Only a PDF is drawn again, since an image has no _document and is scaled while painting. Until
// the new render arrives the old picture is stretched to the new width.
void PosterView::resizeEvent(QResizeEvent*) {
  if (_document && width() != _drawnWidth) startDetached(drawPage());
}

// The area the picture covers, empty unless the view is ready. A PDF page fills the width. An
// image is shrunk to fit but never enlarged: 800 by 400 becomes 400 by 200 in a width of 400, and
// stays as it is in a width of 1000, with 100 free on each side.
QRectF PosterView::pictureRect(int width) const {
  if (_state != State::ready) return {};
  QSizeF size;
  if (_image) {
    size = _picture.deviceIndependentSize();
    // The height given is far beyond any real one, so the width alone decides the scale.
    if (size.width() > width) size.scale(width, 1e9, Qt::KeepAspectRatio);
  } else {
    size = QSizeF(width, _aspect > 0 ? width / _aspect : width);
  }
  return {QPointF((width - size.width()) / 2, 0), size};
}

// A ready view is as high as its picture. While a page of known shape is being drawn its height is
// reserved already, 800 for a width of 600 at 0.75. Otherwise the message sets the height, with
// the inset above and below.
int PosterView::heightForWidth(int width) const {
  if (_state == State::ready) return int(std::ceil(pictureRect(width).height()));
  if (_state == State::opening && _aspect > 0) return int(std::ceil(width / _aspect));
  // A width under 48 would leave nothing between the insets, so the text is measured at 1 or more.
  const QSizeF text = measureText(message(), posterMutedStyle(type()), std::max(1, width - 2 * kStateInset));
  return int(std::ceil(text.height())) + 2 * kStateInset;
}

QSize PosterView::sizeHint() const { return {640, heightForWidth(640)}; }

QAccessible::Role PosterView::accessibleRole() const {
  return _state == State::ready ? QAccessible::Graphic : QAccessible::StaticText;
}

QString PosterView::accessibleFallbackName() const {
  return _state == State::ready ? QStringLiteral("Poster: ") + _name : message();
}

void PosterView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (_state != State::ready) {
    const QuorvelTextStyle style = posterMutedStyle(type());
    paintText(painter, QRectF(rect()).adjusted(kStateInset, kStateInset, -kStateInset, -kStateInset),
              message(), style, {.alignment = Qt::AlignHCenter | Qt::AlignTop});
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF target = pictureRect(width());
  painter.drawImage(target, _picture);
  painter.setPen(QPen(tokens().border, 1));
  painter.setBrush(Qt::NoBrush);
  // The half pixel puts the middle of the one-pixel pen inside the edge, so the border is sharp
  // and is not cut off by the widget.
  painter.drawRoundedRect(target.adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
}

// ---- Pieces of the tab ---------------------------------------------------------------------

namespace {

// A box with a border and the given corner radius behind its children.
class BorderBox : public KitWidget {
 public:
  BorderBox(double radius, QWidget* parent) : KitWidget(parent), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), _radius, tokens().surface, tokens().border);
  }

 private:
  double _radius;
};

// The poster's name with its kind's icon, cut with an ellipsis.
class FileChip : public KitWidget {
 public:
  FileChip(QString name, bool image, QWidget* parent)
      : KitWidget(parent), _name(std::move(name)), _image(image) {
    setFixedHeight(26);
    setMaximumWidth(260);
    // The painted name may be cut, so the tooltip and the accessible name carry it whole.
    setToolTip(plainToolTip(_name));
    setAccessibleName(_name);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  }
  [[nodiscard]] QSize sizeHint() const override {
    // Inset, icon, gap, text and inset: a text 100 wide gives 137. Past 223 the chip stops at 260
    // and the name is cut. The 28 where paintEvent() starts the text is the same 9 + 13 + 6, so
    // change them together.
    const double text = textWidth(_name, style());
    return {int(std::ceil(std::min(260.0, 9 + 13 + 6 + text + 9))), 26};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), 8, tokens().fill);
    paintIcon(painter, QRectF(9, (height() - 13) / 2.0, 13, 13), _image ? icons::image : icons::fileText, 13,
              tokens().inkMeta);
    const QuorvelTextStyle s = style();
    paintText(painter, QRectF(28, (height() - s.lineHeight()) / 2, width() - 28 - 9, s.lineHeight()), _name,
              s, {.maxLines = 1, .wrap = false});
  }

 private:
  [[nodiscard]] QuorvelTextStyle style() const { return type().mono(11, {.colour = tokens().inkSecondary}); }
  QString _name;
  bool _image;
};

// The upload box's icon.
class UploadGlyph : public KitWidget {
 public:
  explicit UploadGlyph(QWidget* parent) : KitWidget(parent) {
    setFixedSize(26, 26);
    // Decoration only; the label below it says what is happening.
    setAccessibleHidden(this, true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintIcon(painter, QRectF(rect()), icons::upload, 26, tokens().inkMeta);
  }
};

// The upload bar, which reads out its share sent.
class UploadBar : public DProgressBar {
 public:
  // The share is fixed when the bar is built; progress shows because each report of a changed
  // upload makes rebuild() create a new bar.
  UploadBar(double fraction, const QString& name, QWidget* parent)
      : DProgressBar(std::clamp(fraction, 0.0, 1.0), 4, {}, {}, 280, true, parent), _fraction(fraction) {
    setAccessibleName(QStringLiteral("Uploading ") + name);
    setFixedSize(280, 4);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
  [[nodiscard]] QString accessibleValue() const override { return uploadPercentText(_fraction); }

 private:
  double _fraction;
};

}  // namespace

// ---- PaperPosterTab ------------------------------------------------------------------------

PaperPosterTab::PaperPosterTab(PaperPosterTabInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-poster"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  // The poster is one of the paper's files, or one being sent.
  connect(&_in.controller, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    // The flags are a bit mask, and a flush with neither of these bits leaves the content alone.
    if (flags & (PaperDetailController::filesChanged | PaperDetailController::uploadsChanged)) rebuild();
  });
  startDetached(_in.controller.loadFiles());
  // The first content is built here, without waiting for the controller to report a change.
  rebuild();
}

PaperPosterTab::~PaperPosterTab() = default;

// An empty list does nothing, so pick() can pass its result on unchecked. The upload is not
// awaited: its progress and the new poster arrive through the controller's reports.
void PaperPosterTab::attach(const QStringList& paths) {
  if (paths.isEmpty()) return;
  startDetached(_in.controller.fileActions().upload({paths.first()}, QStringLiteral("poster")));
}

QCoro::Task<> PaperPosterTab::pick() {
  const OwnerGuard guard(this);
  DesktopServices* services = DesktopServices::of(this);
  DesktopPlatform* platform = services ? services->platform() : nullptr;
  if (!platform) co_return;
  const QStringList extensions{QStringLiteral("pdf"),  QStringLiteral("png"), QStringLiteral("jpg"),
                               QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("webp")};
  auto picking = platform->pickFiles(QStringLiteral("Posters"), extensions, false);
  const auto picked = co_await awaitFor(guard, std::move(picking));
  if (!picked || !picked->ok()) co_return;
  attach(picked->value());
}

// The poster is taken by value because it must last through the dialog, while a rebuild may
// replace the files it came from.
QCoro::Task<> PaperPosterTab::remove(PaperAttachment poster) {
  const OwnerGuard guard(this);
  auto asking = confirmDialog(this, QStringLiteral("Remove the poster?"), posterRemovalMessage(poster),
                              QStringLiteral("Remove poster"), true);
  const auto confirmed = co_await awaitFor(guard, std::move(asking));
  // The poster is removed only if the wait gave an answer, the dialog succeeded and the user said
  // yes.
  if (!confirmed || !confirmed->ok() || !confirmed->value()) co_return;
  startDetached(_in.controller.fileActions().removeFile(std::move(poster)));
}

// The state is kept apart from the zone, which may be gone or replaced by a rebuild in the middle
// of a drag.
void PaperPosterTab::setDragOver(bool over) {
  if (_dragOver == over) return;
  _dragOver = over;
  if (_zone) _zone->setOver(over);
}

// Replaces the content with a view chosen from the controller's state. The order of the checks
// counts: an upload comes before an existing poster, so a replacement shows its progress, and
// loading counts only while there are no files yet, so a reload leaves the poster on screen.
void PaperPosterTab::rebuild() {
  const auto& files = _in.controller.files();
  const auto poster = files.value ? files.value->poster() : std::nullopt;
  // The shown poster's view survives the rebuild, so its bytes are not fetched again.
  QPointer<PosterView> keep;
  if (_posterView && poster && _posterView->posterId() == poster->id()) {
    keep = _posterView;
    // The view must leave the old content before that is deleted, because a QWidget deletes its
    // children.
    keep->setParent(nullptr);
  } else {
    delete _posterView;
  }
  if (_content) {
    // The call may come from a control inside the old content, so that is deleted later, from the
    // event loop, and hidden until then so that it does not show beside the new one.
    _content->hide();
    _column->removeWidget(_content);
    _content->deleteLater();
  }
  _posterView = keep;

  QWidget* built = nullptr;
  if (files.loading && !files.value) {
    _view = View::loading;
    built = spinnerRow(QStringLiteral("Loading the poster\u2026"), this);
  } else if (!_in.controller.fileActions().uploads().isEmpty()) {
    _view = View::attaching;
    built = buildAttaching(_in.controller.fileActions().uploads().first());
  } else if (!poster) {
    _view = _in.canEdit ? View::dropZone : View::readOnly;
    built = buildDropZone(_in.canEdit);
  } else {
    _view = View::poster;
    built = buildPoster(*poster);
  }
  // A view kept above but not placed, such as while a replacement uploads, has no parent to delete
  // it, so it is deleted here. When a poster is shown again, a new view fetches the bytes.
  if (_view != View::poster) {
    delete _posterView;
    _posterView = nullptr;
  }
  _content = new QWidget(this);
  auto* row = new QHBoxLayout(_content);
  row->setContentsMargins(0, 0, 0, 0);
  built->setParent(_content);
  built->setMaximumWidth(kPosterMaxWidth);
  const Qt::Alignment align =
      _view == View::poster ? (Qt::AlignTop | Qt::AlignHCenter) : (Qt::AlignTop | Qt::AlignLeft);
  // The loading row keeps its own size at the left, with the stretch beside it; the other views
  // share in the full width up to their maximum.
  row->addWidget(built, _view == View::loading ? 0 : 1, align);
  if (_view == View::loading) row->addStretch(1);
  _column->addWidget(_content);
}

QWidget* PaperPosterTab::buildAttaching(const PendingUpload& upload) {
  auto* box = new BorderBox(12, nullptr);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(34, 58, 34, 58);
  column->setSpacing(0);
  column->addWidget(new UploadGlyph(box), 0, Qt::AlignHCenter);
  column->addSpacing(14);
  auto* name = new TextLabel(
      QStringLiteral("Attaching ") + upload.name,
      [](const QuorvelType& t) { return t.sans(14, {.weight = 500}); }, box);
  name->setObjectName(QStringLiteral("attaching"));
  name->setWrap(false);
  name->setMaxLines(1);
  name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(name);
  column->addSpacing(12);
  column->addWidget(new UploadBar(upload.progress, upload.name, box), 0, Qt::AlignHCenter);
  return box;
}

QWidget* PaperPosterTab::buildDropZone(bool editable) {
  PaperDropZone::Options options{.title = QStringLiteral("No poster attached"), .subtitleLines = 2};
  // A reader gets the same box with the message alone. Returning here leaves out the tap, the drop
  // region and _zone, so a drag has nothing to light up.
  if (!editable) {
    options.subtitle = QStringLiteral("When someone attaches a poster to this paper, it shows here.");
    options.dropTarget = false;
    auto* message = new PaperDropZone(std::move(options), nullptr);
    message->setObjectName(QStringLiteral("poster-message"));
    return message;
  }
  options.subtitle = QStringLiteral("Drop a PNG or PDF poster to keep it beside the paper.");
  options.onTap = guardCallback(this, [this] { startDetached(pick()); });
  auto* zone = new PaperDropZone(std::move(options), nullptr);
  zone->setObjectName(QStringLiteral("poster-drop-zone"));
  // A zone built during a drag starts lit, as the one before it was.
  zone->setOver(_dragOver);
  _zone = zone;
  new DropRegion(
      zone,
      guardCallback(this,
                    [this](const QStringList& paths, const QPoint&) {
                      // The drag is over once the files are dropped. Clearing it before attach()
                      // keeps a zone built by a later rebuild from starting lit.
                      setDragOver(false);
                      attach(paths);
                    }),
      guardCallback(this, [this](std::optional<QPoint> position) { setDragOver(position.has_value()); }));
  return zone;
}

// Builds the bar and the poster below it. The callbacks copy the poster, because the reference
// points at a local of rebuild() and ends with it.
QWidget* PaperPosterTab::buildPoster(const PaperAttachment& poster) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new BorderBox(12, column);
  bar->setObjectName(QStringLiteral("poster-bar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(0);
  row->addWidget(new FileChip(poster.name(), poster.isImage(), bar), 0, Qt::AlignVCenter);
  row->addSpacing(12);
  row->addStretch(1);
  // Downloading needs the controller but not the tab, so its callback checks this pointer instead
  // of going through guardCallback().
  QPointer<PaperDetailController> controller(&_in.controller);
  if (_in.canEdit) {
    auto* replace =
        new DButton(QStringLiteral("Replace"), guardCallback(this, [this] { startDetached(pick()); }), bar);
    replace->setIcon(icons::refreshCw);
    replace->setHeight(32);
    replace->setTooltip(QStringLiteral("Replace the poster with another file"));
    row->addWidget(replace);
    row->addSpacing(4);
  }
  auto* download = new DIconButton(
      icons::download, QStringLiteral("Download ") + poster.name(),
      [controller, poster] {
        if (controller) startDetached(controller->fileActions().saveAttachment(poster));
      },
      bar);
  download->setButtonSize(32);
  download->setIconSize(16);
  row->addWidget(download);
  if (_in.canEdit) {
    auto* remove =
        new DIconButton(icons::trash2, QStringLiteral("Remove the poster from this paper"),
                        guardCallback(this, [this, poster] { startDetached(this->remove(poster)); }), bar);
    remove->setButtonSize(32);
    remove->setIconSize(16);
    row->addWidget(remove);
  }
  layout->addWidget(bar);
  layout->addSpacing(14);
  // A view kept by rebuild() is used again; only a new one starts a fetch.
  if (!_posterView) _posterView = new PosterView(_in.controller, poster);
  _posterView->setParent(column);
  // setParent() hides a widget, so a kept view has to be shown again.
  _posterView->show();
  layout->addWidget(_posterView);
  return column;
}

}  // namespace quorvel

#include "moc_paper_poster_tab.cpp"
