#pragma once

// The bar of bulk actions at the foot of the paper list while selection mode
// is on: how many papers are picked and one control per bulk action. It keeps
// no state; the list rebuilds it from its inputs and gives it the handlers.

#include <QList>
#include <QWidget>

#include <functional>

#include "models/library_counts.h"

namespace quorvel {

struct SelectionBarInput {
  qsizetype picked = 0;
  qint64 total = 0;
  bool selectingAll = false;
  QString styleShort;
  QList<TagCount> tags;
  bool canEdit = false;
  bool canDelete = false;
  bool canExport = false;
  bool canCompare = false;
};

struct SelectionBarHandlers {
  std::function<void()> selectAllOrClear;
  std::function<void()> move;
  std::function<void(const QString&)> tag;
  std::function<void()> markRead;
  std::function<void()> markUnread;
  std::function<void()> remove;
  std::function<void()> ask;
  std::function<void()> copyReferences;
  std::function<void()> exportAnnotations;
  std::function<void()> sendToNotion;
  std::function<void()> sendToZotero;
  std::function<void()> compare;
  std::function<void()> cite;
  std::function<void()> done;
};

QString selectionStatusText(const SelectionBarInput& input);
QString selectionCompareTooltip(qsizetype picked);
QString selectAllLabel(const SelectionBarInput& input);
bool selectionAllPicked(const SelectionBarInput& input);

class LibrarySelectionBar : public QWidget {
  Q_OBJECT
 public:
  LibrarySelectionBar(const SelectionBarInput& input, const SelectionBarHandlers& handlers,
                      QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel
