/*
 * Shows the controller's low-credit notice as a coloured strip and hides while there is none. The
 * constructor and each controller change call refresh, which stores the notice that the text, the
 * painting and the dismiss button then read. Labels and buttons are child widgets in a row; the
 * background, bottom line and icon are painted by hand behind and beside them.
 */
#include "desktop/pages/projects/low_balance_banner.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>

#include "design/icons.h"
#include "design/paint.h"
#include "desktop/widgets/d_button.h"
#include "features/projects/low_balance_controller.h"
#include "services/local_error_log.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The layout and the painting share these measures, so the painted icon and the space left for it
// stay in step.
struct BannerStyle {
  int paddingLeft = 24;
  int paddingRight = 16;
  int paddingV = 8;
  int iconSize = 16;
  int iconGap = 10;
  int gap = 8;
  double buttonHeight = 28;
  double textSize = 13;
  int titleWeight = 600;
  int bodyWeight = 400;
};
constexpr BannerStyle kBannerStyle;

// No notice counts as not critical.
bool critical(const std::optional<LowBalanceNotice>& notice) {
  return notice && notice->level == LowBalanceLevel::critical;
}

}  // namespace

LowBalanceBanner::LowBalanceBanner(LowBalanceController& controller,
                                   std::function<std::optional<double>()> share,
                                   std::function<void()> openCredits, QWidget* parent)
    : KitWidget(parent), _controller(controller), _share(std::move(share)) {
  setObjectName(QStringLiteral("lowBalanceBanner"));
  auto* row = new QHBoxLayout(this);
  // The left margin is 24 + 16 + 10 = 50, which keeps the title clear of the icon painted from 24
  // to 40.
  row->setContentsMargins(kBannerStyle.paddingLeft + kBannerStyle.iconSize + kBannerStyle.iconGap,
                          kBannerStyle.paddingV, kBannerStyle.paddingRight, kBannerStyle.paddingV);
  row->setSpacing(kBannerStyle.gap);
  _title = new TextLabel({}, {}, this);
  _title->setObjectName(QStringLiteral("lowBalanceTitle"));
  _title->setWrap(false);
  // The texts keep their own height, centred on the button's line; stretched
  // to the row they would draw at its top.
  row->addWidget(_title, 0, Qt::AlignVCenter);
  _body = new TextLabel({}, {}, this);
  _body->setObjectName(QStringLiteral("lowBalanceBody"));
  row->addWidget(_body, 1, Qt::AlignVCenter);
  _credits = new DButton(QStringLiteral("Plan & credits"), std::move(openCredits), this);
  _credits->setObjectName(QStringLiteral("lowBalanceCredits"));
  _credits->setVariant(DButtonVariant::secondary);
  _credits->setHeight(kBannerStyle.buttonHeight);
  row->addWidget(_credits);
  _dismiss = new DIconButton(
      icons::x, QStringLiteral("Dismiss"),
      [this] {
        if (!_notice) return;
        // The controller notifies at once and logs its own failures.
        startDetached(_controller.dismiss(*_notice));
      },
      this);
  _dismiss->setObjectName(QStringLiteral("lowBalanceDismiss"));
  _dismiss->setAccessibleName(QStringLiteral("Dismiss"));
  row->addWidget(_dismiss);
  connect(&_controller, &ChangeNotifier::changed, this, &LowBalanceBanner::refresh);
  refresh();
}

QString LowBalanceBanner::text() const {
  return _notice ? _notice->title + QStringLiteral(". ") + _notice->body : QString();
}

void LowBalanceBanner::refresh() {
  // A missing function and a function that answers nothing both lead to the default share.
  const std::optional<LowBalanceNotice> notice =
      _controller.notice(_share ? _share().value_or(kDefaultLowBalanceShare) : kDefaultLowBalanceShare);
  // Hidden from the start: a banner without a notice takes no space.
  setVisible(bool(notice));
  // An equal notice stops here, so it is not announced twice. A notice that goes away clears the
  // stored one, and its return counts as new.
  if (notice == _notice) return;
  _notice = notice;
  if (!_notice) return;
  const bool danger = critical(_notice);
  // Both values are captured by copy, since the labels keep the style function after refresh has
  // returned.
  const auto ink = [danger](int weight) {
    return [danger, weight](const QuorvelType& t) {
      return t.sans(kBannerStyle.textSize,
                    {.colour = danger ? t.tokens().dangerInk : t.tokens().warningInk, .weight = weight});
    };
  };
  _title->setStyle(ink(kBannerStyle.titleWeight));
  _title->setText(_notice->title + u'.');
  _body->setStyle(ink(kBannerStyle.bodyWeight));

  _body->setText(_notice->body);
  update();
  // Sent after the notice and labels are updated, so a screen reader that asks for the name gets
  // the new text.
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
  }
}

void LowBalanceBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const bool danger = critical(_notice);
  painter.fillRect(rect(), danger ? t.dangerTint : t.warningTint);
  // Drawn over the fill, as the lowest pixel row of the strip.
  painter.fillRect(QRectF(0, height() - 1, width(), 1), danger ? t.dangerBorder : t.warningBorder);
  // Centred on the actual height: a strip 44 high puts the icon's top at (44 - 16) / 2 = 14, and a
  // taller one moves it down.
  const QRectF icon(kBannerStyle.paddingLeft, (height() - kBannerStyle.iconSize) / 2.0, kBannerStyle.iconSize,
                    kBannerStyle.iconSize);
  paintIcon(painter, icon, danger ? icons::circleAlert : icons::triangleAlert, kBannerStyle.iconSize,
            danger ? t.danger : t.warning);
}

}  // namespace quorvel

#include "moc_low_balance_banner.cpp"
