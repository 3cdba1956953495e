/*
 * Turns each lifecycle state into a fixed text, spelled as its enumerator.
 */
#include "features/mobile/mobile_platform.h"

namespace quorvel {

QString mobileLifecycleName(MobileLifecycle state) {
  switch (state) {
    case MobileLifecycle::resumed:
      return QStringLiteral("resumed");
    case MobileLifecycle::inactive:
      return QStringLiteral("inactive");
    case MobileLifecycle::hidden:
      return QStringLiteral("hidden");
    case MobileLifecycle::paused:
      return QStringLiteral("paused");
    case MobileLifecycle::detached:
      return QStringLiteral("detached");
  }
  // Reached only by a value outside the enumerators, which gives a null QString.
  return {};
}

}  // namespace quorvel

#include "moc_mobile_platform.cpp"
