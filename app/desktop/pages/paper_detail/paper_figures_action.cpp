/*
 * Shows one of three things for a paper: nothing when it has no file, a note that its PDF was
 * read, or a button that starts the reading. The constructor makes that choice once from the
 * controller, so a later change shows only in a newly built widget. The text and the right part go
 * into a WrapRow, which picks its direction on each resize, and the card behind them is painted
 * here.
 */
#include "desktop/pages/paper_detail/paper_figures_action.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/paint.h"
#include "design/quorvel_theme.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "state/app_controller.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
constexpr int kActionInset = 16;
constexpr int kActionGap = 12;
constexpr int kTextMaxWidth = 430;
// Below this width for the text beside the right part, the right part wraps under it.
constexpr int kTextMinWidth = 260;

// Lays the two parts side by side, or the second under the first when the
// width is too small for both.
class WrapRow : public QWidget {
 public:
  WrapRow(QWidget* left, QWidget* right, QWidget* parent) : QWidget(parent), _left(left), _right(right) {
    _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(kActionGap);
    _layout->addWidget(left, 1, Qt::AlignVCenter);
    _layout->addWidget(right, 0, Qt::AlignVCenter | Qt::AlignRight);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The text keeps at least 260. With a button 200 wide the limit is 260 + 12 + 200 = 472, so a
    // row of 471 wraps and one of 472 stays on one line.
    const bool wrap = event->size().width() < kTextMinWidth + kActionGap + _right->sizeHint().width();
    const auto direction = wrap ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // The constructor starts left to right, so an unchanged direction needs no work and the layout
    // is not invalidated on each resize.
    if (_layout->direction() == direction) return;
    _layout->setDirection(direction);
    // The alignment must change with the direction: under the text the right part starts at the
    // left edge, beside it at the right edge.
    _layout->setAlignment(_right, wrap ? Qt::AlignLeft : (Qt::AlignVCenter | Qt::AlignRight));
  }

 private:
  QWidget* _left;
  QWidget* _right;
  QBoxLayout* _layout;
};
}  // namespace

PaperFiguresAction::PaperFiguresAction(PaperDetailController& controller, AppController& app,
                                       const CostQuotes& quotes, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("paper-figures-action"));
  const Paper& paper = controller.paper();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Without a file the constructor ends here, so button(), text() and badge() stay null and
  // callers must check them.
  if (!paper.hasFile()) {
    setFixedHeight(0);
    hide();
    return;
  }
  outer->setContentsMargins(kActionInset, kActionInset, kActionInset, kActionInset);
  const auto& exhibits = controller.exhibits().value;
  // Exhibits that have no value yet count as not read, so the button is offered.
  _read = exhibits && exhibits->readFromPdf();

  auto* left = new QWidget(this);
  left->setMaximumWidth(kTextMaxWidth);
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new TextLabel(
      QStringLiteral("Figures and tables"), [](const QuorvelType& t) { return t.sans(13, {.weight = 600}); },
      left));
  _text = new TextLabel(
      _read ? QStringLiteral("The original PDF has been read for tables, equations and figure captions.")
            : QStringLiteral("Read the original PDF for tables, equations and figure captions. Text-layer "
                             "processing does not include structured exhibits."),
      [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkMeta, .height = 1.6}); }, left);
  column->addWidget(_text);

  QWidget* right = nullptr;
  if (_read) {
    right = new TextLabel(
        QStringLiteral("Added"),
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().success, .weight = 500}); }, this);
  } else {
    // The press can come after the controller is gone. The weak pointer makes such a press do
    // nothing.
    QPointer<PaperDetailController> owner(&controller);
    // Permission and connection are sampled once, here. If either is lacking, the button gets an
    // empty Action but is still shown, with its price.
    const bool enabled = controller.can() && app.online();
    _button = new DButton(QStringLiteral("Add figures and tables"),
                          enabled ? Action([owner] {
                            if (owner) startDetached(owner->extractFiguresTables());
                          })
                                  : Action(),
                          this);
    _button->setHeight(36);
    _button->setIcon(icons::sparkles);
    _button->setBusy(controller.extractingFigures());
    // The price depends on the page count. Without a quote there is no badge and badge() returns
    // null.
    if (const auto price = quotes.quoteOf(QStringLiteral("paper.figures_tables"), paper.pageCount())) {
      _badge = new CostBadge(price->credits, price->approximate);
      _button->setTrailing(_badge);
    }
    right = _button;
  }
  outer->addWidget(new WrapRow(left, right, this));
}

void PaperFiguresAction::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  paintBox(painter, QRectF(rect()), t.radii.card, t.canvas, t.border);
}

}  // namespace quorvel

#include "moc_paper_figures_action.cpp"
