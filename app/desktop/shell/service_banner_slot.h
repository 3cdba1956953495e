#pragma once

// The place under a page's own bar where the shell puts the service banners
// (maintenance, paused AI, terms, reconnect): pages that draw their own top
// bar, like the account chrome, hold one right under it. The shell has one
// banners widget and moves it into the slot of the page shown; a slot that
// goes while it holds the banners hands them back to where they came from,
// so the page's end never takes them along.

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quorvel {

class ServiceBannerSlot final : public QWidget {
  Q_OBJECT
 public:
  explicit ServiceBannerSlot(QWidget* parent = nullptr);
  ~ServiceBannerSlot() override;

  // Takes the banners out of their layout and shows them here (hidden if
  // they were hidden on purpose).
  void hold(QWidget* banners);
  [[nodiscard]] QWidget* held() const { return _held; }

 private:
  QVBoxLayout* _layout;
  QPointer<QWidget> _held;
  QPointer<QWidget> _home;
};

// Moves `widget` to `parent` (out of its old parent's layout), keeping a
// widget hidden on purpose hidden and showing any other: a new parent would
// hide it otherwise.
void reparentKeepingVisibility(QWidget* widget, QWidget* parent);

}  // namespace quorvel
