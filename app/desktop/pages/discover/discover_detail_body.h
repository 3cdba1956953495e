#pragma once

// The scrolling evidence of a candidate's detail: the warning when it sits
// outside the brief, the factors of its score, the passage that matched and
// the terms it matched on, its citation links into the library and its
// abstract.

#include <QWidget>

#include <functional>

#include "models/discover.h"

namespace quorvel {

class DiscoverDetailBody : public QWidget {
  Q_OBJECT
 public:
  // `onOpenPaper` is called with the library paper a link row opens.
  DiscoverDetailBody(const Candidate& candidate, std::function<void(qint64 paperId)> onOpenPaper,
                     QWidget* parent = nullptr);
};

}  // namespace quorvel
