#pragma once

// The bar of bulk actions at the foot of the paper list while selection mode
// is on: how many papers are picked and one control per bulk action. It keeps
// no state; the list rebuilds it from its inputs and gives it the handlers.

#include <QList>
#include <QMargins>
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

class ChromePopover;
class DIconButton;

// The controls flow in rows at their natural widths and wrap onto further
// lines when the pane is narrow, so no label is ever squeezed; the bar's
// height follows its width.
class LibrarySelectionBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 9;
  static constexpr QMargins kPadding{12, 9, 12, 9};

  LibrarySelectionBar(const SelectionBarInput& input, const SelectionBarHandlers& handlers,
                      QWidget* parent = nullptr);

  // The controls in their order, rules included.
  [[nodiscard]] const QList<QWidget*>& controls() const { return _controls; }
  // The width a control needs: its size hint, the status label held within
  // its bounds.
  [[nodiscard]] static int naturalWidth(const QWidget* control);
  [[nodiscard]] ChromePopover* tagPopover() const { return _tagPopover; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return arrange(width, false); }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places the controls at `width` when `apply`; gives the height used.
  int arrange(int width, bool apply) const;
  void add(QWidget* control);
  // The constructor's steps, in the bar's order.
  void addStatus(const SelectionBarInput& input, const SelectionBarHandlers& h);
  void addEdits(const SelectionBarInput& input, const SelectionBarHandlers& h, bool busy);
  void attachTagPicker(DIconButton* tag, const QList<TagCount>& tags,
                       const std::function<void(const QString&)>& onTag);
  void addExports(const SelectionBarInput& input, const SelectionBarHandlers& h, bool busy);
  void addFinish(const SelectionBarInput& input, const SelectionBarHandlers& h, bool busy);

  QList<QWidget*> _controls;
  ChromePopover* _tagPopover = nullptr;
};

}  // namespace quorvel
