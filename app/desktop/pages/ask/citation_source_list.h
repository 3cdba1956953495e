#pragma once

// The rows of an answer's cited sources, painted by one widget.

#include <QList>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "models/ask.h"

namespace quorvel {

// The sources list under a settled answer: one widget that lays out, paints
// and hit-tests its rows itself, so a list of hundreds of citations is one
// child to lay out rather than hundreds. Rows are 52 high, 9 apart. The list
// is one Tab stop: the arrow keys, Home and End move between rows, Enter or
// Space opens the current row, as a click opens the one under the pointer.
// Assistive technology sees the list named "Sources" and each row as a
// button named by its paper, described by its facts and match.
class CitationSourceList : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 52;
  static constexpr int kRowGap = 9;

  struct Row {
    AskCitation citation;
    std::optional<double> score;
  };

  CitationSourceList(QList<Row> rows, std::function<void(qint64 marker)> onOpen, QWidget* parent = nullptr);

  // The row of that marker drawn chosen; none for nullopt or a marker not listed.
  void setSelected(std::optional<qint64> marker);
  [[nodiscard]] std::optional<qint64> selected() const { return _selected; }
  [[nodiscard]] int rowCount() const { return int(_rows.size()); }
  [[nodiscard]] QRect rowRect(int index) const;
  // The row under a point of the list, or -1.
  [[nodiscard]] int rowAt(const QPoint& point) const;
  // The row the keyboard acts on.
  [[nodiscard]] int currentRow() const { return _current; }
  [[nodiscard]] qint64 markerAt(int index) const { return _rows.at(index).citation.marker(); }
  // The row's name and description for assistive technology.
  [[nodiscard]] QString rowName(int index) const;
  [[nodiscard]] QString rowDescription(int index) const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Sources"); }
  [[nodiscard]] int accessibleItemCount() const override { return rowCount(); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  void themeChanged() override { update(); }

 private:
  void paintRow(QPainter& painter, int index) const;
  void setCurrent(int index);
  void setHovered(int index);
  void open(int index);

  QList<Row> _rows;
  std::function<void(qint64)> _onOpen;
  std::optional<qint64> _selected;
  int _hovered = -1;
  int _current = 0;
};
}  // namespace quorvel
