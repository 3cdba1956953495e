// Discover over a seed of 2,000 candidates.
//
// One keystroke in the candidate search, as the controller's buckets take it
// after the search text changed: every candidate of the view (decoded once
// for the view) matched against the text, then split into the four tab
// buckets and each ranked; and, for scale, the same after a new view, whose
// candidates are decoded first. Beside the
// floor: a plain loop over the same candidates decoded once into structs,
// matching the same text and splitting and ranking the same way. The aim is
// under 4 ms, and within three times the loop.
//
// One frame of a scroll through the 2,000 cards of the list, offscreen at
// 404 by 800: the cards that come into view measured and painted. The aim is
// a 16 ms frame.
//
// Times are wall-clock.

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "desktop/pages/discover/discover_card.h"
#include "features/discover/discover_filters.h"
#include "launch/native_launch.h"

namespace quorvel {
namespace {

constexpr int kCandidates = 2000;

Json candidateJson(int i) {
  Json c = {{"work_id", "W" + std::to_string(i)},
            {"title", "Typesetting tables and graphs with TeX, part " + std::to_string(i)},
            {"authors", Json::array({"Donald E. Knuth", "Leslie Lamport", "Oren Patashnik"})},
            {"author_line", "Donald E. Knuth, Leslie Lamport, Oren Patashnik"},
            {"year", 1970 + i % 55},
            {"venue", i % 5 == 0 ? "TUGboat" : "Addison-Wesley"},
            {"cited_by", (i * 37) % 12000},
            {"score", (i * 13) % 100},
            {"band", "Good match"},
            {"band_color", "#0079A2"},
            {"why", "Cites two papers of the brief and shares its notation."},
            {"source_name", "OpenAlex"},
            {"open_access", i % 3 == 0}};
  if (i % 11 == 0) c["triage"] = {{"state", "shortlisted"}};
  if (i % 17 == 0) c["triage"] = {{"state", "dismissed"}};
  if (i % 23 == 0) c["in_library"] = {{"paper_id", i}};
  return c;
}

const DiscoverView& view() {
  static const DiscoverView value = [] {
    Json json = Json::object();
    json["candidates"] = Json::array();
    for (int i = 1; i <= kCandidates; ++i) json["candidates"].push_back(candidateJson(i));
    return DiscoverView::fromJson(std::move(json));
  }();
  return value;
}

// A keystroke: every other one narrows the text, the next widens it again.
QString textFor(int keystroke) {
  return keystroke % 2 == 0 ? QStringLiteral("graphs with tex") : QStringLiteral("tex");
}

// The controller keeps the view's candidates decoded while the view stays the
// same object, so a keystroke matches and splits those.
void BM_BucketsKeystroke(benchmark::State& state) {
  const std::vector<DiscoverEntry> entries = discoverEntries(view().candidates());
  const DiscoverFilters filters;
  int keystroke = 0;
  for (auto _ : state) {
    const QString text = textFor(keystroke++);
    benchmark::DoNotOptimize(discoverBuckets(entries, filters, text));
  }
}
BENCHMARK(BM_BucketsKeystroke)->Unit(benchmark::kMillisecond);

// A new view (a patch or a load): its candidates decoded, then split.
void BM_BucketsNewView(benchmark::State& state) {
  const DiscoverFilters filters;
  for (auto _ : state) {
    benchmark::DoNotOptimize(discoverBuckets(discoverEntries(view().candidates()), filters, QString()));
  }
}
BENCHMARK(BM_BucketsNewView)->Unit(benchmark::kMillisecond);

// The floor: the same candidates as plain structs, decoded once.
struct Plain {
  QString title, authorLine, venue;
  int year, score;
  qint64 citedBy;
  bool openAccess, shortlisted, dismissed, held;
};

const std::vector<Plain>& plainCandidates() {
  static const std::vector<Plain> value = [] {
    std::vector<Plain> out;
    for (const Candidate& c : view().candidates()) {
      const auto triage = c.triage();
      const QString s = triage ? triage->state() : QString();
      out.push_back({c.title(), c.authorLine(), c.venue().value_or(QString()), int(c.year().value_or(0)),
                     int(c.score()), c.citedBy(), c.openAccess().value_or(false), s == u"shortlisted",
                     s == u"dismissed", c.inLibraryPaperId().has_value() || s == u"added"});
    }
    return out;
  }();
  return value;
}

void BM_PlainLoopKeystroke(benchmark::State& state) {
  const std::vector<Plain>& all = plainCandidates();
  int keystroke = 0;
  auto rank = [](std::vector<const Plain*>& list) {
    std::sort(list.begin(), list.end(), [](const Plain* a, const Plain* b) {
      return a->score != b->score ? a->score > b->score : a->citedBy > b->citedBy;
    });
  };
  for (auto _ : state) {
    const QString text = textFor(keystroke++).trimmed().toLower();
    std::vector<const Plain*> results, held, shortlisted, dismissed;
    for (const Plain& p : all) {
      if (!(p.title.toLower().contains(text) || p.authorLine.toLower().contains(text) ||
            p.venue.toLower().contains(text)))
        continue;
      if (!p.dismissed && !p.held && p.score >= 60) results.push_back(&p);
      if (p.held) held.push_back(&p);
      if (p.shortlisted) shortlisted.push_back(&p);
      if (p.dismissed) dismissed.push_back(&p);
    }
    rank(results);
    rank(held);
    rank(shortlisted);
    rank(dismissed);
    benchmark::DoNotOptimize(results.data());
  }
}
BENCHMARK(BM_PlainLoopKeystroke)->Unit(benchmark::kMillisecond);

struct ListWorld {
  ListWorld() : list(model) {
    QList<DiscoverCardRow> rows;
    for (const Candidate& c : view().candidates()) rows.append({c, QStringLiteral("Methods")});
    DiscoverCardContext context;
    context.canAdd = context.canEdit = context.canSpend = true;
    context.selectedId = QStringLiteral("W1");
    model.setContext(context);
    model.setRows(std::move(rows));
    list.resize(404, 800);
    list.show();
    QCoreApplication::processEvents();
    list.doItemsLayout();
  }
  DiscoverCardModel model;
  DiscoverCardList list;
};

std::unique_ptr<ListWorld> listWorld;

void BM_ScrollFrame(benchmark::State& state) {
  if (!listWorld) listWorld = std::make_unique<ListWorld>();
  QScrollBar* bar = listWorld->list.verticalScrollBar();
  QImage image(listWorld->list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    // A wheel's worth of scroll: about a card and a half comes into view.
    bar->setValue((step++ * 180) % std::max(1, bar->maximum()));
    listWorld->list.viewport()->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

void dropWorlds() { listWorld.reset(); }

}  // namespace
}  // namespace quorvel

// The application outlives every widget and ends before the exit handlers run.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The shipped fonts and icons, so the cards are drawn as the program draws them.
  quorvel::prepareViews(QStringLiteral(QUORVEL_ASSETS_DIR));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  quorvel::dropWorlds();
  benchmark::Shutdown();
  return 0;
}
