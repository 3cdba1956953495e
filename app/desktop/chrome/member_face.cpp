/*
 * Shows a member's avatar from initials or given colours at once, then replaces it with a photo if
 * an asynchronous request yields one. The constructor builds the avatar, fixes the size, adds the
 * optional online dot and starts the request. setOnline later shows or hides that dot, making it
 * on first need.
 */
#include "desktop/chrome/member_face.h"

#include <QPainter>

#include <algorithm>

#include "data/async/owner_guard.h"
#include "design/kit_widget.h"
#include "design/plain_text.h"
#include "design/quorvel_appearance.h"
#include "desktop/state/desktop_services.h"
#include "services/local_error_log.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

// Without a tooltip the dot lets the pointer through; with one it must receive the pointer for the
// tooltip to appear.
class FaceOnlineDot final : public KitWidget {
 public:
  FaceOnlineDot(std::optional<QColor> ring, const QString& toolTip, QWidget* parent)
      : KitWidget(parent), _ring(ring) {
    if (toolTip.isEmpty()) {
      setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
      setToolTip(plainToolTip(toolTip));
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_ring.value_or(tokens().surface), 1.5));
    painter.setBrush(tokens().online);
    // The inset is half the 1.5 pen width, which keeps the ring inside the widget instead of being
    // cut at its edges.
    painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
  }

 private:
  std::optional<QColor> _ring;
};

}  // namespace

MemberFace::MemberFace(MemberFaceOptions options, MemberPhotos* photos, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  const QString name = _options.name.isEmpty() ? QStringLiteral("Someone") : _options.name;
  ColourRef ring;
  if (_options.ring) ring = *_options.ring;
  // One override is enough to take the other branch, where the values left unset are filled from
  // the name and colour. A colour that does not parse falls back to one seeded by the name.
  if (!_options.initials && !_options.background && !_options.foreground) {
    _avatar = DAvatar::forName(name, _options.size, _options.colour, {}, ring, this);
  } else {
    const AvatarColours derived =
        AvatarColours::fromHex(_options.colour).value_or(AvatarColours::forSeed(name));
    _avatar = new DAvatar(_options.initials.value_or(initialsOf(name)), _options.size,
                          _options.background.value_or(derived.background),
                          _options.foreground.value_or(derived.ink), ring, {}, this);
  }
  // Fixed before placeDot, which measures the lower right corner from width() and height().
  setFixedSize(sizeHint());
  // The face lets the pointer through to its row, unless its dot has a
  // tooltip to show (the dot's parent must then take the pointer too).
  if (_options.onlineToolTip.isEmpty()) setAttribute(Qt::WA_TransparentForMouseEvents);
  if (_options.onlineDot) placeDot();
  if (photos) startDetached(load(photos));
}

void MemberFace::placeDot() {
  if (_dot) return;
  // Over the avatar, ringed by the surface the face sits on.
  const int side = std::max(6, static_cast<int>(_options.size * 0.32));
  _dot = new FaceOnlineDot(_options.ring, _options.onlineToolTip, this);
  _dot->setObjectName(QStringLiteral("memberFaceOnline"));
  _dot->setGeometry(width() - side, height() - side, side, side);
  _dot->raise();
}

void MemberFace::setOnline(bool online) {
  _options.onlineDot = online;
  if (online) placeDot();
  // Once made, the dot is kept and only hidden. A child added to a face already on screen also
  // needs this call to appear.
  if (_dot) _dot->setVisible(online);
}

QSize MemberFace::sizeHint() const {
  const int side = static_cast<int>(_options.size);
  return {side, side};
}

QCoro::Task<> MemberFace::load(MemberPhotos* photos) {
  const OwnerGuard guard(this);
  const std::optional<QImage> photo =
      co_await photos->photo(_options.projectId, _options.userId, _options.hasAvatar);
  // The face may be gone after the wait, so the guard is tested before any member is touched. A
  // missing or null photo leaves the initials.
  if (!guard || !photo || photo->isNull()) co_return;
  _hasPhoto = true;
  _avatar->setImage(*photo);
}

}  // namespace quorvel

#include "moc_member_face.cpp"
