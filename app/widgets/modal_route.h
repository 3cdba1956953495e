#pragma once

// Modal routes over the window: a barrier covering the whole window with the
// dialog content centred on it. While a route is open, pointer input stops at
// the barrier, keyboard focus stays inside it and window shortcuts do not fire.
// A dismissible route closes without a result on Escape or a click on the
// barrier. Routes are awaited: `co_await route->result()`.

#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "design/colour_ref.h"
#include "design/kit_widget.h"

namespace quorvel {

// Carries a route's result to its awaiting caller; it outlives the route, as
// QCoro drops a resume that is queued on an object destroyed meanwhile.
class ModalRouteRelay : public QObject {
  Q_OBJECT
 signals:
  void done(std::optional<QVariant> result);
};

class ModalRoute : public KitWidget {
  Q_OBJECT
 public:
  // Opens a route over the window of `context`.
  static ModalRoute* open(QWidget* context, bool dismissible = true,
                          ColourRef barrier = &QuorvelTokens::scrim);
  ~ModalRoute() override;

  // The content, centred over the barrier; the route owns it.
  void setContent(QWidget* content);
  [[nodiscard]] QWidget* content() const { return _content; }
  // Where the content goes in the window; centred when not set.
  using Placement = std::function<QRect(const QSize& window, QWidget* content)>;
  void setPlacement(Placement placement);
  // Draws a shadow list under the content's box (dialog frames pass theirs).
  void setContentShadow(QuorvelShadows shadows, double radius);

  // Pops the route with a value, or without one.
  void close(std::optional<QVariant> result = std::nullopt);
  template <class T>
  void closeWith(const T& value) {
    close(QVariant::fromValue(value));
  }
  [[nodiscard]] bool isDismissible() const { return _dismissible; }
  // A dialog that runs an action refuses Escape and the barrier meanwhile.
  void setDismissible(bool dismissible) { _dismissible = dismissible; }
  [[nodiscard]] bool isClosed() const { return _closed; }

  // Resumes when the route closes, with its value (absent without one,
  // including when the window goes away first).
  QCoro::Task<std::optional<QVariant>> result();

  // The routes open now, in order of opening.
  static QList<ModalRoute*> openRoutes();
  // Pops every route open over `window` without a value, the newest first,
  // whether or not it is dismissible: what they were asking for no longer
  // applies (the user signed out, say).
  static void closeAllOver(const QWidget* window);

 signals:
  void finished(std::optional<QVariant> result);

 protected:
  ModalRoute(QWidget* window, bool dismissible, ColourRef barrier);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void place();
  // The route's visible, enabled Tab stops in focus-chain order.
  [[nodiscard]] QList<QWidget*> focusStops() const;
  // Gives the focus to the first stop, or to the route itself.
  void takeFocusBack(Qt::FocusReason reason);
  [[nodiscard]] bool isTopRoute() const;
  // A widget of the route's window that lies outside the route.
  [[nodiscard]] bool outside(QObject* watched) const;
  void finish(std::optional<QVariant> result);

  bool _dismissible;
  ColourRef _barrier;
  QPointer<QWidget> _content;
  QPointer<QWidget> _previousFocus;
  Placement _placement;
  QuorvelShadows _shadow;
  double _shadowRadius = 0;
  bool _closed = false;
  // The page under the route is out of the accessibility tree while it is open.
  AccessiblePageCover _pageCover;
  bool _emitted = false;
  std::optional<QVariant> _result;
};

}  // namespace quorvel
