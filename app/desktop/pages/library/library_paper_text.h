#pragma once

// The texts a paper row shows, as pure functions so that other views (paper
// detail, the duplicates dialog) say the same: the author line, the short
// date, the words of a processing state and the row's meta line.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "design/icons.h"
#include "features/library/library_filter_chips.h"
#include "features/library/paper_state.h"
#include "models/paper.h"

namespace quorvel {

QString authorLine(const QStringList& authors);
// "7 Mar 2026" in local time.
QString shortDate(const QDateTime& time);

struct PaperStateWords {
  Icon icon;
  QString words;
  bool danger = false;
};
PaperStateWords paperStateWords(const Paper& paper);

// The parts of the meta line in order: authors, year, added date, venue and
// the versions when there are several.
QStringList paperMetaParts(const Paper& paper);
// The language code to show as a chip (upper case), or empty for none or "en".
QString languageChip(const Paper& paper);
// The research-area chip with " · inferred" when the service inferred it.
QString researchAreaChip(const Paper& paper);
bool researchAreaInferred(const Paper& paper);
// The first two methodologies, each with an upper-case first character.
QString methodologyLine(const Paper& paper);
bool paperArchived(const Paper& paper);
bool paperDeleted(const Paper& paper);
bool paperHasNotes(const Paper& paper);

}  // namespace quorvel
