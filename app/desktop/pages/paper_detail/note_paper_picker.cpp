/*
 * Searches the project's papers while the user types and hands the chosen one to the caller. A
 * change of the field restarts a timer, the timer starts ask(), and ask() stores the answer in
 * _results and _failed, from which refill() rebuilds the rows, the status line and the list's
 * height. A tapped row calls the panel's _onPick, which in a NotePaperPicker closes the popover
 * before the caller is told. The panel is built anew at an opening, while the picker and its
 * inputs stay.
 */
#include "desktop/pages/paper_detail/note_paper_picker.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_fields.h"
#include "features/notes/notes_controller.h"
#include "services/local_error_log.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Takes its arguments by value, so the coroutine's frame holds them for as long as the search
// runs.
QCoro::Task<QList<NoteLinkTarget>> papersOfNotes(QPointer<NotesController> notes, QString text) {
  // A controller that is gone counts as an empty answer and not as a failure, so the panel then
  // says "No matching papers."
  if (!notes) co_return {};
  co_return co_await notes->findPapers(std::move(text));
}

}  // namespace

PaperSearch notesPaperSearch(QPointer<NotesController> notes) {
  // The lambda is no coroutine itself: it passes a copy of its capture to papersOfNotes, so the
  // task does not depend on the lambda still being there.
  return [notes](QString text) { return papersOfNotes(notes, std::move(text)); };
}

