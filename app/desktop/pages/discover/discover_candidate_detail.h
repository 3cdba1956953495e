#pragma once

// The right-hand pane of the Discover page: without a candidate, how Discover
// ranks; with one, its evidence (header with the score and the source record,
// chips, the warning when it sits outside the brief, the factors of its score,
// the passage that matched, its citation links into the library, the
// abstract) and a footer with the actions that fit its state. The page makes a
// new pane for every candidate, so nothing of one survives into another.
//
// The pane puts its parts together; each is a widget of its own
// (discover_how_it_ranks.h, discover_detail_header.h, discover_detail_body.h,
// discover_detail_footer.h).

#include <QPointer>
#include <QWidget>

#include "desktop/pages/discover/discover_add_split.h"
#include "desktop/pages/discover/discover_authors_disclosure.h"
#include "desktop/pages/discover/discover_detail_inputs.h"
#include "desktop/pages/discover/discover_how_it_ranks.h"

namespace quorvel {

class DMenu;

class DiscoverCandidateDetailPane : public QWidget {
  Q_OBJECT
 public:
  DiscoverCandidateDetailPane(DiscoverDetailInputs inputs, DiscoverDetailHandlers handlers,
                              QWidget* parent = nullptr);
  ~DiscoverCandidateDetailPane() override;

  [[nodiscard]] const DiscoverDetailInputs& inputs() const { return _inputs; }
  // The folder menu of the add split button, when there is one.
  [[nodiscard]] DMenu* folderMenu() const { return _folderMenu; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DiscoverDetailInputs _inputs;
  DiscoverDetailHandlers _handlers;
  QPointer<DMenu> _folderMenu;
};

}  // namespace quorvel
