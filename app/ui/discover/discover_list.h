#pragma once

// The list side of Discover on phones and tablets: the heading with the
// alert and run-again buttons, the cost line, what the search is seeded
// with, the question box of a question seed, what the ranking is against
// with the Filters button, the four tabs with their counts, then the rows of
// the current tab (a draft's uncited claims, a running scan, the empty
// state, the closest-matches note, the ranked cards, the scan's figures) and
// the add-all bar under the shortlist.
//
// It reads everything from the project's DiscoverController and follows it
// in place: the widgets are made once and updated on every change, so the
// question box keeps its text and focus while the list follows the typing.
// The cards are a list model with a painted delegate, laid out on demand.

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "features/discover/discover_actions.h"
#include "features/discover/discover_list_plan.h"
#include "models/discover.h"

class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quorvel {
class AppHost;
class MobileServices;
class ProjectSession;
class TButton;
class TIconButton;
class TextLabel;
}  // namespace quorvel

namespace quorvel::mobile {

class DiscoverCardList;
class DiscoverFiltersButton;
class DiscoverListBar;
class DiscoverSeedCard;
class DiscoverTabTrack;

// The actions of a Discover view made for `context`: the scan question over
// it, papers pushed on the Discover tab, toasts and the browser through the
// services, and the rights of `session`'s project (none without a session).
DiscoverActions discoverMobileActions(DiscoverController& controller, MobileServices& services,
                                      QWidget* context, const ProjectSession* session);

// The open project's name for the heading: "Project" when it has none.
QString discoverProjectName(const ProjectSession* session);

class DiscoverList : public KitWidget {
  Q_OBJECT
 public:
  static inline const QString kWordsHint =
      QStringLiteral("e.g. what made very deep stacks trainable before residual connections?");

  // `actions` run every control; `host` shows a toast for each scan result.
  DiscoverList(DiscoverController& controller, DiscoverActions actions, AppHost& host, QString projectName,
               QWidget* parent = nullptr);
  ~DiscoverList() override;

  // A question handed in by the route: put in the box and searched once,
  // unless the controller already asks it.
  void setQuery(const std::optional<QString>& query);
  // The candidate shown beside the list on a tablet; its card is selected.
  void setSelectedWorkId(const QString& workId);
  void setOnOpen(std::function<void(const Candidate&)> onOpen) { _onOpen = std::move(onOpen); }

  [[nodiscard]] const DiscoverListPlan& plan() const { return _plan; }
  [[nodiscard]] DiscoverCardList* cards() const { return _cards; }
  [[nodiscard]] QPlainTextEdit* wordsBox() const { return _words; }
  [[nodiscard]] const DiscoverActions& actions() const { return _actions; }

  // Follows the controller and the question box's text.
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitLead();
  void buildHeader(QVBoxLayout* column);
  void buildRows(QVBoxLayout* column);
  void refreshRows();
  void openSeedSheet();
  void openFilterSheet();
  void applyQuery();
  void searchTyped();
  [[nodiscard]] QString typed() const;

  QPointer<DiscoverController> _controller;
  DiscoverActions _actions;
  QString _projectName;
  std::function<void(const Candidate&)> _onOpen;
  std::optional<QString> _query;
  DiscoverQueryApplier _applier;
  DiscoverListPlan _plan;

  // The heading, shown before the first view too.
  TIconButton* _alert = nullptr;
  bool _alertShownOn = false;
  TIconButton* _rescan = nullptr;
  QWidget* _titleRow = nullptr;
  QStackedWidget* _states = nullptr;  // before the first view, or loaded
  QWidget* _waiting = nullptr;
  QWidget* _loadFailure = nullptr;
  QWidget* _loaded = nullptr;

  TextLabel* _costLine = nullptr;
  TextLabel* _digestError = nullptr;
  DiscoverSeedCard* _seedCard = nullptr;
  QWidget* _wordsBox = nullptr;
  QPlainTextEdit* _words = nullptr;
  TButton* _search = nullptr;
  TextLabel* _ranked = nullptr;
  DiscoverFiltersButton* _filters = nullptr;
  DiscoverTabTrack* _track = nullptr;

  QScrollArea* _leadScroll = nullptr;
  QVBoxLayout* _lead = nullptr;
  QWidget* _claims = nullptr;
  QWidget* _scanning = nullptr;
  TextLabel* _scanTitle = nullptr;
  TextLabel* _scanNote = nullptr;
  DiscoverListBar* _scanBar = nullptr;
  QWidget* _empty = nullptr;
  std::optional<DiscoverEmptyCopy> _emptyShown;
  TextLabel* _closest = nullptr;
  DiscoverCardList* _cards = nullptr;
  TextLabel* _stats = nullptr;
  QWidget* _bulk = nullptr;
  TextLabel* _bulkLabel = nullptr;
  TButton* _addAll = nullptr;
  QList<DraftClaim> _claimsShown;
  bool _claimsBuilt = false;
};

}  // namespace quorvel::mobile