namespace {

constexpr int kSearchDelayMs = 200;
// The tallest the list gets before it scrolls: five two-line rows take 240 and fit, a sixth would
// make 288.
constexpr int kListHeight = 256;

// One paper: a document icon beside its title and, when there is one, its
// authors and year.
class PickRow : public PaperTapTarget {
 public:
  PickRow(NoteLinkTarget target, std::function<void()> onTap, QWidget* parent)
      : PaperTapTarget(std::move(onTap), parent), _target(std::move(target)) {
    setObjectName(QStringLiteral("note-paper-row"));
    setCursor(Qt::PointingHandCursor);
    // A fixed height takes effect at once, so refill() can add up row->height() before any layout
    // has run.
    setFixedHeight(_target.detail.isEmpty() ? 34 : 48);
  }
  [[nodiscard]] const NoteLinkTarget& target() const { return _target; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _target.title; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // Keyboard focus is painted like hovering, so the row that a key would choose can be seen.
    if (isHovered() || hasFocus()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(t.rowHover);
      painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QuorvelType ty = type();
    const QRectF inner = QRectF(rect()).adjusted(8, 0, -8, 0);
    const bool twoLines = !_target.detail.isEmpty();
    // In a row of 48 the title takes 7 to 25 and the detail 26 to 42; in a row of 34 the title is
    // centred over the full height.
    const double titleTop = twoLines ? 7 : 0;
    const double titleHeight = twoLines ? 18 : height();
    paintIcon(painter, QRectF(inner.left(), titleTop, 13, titleHeight), icons::fileText, 13, t.inkMeta);
    // 21 is the icon's 13 and a gap of 8.
    const QRectF text = inner.adjusted(21, 0, 0, 0);
    const TextOptions line{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    paintText(painter, QRectF(text.left(), titleTop, text.width(), titleHeight), _target.title,
              ty.sans(13, {.weight = 500}), line);
    if (twoLines)
      paintText(painter, QRectF(text.left(), titleTop + 19, text.width(), 16), _target.detail,
                ty.sans(12, {.colour = t.inkMeta}), line);
  }

 private:
  NoteLinkTarget _target;
};

}  // namespace

NotePaperPickerPanel::NotePaperPickerPanel(PaperSearch search, QSet<qint64> excluded,
                                           std::function<void(NoteLinkTarget)> onPick, QWidget* parent)
    : QWidget(parent),
      _search(std::move(search)),
      _excluded(std::move(excluded)),
      _onPick(std::move(onPick)) {
  setObjectName(QStringLiteral("note-paper-picker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _field = new DTextField({.hint = QStringLiteral("Find a paper in this project\u2026"),
                           .height = 32,
                           .fontSize = 13,
                           .autofocus = true,
                           .semanticLabel = QStringLiteral("Find a paper to link")},
                          this);
  _field->setObjectName(QStringLiteral("note-paper-search"));
  column->addWidget(_field);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("note-paper-results"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  _list = new QWidget;
  _list->setAutoFillBackground(false);
  auto* listColumn = new QVBoxLayout(_list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  // The rows have a layout of their own, so refill() can empty it without touching the status line
  // and the stretch below.
  _rows = new QVBoxLayout;
  _rows->setSpacing(0);
  listColumn->addLayout(_rows);
  _status = new TextLabel({}, {}, _list);
  _status->setObjectName(QStringLiteral("note-paper-status"));
  _status->setContentsMargins(8, 6, 8, 6);
  listColumn->addWidget(_status);
  listColumn->addStretch(1);
  // This puts _list inside the scroll area's viewport; refill() finds the scroll area by going up
  // those two parents.
  scroll->setWidget(_list);
  column->addWidget(scroll);

  // Starting a running single-shot timer begins its wait again, so letters typed less than 200 ms
  // apart lead to one search.
  _debounce.setSingleShot(true);
  _debounce.setInterval(kSearchDelayMs);
  connect(&_debounce, &QTimer::timeout, this, [this] { startDetached(ask(_pending)); });
  _field->setOnChanged([this](const QString& text) {
    _pending = text;
    _debounce.start();
  });
  // Needs _rows, _status and the scroll area, so it comes after they are made. With no answer yet
  // it shows "Searching…".
  refill();
  startDetached(ask(QString()));
}

QCoro::Task<> NotePaperPickerPanel::ask(QString text) {
  // Raised before the guard is made, so the guard carries this question's number. The opening
  // search is 1 and the first typed one 2; once 2 is asked, an answer to 1 is dropped.
  ++_asked;
  const OwnerGuard guard(this, _asked);
  auto searching = _search(text);
  auto answer = co_await awaitFor(guard, std::move(searching));
  // A closed panel or a newer search: this answer is no longer wanted.
  if (!answer) co_return;
  _failed = !answer->ok();
  // A failure stores an empty list and not nothing, because an unset _results means that no answer
  // has come yet. Nothing clears it when a new search starts, so the earlier rows stay until the
  // new answer replaces them.
  _results = answer->ok() ? answer->value() : QList<NoteLinkTarget>();
  refill();
}

void NotePaperPickerPanel::refill() {
  // takeAt() gives up the item to the caller, and deleting the item does not delete its widget, so
  // the two are disposed of separately.
  while (QLayoutItem* item = _rows->takeAt(0)) {
    retireView(item->widget());  // the tapped row may be among them
    delete item;
  }
  int shown = 0;
  int height = 0;
  for (const NoteLinkTarget& target : _results.value_or(QList<NoteLinkTarget>())) {
    bool isNumber = false;
    const qint64 id = target.id.toLongLong(&isNumber);
    // The flag matters because an id such as "x7" converts to 0, which must not be matched against
    // the excluded numbers.
    if (isNumber && _excluded.contains(id)) continue;
    // The target is captured by copy, as the list being looped over is a temporary.
    const auto choose = guardCallback(this, [this, target] {
      if (_onPick) _onPick(target);
    });
    auto* row = new PickRow(target, choose, _list);
    _rows->addWidget(row);
    height += row->height();
    ++shown;
  }
  QString status;
  bool danger = false;
  // The order matters: a failed search has no rows either, so it must be told apart before the
  // empty case.
  if (!_results) {
    status = QStringLiteral("Searching\u2026");
  } else if (_failed) {
    status = QStringLiteral("The papers could not be searched.");
    danger = true;
  } else if (shown == 0) {
    status = QStringLiteral("No matching papers.");
  }
  _status->setText(status);
  _status->setStyle([danger](const QuorvelType& t) {
    return t.sans(12, {.colour = danger ? t.tokens().danger : t.tokens().inkMeta, .height = 1.4});
  });
  _status->setVisible(!status.isEmpty());
  // A status appears only when there are no rows, so the height is then just these 30 pixels.
  if (!status.isEmpty()) height += 30;
  // From _list up to the viewport and on to the scroll area. The height follows the rows between
  // 30 and 256: one short row gives 34, seven two-line rows (336) give 256.
  if (auto* scroll =
          qobject_cast<QScrollArea*>(_list->parentWidget() ? _list->parentWidget()->parentWidget() : nullptr))
    scroll->setFixedHeight(std::min(kListHeight, std::max(height, 30)));
}

QStringList NotePaperPickerPanel::rowTitles() const {
  QStringList titles;
  for (int i = 0; i < _rows->count(); ++i)
    if (auto* row = dynamic_cast<PickRow*>(_rows->itemAt(i)->widget())) titles << row->target().title;
  return titles;
}

// isVisible() is also false while the panel itself is not shown, so the status then reads as
// empty.
QString NotePaperPickerPanel::status() const { return _status->isVisible() ? _status->text() : QString(); }

NotePaperPicker::NotePaperPicker(QWidget* trigger, Inputs inputs, QObject* parent)
    : QObject(parent), _in(std::move(inputs)) {
  ChromePopoverOptions options;
  options.width = 320;
  options.gap = 6;
  options.padding = QMargins(8, 8, 8, 8);
  options.semanticLabel = _in.label;
  _popover = new ChromePopover(
      trigger,
      [this](QWidget* host, std::function<void()> close) -> QWidget* {
        // The popover closes before the caller hears of the choice, so the
        // caller may open other views from it.
        auto pick = guardCallback(this, [this, close](NoteLinkTarget target) {
          close();
          if (_in.onPick) _in.onPick(std::move(target));
        });
        // The search and the excluded ids are copied, so _in still has them for the next opening.
        auto* panel = new NotePaperPickerPanel(_in.search, _in.excluded, std::move(pick), host);
        _panel = panel;
        // Closing is reported from the panel's destruction, so it does not matter what made the
        // popover close.
        connect(panel, &QObject::destroyed, this, [this] {
          if (_in.onOpenChanged) _in.onOpenChanged(false);
        });
        // Comes after _panel is set, so panel() already answers inside the callback.
        if (_in.onOpenChanged) _in.onOpenChanged(true);
        return panel;
      },
      options, nullptr, this);
}

// The delete stands in the destructor's body, where _in still exists for the panel's destroyed
// handler to read.
NotePaperPicker::~NotePaperPicker() {
  // The panel lives in the window's top layer; it goes with its picker.
  delete _popover;
}

void NotePaperPicker::toggle() { _popover->toggle(); }

bool NotePaperPicker::isOpen() const { return _popover->isOpen(); }

}  // namespace quorvel

#include "moc_note_paper_picker.cpp"
