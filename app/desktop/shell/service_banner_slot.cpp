#include "desktop/shell/service_banner_slot.h"

#include <QLayout>
#include <QVBoxLayout>

namespace quorvel {

void reparentKeepingVisibility(QWidget* widget, QWidget* parent) {
  if (widget->parentWidget() == parent) return;
  // Only a widget hidden on purpose stays hidden; one never shown yet is
  // shown with its new parent, as a layout shows what it is given.
  const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
  if (QWidget* old = widget->parentWidget(); old && old->layout()) old->layout()->removeWidget(widget);
  widget->setParent(parent);
  widget->setVisible(!hidden);
}

ServiceBannerSlot::ServiceBannerSlot(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("serviceBannerSlot"));
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  // Nothing to show takes no room.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

ServiceBannerSlot::~ServiceBannerSlot() {
  if (_held && _held->parentWidget() == this && _home) reparentKeepingVisibility(_held, _home);
}

void ServiceBannerSlot::hold(QWidget* banners) {
  if (!banners || banners->parentWidget() == this) return;
  _home = banners->parentWidget();
  reparentKeepingVisibility(banners, this);
  _layout->addWidget(banners);
  _held = banners;
}

}  // namespace quorvel

#include "moc_service_banner_slot.cpp"
