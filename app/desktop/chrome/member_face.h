#pragma once

// A project member's round avatar: initials at once, the member's photo once
// the desktop photo cache has it. Every face of one member in one project
// shares the cache's one request; a member without a photo never asks.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

#include <QCoroTask>

namespace quorvel {

class DAvatar;
class MemberPhotos;

struct MemberFaceOptions {
  QString projectId;
  QString userId;
  QString name;
  bool hasAvatar = false;
  double size = 28;
  std::optional<QString> colour;
  std::optional<QColor> ring;
  // Shown in place of what the name and colour give, where set.
  std::optional<QString> initials;
  std::optional<QColor> background;
  std::optional<QColor> foreground;
  // A small dot in the online colour at the lower right.
  bool onlineDot = false;
  // The dot's tooltip; with one, the dot takes the pointer to show it.
  QString onlineToolTip;
};

class MemberFace : public QWidget {
  Q_OBJECT
 public:
  MemberFace(MemberFaceOptions options, MemberPhotos* photos, QWidget* parent = nullptr);
  [[nodiscard]] DAvatar* avatar() const { return _avatar; }
  [[nodiscard]] bool hasPhoto() const { return _hasPhoto; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool showsOnlineDot() const { return _options.onlineDot; }
  // Shows or hides the dot as the member comes and goes.
  void setOnline(bool online);

 private:
  QCoro::Task<> load(MemberPhotos* photos);
  void placeDot();

  MemberFaceOptions _options;
  DAvatar* _avatar;
  QWidget* _dot = nullptr;
  bool _hasPhoto = false;
};

}  // namespace quorvel
