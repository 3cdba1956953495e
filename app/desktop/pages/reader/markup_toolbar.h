#pragma once

// The bar across the top of the reader's document column: the tools with
// undo and redo, the colour labels or the pen settings of the active tool,
// and the page field with paging and zoom. Its groups are made again when
// the tools or marks change, its paging follows the page; it keeps no state
// of its own but the text of its page field. Its groups wrap onto further
// lines when the bar is narrow.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "features/reader/reader_values.h"

class QHBoxLayout;

namespace quorvel {

class DTextField;
class ReaderController;
class TextLabel;
class ToolbarWrapLayout;

struct MarkupToolbarActions {
  std::function<void(ReaderTool)> onTool;
  std::function<void(const QString&)> onColour;
  std::function<void(qint64)> onGoToPage;
  // true: in, false: out, none: reset.
  std::function<void(std::optional<bool>)> onZoom;
  std::function<void()> onColourLabels;
  std::function<void()> onUndo;
  std::function<void()> onRedo;
};

struct ReaderToolEntry {
  ReaderTool tool;
  QString title;
};
// The ten tools in their order, titled with their keys.
const QList<ReaderToolEntry>& readerTools();

class MarkupToolbar : public QWidget {
  Q_OBJECT

 public:
  MarkupToolbar(ReaderController& reader, MarkupToolbarActions actions, QWidget* parent = nullptr);

  void setCanAnnotate(bool canAnnotate);
  // Makes the tool well and the group of the active tool again, and updates
  // the page and zoom.
  void rebuild();
  // Updates the page and zoom only, for a change of page, page count or zoom.
  void updatePaging();

  [[nodiscard]] DTextField* pageField() const { return _pageField; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addGroup(QWidget* group);
  [[nodiscard]] QWidget* makeToolWell();
  [[nodiscard]] QWidget* makeSwatches();
  [[nodiscard]] QWidget* makePenBar();
  void submitPage();

  QPointer<ReaderController> _reader;
  MarkupToolbarActions _actions;
  bool _canAnnotate = true;
  ToolbarWrapLayout* _row = nullptr;
  // The tool well and the secondary group, made again at each rebuild.
  QList<QPointer<QWidget>> _leftGroup;
  DTextField* _pageField = nullptr;
  TextLabel* _count = nullptr;
  TextLabel* _zoom = nullptr;
  QList<QWidget*> _pageButtons;
};

}  // namespace quorvel
