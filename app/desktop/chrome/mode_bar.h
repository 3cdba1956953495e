#pragma once

// The second row of the project chrome: the mode switch in a sideways
// scroller, the page's primary action and the search pill with its
// advanced-search button, placed by layoutModeBar.

#include <QWidget>

#include "desktop/chrome/chrome_layouts.h"

class QScrollArea;

namespace quorvel {

class AdvancedSearchButton;
class DButton;
class ModeSwitch;
class SearchPill;

class ModeBar : public QWidget {
  Q_OBJECT
 public:
  explicit ModeBar(QWidget* parent = nullptr);

  [[nodiscard]] ModeSwitch* modeSwitch() const { return _switch; }
  [[nodiscard]] QScrollArea* scroller() const { return _scroller; }
  [[nodiscard]] SearchPill* search() const { return _search; }
  [[nodiscard]] AdvancedSearchButton* advanced() const { return _advanced; }
  [[nodiscard]] DButton* action() const { return _action; }

  // The action button (none hides it) and whether the search shows.
  void setAction(DButton* action);
  void setSearchShown(bool shown);
  void setAdvanced(AdvancedSearchButton* advanced);
  [[nodiscard]] const ModeBarPlacement& placement() const { return _placement; }
  void relayout();
  [[nodiscard]] QSize sizeHint() const override { return {800, mode_bar::height}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ModeSwitch* _switch;
  QScrollArea* _scroller;
  SearchPill* _search;
  AdvancedSearchButton* _advanced = nullptr;
  DButton* _action = nullptr;
  bool _searchShown = true;
  ModeBarPlacement _placement;
};

}  // namespace quorvel
