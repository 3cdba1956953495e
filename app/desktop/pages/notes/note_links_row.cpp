/*
 * Gathers the papers a note is tied to into one list without repeats, and draws that list as chips
 * with optional remove and link buttons. notePaperLinks does the gathering from the note alone,
 * and NoteLinksRow turns its result into widgets. The row compares a string of the displayed
 * values with the last one and rebuilds everything when it differs. Clicks change nothing in the
 * row itself; they go out through the actions, and the chips follow with the next setLinks.
 */
#include "desktop/pages/notes/note_links_row.h"

#include <QHBoxLayout>

#include "design/icons.h"
#include "design/plain_text.h"
#include "desktop/pages/notes/note_surfaces.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

QList<NotePaperLink> notePaperLinks(const ProjectNote& note,
                                    const std::function<QString(qint64)>& cachedTitle,
                                    const std::function<int(qint64)>& ownHighlights) {
  QList<NotePaperLink> papers;
  // The title on one of the note's paper links wins over the cached one. Link ids are text, so the
  // number is turned into text to compare.
  const auto titleOf = [&](qint64 id) {
    for (const NoteLink& link : note.links())
      if (link.kind() == QStringLiteral("paper") && link.id() == QString::number(id)) return link.title();
    return cachedTitle(id);
  };
  // The first entry of a paper fixes its place, title and count. If paper 9 comes first as cited
  // once and later as a manual link, it stays where it is with count 1 and only turns removable.
  const auto merge = [&](const NotePaperLink& chip) {
    for (NotePaperLink& kept : papers) {
      if (kept.id != chip.id) continue;
      if (chip.removable && !kept.removable) kept.removable = true;
      return;
    }
    papers.append(chip);
  };
  const auto citedCount = [&](qint64 id) {
    int count = 0;
    for (const NoteCitation& citation : note.citations())
      if (citation.fileId() == id) ++count;
    return count;
  };
  // The own paper has to go in first to lead the list and to keep its own highlight count when the
  // note also cites it.
  if (note.fileId()) merge({*note.fileId(), titleOf(*note.fileId()), ownHighlights(*note.fileId()), true});
  for (qint64 id : note.citedFileIds()) merge({id, titleOf(id), citedCount(id), false});
  for (const NoteLink& link : note.links()) {
    bool ok = false;
    const qint64 id = link.id().toLongLong(&ok);
    // An id that is not a number, such as "eleven", is skipped; otherwise it would come in as
    // paper 0.
    if (link.kind() == QStringLiteral("paper") && ok)
      merge({id, link.title(), 0, link.origin() == QStringLiteral("manual")});
  }
  return papers;
}

NoteLinksRow::NoteLinksRow(Actions actions, QWidget* parent) : QWidget(parent), _actions(std::move(actions)) {
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(6);
}

void NoteLinksRow::setLinks(const QList<NotePaperLink>& papers, bool editable) {
  // Whatever a chip displays must be part of this key, or a change to it would not be redrawn.
  QString shown = QString::number(int(editable));
  for (const NotePaperLink& chip : papers)
    shown +=
        QStringLiteral("|p%1:%2:%3:%4").arg(chip.id).arg(chip.title).arg(chip.highlights).arg(chip.removable);
  if (shown == _shown) return;
  _shown = shown;
  while (QLayoutItem* item = _row->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Hidden now and deleted later, because the rebuild may come from a click on this very chip.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  _row->addWidget(new TextLabel(QStringLiteral("Links"), noteMicroStyle, this), 0, Qt::AlignVCenter);
  for (const NotePaperLink& chip : papers) {
    auto* button = new DButton(chip.title, [open = _actions.openPaper, id = chip.id] {
      if (open) open(id);
    });
    button->setVariant(DButtonVariant::subtle);
    button->setHeight(26);
    button->setIcon(icons::fileText);
    button->setToolTip(plainToolTip(
        chip.highlights != 0
            ? QStringLiteral("Open paper · %1 %2 quoted")
                  .arg(chip.highlights)
                  .arg(chip.highlights == 1 ? QStringLiteral("highlight") : QStringLiteral("highlights"))
        : chip.removable ? QStringLiteral("Open paper")
                         : QStringLiteral("Open paper · linked in the text")));
    _row->addWidget(button);
    if (editable && chip.removable) {
      _row->addWidget(
          new DIconButton(icons::x, QStringLiteral("Remove link"), [unlink = _actions.unlink, id = chip.id] {
            if (unlink) unlink(id);
          }));
    }
  }
  if (editable) {
    _row->addWidget(linkPaperButton(papers));
  } else if (papers.isEmpty()) {
    _row->addWidget(new TextLabel(QStringLiteral("No linked papers."), noteMutedStyle));
  }
  _row->addStretch(1);
}

DButton* NoteLinksRow::linkPaperButton(const QList<NotePaperLink>& papers) {
  auto* linkPaper = new DButton(QStringLiteral("Link paper"));
  linkPaper->setObjectName(QStringLiteral("note-link-paper"));
  linkPaper->setVariant(DButtonVariant::secondary);
  linkPaper->setHeight(26);
  linkPaper->setIcon(icons::link);
  // The excluded ids are fixed when the button is made; a changed list of papers rebuilds the row
  // and with it this set.
  QSet<qint64> shownIds;
  for (const NotePaperLink& chip : papers) shownIds.insert(chip.id);
  NotePaperPicker::Inputs inputs;
  inputs.search = _actions.search;
  inputs.onPick = _actions.link;
  inputs.excluded = shownIds;
  inputs.label = QStringLiteral("Link a paper");
  // The picker may report a change while the button is going away, so the handler holds a pointer
  // that turns null with it.
  const QPointer<DButton> trigger(linkPaper);
  inputs.onOpenChanged = [trigger](bool open) {
    if (trigger) trigger->setSelected(open);
  };
  // The button is the picker's parent, so the picker lives as long as the press handler that uses
  // its raw pointer.
  auto* picker = new NotePaperPicker(linkPaper, std::move(inputs), linkPaper);
  linkPaper->setOnPressed([picker] { picker->toggle(); });
  return linkPaper;
}

}  // namespace quorvel
