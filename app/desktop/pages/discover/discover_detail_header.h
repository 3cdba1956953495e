#pragma once

// The head of a candidate's detail: its title, the authors, year, venue and
// citations, the match score with its band, the way to the source record, its
// chips and the rule under them.

#include <functional>

#include "desktop/pages/discover/discover_layout.h"
#include "models/discover.h"

namespace quorvel {

class DiscoverDetailHeader : public DiscoverBox {
  Q_OBJECT
 public:
  // `onOpenSource` is called with the record's address.
  DiscoverDetailHeader(const Candidate& candidate, std::function<void(const QString& address)> onOpenSource,
                       QWidget* parent = nullptr);
};

}  // namespace quorvel
