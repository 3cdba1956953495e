/*
 * Asks the user to confirm a paid scan: it opens a modal route, fills it with an alert panel that
 * names the cost, and suspends until the route has a result. The two buttons close the route with
 * false or true, and that value becomes the answer. The caller has to await the task before it
 * starts the scan.
 */
#include "widgets/discover_scan_confirmation.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "design/paint.h"
#include "widgets/modal_route.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The toolkit's plain alert: a title, a message and text buttons.
class AlertPanel final : public KitWidget {
 public:
  AlertPanel(const QString& title, const QString& message, QList<QWidget*> actions) {
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 18);
    column->setSpacing(0);
    column->addWidget(new TextLabel(
        title, [](const QuorvelType& t) { return t.sans(18, {.weight = 600}); }, this));
    column->addSpacing(14);
    column->addWidget(new TextLabel(
        message, [](const QuorvelType& t) { return t.bodySecondary(); }, this));
    column->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget* action : actions) row->addWidget(action);
    // The buttons arrive without a parent; adding the row to the panel's own layout makes them its
    // children.
    column->addLayout(row);
    setAccessibleName(title);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::AlertMessage; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), tokens().radii.dialog, tokens().surface);
  }
};

// Only a cost of exactly 1 takes the singular, so 0 and 5 both give "credits".
QString credits(qint64 cost) { return cost == 1 ? QStringLiteral("credit") : QStringLiteral("credits"); }

}  // namespace

QCoro::Task<bool> confirmDiscoverScan(QWidget* context, qint64 cost) {
  ModalRoute* route = ModalRoute::open(context, true);
  // The buttons hold a guarded pointer, so a press after the route is gone does nothing.
  QPointer<ModalRoute> target(route);
  auto* cancel = new StandardButton(QStringLiteral("Cancel"), StandardButton::Kind::text, [target] {
    if (target) target->closeWith(false);
  });
  // A cost of 5 reads "Scan · 5 credits".
  auto* scan = new StandardButton(QStringLiteral("Scan · %1 %2").arg(cost).arg(credits(cost)),
                                  StandardButton::Kind::text, [target] {
                                    if (target) target->closeWith(true);
                                  });
  route->setContent(new AlertPanel(
      QStringLiteral("Run this search?"),
      QStringLiteral("This scan costs %1 %2 from the project owner’s balance. Failed scans are refunded.")
          .arg(cost)
          .arg(credits(cost)),
      {cancel, scan}));
  route->setContentShadow(QuorvelTokens::of(route).shadows.modal, 12);
  // Escape or a click outside may leave no value, so the result is tested before it is read; an
  // empty one counts as a refusal.
  const auto result = co_await route->result();
  co_return result && result->toBool();
}

}  // namespace quorvel
