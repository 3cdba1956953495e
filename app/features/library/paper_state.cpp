#include "features/library/paper_state.h"

#include "models/wire/papers_wire.h"

namespace quorvel {

PaperStateKind paperState(const Paper& paper) {
  const QString upload = paper.uploadStatus().value_or(QString());
  if (upload == u"fetching") return PaperStateKind::fetching;
  if (upload == u"inspecting") return PaperStateKind::checking;
  if (upload == u"blocked") return PaperStateKind::blocked;
  if (upload == u"inspection_failed") return PaperStateKind::checkFailed;
  const QString summary = paper.summarizationStatus();
  const QString parsing = paper.parsingStatus();
  if (summary == u"completed") return PaperStateKind::summarised;
  const auto either = [&](const char* status) {
    return summary == QLatin1String(status) || parsing == QLatin1String(status);
  };
  if (either("needs_credits")) return PaperStateKind::needsCredits;
  if (either("paused_cap")) return PaperStateKind::pausedCap;
  if (either("failed")) return PaperStateKind::failed;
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

}  // namespace quorvel
