#pragma once

// Who else is in the open project: a pill with up to three overlapping
// faces, "+N" for the rest and the page's own status text. A click opens the
// online list: the user first, then everybody else with what each is doing,
// and entries to invite collaborators and to the people page. While the
// project's live connection is lost the pill is a "Reconnecting…"
// placeholder that cannot be opened.

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "data/api/presence_member.h"
#include "design/kit_widget.h"
#include "desktop/widgets/d_pressable.h"

class QHBoxLayout;

namespace quorvel {

class ChromePopover;
class MemberPhotos;

struct PresenceStackOptions {
  QList<PresenceMember> members;
  bool reconnecting = false;
  std::optional<QString> presenceLabel;
  // None while the people page shows.
  std::function<void()> onInvite;
  std::function<void()> onPeople;
  QString projectId;
};

class PresenceStack : public DPressable {
  Q_OBJECT
 public:
  static constexpr int shownFaces = 3;
  PresenceStack(MemberPhotos* photos, QWidget* parent = nullptr);
  ~PresenceStack() override;

  void setOptions(PresenceStackOptions options);
  [[nodiscard]] QList<PresenceMember> others() const;
  [[nodiscard]] qsizetype overflow() const;
  [[nodiscard]] bool reconnecting() const { return _options.reconnecting; }
  [[nodiscard]] ChromePopover* popover() const { return _popover.get(); }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(!reconnecting());
  }

 protected:
  void pressed() override;
  [[nodiscard]] bool pressable() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildList(QWidget* parent, const std::function<void()>& close);
  void rebuildFaces();

  MemberPhotos* _photos;
  PresenceStackOptions _options;
  QHBoxLayout* _row;
  std::unique_ptr<ChromePopover> _popover;
};

}  // namespace quorvel
