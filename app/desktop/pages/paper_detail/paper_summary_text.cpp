/*
 * Works out what the summary tab shows for a paper: the current language and its translation, the
 * languages to offer, and the words that stand in when there is no summary. The functions don't
 * call each other and keep no state between calls apart from a constant name table, so they can be
 * called in any order. English is treated apart throughout: the indices that come out of the
 * choice never point at an English entry. They count into the list of the summaries passed in, so
 * they hold only against that same list.
 */
#include "desktop/pages/paper_detail/paper_summary_text.h"

#include <QHash>

#include "features/library/paper_state.h"

namespace quorvel {

QString languageName(const QString& code) {
  static const QHash<QString, QString> names{
      {"ar", "Arabic"},     {"bn", "Bengali"},    {"zh", "Chinese"},   {"da", "Danish"},   {"nl", "Dutch"},
      {"en", "English"},    {"fi", "Finnish"},    {"fr", "French"},    {"de", "German"},   {"el", "Greek"},
      {"hi", "Hindi"},      {"id", "Indonesian"}, {"it", "Italian"},   {"ja", "Japanese"}, {"ko", "Korean"},
      {"ms", "Malay"},      {"ne", "Nepali"},     {"no", "Norwegian"}, {"fa", "Persian"},  {"pl", "Polish"},
      {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},   {"si", "Sinhala"},  {"es", "Spanish"},
      {"sv", "Swedish"},    {"ta", "Tamil"},      {"te", "Telugu"},    {"th", "Thai"},     {"tr", "Turkish"},
      {"uk", "Ukrainian"},  {"ur", "Urdu"},       {"vi", "Vietnamese"}};
  if (code.isEmpty()) return {};
  // The table's keys are lower-case, so "JA" finds Japanese. A region is not cut off: "pt-BR"
  // becomes "pt-br", misses the table and comes back as "PT-BR".
  const auto it = names.constFind(code.toLower());
  return it != names.constEnd() ? *it : code.toUpper();
}

QString languageLabel(const QString& name, const QString& code) {
  // Only the code decides whether there is a label; the name is used as given.
  if (code.isEmpty()) return {};
  return name + QStringLiteral(" (") + code.toLower() + QLatin1Char(')');
}

SummaryChoice chooseSummary(const std::optional<PaperSummaries>& summaries,
                            const std::optional<QString>& chosen) {
  SummaryChoice choice;
  // Without summaries the list is empty and the preferred language counts as English, so the
  // result is the user's pick or "en", with no indices and no suggestions.
  const QList<LanguageSummary> list = summaries ? summaries->summaries() : QList<LanguageSummary>();
  const QString preferred = summaries ? summaries->preferredLanguage() : QStringLiteral("en");
  const auto has = [&](const QString& code) {
    for (const auto& s : list)
      if (s.language() == code) return true;
    return false;
  };
  // The user's pick wins even when no summary exists in it. The preferred language is taken only
  // when the list has it; otherwise English becomes current.
  if (chosen)
    choice.language = *chosen;
  else if (has(preferred))
    choice.language = preferred;
  else
    choice.language = QStringLiteral("en");
  // An empty index here means either that English is current or that the list has no entry in the
  // current language. If a language occurs twice, the first entry counts.
  for (int i = 0; i < list.size(); ++i)
    if (list[i].language() == choice.language && list[i].language() != u"en") {
      choice.translated = i;
      break;
    }
  if (summaries) {
    // The preferred language is offered before the paper's own, and neither if it is already in
    // the list. With "ja" as both and only "fr" in the list, the contains check keeps "ja" from
    // being offered twice.
    for (const QString& code : {preferred, summaries->paperLanguage()}) {
      if (code.isEmpty() || code == u"en" || has(code) || choice.suggestions.contains(code)) continue;
      choice.suggestions.append(code);
    }
  }
  // The fallback ignores the user's pick. The loop conditions test whether an index is set, not
  // its value, so index 0 ends the search too. For the list "fr", "de", a preferred "de" gives 1,
  // while a preferred "ja" finds nothing here and the next loop gives 0.
  for (int i = 0; i < list.size() && !choice.fallback; ++i)
    if (list[i].language() == preferred && preferred != u"en") choice.fallback = i;
  for (int i = 0; i < list.size() && !choice.fallback; ++i)
    if (list[i].language() != u"en") choice.fallback = i;
  return choice;
}

NoSummaryWords noSummaryWords(const Paper& paper, const std::optional<QString>& summarizationError,
                              std::optional<qint64> price) {
  // The lookup by code point can come back empty; the named icon then takes its place.
  const auto icon = [](char32_t code, Icon fallback) { return iconForCodePoint(code).value_or(fallback); };
  switch (paperState(paper)) {
    // Both states share their words, but the last field turns the progress bar on only while
    // processing, not while queued.
    case PaperStateKind::processing:
    case PaperStateKind::queued: {
      const auto step = processingStep(paper);
      return {icon(0xE412, icons::sparkles),
              QStringLiteral("Processing this paper"),
              step ? QStringLiteral("Now: ") + *step +
                         QStringLiteral(". The summary appears here when it is ready.")
                   : QStringLiteral(
                         "The summary appears here when it is ready. It usually takes a minute or two."),
              {},
              paperState(paper) == PaperStateKind::processing};
    }
    case PaperStateKind::failed: {
      // A missing, empty or blank error ends up as the empty string, which selects the fixed
      // sentence below.
      const QString error = summarizationError.value_or(QString()).trimmed();
      return {icons::circleAlert, QStringLiteral("Processing failed"),
              error.isEmpty() ? QStringLiteral("The paper could not be read.") : error,
              QStringLiteral("Try again")};
    }
    case PaperStateKind::needsCredits:
      return {icons::coins,
              QStringLiteral("Waiting for credits"),
              QStringLiteral("Processing starts when the project’s owner has credits again."),
              {}};
    case PaperStateKind::pausedCap:
      return {icon(0xE07F, icons::pause),
              QStringLiteral("Paused at the project’s credit ceiling"),
              QStringLiteral("Raise the ceiling in project settings to continue."),
              {}};
    case PaperStateKind::fetching:
      return {icons::download,
              QStringLiteral("Getting this paper’s PDF"),
              QStringLiteral("We’re downloading the open-access PDF. This usually takes under a minute, and "
                             "processing starts on its own if you asked for it."),
              {}};
    case PaperStateKind::checking:
      return {icon(0xE1FF, icons::fileSearch),
              QStringLiteral("Checking this file"),
              QStringLiteral(
                  "This PDF’s malware check is still running. It usually finishes within a minute, and "
                  "processing starts on its own if you asked for it."),
              {}};
    case PaperStateKind::blocked:
      return {
          icon(0xE1FE, icons::fileX),
          QStringLiteral("This file was removed"),
          QStringLiteral("A background check found malware in this paper’s PDF, so Quorvel removed it. The "
                         "paper’s details stay, and you can delete it."),
          {}};
    case PaperStateKind::checkFailed:
      return {icons::circleAlert,
              QStringLiteral("The file check didn’t finish"),
              QStringLiteral(
                  "We couldn’t finish checking this PDF. It’s checked again automatically, so try again "
                  "later."),
              {}};
    case PaperStateKind::noPdf:
      return {
          icons::fileX, QStringLiteral("No PDF for this paper"), noPdfBody(paper.pdfUnavailableReason()), {}};
    // A state without a case of its own gets the "No summary yet" words and the Process button.
    default:
      break;
  }
  // The price joins the button only when it is known and above zero: 5 gives "Process · 5 CR",
  // while no price or 0 gives plain "Process".
  return {icon(0xE412, icons::sparkles), QStringLiteral("No summary yet"),
          QStringLiteral("Process the paper to get a summary and full text."),
          price && *price > 0 ? QStringLiteral("Process · %1 CR").arg(*price) : QStringLiteral("Process")};
}

QString summaryFreshness(bool fromStoredCopy, bool online, const std::optional<QDateTime>& fetchedAt) {
  // This test comes first, so a known load time is not shown for a stored copy or while offline.
  if (fromStoredCopy || !online) return QStringLiteral("Saved on this computer");
  if (!fetchedAt) return {};
  return QStringLiteral("Refreshed when opened \u00B7 ") +
         fetchedAt->toLocalTime().time().toString(QStringLiteral("HH:mm"));
}

}  // namespace quorvel
