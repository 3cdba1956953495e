// The image of a note asset: loaded once per id, with its loading, failure and
// retry states.

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/store/background_task.h"
#include "widgets/markdown_view.h"
#include "widgets/outside_image.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

// --- NoteAssetImage --------------------------------------------------------------------------------

NoteAssetImage::NoteAssetImage(const QString& id, const QString& alt, LoadAsset loadAsset, QWidget* parent)
    : KitWidget(parent), _id(id), _alt(alt), _loadAsset(std::move(loadAsset)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _text = new TextLabel(
      QString(), [](const QuorvelType& t) { return t.bodySecondary(); }, this);
  column->addWidget(_text);
  _retry = new StandardButton(
      QStringLiteral("Retry image"), StandardButton::Kind::text, [this] { startDetached(load()); }, this);
  column->addWidget(_retry, 0, Qt::AlignLeft);
  column->addStretch(1);
  setAccessibleName(alt);
  setState(State::loading);
}

void NoteAssetImage::setAssetId(const QString& id) {
  if (id == _id) return;
  _id = id;
  _image = QImage();
  if (_started) startDetached(load());
}

void NoteAssetImage::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (!_started) {
    _started = true;
    startDetached(load());
  }
}

QString NoteAssetImage::message() const {
  switch (_state) {
    case State::loading:
      return QStringLiteral("Loading image…");
    case State::failed:
      return (_alt.isEmpty() ? QStringLiteral("Image") : _alt) +
             QStringLiteral(" unavailable. Reconnect and retry.");
    case State::undecodable:
      return _alt.isEmpty() ? QStringLiteral("Image could not be displayed") : _alt;
    case State::shown:
      return _alt;
  }
  return {};
}

void NoteAssetImage::setState(State state) {
  _state = state;
  _text->setText(message());
  _text->setVisible(state != State::shown);
  _retry->setVisible(state == State::failed);
  updateGeometry();
  update();
}

QCoro::Task<> NoteAssetImage::load() {
  ++_generation;
  const OwnerGuard guard(this, _generation);
  ++_loads;
  setState(State::loading);
  if (!_loadAsset) {
    setState(State::failed);
    co_return;
  }
  // The loader and the id are copied into this frame. The view's rebuild
  // deletes this image while its load may still run, and a loader that is a
  // coroutine reads its captures and arguments from where it was called:
  // the copies keep them alive until the load ends, whoever owns the image.
  const LoadAsset loadAsset = _loadAsset;
  const QString id = _id;
  const auto outcome = co_await awaitFor(guard, loadAsset(id));
  // A newer load or the image's removal makes this answer stale.
  if (!outcome) co_return;
  if (!outcome->ok()) {
    setState(State::failed);
    co_return;
  }
  if (!outsideImageLooksDecodable(outcome->value())) {
    setState(State::undecodable);
    co_return;
  }
  // Decoding a photograph takes longer than a frame: it runs on the pool,
  // on a copy of the bytes.
  auto decoding = runInBackground([bytes = outcome->value()] { return decodeOutsideImage(bytes); });
  const auto decoded = co_await awaitFor(guard, std::move(decoding));
  if (!decoded) co_return;
  if (!decoded->ok() || decoded->value().isNull()) {
    setState(State::undecodable);
    co_return;
  }
  _image = decoded->value();
  setState(State::shown);
}

int NoteAssetImage::heightForWidth(int width) const {
  if (_state != State::shown || _image.isNull()) return layout()->totalHeightForWidth(width);
  const QSizeF natural = QSizeF(_image.size()) / _image.devicePixelRatio();
  const double scale = std::min(1.0, width / std::max(1.0, natural.width()));
  return int(std::ceil(natural.height() * scale));
}

QSize NoteAssetImage::sizeHint() const {
  if (_state != State::shown || _image.isNull()) return layout()->sizeHint();
  return (QSizeF(_image.size()) / _image.devicePixelRatio()).toSize();
}

void NoteAssetImage::resizeEvent(QResizeEvent* event) { KitWidget::resizeEvent(event); }

void NoteAssetImage::paintEvent(QPaintEvent*) {
  if (_state != State::shown || _image.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Contained: the whole image, aspect kept, never enlarged.
  QSizeF size = QSizeF(_image.size()) / _image.devicePixelRatio();
  size.scale(QSizeF(this->size()).boundedTo(size.expandedTo(QSizeF(1, 1))), Qt::KeepAspectRatio);
  painter.drawImage(QRectF(QPointF(0, 0), size), _image);
}

}  // namespace quorvel
