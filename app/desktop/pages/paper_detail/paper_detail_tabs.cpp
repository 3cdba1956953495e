/*
 * Maps each paper tab to its route key and label, and a key back to its tab. The way back has no
 * table of its own: it asks paperTabKey about the entries of kPaperTabs in turn, so the two
 * directions cannot drift apart.
 */
#include "desktop/pages/paper_detail/paper_detail_tabs.h"

namespace quorvel {

std::optional<QString> paperTabKey(PaperTab tab) {
  switch (tab) {
    case PaperTab::summary:
      return std::nullopt;
    case PaperTab::notes:
      return QStringLiteral("notes");
    case PaperTab::metadata:
      return QStringLiteral("metadata");
    case PaperTab::original:
      return QStringLiteral("original");
    case PaperTab::files:
      return QStringLiteral("files");
    case PaperTab::exhibits:
      return QStringLiteral("media");
    case PaperTab::references:
      return QStringLiteral("references");
    case PaperTab::citations:
      return QStringLiteral("citations");
    case PaperTab::poster:
      return QStringLiteral("poster");
  }
  return std::nullopt;
}

QString paperTabLabel(PaperTab tab) {
  static const char* labels[] = {"Summary",  "Notes",      "Metadata",  "Original", "Files",
                                 "Exhibits", "References", "Citations", "Poster"};
  // The enum value is the index, so labels must keep the order of PaperTab: exhibits is 5 and
  // gives "Exhibits".
  return QString::fromLatin1(labels[int(tab)]);
}

PaperTab paperTabFromKey(const std::optional<QString>& key) {
  if (!key) return PaperTab::summary;
  for (PaperTab tab : kPaperTabs)
    if (paperTabKey(tab) == key) return tab;
  return PaperTab::summary;
}

}  // namespace quorvel
