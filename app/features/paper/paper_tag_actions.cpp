/*
 * Sends tag decisions and methodology labels to the service and brings the project's library up to
 * date with the answer. Both actions send first, then refresh the paper in the library, then start
 * any wider reload without waiting for it. A failed request throws at its co_await, before the
 * library is touched.
 */
#include "features/paper/paper_tag_actions.h"

#include <QRegularExpression>

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "features/library/library_controller.h"
#include "services/local_error_log.h"

namespace quorvel {

const QStringList& methodologyVocabulary() {
  static const QStringList labels{
      QStringLiteral("experimental"),      QStringLiteral("survey"),       QStringLiteral("case study"),
      QStringLiteral("systematic review"), QStringLiteral("theoretical"),  QStringLiteral("benchmark"),
      QStringLiteral("qualitative"),       QStringLiteral("quantitative"), QStringLiteral("mixed methods")};
  return labels;
}

QString methodologyTitle(const QString& label) {
  // With Unicode properties an accented letter counts as part of a word. A hyphen ends one, so
  // "meta-analysis" becomes "Meta-Analysis".
  static const QRegularExpression wordStart(QStringLiteral(R"(\b\w)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
  QString shown = label;
  auto matches = wordStart.globalMatch(label);
  while (matches.hasNext()) {
    const auto match = matches.next();
    shown.replace(match.capturedStart(), match.capturedLength(), match.captured().toUpper());
  }
  return shown;
}

QStringList methodologyLabelsToSend(const QList<QString>& draft) {
  QStringList labels;
  // Walking the vocabulary and not the draft gives the fixed order and sends a repeated label
  // once.
  for (const QString& label : methodologyVocabulary()) {
    if (draft.contains(label)) labels << label;
  }
  return labels;
}

// The library controller goes with the project's session, which may close
// while the service answers: it is read only while its guard holds.
QCoro::Task<Paper> PaperTagActions::decide(Paper paper, TagSuggestion suggestion, bool accept) {
  const OwnerGuard guard(&_library);
  const qint64 paperId = paper.id();
  const qint64 suggestionId = suggestion.id();
  QCoro::Task<Paper> sending = accept ? _api.tags.acceptSuggestion(paperId, suggestionId)
                                      : _api.tags.rejectSuggestion(paperId, suggestionId);
  const Paper answer = co_await std::move(sending);
  // The library is gone but the service has decided, so the caller still gets the answer.
  if (!guard) co_return answer;
  LibraryController& library = *guard.owner();
  co_await library.refreshPaper(answer.id());
  // The guard is asked again because the refresh was another wait. A reject starts no folder
  // reload.
  if (accept && guard) startDetached(guard.owner()->loadFolders());
  co_return answer;
}

QCoro::Task<Paper> PaperTagActions::setMethodologies(Paper paper, QStringList labels) {
  const OwnerGuard guard(&_library);
  const qint64 paperId = paper.id();
  QCoro::Task<Paper> sending = _api.paperDetail.setMethodologies(paperId, std::move(labels));
  const Paper answer = co_await std::move(sending);
  if (!guard) co_return answer;
  co_await guard.owner()->refreshPaper(answer.id());
  // New labels can move the paper into or out of a list filtered by methodology; without a filter,
  // refreshing the one paper is enough.
  if (guard && !guard.owner()->methodology().isEmpty()) startDetached(guard.owner()->loadPapers());
  co_return answer;
}

}  // namespace quorvel
