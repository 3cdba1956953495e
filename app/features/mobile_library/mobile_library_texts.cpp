/*
 * Turns the state of papers, projects, notes and the library into the strings and small decisions
 * that the mobile screens show. The functions keep no state between calls, so a screen has to ask
 * again when its input changes. Counts in the library line and the project picker go through one
 * plural helper. In the regeneration sheet, the balance left, the warning and the confirm state
 * all rest on regenerateShort, which keeps them in agreement. The note tag functions compare with
 * toLower, so chips, filter and chosen state match the same spellings.
 */
#include "features/mobile_library/mobile_library_texts.h"

#include <QSet>

#include <algorithm>

#include "features/library/library_controller.h"
#include "features/library/paper_state.h"
#include "models/json_reading.h"
#include "models/paper.h"
#include "models/project.h"
#include "state/sync_status.h"

namespace quorvel {

namespace {

// Only a count of exactly 1 stays singular, so 0 gives "0 papers". QString::number adds no group
// separators, so 2000 reads "2000 papers", unlike the credit figures, which go through
// formatCount.
QString mobileTextsPlural(qint64 count, const QString& word) {
  return QString::number(count) + u' ' + word + (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

QString librarySortPhrase(LibrarySort sort) {
  switch (sort) {
    case LibrarySort::relevance:
      return QStringLiteral("best match first");
    case LibrarySort::significance:
      return QStringLiteral("most significant first");
    case LibrarySort::added:
      return QStringLiteral("recent first");
    case LibrarySort::title:
      return QStringLiteral("title, A–Z");
    case LibrarySort::authors:
      return QStringLiteral("first author, A–Z");
    case LibrarySort::year:
      return QStringLiteral("newest year first");
    case LibrarySort::citations:
      return QStringLiteral("most cited first");
  }
  // Reached only by a value outside the cases above. With no default label, a compiler can still
  // warn when an enumerator is added without a phrase.
  return QString();
}

QString libraryListMeta(const QString& placeName, LibrarySort sort, qint64 count) {
  return placeName + QStringLiteral(" · ") + mobileTextsPlural(count, QStringLiteral("paper")) +
         QStringLiteral(" · ") + librarySortPhrase(sort);
}

QString libraryListMeta(const LibraryController& controller, qint64 count) {
  return libraryListMeta(controller.placeName(), controller.sort(), count);
}

bool libraryFiltered(const LibraryController& controller) {
  return !controller.query().isEmpty() || controller.folderId() || controller.smartFolderId() ||
         controller.shelf();
}

// The filter is tested before the connection, so a filtered list that is also offline says "No
// matching papers". Only an unfiltered list goes on to tell offline from online.
LibraryEmptyWords tabletLibraryEmpty(bool filtered, bool online) {
  if (filtered)
    return {QStringLiteral("No matching papers"),
            QStringLiteral("Try a different word, or clear the folder filter.")};
  if (!online)
    return {QStringLiteral("Nothing here yet"),
            QStringLiteral("Nothing in this project is kept on this device yet.")};
  return {
      QStringLiteral("Nothing here yet"),
      QStringLiteral("Share a link or PDF from any app, or add papers on the web — they’ll appear here.")};
}

// Only parts that exist enter the list, so join never leaves a stray separator: a venue without a
// year gives "Unknown author · NeurIPS". The authors part is always present, which means the line
// is never made of nothing.
QString paperMetaLine(const Paper& paper) {
  QStringList parts;
  const QList<QString>& authors = paper.authors();
  if (authors.isEmpty())
    parts.append(QStringLiteral("Unknown author"));
  else if (authors.size() == 1)
    parts.append(authors.first());
  else
    parts.append(authors.first() + QStringLiteral(" et al."));
  if (paper.year()) parts.append(QString::number(*paper.year()));
  if (const auto venue = paper.venue(); venue && !venue->isEmpty()) parts.append(*venue);
  return parts.join(QStringLiteral(" · "));
}

QString projectPickerMeta(const Project& project) {
  // An empty project returns here, before any sharing is looked at, so a shared one also reads
  // just "No papers yet".
  if (project.paperCount() == 0) return QStringLiteral("No papers yet");
  QString meta = mobileTextsPlural(project.paperCount(), QStringLiteral("paper"));
  if (project.role() == u"owner") return meta;
  // A project without a raw record falls back to a default Json, which the object check below
  // turns away. The reference keeps the temporary alive until the function ends.
  const Json& raw = project.raw() ? *project.raw() : Json();
  if (!raw.is_object() || !raw.contains("owner_id")) return meta;
  // Both ids are compared as text, so an owner_id of 7 matches a member whose user_id is "7". An
  // empty owner text stops here, otherwise it could match a member whose id is empty too.
  const QString ownerId = jsonText(raw["owner_id"]);
  if (ownerId.isEmpty()) return meta;
  for (const JsonPtr& member : project.members()) {
    if (!member || !member->is_object() || !member->contains("user_id")) continue;
    if (jsonText((*member)["user_id"]) != ownerId) continue;
    if (member->contains("name")) {
      const QString name = jsonText((*member)["name"]);
      if (!name.isEmpty()) meta += QStringLiteral(" · shared by ") + name;
    }
    // The first member with the owner's id decides, named or not. A later entry with the same id
    // is not consulted, and without a name the line stays at the count.
    break;
  }
  return meta;
}

// Failure is checked before the file, so a failed paper shows its error whether or not it has a
// PDF. An empty error text counts as none and gives the general sentence.
QString noSummaryMessage(const Paper& paper) {
  if (paper.hasFailed()) {
    const auto error = paper.summarizationError();
    if (error && !error->isEmpty()) return *error;
    return QStringLiteral("Processing failed. The paper could not be read.");
  }
  if (paper.hasFile()) return QStringLiteral("No summary yet.");
  return QStringLiteral("No PDF for this paper. It is kept as a reference.");
}

QString processingMessage(const Paper& paper) {
  const auto step = processingStep(paper);
  if (!step) return QStringLiteral("The summary is being written. It appears here as soon as it’s ready.");
  return QStringLiteral("Now: ") + *step + QStringLiteral(". It appears here as soon as it’s ready.");
}

// The comparison is strict: a balance of 1200 against a cost of 1200 is enough. Without a known
// own balance the answer is false, so a quote paid by another member is never called short here.
bool regenerateShort(const RegenerateQuoteView& quote) {
  return quote.ready && quote.ownBalance && *quote.ownBalance < quote.cost;
}

// A price of 0 does not block confirming, and neither does a missing own balance, since
// regenerateShort is false for both.
bool regenerateConfirmable(const RegenerateQuoteView& quote) {
  return quote.ready && !regenerateShort(quote) && quote.online && quote.allowed && !quote.regenerating;
}

QString regenerateDepthText(const RegenerateQuoteView& quote) {
  if (quote.depth == u"brief") return QStringLiteral("Brief");
  if (quote.depth == u"deep") return QStringLiteral("Deep");
  return QStringLiteral("Standard");
}

// Ready wins over loading. A quote that is neither has no price to show, which reads "Price
// unavailable".
QString regenerateCostText(const RegenerateQuoteView& quote) {
  if (quote.ready) return formatCount(quote.cost) + QStringLiteral(" credits");
  if (quote.loading) return QStringLiteral("Loading settings and prices…");
  return QStringLiteral("Price unavailable");
}

QString regeneratePaidFromText(const RegenerateQuoteView& quote) {
  if (!quote.payerName) return QStringLiteral("your credits");
  return *quote.payerName + QStringLiteral("’s credits");
}

std::optional<QString> regenerateBalanceAfterText(const RegenerateQuoteView& quote) {
  // Leaving out the short case keeps the difference at zero or above: 5000 less 1200 gives
  // "3,800", and 1200 less 1200 gives "0".
  if (!quote.ready || !quote.ownBalance || regenerateShort(quote)) return std::nullopt;
  return formatCount(*quote.ownBalance - quote.cost);
}

std::optional<QString> regenerateShortWarning(const RegenerateQuoteView& quote) {
  if (!regenerateShort(quote)) return std::nullopt;
  // The dereference relies on regenerateShort having been true, which requires ownBalance to hold
  // a value.
  const qint64 balance = *quote.ownBalance;
  return QStringLiteral("Regenerating this summary needs ") + QString::number(quote.cost) +
         QStringLiteral(" credits and there ") +
         (balance == 1 ? QStringLiteral("is 1") : QStringLiteral("are ") + QString::number(balance)) +
         QStringLiteral(" available.");
}

QString regenerateButtonText(const RegenerateQuoteView& quote) {
  if (quote.ready && quote.cost > 0)
    return QStringLiteral("Regenerate · ") + formatCount(quote.cost) + QStringLiteral(" CR");
  return QStringLiteral("Regenerate");
}

// Being kept directly outranks being kept through a scope, so keptAtAll matters only when
// keptDirectly is false.
PaperOfflineState paperOfflineState(bool keptDirectly, bool keptAtAll) {
  if (keptDirectly) return PaperOfflineState::direct;
  return keptAtAll ? PaperOfflineState::inherited : PaperOfflineState::none;
}

namespace {

QString mobileTextsDevice(bool tablet) { return tablet ? QStringLiteral("tablet") : QStringLiteral("phone"); }

}  // namespace

OfflineNotice paperOfflineToggleNotice(bool keptBefore, bool keptAfter, bool downloadsWaitForWifi,
                                       const std::optional<QString>& appMessage, bool tablet) {
  // An unchanged state means the toggle had no effect. keptBefore then tells which way it was
  // meant to go: true was an attempted removal, false an attempted keep.
  if (keptBefore == keptAfter) {
    // Plus binds tighter than the conditional operator, so the device name and full stop are added
    // to the fallback sentence only. The application's message is shown unaltered.
    const QString text = appMessage && !appMessage->isEmpty()
                             ? *appMessage
                             : (keptBefore ? QStringLiteral("The paper could not be removed from this ")
                                           : QStringLiteral("The paper could not be kept on this ")) +
                                   mobileTextsDevice(tablet) + QStringLiteral(".");
    return {keptBefore ? QStringLiteral("Still kept offline") : QStringLiteral("Not kept offline"), text,
            true};
  }
  if (keptAfter) {
    return {QStringLiteral("Kept offline"),
            downloadsWaitForWifi
                ? QStringLiteral("It downloads on Wi‑Fi, then reads and searches without a connection.")
                : QStringLiteral("Readable and searchable without a connection."),
            false};
  }
  return {QStringLiteral("Removed from this ") + mobileTextsDevice(tablet),
          QStringLiteral("The PDF will download again when you open it."), false};
}

OfflineNotice paperKeptThroughScopeNotice(bool tablet) {
  return {QStringLiteral("Kept offline"),
          QStringLiteral("Its project or folder keeps it on this ") + mobileTextsDevice(tablet) +
              QStringLiteral(". Change that in Offline and sync."),
          false};
}

// The set holds lower-case keys while the list holds the original spelling in order of first
// appearance. Tags "Theory", "reading", then "theory", "READING", "methods" give Theory, reading,
// methods.
QList<QString> projectNoteTags(const QList<ProjectNote>& notes) {
  QList<QString> tags;
  QSet<QString> seen;
  for (const ProjectNote& note : notes) {
    for (const QString& tag : note.tags()) {
      const QString key = tag.toLower();
      if (seen.contains(key)) continue;
      seen.insert(key);
      tags.append(tag);
    }
  }
  return tags;
}

QList<ProjectNote> filterNotesByTag(const QList<ProjectNote>& notes, const std::optional<QString>& tag) {
  if (!tag || tag->isEmpty()) return notes;
  const QString wanted = tag->toLower();
  QList<ProjectNote> kept;
  for (const ProjectNote& note : notes) {
    // Held in one local so that cbegin and cend belong to the same list, which two separate calls
    // to tags() might not guarantee.
    const QList<QString> tags = note.tags();
    if (std::any_of(tags.cbegin(), tags.cend(),
                    [&](const QString& each) { return each.toLower() == wanted; }))
      kept.append(note);
  }
  return kept;
}

QString noteRowTag(const ProjectNote& note) {
  const QList<QString> tags = note.tags();
  if (!tags.isEmpty()) return tags.first().toUpper();
  return note.source().toUpper();
}

// An empty chosen tag counts as no choice, matching filterNotesByTag, which returns all notes for
// it.
bool noteTagChosen(const QString& chip, const std::optional<QString>& chosen) {
  return chosen && !chosen->isEmpty() && chip.toLower() == chosen->toLower();
}

// A count of n is first reached at a width of 148n - 8: 288 gives 296 / 148 = 2, while 287 still
// gives 1. The clamp lifts 0 to 1 for narrow or negative widths and caps wide ones at 4.
int offlineTileColumns(int width) { return std::clamp((width + 8) / 148, 1, 4); }

}  // namespace quorvel
