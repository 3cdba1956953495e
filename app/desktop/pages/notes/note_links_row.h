#pragma once

// The papers a note is tied to, as chips under its title, and the button
// that links another paper. The note's own paper and manual links can be
// removed from their chip; papers only quoted or only linked in the text
// cannot.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "desktop/pages/paper_detail/note_paper_picker.h"
#include "models/project_note.h"

class QHBoxLayout;

namespace quorvel {

class DButton;

// One chip: how many of the note's citations quote the paper, and whether
// the chip offers to remove the link.
struct NotePaperLink {
  qint64 id = 0;
  QString title;
  int highlights = 0;
  bool removable = false;
};

// The note's own paper, then the papers it cites, then those linked in its
// text, each once: a later entry of a paper listed already only makes it
// removable. `cachedTitle` names a paper no link of the note titles;
// `ownHighlights` counts the highlights of the note's own paper.
QList<NotePaperLink> notePaperLinks(const ProjectNote& note,
                                    const std::function<QString(qint64)>& cachedTitle,
                                    const std::function<int(qint64)>& ownHighlights);

class NoteLinksRow : public QWidget {
 public:
  struct Actions {
    std::function<void(qint64)> openPaper;
    std::function<void(qint64)> unlink;
    std::function<void(const NoteLinkTarget&)> link;
    PaperSearch search;
  };

  explicit NoteLinksRow(Actions actions, QWidget* parent = nullptr);

  // Made again only when what the chips show changed.
  void setLinks(const QList<NotePaperLink>& papers, bool editable);

 private:
  // "Link paper" opens the paper picker, which leaves out the papers linked already.
  DButton* linkPaperButton(const QList<NotePaperLink>& papers);

  Actions _actions;
  QHBoxLayout* _row = nullptr;
  QString _shown;
};

}  // namespace quorvel
