#pragma once

// The writing page's left pane: the "Files" tab with the project's writings
// and the open writing's file tree (which takes files dropped from the
// system), the "Outline" tab with the sections of the open writing and the
// one holding the cursor, and a footer to the project library. Rows are
// painted lists; a cursor move repaints the outline rows alone.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/pages/writing/file_tree.h"
#include "features/writing/writing_view.h"
#include "models/writing.h"
#include "models/writing_history.h"

class QLayout;
class QScrollArea;

namespace quorvel {

class DIconButton;
class DLink;
template <class T>
class DSegmented;
class TextLabel;

// One painted row of the writings list or the outline.
struct SideRow {
  QString title;
  Icon icon;     // none for outline rows
  QString lead;  // the section number, in a 22-pixel column
  QString pill;  // "TEX", "empty", a citation count; none when empty
  int indent = 6;
  bool active = false;
  QString tooltip;
};

// Rows 30 high, 1 apart, each a button for assistive technology; a tap or
// Enter or Space runs the row's operation.
class SideRowList : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 30;

  explicit SideRowList(QString accessibleLabel, QWidget* parent = nullptr);
  void setRows(QList<SideRow> rows);
  // Changes which row is active and repaints, without new rows.
  void setActive(std::optional<int> index);
  void setOnActivate(std::function<void(int)> activate) { _onActivate = std::move(activate); }
  [[nodiscard]] const QList<SideRow>& rows() const { return _rows; }
  [[nodiscard]] std::optional<int> activeIndex() const;
  [[nodiscard]] QRect rowRect(int index) const;
  [[nodiscard]] int paints() const { return _paints; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] int accessibleItemCount() const override { return int(_rows.size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  [[nodiscard]] int indexAt(const QPoint& point) const;
  QString _label;
  QList<SideRow> _rows;
  std::function<void(int)> _onActivate;
  int _hover = -1;
  int _focus = 0;
  int _paints = 0;
};

// "TEX", "TYP", "TEXT".
QString formatPill(WritingFormat format);
// The glyph of a writing of that format.
Icon writingIcon(WritingFormat format);

struct WritingSidebarInput {
  WritingSideTab tab = WritingSideTab::files;
  QList<WritingSummary> writings;
  WritingDetail detail = WritingDetail::fromJson(Json::object());
  FileTreeInput tree;
  QList<OutlineSection> sections;
  qint64 cursorLine = 1;
};

struct WritingSidebarActions {
  std::function<void(WritingSideTab)> onTab;
  std::function<void()> onCollapse;
  std::function<void(const QString& writingId)> onOpenWriting;
  std::function<void()> onNewWriting;  // absent: no "New writing" button
  std::function<void(const OutlineSection&)> onOpenSection;
  std::function<void()> onImportZip;  // absent: no "Import ZIP" button
  std::function<void()> onOpenLibrary;
};

class WritingSidebar : public KitWidget {
  Q_OBJECT
 public:
  explicit WritingSidebar(QWidget* parent = nullptr);

  void setActions(WritingSidebarActions actions);
  void setInput(WritingSidebarInput input);
  // The editor's cursor line (from 1): only the outline rows follow it.
  void setCursorLine(qint64 line);

  [[nodiscard]] FileTree* tree() const { return _tree; }
  [[nodiscard]] SideRowList* writingRows() const { return _writingRows; }
  [[nodiscard]] SideRowList* outlineRows() const { return _outlineRows; }
  [[nodiscard]] TextLabel* papersLabel() const { return _papers; }
  [[nodiscard]] DIconButton* importButton() const { return _import; }
  [[nodiscard]] TextLabel* hint() const { return _hint; }
  [[nodiscard]] QScrollArea* filesScroll() const { return _filesScroll; }
  [[nodiscard]] DSegmented<WritingSideTab>* tabs() const { return _tabs; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLayout* buildHeader();
  QWidget* buildFilesPage();
  QWidget* buildOutlinePage();
  QWidget* buildFooter();
  void refreshOutlineActive();

  WritingSidebarInput _input;
  WritingSidebarActions _actions;
  DSegmented<WritingSideTab>* _tabs = nullptr;
  QScrollArea* _filesScroll = nullptr;
  QWidget* _outlinePage = nullptr;
  TextLabel* _writingsCount = nullptr;
  DIconButton* _newWriting = nullptr;
  SideRowList* _writingRows = nullptr;
  TextLabel* _writingTitle = nullptr;
  TextLabel* _fileCount = nullptr;
  DIconButton* _import = nullptr;
  FileTree* _tree = nullptr;
  TextLabel* _hint = nullptr;
  TextLabel* _sectionCount = nullptr;
  TextLabel* _noSections = nullptr;
  SideRowList* _outlineRows = nullptr;
  TextLabel* _papers = nullptr;
};

}  // namespace quorvel
