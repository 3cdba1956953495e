#pragma once

// A dialog that asks for one line of text.

#include <QString>

#include <optional>

#include <QCoroTask>

class QWidget;

namespace quorvel {

// The trimmed text when the user confirms; absent when the user cancels or
// dismisses the dialog. Without allowEmpty the action waits for some text.
// Input is cut at 255 characters.
QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString title, QString label,
                                               QString initial, QString action, bool allowEmpty = false);

}  // namespace quorvel
