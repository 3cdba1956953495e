#pragma once

// The left column of the Discover page, 272 wide: what to look for (the seed
// options), the question of a "words" seed with its search button, the
// filters, and the sources a scan searches, above a footer of what the last
// scan read and how many candidates are kept. The question's text is the
// pane's own and lasts as long as the pane.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "models/discover.h"

class QVBoxLayout;

namespace quorvel {

class DiscoverController;
class DButton;
class DTextField;
class TextLabel;

struct DiscoverSeedsHandlers {
  std::function<void(const QString&)> onSearchWords;
  std::function<void(const QString&)> onToggleSource;
};

// The second line of a seed row.
QString discoverSeedSubline(const DiscoverController& controller, const SeedOption& option,
                            const QString& words);

class DiscoverSeedsPane : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 272;

  DiscoverSeedsPane(DiscoverController& controller, DiscoverSeedsHandlers handlers,
                    QWidget* parent = nullptr);

  void refresh(bool canAdd);
  [[nodiscard]] DTextField* questionField() const { return _question; }
  [[nodiscard]] DButton* searchButton() const { return _searchButton; }
  [[nodiscard]] QString footerText() const;
  // Runs what Ctrl+Enter in the question field runs.
  void searchWords();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pick(const SeedOption& option);
  void setFilters(const struct DiscoverFilters& filters);
  void rebuildSeeds();
  void rebuildFilters();
  void rebuildSources();
  void rebuildFooter();
  void updateSearchButton();

  DiscoverController& _controller;
  DiscoverSeedsHandlers _handlers;
  bool _canAdd = false;
  QWidget* _seeds = nullptr;
  QWidget* _questionBlock = nullptr;
  DTextField* _question = nullptr;
  DButton* _searchButton = nullptr;
  QWidget* _filters = nullptr;
  QWidget* _sources = nullptr;
  TextLabel* _footer = nullptr;
};

}  // namespace quorvel
