#pragma once

// The advanced search of one project: the query, filters on the left (what
// to search in, publication years, a folder, tags) and the matching papers
// with up to three passages each on the right. Choosing a paper or a passage
// closes the dialog and opens the paper, in the reader at the passage's page
// when the match is in the full text with a page, else in the library with
// the paper selected. The state is the dialog's own AdvancedSearchController.

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "features/search/advanced_search_controller.h"

class QVBoxLayout;

namespace quorvel {

class DTextField;
class DesktopServices;
class ProjectSession;
class TextLabel;

class AdvancedSearchView : public KitWidget {
  Q_OBJECT
 public:
  struct Inputs {
    // Opens a chosen result (the dialog closes first).
    std::function<void(const AdvancedSearchTarget&)> open;
    std::function<void()> close;
  };
  AdvancedSearchView(std::unique_ptr<AdvancedSearchController> controller, Inputs inputs,
                     QWidget* parent = nullptr);
  ~AdvancedSearchView() override;

  [[nodiscard]] AdvancedSearchController& controller() const { return *_controller; }
  [[nodiscard]] DTextField* queryField() const { return _query; }
  [[nodiscard]] QSize sizeHint() const override;
  // The size is the hint's: the window decides it, not the wrapped texts.
  [[nodiscard]] bool hasHeightForWidth() const override { return false; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void scheduleRebuild();
  void rebuild();
  void rebuildFilters();
  void rebuildResults();
  void choose(const std::optional<AdvancedSearchTarget>& target);

  std::unique_ptr<AdvancedSearchController> _controller;
  Inputs _inputs;
  DTextField* _query = nullptr;
  DTextField* _yearFrom = nullptr;
  DTextField* _yearTo = nullptr;
  QWidget* _scopes = nullptr;
  QVBoxLayout* _scopeColumn = nullptr;
  QWidget* _filters = nullptr;
  QVBoxLayout* _filterColumn = nullptr;
  QWidget* _results = nullptr;
  QVBoxLayout* _resultColumn = nullptr;
  TextLabel* _header = nullptr;
  QWidget* _spinner = nullptr;
  bool _rebuildPosted = false;
};

// Opens the dialog for the session's project, prefilled with `initialQuery`;
// completes when it closes.
QCoro::Task<> showAdvancedSearchDialog(QWidget* context, DesktopServices& services, ProjectSession& session,
                                       QString initialQuery);

}  // namespace quorvel
