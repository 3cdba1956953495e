#pragma once

// "While a frame is being built", for both forms: a shell holds a
// ViewFrame::Build while it rebuilds for a route, and pages build inside
// it. Work that must not run while views are built (notifications, focus
// changes, the old project session's disposal, presence updates) is put off
// with afterFrame, which runs it once the event loop is back, and only while
// its context object still lives.

#include <QObject>

#include <functional>

namespace quorvel {

class ViewFrame {
 public:
  class Build {
   public:
    Build();
    ~Build();
    Build(const Build&) = delete;
    Build& operator=(const Build&) = delete;
  };

  // True while some Build is alive.
  [[nodiscard]] static bool building();
  // Runs `work` after the current frame while `context` lives.
  static void afterFrame(QObject* context, std::function<void()> work);
};

}  // namespace quorvel
