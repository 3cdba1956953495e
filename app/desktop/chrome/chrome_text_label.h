#pragma once

// A one-line plain-text label of the chrome's panels, regular or bold.

#include <QLabel>
#include <QString>

namespace quorvel {

QLabel* chromeTextLabel(const QString& text, QWidget* parent, bool bold = false);

}  // namespace quorvel
