/*
 * Builds a modal calendar and hands its result back through a coroutine. The starting day is first
 * brought inside the optional bounds, then the dialog is built around the calendar. Choose and
 * activating a day both close the route with a date, while Cancel closes it without one, and that
 * outcome resumes the awaiting caller.
 */
#include "desktop/widgets/d_date_picker.h"

#include <QCalendarWidget>
#include <QPointer>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "design/quorvel_tokens.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "widgets/modal_route.h"

namespace quorvel {

// An invalid initial date falls back to today, and an invalid bound is skipped. With first = 10
// March, an initial 3 March becomes 10 March. The last bound is applied second, so it wins if the
// two conflict.
QDate clampedPickerDate(const DatePickerOptions& options) {
  QDate date = options.initial.isValid() ? options.initial : QDate::currentDate();
  if (options.first.isValid() && date < options.first) date = options.first;
  if (options.last.isValid() && date > options.last) date = options.last;
  return date;
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, DatePickerOptions options) {
  // Capturing by reference works because options and context are parameters kept in the
  // coroutine's frame, which lives across the await below.
  auto dialog = [&](ModalRoute& route) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 10, 0, 0);
    auto* calendar = new QCalendarWidget(body);
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setAccessibleName(options.title);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    if (options.first.isValid() && options.last.isValid())
      calendar->setDateRange(options.first, options.last);
    calendar->setSelectedDate(clampedPickerDate(options));
    const QuorvelTokens& tokens = QuorvelTokens::of(context);
    QTextCharFormat today;
    today.setForeground(options.primary.resolve(tokens, &QuorvelTokens::accent));
    today.setFontWeight(QFont::DemiBold);
    calendar->setDateTextFormat(QDate::currentDate(), today);
    column->addWidget(calendar);
    // The button callbacks can outlive the route; the QPointer turns null when it is destroyed, so
    // a late click does nothing.
    QPointer<ModalRoute> target(&route);
    auto* cancel = new DButton(QStringLiteral("Cancel"), [target] {
      if (target) target->close();
    });
    auto* choose = new DButton(QStringLiteral("Choose"), [target, calendar] {
      if (target) target->closeWith(calendar->selectedDate());
    });
    choose->setVariant(DButtonVariant::primary);
    // A double click or Enter on a day chooses it too.
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, [target](const QDate& date) {
      if (target) target->closeWith(date);
    });
    return new DDialog(options.title, body, {cancel, choose}, 360);
  };
  co_return co_await showDDialog<QDate>(context, dialog);
}

}  // namespace quorvel
