#pragma once

// The foot of a candidate's detail: the actions that fit its state. For a
// paper already held, its folder with "Open in reader" and "Cite in draft";
// otherwise, as the role allows, the split Add button and "Reference only",
// the shortlist toggle, and "Not relevant" or "Put it back".

#include <QPointer>

#include "desktop/pages/discover/discover_detail_inputs.h"
#include "desktop/pages/discover/discover_layout.h"

namespace quorvel {

class DMenu;

class DiscoverDetailFooter : public DiscoverBulkBar {
  Q_OBJECT
 public:
  // The add button's folder menu is made as a child of `menuOwner`.
  DiscoverDetailFooter(const Candidate& candidate, const DiscoverDetailInputs& inputs,
                       const DiscoverDetailHandlers& handlers, QObject* menuOwner, QWidget* parent = nullptr);

  // The folder menu of the add split button, when there is one.
  [[nodiscard]] DMenu* folderMenu() const { return _folderMenu; }

 private:
  QPointer<DMenu> _folderMenu;
};

}  // namespace quorvel
