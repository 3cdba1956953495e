#include "desktop/chrome/member_face.h"

#include "data/async/owner_guard.h"
#include "desktop/state/desktop_services.h"
#include "widgets/display.h"

namespace quorvel {

MemberFace::MemberFace(MemberFaceOptions options, MemberPhotos* photos, QWidget* parent)
    : QWidget(parent), _options(std::move(options)) {
  const QString name = _options.name.isEmpty() ? QStringLiteral("Someone") : _options.name;
  ColourRef ring;
  if (_options.ring) ring = *_options.ring;
  _avatar = DAvatar::forName(name, _options.size, _options.colour, {}, ring, this);
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (photos) (void)load(photos);
}

QSize MemberFace::sizeHint() const {
  const int side = static_cast<int>(_options.size);
  return {side, side};
}

QCoro::Task<> MemberFace::load(MemberPhotos* photos) {
  const OwnerGuard guard(this);
  const std::optional<QImage> photo =
      co_await photos->photo(_options.projectId, _options.userId, _options.hasAvatar);
  if (!guard || !photo || photo->isNull()) co_return;
  _hasPhoto = true;
  _avatar->setImage(*photo);
}

}  // namespace quorvel
