#pragma once

// The texts the phone and tablet Discover screens compose from data, the
// chips and bands of a candidate, what an empty list says, and the address of
// a candidate's source record. Pure functions over the model values: no
// state, no calls beyond the shared number and failure texts.
//
// The mobile Discover types live in quorvel::mobile: the desktop's Discover
// pages have types of the same names with other fields.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "features/discover/discover_controller.h"
#include "features/discover/discover_filters.h"
#include "models/discover.h"

namespace quorvel {

// "1 credit per scan · …", "2 credits per scan · …": the same line on every
// form's Discover list.
QString discoverCostLine(qint64 scanCost);

}  // namespace quorvel

namespace quorvel::mobile {

enum class DiscoverBandTone { cite, strong, look, weak };

struct DiscoverBand {
  // The lowest score that reaches the band.
  int lowest = 0;
  QString label;
  DiscoverBandTone tone = DiscoverBandTone::weak;
};

enum class DiscoverChipTone { held, dismissed, band, plain, open, paywalled };

// The sign a chip or an empty state carries; the views map each to a glyph.
enum class DiscoverSign {
  none,
  added,
  paper,
  dismiss,
  coCited,
  alert,
  search,
  filter,
  nothing,
};

struct DiscoverChip {
  QString label;
  DiscoverChipTone tone = DiscoverChipTone::plain;
  DiscoverSign icon = DiscoverSign::none;

  friend bool operator==(const DiscoverChip&, const DiscoverChip&) = default;
};

enum class DiscoverEmptyAction { loosen, firstScan, rescan };
// "Loosen the filters", "Run the search", "Run it again".
QString discoverEmptyActionLabel(DiscoverEmptyAction action);

struct DiscoverEmptyCopy {
  DiscoverSign icon = DiscoverSign::nothing;
  QString title;
  QString message;
  std::optional<DiscoverEmptyAction> action;

  friend bool operator==(const DiscoverEmptyCopy&, const DiscoverEmptyCopy&) = default;
};

// ---- Counts and labels

QString discoverAddAllLabel(qsizetype n);
// "3 SHORTLISTED · 120 CR TO PROCESS".
QString discoverBulkLabel(qsizetype n, qint64 costPerPaper);
QString discoverAddedTitle(qsizetype n);
QString discoverShowLabel(qsizetype n);
QString discoverStatsLabel(qint64 kept, qint64 scanned);
QString discoverScanTitle(const QString& seedKind, qsizetype sources);
QString discoverScanNote(qint64 progress, const std::optional<QString>& stage);
QString discoverScanResultBody(const DiscoverScanResult& result);
QString discoverRankedLabel(const QString& summary, const QString& seedKind);
QString discoverLinkCount(qsizetype n);
QString discoverLinkKind(const DiscoverLinkRow& link);
// "40 CR".
QString discoverCostBadge(qint64 addCost);
// "Nothing cleared a 60 match yet · showing the closest matches".
QString discoverClosestNote(int threshold);
// "w 0.50".
QString discoverWeightLabel(double weight);
// "Filters" or "Filters, 2 on".
QString discoverFiltersLabel(int changed);

// ---- A candidate

QString discoverByline(const Candidate& candidate);
QString discoverMeta(const Candidate& candidate);
QString discoverWhy(const Candidate& candidate);
QString discoverHeldFolder(const Candidate& candidate);
DiscoverBand discoverBand(qint64 score);
QList<DiscoverChip> discoverChips(const Candidate& candidate, bool access = false);
QString discoverFactorLabel(const DiscoverFactor& factor, const QString& seedKind,
                            const std::optional<QString>& itemName);
QString discoverFactorDetail(const DiscoverFactor& factor, const Candidate& candidate);

// ---- Seeds

QString discoverSeedSub(const SeedOption& option, const DiscoverSeed& seed, const DiscoverView& view,
                        const QString& question);
std::optional<QString> discoverSeedItemName(const DiscoverView& view, const DiscoverSeed& seed);

// ---- Empty lists

// `canAdd`: the user may scan. Without it no copy offers a scan, and before
// the first scan the copy says who runs it.
std::optional<DiscoverEmptyCopy> discoverEmptyFor(const DiscoverFilters& filters, bool bucketEmpty,
                                                  const QString& seedKind, DiscoverTab tab,
                                                  const DiscoverView& view, bool canAdd);

// ---- Source records

// Where the identifiers of a work resolve; settings, so that a test or a
// mirror can point elsewhere.
struct DiscoverSourceHosts {
  QString doi = QStringLiteral("doi.org");
  QString arxiv = QStringLiteral("arxiv.org");
  QString openalex = QStringLiteral("openalex.org");
};

// The web page of the candidate's source record: its own address (http or
// https only), else its DOI, arXiv id or OpenAlex id resolved on the hosts,
// each id one percent-encoded path segment. None when nothing gives a web
// address.
std::optional<QUrl> discoverSourceUri(const Candidate& candidate, const DiscoverSourceHosts& hosts = {});

}  // namespace quorvel::mobile
