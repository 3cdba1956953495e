#pragma once

// One Discover candidate in full, on phones as a screen of its own and on
// tablets as the detail beside the list: why it surfaced (the band, the
// factors of its score), the passage that matched, how it links into the
// library and its abstract, the triage actions in the top bar and the adding
// actions at the bottom. It holds no state: the screen hands it the
// candidate again after every change of the controller (update), and each
// action goes through DiscoverActions.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "features/discover/discover_actions.h"
#include "models/discover.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel::mobile {

class DiscoverDetail : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    // Phones only: the back control.
    std::function<void()> onBack;
    // After a dismissal from this detail went through.
    std::function<void()> onDismissed;
    // Opens the folder sheet for the candidate.
    std::function<void(const Candidate&)> onPickFolder;
  };

  DiscoverDetail(DiscoverController& controller, DiscoverActions actions, const Candidate& candidate,
                 Callbacks callbacks, QWidget* parent = nullptr);

  // Shows the candidate as it is now, keeping the scroll position.
  void update(const Candidate& candidate);
  [[nodiscard]] const Candidate& candidate() const { return _candidate; }
  [[nodiscard]] QScrollArea* body() const { return _scroll; }

 private:
  void rebuild();
  void dismiss();
  [[nodiscard]] QWidget* topBar();
  [[nodiscard]] QWidget* bodyContent();
  [[nodiscard]] QWidget* bottomBar();

  QPointer<DiscoverController> _controller;
  DiscoverActions _actions;
  Candidate _candidate;
  Callbacks _callbacks;
  QVBoxLayout* _column = nullptr;
  QWidget* _top = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _bottom = nullptr;
};

}  // namespace quorvel::mobile
