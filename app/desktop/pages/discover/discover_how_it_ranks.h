#pragma once

// What the candidate detail shows with no candidate chosen: how Discover
// ranks, with the weights of its factors and what adding a paper costs.

#include <QWidget>

namespace quorvel {

// The first words of "How Discover ranks", which speak of the library's size.
QString discoverRankingText(qint64 libraryCount);

class DiscoverHowItRanks : public QWidget {
  Q_OBJECT
 public:
  DiscoverHowItRanks(qint64 libraryCount, qint64 addCost, QWidget* parent = nullptr);
};

}  // namespace quorvel
