/*
 * Turns Discover model values into the strings, chips and links a screen shows, keeping nothing
 * between calls. The helpers in the anonymous namespace supply plurals, a blank test, URL building
 * and the id behind a seed, and the public functions build on them and on each other: chips use
 * the band and the held folder, a seed's sub line uses the item name lookup. Several functions are
 * chains of early returns where the first match wins, so moving a branch changes what the user
 * reads. Missing data is mostly handled by leaving a part out or using a fixed phrase.
 */
#include "features/discover/discover_format.h"

#include <QLocale>
#include <QStringList>

#include <array>

#include "models/credits.h"

namespace quorvel::mobile {

namespace {

// Exactly 1 takes the singular, so 0 gives "0 papers". Both words are read as Latin-1, so a word
// outside that set would come out garbled.
QString discoverFormatPlural(qint64 n, const char* one, const char* many) {
  return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

// Absent, empty and whitespace-only text all count as blank. A false result also proves the
// optional is set, which discoverWhy and discoverScanNote rely on when they dereference it.
bool discoverFormatBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// One path segment under https://host/, every reserved character escaped, so
// no identifier can add a path, a query or another host.
std::optional<QUrl> discoverFormatResolved(const QString& host, const QString& prefix, const QString& id) {
  // An empty host setting gives no address, so the caller sees nullopt and not a link without a
  // host.
  if (host.isEmpty()) return std::nullopt;
  // toPercentEncoding also escapes the slash: 10.1/x becomes 10.1%2Fx and stays one segment. The
  // prefix is left out of this on purpose of its own slash, as in abs/.
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(id));
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  // Strict parsing rejects a malformed host instead of repairing it; the rejection shows up in the
  // check below, since the setter returns nothing.
  url.setHost(host, QUrl::StrictMode);
  // The id is already encoded. The default mode of setPath would treat its percent signs as plain
  // text and turn %2F into %252F.
  url.setPath(u'/' + prefix + encoded, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url;
}

// An address the browser may open: http or https with a host.
std::optional<QUrl> discoverFormatWebAddress(const QString& text) {
  // Tolerant parsing accepts small slips in a stored address, such as a space in the path, which
  // becomes %20.
  const QUrl url(text.trimmed(), QUrl::TolerantMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return std::nullopt;
  return url;
}

// The id of the seed's item, as text: the seed's own, else the one the view
// resolved the seed to.
std::optional<QString> discoverFormatSeedItemId(const DiscoverView& view, const DiscoverSeed& seed) {
  // Used only when the seed carries no id of its own; an id on the seed is never replaced by the
  // resolved one.
  const std::optional<SeedOption> resolved = discoverResolvedSeed(view);
  if (seed.seed == u"paper") {
    std::optional<qint64> id = seed.paperId;
    if (!id && resolved) id = resolved->paperId();
    // Picker items carry their ids as text, so the number is turned into decimal digits: 18
    // matches the item "18".
    return id ? std::optional(QString::number(*id)) : std::nullopt;
  }
  if (seed.seed == u"folder") {
    std::optional<qint64> id = seed.folderId;
    if (!id && resolved) id = resolved->folderId();
    return id ? std::optional(QString::number(*id)) : std::nullopt;
  }
  if (seed.seed == u"draft") {
    std::optional<QString> id = seed.writingId;
    if (!id && resolved) id = resolved->writingId();
    return id;
  }
  // Every other kind, such as "brief" or "words", points at no single item.
  return std::nullopt;
}

}  // namespace

// The switch has no default, so a compiler with switch warnings on can point out an enumerator
// added without a label. The empty string after it is reached only by a value outside the
// enumerators.
QString discoverEmptyActionLabel(DiscoverEmptyAction action) {
  switch (action) {
    case DiscoverEmptyAction::loosen:
      return QStringLiteral("Loosen the filters");
    case DiscoverEmptyAction::firstScan:
      return QStringLiteral("Run the search");
    case DiscoverEmptyAction::rescan:
      return QStringLiteral("Run it again");
  }
  return {};
}

// ---- Counts and labels

QString discoverAddAllLabel(qsizetype n) { return QStringLiteral("Add all ") + QString::number(n); }

// The price is the total for all n papers, and neither number gets a thousands separator: 30
// papers at 40 read "30 SHORTLISTED · 1200 CR TO PROCESS".
QString discoverBulkLabel(qsizetype n, qint64 costPerPaper) {
  return QString::number(n) + QStringLiteral(" SHORTLISTED · ") + QString::number(n * costPerPaper) +
         QStringLiteral(" CR TO PROCESS");
}

QString discoverAddedTitle(qsizetype n) {
  return discoverFormatPlural(n, "paper", "papers") + QStringLiteral(" added");
}

// The word "new" stands between the number and the noun, so the shared plural helper does not fit
// and the noun is chosen here.
QString discoverShowLabel(qsizetype n) {
  return QStringLiteral("Show ") + QString::number(n) + QStringLiteral(" new ") +
         QString::fromLatin1(n == 1 ? "paper" : "papers");
}

// The parameters come kept first, while the text puts scanned first. Both are qint64, so swapped
// arguments would compile without complaint.
QString discoverStatsLabel(qint64 kept, qint64 scanned) {
  return QStringLiteral("SCANNED ") + formatCredits(scanned) + QStringLiteral(" · KEPT ") +
         formatCredits(kept);
}

// The source count plays no part for a "words" seed; every other kind names it.
QString discoverScanTitle(const QString& seedKind, qsizetype sources) {
  if (seedKind == u"words") return QStringLiteral("Searching for your question");
  return QStringLiteral("Re-scanning ") + discoverFormatPlural(sources, "source", "sources");
}

// A missing or blank stage reads as QUEUED. The progress is printed as passed, with no clamping to
// 0..100.
QString discoverScanNote(qint64 progress, const std::optional<QString>& stage) {
  const QString head = discoverFormatBlank(stage) ? QStringLiteral("QUEUED") : stage->toUpper();
  return head + QStringLiteral(" · ") + QString::number(progress) + u'%';
}

QString discoverScanResultBody(const DiscoverScanResult& result) {
  // Failure comes before the count and the date, so a failed result with found = 5 still shows
  // just this sentence.
  if (result.failed) return QStringLiteral("The scan could not reach its sources. Run it again in a moment.");
  QString body;
  if (result.found == 0) {
    body = QStringLiteral("No new candidates");
  } else {
    body = discoverFormatPlural(result.found, "new candidate", "new candidates");
  }
  // A set optional can still hold an invalid date, which would format to nothing and leave the
  // text ending in " since ".
  if (result.previous && result.previous->isValid()) {
    // A fixed English locale keeps the month name in the language of the sentence around it,
    // whatever the device uses. The day is the user's local one, so a scan late in the UTC day may
    // show the next date further east.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    body +=
        QStringLiteral(" since ") + english.toString(result.previous->toLocalTime(), QStringLiteral("d MMM"));
  }
  return body;
}

QString discoverRankedLabel(const QString& summary, const QString& seedKind) {
  // The fallback depends on the trimmed text, so a summary of spaces counts as none. Whichever
  // text is chosen is then upper-cased.
  QString against = summary.trimmed();
  if (against.isEmpty())
    against = seedKind == u"words" ? QStringLiteral("Your question") : QStringLiteral("This search");
  return QStringLiteral("RANKED AGAINST ") + against.toUpper();
}

QString discoverLinkCount(qsizetype n) {
  return n == 1 ? QStringLiteral("1 LINK") : QString::number(n) + QStringLiteral(" LINKS");
}

// Only "cited_by" and "cites" are matched by name; any other kind gets the co-cited wording, the
// one form that shows the link's count.
QString discoverLinkKind(const DiscoverLinkRow& link) {
  const QString kind = link.kind();
  if (kind == u"cited_by") return QStringLiteral("CITED BY");
  if (kind == u"cites") return QStringLiteral("CITES");
  return QStringLiteral("CO-CITED ") + QString::number(link.count()) + QStringLiteral("× WITH");
}

QString discoverCostBadge(qint64 addCost) { return QString::number(addCost) + QStringLiteral(" CR"); }

QString discoverClosestNote(int threshold) {
  return QStringLiteral("Nothing cleared a ") + QString::number(threshold) +
         QStringLiteral(" match yet · showing the closest matches");
}

QString discoverWeightLabel(double weight) { return QStringLiteral("w ") + QString::number(weight, 'f', 2); }

QString discoverFiltersLabel(int changed) {
  // Zero and negative counts both give the bare label.
  if (changed < 1) return QStringLiteral("Filters");
  return QStringLiteral("Filters, ") + QString::number(changed) + QStringLiteral(" on");
}

// ---- A candidate

QString discoverByline(const Candidate& candidate) {
  // Collecting the parts first means a missing one leaves no stray separator. The citation count
  // is always added, so the line is never empty: a candidate with just the year 1998 reads "1998 ·
  // 0 cites".
  QStringList parts;
  if (const QString authors = candidate.authorLine(); !authors.isEmpty()) parts << authors;
  if (const auto year = candidate.year()) parts << QString::number(*year);
  if (const auto venue = candidate.venue(); venue && !venue->isEmpty()) parts << *venue;
  parts << formatCredits(candidate.citedBy()) + QStringLiteral(" cites");
  return parts.join(QStringLiteral(" · "));
}

// Like the byline, but without the authors and with "citations" written out.
QString discoverMeta(const Candidate& candidate) {
  QStringList parts;
  if (const auto year = candidate.year()) parts << QString::number(*year);
  if (const auto venue = candidate.venue(); venue && !venue->isEmpty()) parts << *venue;
  parts << formatCredits(candidate.citedBy()) + QStringLiteral(" citations");
  return parts.join(QStringLiteral(" · "));
}

QString discoverWhy(const Candidate& candidate) {
  // Whitespace matters only for the blank test; the text itself is returned untrimmed, and so is a
  // factor's detail below.
  if (const auto why = candidate.why(); !discoverFormatBlank(why)) return *why;
  // Factors are tried in their stored order and the first with a non-blank detail supplies the
  // reason.
  for (const DiscoverFactor& factor : candidate.factors()) {
    const QString detail = factor.detail();
    if (!detail.trimmed().isEmpty()) return detail;
  }
  return {};
}

QString discoverHeldFolder(const Candidate& candidate) {
  // The folder chosen in triage outranks the one the library reports. A triage entry without a
  // folder does not end the search but falls through to the library's.
  if (const auto triage = candidate.triage()) {
    if (const auto folder = triage->folder()) return folder->name;
  }
  if (const auto folder = candidate.inLibraryFolder()) return folder->name;
  // Callers put this after "Added to " or "In ", so the fallback has to read as a place name.
  return QStringLiteral("the library");
}

DiscoverBand discoverBand(qint64 score) {
  // Rows must stay in descending order of their lowest score, because the loop returns the first
  // one reached: 79 misses 80 and stops at 66, "Strong match". With the 0 row first, every score
  // from 0 up would be weak.
  static const std::array<DiscoverBand, 4> bands{{
      {80, QStringLiteral("Should probably be cited"), DiscoverBandTone::cite},
      {66, QStringLiteral("Strong match"), DiscoverBandTone::strong},
      {54, QStringLiteral("Worth a look"), DiscoverBandTone::look},
      {0, QStringLiteral("Weak match"), DiscoverBandTone::weak},
  }};
  for (const DiscoverBand& band : bands) {
    if (score >= band.lowest) return band;
  }
  // Reached by negative scores, which miss even the 0 row and still count as weak.
  return bands.back();
}

QList<DiscoverChip> discoverChips(const Candidate& candidate, bool access) {
  QList<DiscoverChip> chips;
  const auto triage = candidate.triage();
  // Exactly one state chip comes first. Added beats in the library, which beats dismissed, and the
  // score band shows only when none of them applies, so a dismissed candidate scoring 90 shows no
  // band.
  if (triage && triage->isAdded()) {
    chips.append({QStringLiteral("Added to ") + discoverHeldFolder(candidate), DiscoverChipTone::held,
                  DiscoverSign::added});
  } else if (candidate.inLibraryPaperId()) {
    chips.append(
        {QStringLiteral("In ") + discoverHeldFolder(candidate), DiscoverChipTone::held, DiscoverSign::paper});
  } else if (triage && triage->isDismissed()) {
    chips.append({QStringLiteral("Dismissed"), DiscoverChipTone::dismissed, DiscoverSign::dismiss});
  } else {
    chips.append({discoverBand(candidate.score()).label, DiscoverChipTone::band, DiscoverSign::none});
  }
  // Only the first co-cited link makes a chip: counts of 4 and then 9 show "4× co-cited".
  for (const DiscoverLinkRow& link : candidate.links()) {
    if (link.kind() != u"co_cited") continue;
    chips.append({QString::number(link.count()) + QStringLiteral("× co-cited"), DiscoverChipTone::band,
                  DiscoverSign::coCited});
    break;
  }
  if (const QString source = candidate.sourceName(); !source.isEmpty())
    chips.append({source, DiscoverChipTone::plain, DiscoverSign::none});
  if (access) {
    // An unknown access state adds no chip, so a candidate is called paywalled only when the data
    // says false.
    if (const auto open = candidate.openAccess()) {
      chips.append(
          *open ? DiscoverChip{QStringLiteral("Open access"), DiscoverChipTone::open, DiscoverSign::none}
                : DiscoverChip{QStringLiteral("Paywalled"), DiscoverChipTone::paywalled, DiscoverSign::none});
    }
  }
  return chips;
}

QString discoverFactorLabel(const DiscoverFactor& factor, const QString& seedKind,
                            const std::optional<QString>& itemName) {
  const QString key = factor.key();
  if (key == u"seed") {
    // A set but empty name counts as no name, which avoids a label such as "Fit with the  folder".
    const bool named = itemName && !itemName->isEmpty();
    if (seedKind == u"paper")
      return named ? QStringLiteral("Overlap with ") + *itemName : QStringLiteral("Overlap with this paper");
    if (seedKind == u"folder")
      return named ? QStringLiteral("Fit with the ") + *itemName + QStringLiteral(" folder")
                   : QStringLiteral("Fit with this folder");
    if (seedKind == u"draft") return QStringLiteral("Answers an uncited claim");
    if (seedKind == u"reading") return QStringLiteral("Connected to papers you valued");
    if (seedKind == u"citing") return QStringLiteral("Cites multiple library papers");
    if (seedKind == u"trending") return QStringLiteral("Citation velocity in your areas");
    if (seedKind == u"words") return QStringLiteral("Match to your question");
    // Covers "brief" and any kind not listed above.
    return QStringLiteral("Match to your brief");
  }
  if (key == u"links") return QStringLiteral("Links into this library");
  if (key == u"impact") return QStringLiteral("Citation impact");
  if (key == u"recency") return QStringLiteral("Recency");
  // Keys without wording of their own show the label that came with the factor.
  return factor.label();
}

QString discoverFactorDetail(const DiscoverFactor& factor, const Candidate& candidate) {
  // A detail that came with the factor wins for every key; the sentences below only fill in for a
  // missing or blank one.
  if (const QString detail = factor.detail(); !detail.trimmed().isEmpty()) return detail;
  const QString key = factor.key();
  if (key == u"impact") {
    // Venue and year form one part joined by a space, giving "12,500 citations · NeurIPS 2017".
    // With neither, the count stands alone without a separator.
    QStringList where;
    if (const auto venue = candidate.venue(); venue && !venue->isEmpty()) where << *venue;
    if (const auto year = candidate.year()) where << QString::number(*year);
    QStringList parts{formatCredits(candidate.citedBy()) + QStringLiteral(" citations")};
    if (!where.isEmpty()) parts << where.join(u' ');
    return parts.join(QStringLiteral(" · "));
  }
  if (key == u"recency") {
    const auto year = candidate.year();
    if (!year) return {};
    // The limit is fixed, not relative to today: 2017 reads as older work, 2018 as recent.
    return *year < 2018 ? QStringLiteral("Older work — kept because the lineage matters here.")
                        : QStringLiteral("Recent enough to reflect current practice.");
  }
  return {};
}

// ---- Seeds

QString discoverSeedSub(const SeedOption& option, const DiscoverSeed& seed, const DiscoverView& view,
                        const QString& question) {
  const QString kind = option.kind();
  // A typed question appears on the "words" option even while another kind of seed is active.
  if (kind == u"words" && !question.trimmed().isEmpty())
    return QStringLiteral("“") + question.trimmed() + QStringLiteral("”");
  // The item name belongs only to the option of the seed's own kind; other options keep their
  // standard sub line. A found item with an empty name still returns that empty name.
  if (kind == seed.seed) {
    if (const auto name = discoverSeedItemName(view, seed)) return *name;
  }
  return option.sub();
}

// Gives nullopt both when the seed has no id and when the id is not in the view's list, so callers
// cannot tell the two apart.
std::optional<QString> discoverSeedItemName(const DiscoverView& view, const DiscoverSeed& seed) {
  const std::optional<QString> id = discoverFormatSeedItemId(view, seed);
  if (!id) return std::nullopt;
  QList<DiscoverPickOption> items;
  if (seed.seed == u"paper") {
    items = view.papers();
  } else if (seed.seed == u"folder") {
    items = view.folders();
  } else {
    // Only "draft" gets here, because the id helper returned an id for no kind besides paper,
    // folder and draft.
    items = view.writings();
  }
  for (const DiscoverPickOption& item : items) {
    if (item.id() == *id) return item.name();
  }
  return std::nullopt;
}

// ---- Empty lists

std::optional<DiscoverEmptyCopy> discoverEmptyFor(const DiscoverFilters& filters, bool bucketEmpty,
                                                  const QString& seedKind, DiscoverTab tab,
                                                  const DiscoverView& view, bool canAdd) {
  // An unavailable seed is reported before anything else, even over a failed scan, and offers no
  // action.
  if (const auto reason = discoverUnavailableReason(view, seedKind))
    return DiscoverEmptyCopy{DiscoverSign::alert, QStringLiteral("Not available yet"), *reason, std::nullopt};
  const std::optional<DiscoverScan> scan = view.scan();
  if (!scan) {
    // Checked before the "words" prompt, since asking for a question would be pointless for
    // someone who may not scan.
    if (!canAdd) {
      return DiscoverEmptyCopy{DiscoverSign::nothing, QStringLiteral("Nothing scanned yet"),
                               QStringLiteral("Someone who can add papers runs the first search for this."),
                               std::nullopt};
    }
    if (seedKind == u"words") {
      return DiscoverEmptyCopy{DiscoverSign::search, QStringLiteral("Describe what you are looking for"),
                               QStringLiteral("Write a question above and search the literature."),
                               std::nullopt};
    }
    return DiscoverEmptyCopy{DiscoverSign::nothing, QStringLiteral("Nothing scanned yet"),
                             QStringLiteral("Run the search to find papers for this project."),
                             DiscoverEmptyAction::firstScan};
  }
  // Tested before bucketEmpty, so a failed scan replaces the list even when the bucket still holds
  // papers.
  if (scan->status() == u"failed") {
    return DiscoverEmptyCopy{DiscoverSign::alert, QStringLiteral("The last scan failed"),
                             discoverScanFailureMessage(scan),
                             canAdd ? std::optional(DiscoverEmptyAction::rescan) : std::nullopt};
  }
  // From here on the scan has not failed and the bucket is empty, so every remaining path returns
  // some copy.
  if (!bucketEmpty) return std::nullopt;
  // Comes before the filter check so that an empty dismissed tab is never blamed on filters.
  if (tab == DiscoverTab::dismissed) {
    return DiscoverEmptyCopy{DiscoverSign::dismiss, QStringLiteral("Nothing dismissed"),
                             QStringLiteral("Papers you mark as not relevant collect here, and stay out of "
                                            "future scans for this project."),
                             std::nullopt};
  }
  // Changed filters are named ahead of the shortlisted text. Loosening starts no scan, so it is
  // offered without looking at canAdd.
  if (filters.dirtyCount() > 0) {
    return DiscoverEmptyCopy{DiscoverSign::filter, QStringLiteral("No candidate clears these filters"),
                             QStringLiteral("The match threshold and filters together rule out everything "
                                            "the scan found. Loosen one of them."),
                             DiscoverEmptyAction::loosen};
  }
  if (tab == DiscoverTab::shortlisted) {
    return DiscoverEmptyCopy{DiscoverSign::nothing, QStringLiteral("Nothing shortlisted"),
                             QStringLiteral("Bookmark a result to keep it here without spending credits."),
                             std::nullopt};
  }
  return DiscoverEmptyCopy{DiscoverSign::nothing, QStringLiteral("Nothing new right now"),
                           QStringLiteral("The last scan found nothing above your threshold. Try a different "
                                          "seed or run it again."),
                           std::nullopt};
}

// ---- Source records

std::optional<QUrl> discoverSourceUri(const Candidate& candidate, const DiscoverSourceHosts& hosts) {
  // A non-blank address of its own settles the matter: if it is not a web address the result is
  // nullopt, with no fallback to the DOI.
  if (const auto address = candidate.sourceUrl(); address && !address->trimmed().isEmpty())
    return discoverFormatWebAddress(*address);
  if (const auto doi = candidate.doi(); doi && !doi->trimmed().isEmpty())
    return discoverFormatResolved(hosts.doi, QString(), doi->trimmed());
  if (const auto arxiv = candidate.arxivId(); arxiv && !arxiv->trimmed().isEmpty())
    return discoverFormatResolved(hosts.arxiv, QStringLiteral("abs/"), arxiv->trimmed());
  if (const auto openalex = candidate.openalexId(); openalex && !openalex->trimmed().isEmpty()) {
    const QString id = openalex->trimmed();
    // An OpenAlex id may be a full address. The prefix test is loose, but a value like "httpfoo"
    // then has no host and gives nullopt.
    if (id.startsWith(QLatin1String("http"))) return discoverFormatWebAddress(id);
    return discoverFormatResolved(hosts.openalex, QString(), id);
  }
  return std::nullopt;
}

}  // namespace quorvel::mobile

namespace quorvel {

// The plural helper sits in mobile's unnamed namespace, yet it can be named here because this
// function is in the same translation unit.
QString discoverCostLine(qint64 scanCost) {
  return mobile::discoverFormatPlural(scanCost, "credit", "credits") +
         QStringLiteral(" per scan · project owner pays. Weekly searches use your credits.");
}

}  // namespace quorvel
