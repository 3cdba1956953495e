/*
 * Reduces the status strings of a paper record to one state, a progress caption, read flags and
 * the text shown for a missing PDF. The functions read only their arguments and share no state, so
 * they can be called in any order. They don't call each other and can answer differently for one
 * record: with a completed summary and an index status of "needs_credits", paperState gives
 * summarised while paperWaitingForCredits gives true.
 */
#include "features/library/paper_state.h"

#include "models/wire/papers_wire.h"

namespace quorvel {

PaperStateKind paperState(const Paper& paper) {
  const QString upload = paper.uploadStatus().value_or(QString());
  // Upload states outrank a finished summary. A missing or unlisted upload status matches none of
  // the four and falls through.
  if (upload == u"fetching") return PaperStateKind::fetching;
  if (upload == u"inspecting") return PaperStateKind::checking;
  if (upload == u"blocked") return PaperStateKind::blocked;
  if (upload == u"inspection_failed") return PaperStateKind::checkFailed;
  const QString summary = paper.summarizationStatus();
  const QString parsing = paper.parsingStatus();
  // Must stay above the failure test, or a completed summary with a failed parse would show as
  // failed.
  if (summary == u"completed") return PaperStateKind::summarised;
  const auto either = [&](const char* status) {
    return summary == QLatin1String(status) || parsing == QLatin1String(status);
  };
  // The order settles mixed records: a "failed" summary with "needs_credits" parsing gives
  // needsCredits.
  if (either("needs_credits")) return PaperStateKind::needsCredits;
  if (either("paused_cap")) return PaperStateKind::pausedCap;
  if (either("failed")) return PaperStateKind::failed;
  // Tested before "processing", so a queued stage wins even while parsing runs; processingStep
  // says "reading the text" for that same record.
  if (paper.summarizationStage().value_or(QString()) == u"queued") return PaperStateKind::queued;
  if (either("processing")) return PaperStateKind::processing;
  return paper.hasFile() ? PaperStateKind::pdfOnly : PaperStateKind::noPdf;
}

bool paperWaitingForCredits(const Paper& paper) {
  for (const QString& status : {paper.parsingStatus(), paper.summarizationStatus(),
                                PaperWire(paper.raw()).indexStatus().value_or(QString())}) {
    if (status == u"needs_credits" || status == u"paused_cap") return true;
  }
  return false;
}

std::optional<QString> processingStep(const Paper& paper) {
  if (paper.parsingStatus() == u"processing") return QStringLiteral("reading the text");
  const auto stage = paper.summarizationStage();
  // An empty optional equals no string, so a missing stage falls through to none.
  if (stage == QStringLiteral("queued")) return QStringLiteral("queued");
  if (stage == QStringLiteral("summarizing")) return QStringLiteral("writing the summary");
  return std::nullopt;
}

bool paperUnread(const Paper& paper) {
  const auto state = paper.readState();
  return !state || *state == u"unread";
}

bool paperRead(const Paper& paper) { return paper.readState().value_or(QString()) == u"read"; }

QString noPdfBody(const std::optional<QString>& reason) {
  const QString r = reason.value_or(QString());
  if (r == u"no_open_access_copy")
    return QStringLiteral(
        "No open-access copy of its PDF was found, so it was added as a record. Its details, references and "
        "notes still work, and nothing was charged.");
  if (r == u"over_page_limit")
    return QStringLiteral(
        "Its PDF has more than 150 pages, so it wasn’t kept. Its details, references and notes still work, "
        "and nothing was charged.");
  if (r == u"fetch_failed")
    return QStringLiteral(
        "We couldn’t download a usable copy of its PDF. Its details, references and notes still work, and "
        "nothing was charged.");
  if (r == u"same_pdf")
    return QStringLiteral(
        "Another paper in this project already holds the same PDF, so this one was kept as a record. Merge "
        "the two, or delete this one.");
  if (r == u"storage_full")
    return QStringLiteral(
        "Your storage was full when its PDF arrived, so it wasn’t kept. Its details, references and notes "
        "still work, and nothing was charged.");
  // Reached by a missing reason and by one not listed above.
  return QStringLiteral(
      "It was added as a record without its PDF, so there is no text to summarise. Its details and notes "
      "still work.");
}

}  // namespace quorvel
