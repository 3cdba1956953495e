#pragma once

// The middle column of the Discover page, 404 wide: a header with the tab's
// title, the digest and rescan buttons, what the ranking was made against and
// the scan's cost, the four tabs with their counts; the draft's uncited claims;
// then the cards of the current tab, or the scanning state, or the empty state
// that says why nothing is listed; on the shortlist, a bar that adds all.
// It keeps no state of its own: every refresh reads the controller.

#include <QWidget>

#include <functional>
#include <optional>

#include "models/discover.h"

class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class DiscoverCardList;
class DiscoverCardModel;
class DiscoverController;

struct DiscoverListInputs {
  QString projectId;
  bool canAdd = false;
  bool canEdit = false;
  bool canSpend = false;
};

struct DiscoverListHandlers {
  std::function<void(const Candidate&)> onSelect;
  std::function<void(const Candidate&)> onAdd;
  std::function<void(const Candidate&)> onShortlist;
  std::function<void(const Candidate&)> onDismiss;
  std::function<void(const Candidate&)> onOpen;
  std::function<void()> onRescan;
  std::function<void()> onToggleDigest;
  std::function<void()> onAddAll;
};

// The empty state in place of the list, first match wins; none when the list shows.
struct DiscoverEmptyState {
  QString title;
  QString body;
  enum class Action { none, rescan, firstScan, loosen } action = Action::none;
  friend bool operator==(const DiscoverEmptyState&, const DiscoverEmptyState&) = default;
};
std::optional<DiscoverEmptyState> discoverEmptyState(const DiscoverController& controller, bool canAdd);
// "Searching for your question" or "Re-scanning <k> source(s)".
QString discoverScanningLine(const DiscoverController& controller);

class DiscoverCandidateListPane : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 404;

  DiscoverCandidateListPane(DiscoverController& controller, DiscoverListHandlers handlers,
                            QWidget* parent = nullptr);
  ~DiscoverCandidateListPane() override;

  void refresh(const DiscoverListInputs& inputs);

  [[nodiscard]] DiscoverCardList& list() const { return *_list; }
  [[nodiscard]] std::optional<DiscoverEmptyState> shownEmptyState() const { return _emptyShown; }
  [[nodiscard]] bool showsScanning() const { return _scanningShown; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildHeader(const DiscoverListInputs& inputs, bool busy, bool unavailable);
  void rebuildClaims();
  void rebuildBody(const DiscoverListInputs& inputs, bool busy);
  void rebuildBar(const DiscoverListInputs& inputs, bool busy);

  DiscoverController& _controller;
  DiscoverListHandlers _handlers;
  QVBoxLayout* _column = nullptr;
  QWidget* _header = nullptr;
  QWidget* _claims = nullptr;
  QWidget* _notice = nullptr;
  QStackedWidget* _body = nullptr;
  DiscoverCardModel* _model = nullptr;
  DiscoverCardList* _list = nullptr;
  QWidget* _scanning = nullptr;
  QWidget* _empty = nullptr;
  QWidget* _bar = nullptr;
  std::optional<DiscoverEmptyState> _emptyShown;
  bool _scanningShown = false;
  QString _barKey;
};

}  // namespace quorvel
