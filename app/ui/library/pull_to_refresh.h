#pragma once

// Pull-to-refresh for a phone list: a drag down (finger or mouse) that
// starts with the list at its top and goes on past kThreshold starts the
// reload when it is let go. The indicator follows the pull, spins while the
// reload runs and goes once it has ended; a pull during a reload starts no
// second one.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QTimer;

namespace quorvel {

class PullToRefresh : public QWidget {
  Q_OBJECT
 public:
  // How far a pull must go to reload when it is let go.
  static constexpr int kThreshold = 72;
  static constexpr int kSize = 36;
  // Room around the disc for its shadow.
  static constexpr int kShadowPad = 6;

  // The indicator is a child of `area`'s viewport; `reload` runs once per
  // pull past the threshold.
  PullToRefresh(QAbstractScrollArea& area, std::function<QCoro::Task<>()> reload);

  [[nodiscard]] bool refreshing() const { return _refreshing; }
  // How far the current drag has pulled past the top (0 when none).
  [[nodiscard]] double pull() const { return _pull; }

 signals:
  // After each reload a pull started, also when it failed.
  void finished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void begin(QPointF at);
  void drag(QPointF at);
  void end();
  void place();
  QCoro::Task<> run();

  QPointer<QAbstractScrollArea> _area;
  // The viewport the pull is read from, as the object its events come from:
  // while the list is destroyed its viewport still sends some, and reading
  // the pointer above as a scroll area then would be reading a half-destroyed one.
  const QObject* _viewport;
  std::function<QCoro::Task<>()> _reload;
  QTimer* _spin;
  std::optional<QPointF> _start;
  double _pull = 0;
  bool _refreshing = false;
  int _angle = 0;
};

}  // namespace quorvel
