/*
 * Fits child widgets edge to edge, accepts focus by click or Tab, and schedules repaints for the
 * view and its descendants while counting requests.
 */
#include "engine/engine_view.h"

#include <QVBoxLayout>

namespace quorvel::engine {

EngineView::EngineView(QSize size) {
  setObjectName(QStringLiteral("engineView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  resize(size);
  setFocusPolicy(Qt::StrongFocus);
}

void EngineView::forceRedraw() {
  ++_redrawRequests;
  update();
  for (auto* child : findChildren<QWidget*>()) child->update();
}

}  // namespace quorvel::engine
