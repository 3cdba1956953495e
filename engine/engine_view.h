#pragma once

// The engine's view: the widget the application fills. It lays its children
// out edge to edge, so the application adds its root widget to layout().

#include <QWidget>

namespace quorvel::engine {

class EngineView final : public QWidget {
  Q_OBJECT

 public:
  explicit EngineView(QSize size);

  // Asks for a repaint of the view and everything in it.
  void forceRedraw();
  [[nodiscard]] int redrawRequests() const { return _redrawRequests; }

 private:
  int _redrawRequests = 0;
};

}  // namespace quorvel::engine
