#pragma once

// The tablet Ask screen's thread rail: "Ask" with "New", a search field, then
// the project's threads in their day groups, the open one marked, and "More
// threads" while the service lists more than are loaded. The rail lives as long
// as the screen and keeps one row per thread id: a new thread list (after an
// answer settles, a rename, a reload) updates the rows that changed and
// moves the others, so what stays is neither made again nor repainted, and
// the rail keeps its scroll position.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "design/kit_widget.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class AskController;
class ConversationSummary;
class TButton;
class TPressable;
class TSearchField;
class TSectionLabel;
class TextLabel;

class AskThreadRail : public KitWidget {
  Q_OBJECT
 public:
  explicit AskThreadRail(AskController& controller, QWidget* parent = nullptr);
  ~AskThreadRail() override;

  // Brings the rows up to the controller's threads and open thread.
  void refresh();

  // The row of that thread, none when the rail does not show it.
  [[nodiscard]] TPressable* rowFor(const QString& threadId) const;
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  [[nodiscard]] TSearchField* searchField() const { return _search; }
  // The button that loads the next page; none while every thread is loaded.
  [[nodiscard]] TButton* moreButton() const { return _more; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Row;
  // Puts the placeholder for a rail without threads (spinner, error, empty),
  // keyed so the same state keeps the same widget.
  void showPlaceholder(const QString& key);
  // Lays the column out in `order` when it differs from what is laid out.
  void arrange(const QList<QWidget*>& order);

  QPointer<AskController> _controller;
  TSearchField* _search = nullptr;
  QScrollArea* _scroll = nullptr;
  TButton* _more = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _column = nullptr;
  QHash<QString, Row*> _rows;
  QHash<QString, TSectionLabel*> _headers;
  QPointer<QWidget> _placeholder;
  QString _placeholderKey;
  QList<QWidget*> _arranged;
};

}  // namespace quorvel
