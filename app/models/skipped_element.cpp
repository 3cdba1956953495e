#include "models/skipped_element.h"

#include <mutex>

namespace quorvel {

namespace {

struct ReporterSlot {
  std::mutex mutex;
  SkippedElementReporter reporter;
};

ReporterSlot& reporterSlot() {
  static ReporterSlot slot;
  return slot;
}

}  // namespace

void setSkippedElementReporter(SkippedElementReporter reporter) {
  auto& slot = reporterSlot();
  const std::lock_guard lock(slot.mutex);
  slot.reporter = std::move(reporter);
}

void reportSkippedElement(const SkippedElement& skipped) {
  SkippedElementReporter reporter;
  {
    auto& slot = reporterSlot();
    const std::lock_guard lock(slot.mutex);
    reporter = slot.reporter;
  }
  // Called outside the lock, so a reporter may install another one.
  if (reporter) reporter(skipped);
}

}  // namespace quorvel
