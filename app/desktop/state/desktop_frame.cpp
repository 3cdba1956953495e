/*
 * Keeps building() true while at least one Build object lives, nested ones included, and passes
 * after-frame work to afterTurn.
 */
#include "desktop/state/desktop_frame.h"

#include "data/async/after_turn.h"

namespace quorvel {

namespace {
int gBuilds = 0;
}  // namespace

DesktopFrame::Build::Build() { ++gBuilds; }
DesktopFrame::Build::~Build() { --gBuilds; }

bool DesktopFrame::building() { return gBuilds > 0; }

void DesktopFrame::afterFrame(QObject* context, std::function<void()> work) {
  afterTurn(context, std::move(work));
}

}  // namespace quorvel
