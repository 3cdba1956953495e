/*
 * Counts the live Build guards in one shared counter, so nested guards keep building() true until
 * the last one ends, and hands deferred work to afterTurn.
 */
#include "widgets/view_frame.h"

#include "data/async/after_turn.h"

namespace quorvel {

namespace {
int gBuilds = 0;
}  // namespace

ViewFrame::Build::Build() { ++gBuilds; }
ViewFrame::Build::~Build() { --gBuilds; }

bool ViewFrame::building() { return gBuilds > 0; }

void ViewFrame::afterFrame(QObject* context, std::function<void()> work) {
  afterTurn(context, std::move(work));
}

}  // namespace quorvel
