#include "desktop/state/desktop_frame.h"

#include <QMetaObject>

namespace quorvel {

namespace {
int gBuilds = 0;
}  // namespace

DesktopFrame::Build::Build() { ++gBuilds; }
DesktopFrame::Build::~Build() { --gBuilds; }

bool DesktopFrame::building() { return gBuilds > 0; }

void DesktopFrame::afterFrame(QObject* context, std::function<void()> work) {
  // A queued call to the context runs when the loop is back, after the posted
  // layout and paint of the frame in hand, and is dropped with its context.
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace quorvel
