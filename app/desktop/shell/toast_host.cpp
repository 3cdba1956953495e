/*
 * Shows the toasts of a ToastController as cards floating over the parent widget. A change of the
 * controller runs rebuild, which matches toasts to cards by id, then place, which fits the column
 * into the corner and moves it below registered bars. A click on a card only tells the controller
 * to dismiss the id; the card goes when that change comes back through rebuild. The list of bars
 * is shared by all hosts in the process, while place counts only those in its own window.
 */
#include "desktop/shell/toast_host.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

#include "design/icons.h"
#include "design/paint.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
struct ToastStyle {
  int padding = 14;
  int gap = 10;
  int iconSize = 16;
  double radius = 10;
  int margin = 16;
  int top = 68;  // below the app bar, clear of the caption buttons
  int spacing = 8;
};
constexpr ToastStyle kToastStyle;

// The list is never destroyed, so nothing that runs late at exit can meet a dead one. An entry
// turns null by itself when its bar is destroyed.
QList<QPointer<QWidget>>& keptClear() {
  static auto* list = new QList<QPointer<QWidget>>();
  return *list;
}

// The painted icon at the card's left.
class ToastGlyph final : public KitWidget {
 public:
  ToastGlyph(bool danger, QWidget* parent) : KitWidget(parent), _danger(danger) {
    setFixedSize(kToastStyle.iconSize, kToastStyle.iconSize);
    // Mouse events pass through to the card, so a click on the icon dismisses like one beside it;
    // the labels do the same.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, rect(), _danger ? icons::triangleAlert : icons::sparkles, kToastStyle.iconSize,
              _danger ? tokens().danger : tokens().brand);
  }

 private:
  bool _danger;
};
}  // namespace

ToastCard::ToastCard(const ToastMessage& toast, std::function<void()> dismiss, QWidget* parent)
    : KitWidget(parent), _id(toast.id), _danger(toast.danger), _dismiss(std::move(dismiss)) {
  setObjectName(toast.danger ? QStringLiteral("dangerToast") : QStringLiteral("toast"));
  setCursor(Qt::PointingHandCursor);
  setFixedWidth(kWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kToastStyle.padding, kToastStyle.padding, kToastStyle.padding, kToastStyle.padding);
  row->setSpacing(kToastStyle.gap);
  row->addWidget(new ToastGlyph(toast.danger, this), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  // Without a title the message moves up into the headline and _message stays null. With the title
  // "Saved" and the message "2 papers" the accessible name is "Saved. 2 papers".
  _headline = new TextLabel(
      toast.title.value_or(toast.message), [](const QuorvelType& t) { return t.sans(13, {.weight = 500}); },
      this);
  _headline->setAttribute(Qt::WA_TransparentForMouseEvents);
  head->addWidget(_headline, 1);
  auto* now = new TextLabel(
      QStringLiteral("NOW"), [](const QuorvelType& t) { return t.mono(10); }, this);
  now->setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleHidden(now, true);
  head->addWidget(now, 0, Qt::AlignTop);
  column->addLayout(head);
  if (toast.title) {
    _message = new TextLabel(
        toast.message, [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkSecondary}); },
        this);
    _message->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(_message);
  }
  if (toast.actionLabel) {
    // Copied because toast is only a reference and may be gone by the time the link is pressed.
    const std::function<void()> action = toast.action;
    QPointer<ToastCard> self(this);
    _link = new DLink(
        *toast.actionLabel,
        [self, action] {
          if (action) action();
          // The action may have dismissed the toast and so this card.
          if (self && self->_dismiss) self->_dismiss();
        },
        this);
    column->addWidget(_link, 0, Qt::AlignLeft);
  }
  row->addLayout(column, 1);
}

QString ToastCard::headline() const { return _headline->text(); }

QString ToastCard::accessibleFallbackName() const {
  return _message != nullptr ? headline() + QStringLiteral(". ") + _message->text() : headline();
}

void ToastCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(tokens().border, 1));
  painter.setBrush(tokens().surface);
  painter.drawRoundedRect(card, kToastStyle.radius, kToastStyle.radius);
}

void ToastCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _dismiss) {
    // The copy outlives the card, should the dismissal bring it down, and the early return keeps
    // the base class from working on it after that.
    const auto dismiss = _dismiss;
    dismiss();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

ToastHost::ToastHost(ToastController& toasts, QWidget* parent) : QWidget(parent), _toasts(&toasts) {
  setObjectName(QStringLiteral("toasts"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(kToastStyle.spacing);
  connect(&toasts, &ChangeNotifier::changed, this, &ToastHost::rebuild);
  // The host sits in no layout of its parent, so it has to watch the parent's resizes to keep to
  // the corner.
  if (parent) parent->installEventFilter(this);
  rebuild();
}

QList<ToastCard*> ToastHost::cards() const {
  QList<ToastCard*> shown;
  for (int i = 0; i < _column->count(); ++i) {
    if (auto* card = qobject_cast<ToastCard*>(_column->itemAt(i)->widget())) shown << card;
  }
  return shown;
}

void ToastHost::rebuild() {
  const QList<ToastMessage> toasts = _toasts ? _toasts->toasts() : QList<ToastMessage>();
  QHash<qint64, ToastCard*> kept;
  while (QLayoutItem* item = _column->takeAt(0)) delete item;
  // Taking each reused card out of _cards leaves just those whose toast is gone. With cards 1 and
  // 2 and toasts 2 and 3, card 2 is reused, 3 is made and 1 remains for removal.
  for (const ToastMessage& toast : toasts) {
    ToastCard* card = _cards.take(toast.id);
    if (card == nullptr) {
      QPointer<ToastController> controller = _toasts;
      const qint64 id = toast.id;
      card = new ToastCard(
          toast,
          [controller, id] {
            if (controller) controller->dismiss(id);
          },
          this);
    }
    kept.insert(toast.id, card);
    _column->addWidget(card);
    // Must come before place(): a layout counts a hidden widget as empty, so a new card would add
    // no height.
    card->show();
  }
  // Cards of toasts that left go after the event that removed them.
  for (ToastCard* gone : std::as_const(_cards)) {
    gone->hide();
    gone->deleteLater();
  }
  _cards = kept;
  setVisible(!toasts.isEmpty());
  place();
}

void keepClearOfToasts(QWidget* widget) {
  // Dead entries are dropped and a bar is listed once. Registering moves nothing by itself; the
  // bar counts from the next place().
  QList<QPointer<QWidget>>& list = keptClear();
  list.removeAll(nullptr);
  if (widget && !list.contains(widget)) list.append(widget);
}

void ToastHost::place() {
  QWidget* over = parentWidget();
  if (over == nullptr) return;
  // A wrapping headline or message needs its height at the card's width; the
  // plain size hint counts each on one line and cuts the rest off.
  const int height = _column->hasHeightForWidth() ? _column->heightForWidth(ToastCard::kWidth)
                                                  : _column->sizeHint().height();
  const int left = over->width() - ToastCard::kWidth - kToastStyle.margin;
  // Bars in the corner's way push the column down below them, one after the
  // other (a note's top bar, then its toolbar).
  int top = kToastStyle.top;
  QList<QRect> bars;
  for (const QPointer<QWidget>& bar : std::as_const(keptClear())) {
    if (!bar || bar->window() != over->window() || !bar->isVisible()) continue;
    bars << QRect(bar->mapTo(over, QPoint(0, 0)), bar->size());
  }
  // One pass is enough only from top to bottom. With a column 50 high at 68 and bars at 60 to 99
  // and 120 to 159, the first bar pushes it to 108, where it meets the second and ends at 168. In
  // the other order it would stop at 108, over the second bar.
  std::sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
  for (const QRect& bar : std::as_const(bars)) {
    const QRect column(left, top, ToastCard::kWidth, std::max(height, 1));
    if (bar.intersects(column)) top = bar.bottom() + 1 + kToastStyle.spacing;
  }
  setGeometry(left, top, ToastCard::kWidth, height);
  raise();
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_toast_host.cpp"
