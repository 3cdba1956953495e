#pragma once

// The tablet's Discover: the list in a column exactly 400 wide, a divider,
// and beside it the detail of the candidate the route names, looked up
// among every candidate of the view (whatever tab or filter hides it), or
// "Pick a result" while there is none. Opening a candidate from the list
// shows its work route as the one detail of the Discover stack; the page
// follows the route's question and work in place.

#include <QPointer>
#include <QString>

#include <optional>

#include "design/kit_widget.h"
#include "features/discover/discover_actions.h"

class QStackedWidget;

namespace quorvel {
class MobileServices;
class ProjectSession;
}  // namespace quorvel

namespace quorvel::mobile {

class DiscoverDetail;
class DiscoverList;

inline constexpr int kDiscoverListColumn = 400;

class DiscoverScreen : public KitWidget {
  Q_OBJECT
 public:
  static inline const QString kPickTitle = QStringLiteral("Pick a result");
  static inline const QString kPickMessage = QStringLiteral(
      "Why it surfaced, the passage that matched and how it links into your library show here.");

  DiscoverScreen(DiscoverController& controller, MobileServices& services, const ProjectSession* session,
                 const std::optional<QString>& query, const std::optional<QString>& workId,
                 QWidget* parent = nullptr);
  ~DiscoverScreen() override;

  // The route's question and work, as the stack now has them.
  void setRoute(const std::optional<QString>& query, const std::optional<QString>& workId);

  [[nodiscard]] DiscoverList& list() const { return *_list; }
  // The detail shown beside the list, or null ("Pick a result").
  [[nodiscard]] DiscoverDetail* detail() const;

 private:
  void refreshDetail();

  QPointer<DiscoverController> _controller;
  MobileServices& _services;
  DiscoverActions _actions;
  QString _workId;
  DiscoverList* _list;
  QStackedWidget* _pane;
  QWidget* _pick;
  QPointer<DiscoverDetail> _detail;
};

}  // namespace quorvel::mobile
