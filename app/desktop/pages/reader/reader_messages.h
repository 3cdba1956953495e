#pragma once

// The small views with which the reader tells what goes on around the
// document: the loading view, the failure message with its way back and its
// retry, the offline banner while marks wait on this computer, and the bar
// that names the cited passage the reader was opened for.

#include <QWidget>

#include <functional>

#include "desktop/pages/reader/reader_layout.h"

namespace quorvel {

QWidget* makeReaderLoading(QWidget* parent);
// The retry is offered only when `failure.retry` holds.
QWidget* makeReaderMessage(const ReaderFailure& failure, std::function<void()> back,
                           std::function<void()> retry, QWidget* parent);
QWidget* makeOfflineBanner(qsizetype queued, std::function<void()> viewQueue, QWidget* parent);
QWidget* makePassageBar(const ReaderPassage& passage, std::function<void()> dismiss, QWidget* parent);

}  // namespace quorvel
