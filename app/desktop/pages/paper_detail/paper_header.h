#pragma once

// The top of the paper detail pane: the paper's title, a line of facts
// (authors, year, venue, folder, research area, language) and the paper's
// actions: significance, cite, find similar, read state, copy link, star,
// the paper menu and "Read". From 1,040 wide the actions share the title's
// row and end with the close button; narrower, the close button sits beside
// the title and the actions take a row of their own. Below 640 "Find
// similar" and "Cite" show their icons only. Under both rows sits the
// paper's tags and methodology row, kept across redraws.
//
// paperDetailMenuItems builds the paper's menu, shown by "More actions" and
// by a right-click in the pane.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/widgets/d_overlays.h"
#include "models/folder_node.h"
#include "models/paper.h"
#include "models/project.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quorvel {

class DesktopServices;
class DIconButton;
class LibraryController;
class LibraryPaperActions;
class PaperCitePopover;
class PaperTagsRow;
enum class PaperSendTarget;
class ProjectSession;

// web base + "/workspace/" + project + "/library?paper=" + id (+ "&tab=" + key).
QString paperLink(const QString& webBase, const QString& projectId, qint64 paperId,
                  const std::optional<QString>& tabKey);

// The name of the folder `id` in the tree, searched depth first; none when
// the tree does not hold it.
std::optional<QString> folderNameIn(const QList<FolderNode>& tree, qint64 id);

struct PaperMenuContext {
  const std::optional<Project>& project;
  LibraryPaperActions* actions;  // none: the rows do nothing
  LibraryController* library;    // none: no keep-offline row
  std::function<void()> onMetadata;
  std::function<void(std::optional<int> page)> onRead;
  // Opens the send dialog of Zotero or Notion for the paper; none: the rows
  // are greyed.
  std::function<void(PaperSendTarget target)> send;
};
// The paper's menu: the library's paper menu for this one paper, where
// "Open" does nothing (the paper is open) and "Metadata" shows its tab.
QList<DMenuItem> paperDetailMenuItems(const Paper& paper, const PaperMenuContext& context);

class PaperHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWide = 1040;
  static constexpr int kLabels = 640;

  struct Inputs {
    DesktopServices& services;
    ProjectSession& session;
    LibraryController& library;
    LibraryPaperActions* actions = nullptr;
    QString link;  // what "Copy link" copies
    std::function<void()> onClose;
    std::function<void()> onMetadata;
    std::function<void(std::optional<int> page)> onRead;
    // Opens the profile of the author at `position` (from 1).
    std::function<void(int position, const QString& name)> onAuthor;
    // Builds the significance control; shown while the library shows scores.
    std::function<QWidget*(QWidget* parent)> significance;
    // Builds the versions row under the title; redrawn with the header.
    std::function<QWidget*(const Paper& paper)> versions;
    // Builds the tags and methodology row for a paper; none leaves it out.
    std::function<PaperTagsRow*(const Paper& paper)> tags;
  };
  PaperHeader(const Paper& paper, Inputs inputs, QWidget* parent = nullptr);
  ~PaperHeader() override;

  void setPaper(const Paper& paper, const QString& link);
  [[nodiscard]] QList<DMenuItem> menuItems() const;
  [[nodiscard]] bool allAuthors() const { return _allAuthors; }
  [[nodiscard]] bool wide() const { return _wide; }
  [[nodiscard]] PaperCitePopover* cite() const;
  [[nodiscard]] PaperTagsRow* tagsRow() const;
  // The texts of the facts line, in order.
  [[nodiscard]] QStringList facts() const { return _facts; }

  // The text of each fact, for a paper, its library and the folder name.
  static QStringList factTexts(const Paper& paper, const std::optional<QString>& folder, bool allAuthors);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  QWidget* titleBlock();
  QWidget* authorNames();
  // The title is a plain selectable label: its colour follows the theme here.
  void colourTitle(QLabel* title) const;
  QWidget* actionsRow();
  void copyLink();
  void toggleMenu(QWidget* anchor);

  Paper _paper;
  Inputs _in;
  bool _allAuthors = false;
  bool _wide = false;
  bool _labels = true;
  QStringList _facts;
  QString _built;  // what the content was built from
  QWidget* _content = nullptr;
  QPointer<PaperCitePopover> _cite;
  QPointer<PaperTagsRow> _tags;
  QPointer<DIconButton> _more;
  std::unique_ptr<DMenu> _menu;
};

}  // namespace quorvel
