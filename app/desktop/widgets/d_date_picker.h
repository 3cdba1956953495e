#pragma once

// A date picker in the kit's dialog: a month calendar limited to a range,
// with Cancel and Choose. Qt Widgets has no standard picker dialog of its own.

#include <QDate>

#include <QCoroTask>

#include <optional>

#include "design/colour_ref.h"

class QWidget;

namespace quorvel {

struct DatePickerOptions {
  QDate initial;
  QDate first;
  QDate last;
  QString title = QStringLiteral("Choose a date");
  // The colour of the chosen day and the Choose button's look (the accent when none).
  ColourRef primary;
};

// The initial date kept within the range.
QDate clampedPickerDate(const DatePickerOptions& options);

// The chosen date; none when the user cancels or dismisses the dialog.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, DatePickerOptions options);

}  // namespace quorvel
