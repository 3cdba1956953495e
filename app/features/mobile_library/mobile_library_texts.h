#pragma once

// The short texts of the phone and tablet library, paper and notes screens:
// the line over a paper list, a paper's meta line, a project's line in the
// project switcher, what the paper screen shows in place of a summary, the
// tags of the note list and the columns of the offline page's tiles.

#include <QList>
#include <QString>

#include <optional>

#include "features/library/offline_library_filter.h"
#include "models/project_note.h"

namespace quorvel {

class LibraryController;
class Paper;
class Project;

// "recent first", "title, A–Z" and the like.
QString librarySortPhrase(LibrarySort sort);
// "Transformers · 12 papers · recent first".
QString libraryListMeta(const QString& placeName, LibrarySort sort, qint64 count);
QString libraryListMeta(const LibraryController& controller, qint64 count);

// Whether the list is narrowed: a search is typed, or a folder, a smart
// folder or a shelf is chosen rather than all papers.
bool libraryFiltered(const LibraryController& controller);
// What the tablet's list and pane say when no paper shows.
struct LibraryEmptyWords {
  QString title;
  QString message;
  friend bool operator==(const LibraryEmptyWords&, const LibraryEmptyWords&) = default;
};
LibraryEmptyWords tabletLibraryEmpty(bool filtered, bool online);

// The authors part (first author and " et al." for two or more), the year and
// the venue, joined by " · ".
QString paperMetaLine(const Paper& paper);

// The paper count, and who shared the project when the user does not own it.
QString projectPickerMeta(const Project& project);

// What the paper screen says when a paper has no summary.
QString noSummaryMessage(const Paper& paper);
// What the paper screen says while its summary is being written.
QString processingMessage(const Paper& paper);

// The summary regeneration sheet's figures, worked out from what the paper's
// controller knows.
struct RegenerateQuoteView {
  bool loading = false;
  bool ready = false;  // not loading and the price is known
  qint64 cost = 0;
  // The balance when it is the user's own; none when another member pays.
  std::optional<qint64> ownBalance;
  bool online = true;
  bool allowed = true;  // may spend the project's credits
  bool regenerating = false;
  std::optional<QString> payerName;
  QString depth;  // "brief", "deep" or anything else for standard
};

// The balance is known, the user's own and below the price.
bool regenerateShort(const RegenerateQuoteView& quote);
bool regenerateConfirmable(const RegenerateQuoteView& quote);
QString regenerateDepthText(const RegenerateQuoteView& quote);
QString regenerateCostText(const RegenerateQuoteView& quote);
QString regeneratePaidFromText(const RegenerateQuoteView& quote);
// None unless ready, the balance is the user's own and it is enough.
std::optional<QString> regenerateBalanceAfterText(const RegenerateQuoteView& quote);
// The warning when the balance is short, with both numbers in plain digits.
std::optional<QString> regenerateShortWarning(const RegenerateQuoteView& quote);
QString regenerateButtonText(const RegenerateQuoteView& quote);

// How the paper screen's offline button stands: kept by a scope of the
// paper itself, kept only through its project or a folder, or not kept.
enum class PaperOfflineState { none, direct, inherited };
PaperOfflineState paperOfflineState(bool keptDirectly, bool keptAtAll);

struct OfflineNotice {
  QString title;
  QString text;
  bool error = false;
};

// What the paper screen says after its offline button ran the toggle. Only
// a scope that really changed confirms; otherwise the application's message
// (or a plain failure) shows as an error. The device is named by the form.
OfflineNotice paperOfflineToggleNotice(bool keptBefore, bool keptAfter, bool downloadsWaitForWifi,
                                       const std::optional<QString>& appMessage, bool tablet);
// The notice of a tap on a paper kept only through its project or folder.
OfflineNotice paperKeptThroughScopeNotice(bool tablet);

// Every tag of the notes once, ignoring letter case, spelled as first met.
QList<QString> projectNoteTags(const QList<ProjectNote>& notes);
// The notes carrying the tag (letter case ignored); all of them without one.
QList<ProjectNote> filterNotesByTag(const QList<ProjectNote>& notes, const std::optional<QString>& tag);
// The note's first tag, else its source, in capitals.
QString noteRowTag(const ProjectNote& note);
// Whether the chip of `chip` is the chosen one: the same tag in any case.
bool noteTagChosen(const QString& chip, const std::optional<QString>& chosen);

// How many tiles the offline page sets side by side in `width` pixels.
int offlineTileColumns(int width);

}  // namespace quorvel
