#pragma once

// The question asked before a Discover scan that costs credits.

#include <QCoroTask>

class QWidget;

namespace quorvel {

// True when the user chose to scan; false for Cancel, Escape or a click outside.
QCoro::Task<bool> confirmDiscoverScan(QWidget* context, qint64 cost);

}  // namespace quorvel
