#pragma once

// The popover in which the user searches the project library for the paper to
// cite at the editor's cursor. It holds only the query, the highlighted row
// and whether it has handed a paper over: the search runs in the writing
// controller, which publishes the results the page passes back in, and the
// chosen paper goes to the page, which inserts the citation. A picker hands
// over at most one paper, whatever the user does after the first pick.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "models/writing_assistant.h"

class QScrollArea;

namespace quorvel {

class DTextField;
class TextLabel;

struct CitePickerInputs {
  // The last finished search's candidates, and whether one is pending.
  QList<CiteCandidate> results;
  bool searching = false;
  // The last search's failure.
  std::optional<QString> message;
  // Every change of the query, never immediate: the controller waits.
  std::function<void(const QString& query, bool immediate)> onSearch;
  std::function<void(const CiteCandidate& candidate)> onPick;
  Action onClose;
  // Looks beyond the library (the Discover mode).
  Action onSearchOutside;
};

// The result rows, painted; each is a button for assistive technology,
// selected when highlighted.
class CiteRowList : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 46;

  explicit CiteRowList(QWidget* parent = nullptr);
  void setRows(QList<CiteCandidate> rows, int highlighted);
  void setOnHover(std::function<void(int)> hover) { _onHover = std::move(hover); }
  void setOnTap(std::function<void(int)> tap) { _onTap = std::move(tap); }
  [[nodiscard]] QRect rowRect(int index) const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Papers to cite"); }
  [[nodiscard]] int accessibleItemCount() const override { return int(_rows.size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] int indexAt(const QPoint& point) const;
  QList<CiteCandidate> _rows;
  int _highlighted = 0;
  std::function<void(int)> _onHover, _onTap;
};

class CitePicker : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int pickerWidth = 420;
  static constexpr int maxResultsHeight = 264;

  explicit CitePicker(CitePickerInputs inputs, QWidget* parent = nullptr);
  ~CitePicker() override;

  // New results keep the highlight when it is still inside them, else move
  // it to the last one.
  void setInputs(CitePickerInputs inputs);

  [[nodiscard]] int highlighted() const { return _highlighted; }
  [[nodiscard]] bool picked() const { return _picked; }
  [[nodiscard]] DTextField* field() const { return _field; }
  [[nodiscard]] CiteRowList* rows() const { return _rows; }
  // The muted line shown in place of rows, when there are none.
  [[nodiscard]] TextLabel* emptyLine() const { return _empty; }
  // The footer's "SEARCH OUTSIDE LIBRARY →", a link.
  [[nodiscard]] KitWidget* outsideLink() const;

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return QStringLiteral("Insert a citation");
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pick(int index);
  void highlight(int index);
  void refresh();
  // Handles a key of the field; false lets the field have it.
  bool onKey(QKeyEvent* event);

  CitePickerInputs _inputs;
  int _highlighted = 0;
  bool _picked = false;
  DTextField* _field = nullptr;
  QScrollArea* _scroll = nullptr;
  CiteRowList* _rows = nullptr;
  TextLabel* _empty = nullptr;
  class Footer;
  Footer* _footer = nullptr;
};

}  // namespace quorvel
