#pragma once

// The phone's Discover: the list filling the screen, whose cards push the
// work's own page, and that page, which shows the candidate's detail while
// the view lists it, the spinner while the first load runs, and "This
// result is no longer listed" once a newer scan or another seed dropped it.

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

class PhoneDiscoverScreen : public KitWidget {
  Q_OBJECT
 public:
  PhoneDiscoverScreen(DiscoverController& controller, MobileServices& services, const ProjectSession* session,
                      const std::optional<QString>& query, QWidget* parent = nullptr);
  void setQuery(const std::optional<QString>& query);
  [[nodiscard]] DiscoverList& list() const { return *_list; }

 private:
  DiscoverList* _list;
};

class DiscoverWorkScreen : public KitWidget {
  Q_OBJECT
 public:
  static inline const QString kGoneTitle = QStringLiteral("This result is no longer listed");
  static inline const QString kGoneMessage =
      QStringLiteral("A newer scan replaced it. Go back to see what Discover found.");

  DiscoverWorkScreen(DiscoverController& controller, MobileServices& services, const ProjectSession* session,
                     QString workId, QWidget* parent = nullptr);
  ~DiscoverWorkScreen() override;

  // The detail while the candidate is listed, else null.
  [[nodiscard]] DiscoverDetail* detail() const;
  // The spinner or the "no longer listed" state, while there is no detail.
  [[nodiscard]] bool waiting() const;
  [[nodiscard]] const QString& workId() const { return _workId; }

 private:
  void refresh();
  void back();

  QPointer<DiscoverController> _controller;
  MobileServices& _services;
  DiscoverActions _actions;
  QString _workId;
  QStackedWidget* _pages;
  QWidget* _spinner;
  QWidget* _gone;
  QPointer<DiscoverDetail> _detail;
};

}  // namespace quorvel::mobile
