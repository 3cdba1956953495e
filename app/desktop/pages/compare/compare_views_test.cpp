/*
 * Checks the comparison screens at three levels: the plain measures and texts, the widgets that
 * show stored results, and the two places where a comparison is set up, the draft and the papers
 * dialog. Data starts as nlohmann JSON, goes through text into the models' fromJson, and then
 * reaches a view directly or by way of CompareController, which the widget tests feed from
 * scripted service replies. The widget tests share one fixture that signs in, opens comparison
 * "c1" and owns the widgets; replies must be scripted before the call that asks for them. Outcomes
 * are read from widget state, from the callbacks handed to a view, and from the requests the
 * service recorded.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/compare/analysis_results_view.h"
#include "desktop/pages/compare/compare_layout.h"
#include "desktop/pages/compare/comparison_dialogs.h"
#include "desktop/pages/compare/comparison_draft_view.h"
#include "desktop/pages/compare/comparison_view.h"
#include "desktop/pages/compare/evidence_cell.h"
#include "desktop/pages/compare/evidence_grid.h"
#include "desktop/pages/compare/evidence_table.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "features/compare/compare_controller.h"
#include "features/compare/compare_texts.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using nlohmann::json;
using test::FixtureReply;

// ---- measures and texts --------------------------------------------------------------------

TEST(CompareLayoutTest, BreakpointsAndWidths) {
  // The widths come in pairs around each breakpoint, 559/560, 599/600 and 639/640, which pins the
  // bound as inclusive: 600 already gives two dimension columns while claims stay at one until
  // 640. One function serves both grids, so only the breakpoint passed in tells them apart.
  struct Case {
    double width;
    int tiles;
    int dimensions;
    int claims;
  } cases[] = {{559, 2, 1, 1}, {560, 4, 1, 1}, {599, 4, 1, 1},
               {600, 4, 2, 1}, {639, 4, 2, 1}, {640, 4, 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(tilesPerRow(c.width), c.tiles) << c.width;
    EXPECT_EQ(resultColumns(c.width, 600), c.dimensions) << c.width;
    EXPECT_EQ(resultColumns(c.width, 640), c.claims) << c.width;
  }
  // Gaps lie only between tiles, so four tiles share 560 - 33 = 527 and two share 559 - 11 = 548.
  // A tile is therefore wider just below the breakpoint (274) than at it (131.75).
  EXPECT_DOUBLE_EQ(tileWidth(560), (560 - 3 * 11) / 4.0);
  EXPECT_DOUBLE_EQ(tileWidth(559), (559 - 11) / 2.0);

  // The width left beside the 220 px paper column is shared out and held between 210 and 420. For
  // 3000 the share of five columns would be about 556, so 420 applies; for 600 it would be about
  // 76, so 210 applies. 1322 falls between the limits and gives 220. With no columns the answer is
  // 0, so callers need no check of their own before asking.
  struct Column {
    double available;
    int columns;
    double width;
  } columns[] = {{3000, 5, 420}, {600, 5, 210}, {1272, 5, 210}, {1322, 5, 220}, {900, 0, 0}};
  for (const Column& c : columns) {
    EXPECT_DOUBLE_EQ(evidenceColumnWidth(c.available, c.columns), c.width) << c.available;
  }
}

// Goes through text instead of handing the value over in memory, so the model decodes what it
// would get from a response body.
ComparisonWorkspace workspaceOf(const json& body) {
  return ComparisonWorkspace::fromJson(Json::parse(body.dump()));
}

TEST(CompareLayoutTest, HeadMetaCountsPapersAndResults) {
  // One instant serves as the saved time and as the reference "now". Reading the clock twice could
  // put midnight between the two and turn SAVED TODAY into another text.
  const QDateTime now = QDateTime::currentDateTime();
  const json oneEach = {{"id", "c"},
                        {"papers", {{{"id", 1}}}},
                        {"updated_at", now.toUTC().toString(Qt::ISODate).toStdString()},
                        {"analyses", {{{"id", "a"}, {"kind", "table"}, {"status", "complete"}}}}};
  EXPECT_EQ(comparisonHeadMeta(workspaceOf(oneEach), now),
            QStringLiteral("1 PAPER · 1 RESULT · SAVED TODAY"));
  // Leaves out both "updated_at" and "analyses": a missing time drops the day but keeps the word
  // SAVED, and a missing list counts as zero results, which takes the plural.
  const json none = {{"id", "c"}, {"papers", {{{"id", 1}}, {{"id", 2}}, {{"id", 3}}}}};
  EXPECT_EQ(comparisonHeadMeta(workspaceOf(none), now), QStringLiteral("3 PAPERS · 0 RESULTS · SAVED"));
}

TEST(CompareLayoutTest, ReadinessAndOutsideCheckTexts) {
  const auto paper = [](json body) { return ComparisonPaper::fromJson(shareJson(Json::parse(body.dump()))); };
  // An unavailable source outranks a finished summary, so both flags are set here. The next lines
  // take away one reason at a time down to an empty object, which must still give a label.
  EXPECT_EQ(readinessLabel(paper({{"unavailable", true}, {"summary_ready", true}})), "SOURCE UNAVAILABLE");
  EXPECT_EQ(readinessLabel(paper({{"summary_ready", true}})), "SUMMARY READY");
  EXPECT_EQ(readinessLabel(paper({{"parsed_ready", true}})), "WILL SUMMARIZE");
  EXPECT_EQ(readinessLabel(paper(json::object())), "TEXT NEEDED");

  const auto check = [](json body) { return ExternalCheck::fromJson(shareJson(Json::parse(body.dump()))); };
  // Without a status of "ok" no count is claimed, only the bare heading. An "ok" check without
  // results is a different case and does say 0 candidates, as the third check below shows.
  EXPECT_EQ(outsideCheckStatus(check(json::object())), QStringLiteral("Outside-library check"));
  EXPECT_EQ(
      outsideCheckStatus(check({{"status", "ok"}, {"results", {{{"title", "A"}}}}})),
      QStringLiteral(
          "Outside-library check · 1 newer Semantic Scholar candidate to review · not a novelty verdict"));
  EXPECT_EQ(
      outsideCheckStatus(check({{"status", "ok"}})),
      QStringLiteral(
          "Outside-library check · 0 newer Semantic Scholar candidates to review · not a novelty verdict"));
  EXPECT_EQ(outsideCheckNote(check({{"status", "ok"}, {"query", "units"}})),
            QStringLiteral(
                "No newer, outside-library candidates were found for “units”. This is not proof that the gap "
                "is novel."));
  EXPECT_EQ(gapNumber(1), QStringLiteral("01"));
  EXPECT_EQ(gapNumber(10), QStringLiteral("10"));

  const auto candidate = [](json body) {
    return ExternalCandidate::fromJson(shareJson(Json::parse(body.dump())));
  };
  // The third author is dropped and the year loses its fraction without rounding, so 2020.7 reads
  // 2020 and not 2021.
  EXPECT_EQ(candidateMeta(candidate({{"authors", {"A", "B", "C"}}, {"year", 2020.7}, {"venue", "CTAN"}})),
            QStringLiteral("A, B · 2020 · CTAN"));
  // An empty venue counts as absent. Otherwise the line would hold a separator with nothing beside
  // it.
  EXPECT_EQ(candidateMeta(candidate({{"venue", ""}})), QString());
}

TEST(CompareLayoutTest, TheOutsideCheckToggleAsksForANewAnalysisWhenChanged) {
  const auto run = [](json body) { return ComparativeAnalysis::fromJson(Json::parse(body.dump())); };
  // Stands for a finished gaps run made with the outside check on. Asking again with the same
  // toggle reruns "g1"; flipping the toggle drops the rerun id and sends the new parameter,
  // because a rerun of "g1" would stand for the old setting.
  const ComparativeAnalysis checked =
      run({{"id", "g1"}, {"kind", "gaps"}, {"parameters", {{"check_external", true}}}});
  EXPECT_TRUE(previousExternalCheck(checked));
  const RunChoice same = runChoice("gaps", checked, true);
  EXPECT_EQ(same.rerunId, QStringLiteral("g1"));
  const RunChoice changed = runChoice("gaps", checked, false);
  EXPECT_EQ(changed.rerunId, std::nullopt);
  EXPECT_EQ(changed.parameters, Json({{"check_external", false}}));
  const RunChoice first = runChoice("table", std::nullopt, false);
  EXPECT_EQ(first.rerunId, std::nullopt);
  EXPECT_EQ(first.parameters, Json::object());
  // The toggle belongs to gaps alone. It is passed as true here to show that a table run still
  // reuses "t1" and gains no "check_external" parameter.
  const RunChoice table =
      runChoice("table", run({{"id", "t1"}, {"parameters", {{"columns", json::array()}}}}), true);
  EXPECT_EQ(table.rerunId, QStringLiteral("t1"));
  EXPECT_FALSE(table.parameters.contains("check_external"));
}

// ---- widgets -------------------------------------------------------------------------------

json tableJson(const std::string& taskValue, int columns = 2) {
  // The first column is "task" and the later ones are "c1", "c2" and so on. At least one column is
  // needed, since the quote and page below are put on the "task" cell. Only paper 2001 gets cells;
  // the row of 2016 has an empty object, which makes its cells the "not reported" case.
  json cols = json::array();
  json cells = json::object();
  for (int i = 0; i < columns; ++i) {
    const std::string key = i == 0 ? "task" : "c" + std::to_string(i);
    cols.push_back({{"key", key}, {"label", key}});
    cells[key] = {{"value", i == 0 ? taskValue : "v"}, {"reported", true}};
  }
  cells["task"]["quote"] = "Alphabetic symbols for vectors are boldface italic";
  cells["task"]["page"] = 1;
  return {
      {"columns", cols},
      {"rows", {{{"paper_id", 2001}, {"cells", cells}}, {{"paper_id", 2016}, {"cells", json::object()}}}}};
}

json comparisonJson(const json& analyses) {
  // The papers stand in the same order as the rows of tableJson, so row 0 is the available 2001
  // and row 1 the unavailable 2016. Tests that address a row by its index rely on this.
  return {{"id", "c1"},
          {"title", "Notation packages"},
          {"papers",
           {{{"id", 2001}, {"title", "isomath"}, {"year", 2012}, {"summary_ready", true}},
            {{"id", 2016}, {"title", "apxproof"}, {"unavailable", true}}}},
          {"analyses", analyses}};
}

class CompareViewsTest : public test::ServiceTest, public test::AppStack {
 protected:
  // The service, client and clock come from the ServiceTest base. It has to stay first in the base
  // list, because bases are constructed in that order and AppStack takes all three.
  CompareViewsTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    kit.SetUp();
    // The sign-in is stored before initialize runs, and the session is made only after that has
    // finished. The controller comes last because it refers to the session.
    storeSignIn();
    test::await(app->initialize());
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    compare = std::make_unique<CompareController>(quorvelApi, *session);
  }
  void TearDown() override {
    // Views go first, since they hold a reference to the controller. After dispose the controller
    // object is kept for another 30 ms of event handling, so that work still under way can end
    // while the object it belongs to exists. Only then is it deleted, and the session it refers to
    // is disposed of after it.
    widgets.clear();
    compare->dispose();
    service.release();
    // The condition never holds, so this is a plain pause that keeps the event loop running.
    test::waitUntil([] { return false; }, 30);
    compare.reset();
    session->dispose();
    kit.TearDown();
  }
  void open(const json& analyses) {
    // Scripts the reply before select asks for it. Calling open again with the same id acts as a
    // refresh: the controller gets the comparison anew while existing views stay attached to it.
    service.on("GET", api("/comparisons/c1"), FixtureReply::json(200, comparisonJson(analyses).dump()));
    test::await(compare->select("c1"));
    ASSERT_TRUE(compare->current());
  }
  template <class W>
  W* keep(W* widget) {
    // Takes ownership, so the widget must not have a parent that would delete it too. The raw
    // pointer handed back stays valid until TearDown empties the list.
    widgets.emplace_back(widget);
    return widget;
  }
  static void settle(QWidget* view, int width) {
    // Two passes are needed because the wanted height depends on the width. The first shows the
    // view at the given width and lets layout run; the second takes the height hint that results,
    // but at least 200, so that later clicks land on parts that are laid out.
    view->resize(width, 600);
    view->show();
    QApplication::processEvents();
    view->resize(width, std::max(200, view->sizeHint().height()));
    QApplication::processEvents();
  }

  test::KitSetup kit;
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<CompareController> compare;
  std::vector<std::unique_ptr<QWidget>> widgets;
};

struct Edit {
  QString analysisId;
  qint64 paperId;
  QString key;
  QString value;
};

TEST_F(CompareViewsTest, ACellSavesOnlyChangedTrimmedTextAndAFocusedCellKeepsItsText) {
  open({{{"id", "t1"}, {"kind", "table"}, {"status", "complete"}, {"result", tableJson("Symbols")}}});
  QList<Edit> edits;
  EvidenceTable::Options options{compare->current(),
                                 "t1",
                                 compare->current()->latestTable()->result(),
                                 true,
                                 [&](const QString& a, qint64 p, const QString& k, const QString& v) {
                                   edits.append({a, p, k, v});
                                 },
                                 {}};
  auto* view = keep(new EvidenceTable(options));
  settle(view, 900);
  EvidenceCell* cell = view->cell(0, 0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->text(), "Symbols");

  // A nullopt means that nothing may be sent, while an engaged but empty string means that an
  // empty value must be sent. Spaces around "Symbols" trim back to the stored text and are no
  // edit, " Vectors " goes out as "Vectors", and clearing the field is a real edit.
  struct Case {
    const char* typed;
    std::optional<QString> sent;
  } cases[] = {{"  Symbols  ", std::nullopt}, {" Vectors ", QStringLiteral("Vectors")}, {"", QString()}};
  for (const Case& c : cases) {
    edits.clear();
    CellField* field = cell->edit();
    field->selectAll();
    field->insertPlainText(QString::fromUtf8(c.typed));
    cell->save();
    ASSERT_EQ(edits.size(), c.sent ? 1 : 0) << c.typed;
    if (c.sent) {
      EXPECT_EQ(edits.front().value, *c.sent);
      EXPECT_EQ(edits.front().paperId, 2001);
      EXPECT_EQ(edits.front().key, "task");
    }
    // Put back as stored, as the next answer would.
    field->setPlainText("Symbols");
    // The document's modified flag tells text typed by the user from text set by the program. It
    // is cleared so that the next round starts from an untouched field.
    field->document()->setModified(false);
  }

  // A tick with a new value while the user types there: the typed text stays.
  CellField* field = cell->edit();
  field->setPlainText("Half typed");
  // Set by hand because setPlainText does not count as typing. With the flag up, the colleague's
  // value must not replace the text in the field.
  field->document()->setModified(true);
  options.result = TableResult::fromJson(shareJson(Json::parse(tableJson("From a colleague").dump())));
  view->setOptions(options);
  EXPECT_EQ(cell->text(), "Half typed");
  // A failed save leaves the stored value as it was: still the typed text.
  view->setOptions(options);
  EXPECT_EQ(cell->text(), "Half typed");
  // The first build counts as one, so 1 means that none of the later setOptions calls built the
  // table again. A rebuild would destroy the cell in use, and the half-typed text with it.
  EXPECT_EQ(view->rebuilds(), 1) << "cells were updated in place";
  EXPECT_EQ(view->cell(0, 0), cell);
}

TEST_F(CompareViewsTest, AVisitedCellDoesNotSendBackAValueThatChangedMeanwhile) {
  open({{{"id", "t1"}, {"kind", "table"}, {"status", "complete"}, {"result", tableJson("Old")}}});
  QList<Edit> edits;
  EvidenceTable::Options options{compare->current(),
                                 "t1",
                                 compare->current()->latestTable()->result(),
                                 true,
                                 [&](const QString& a, qint64 p, const QString& k, const QString& v) {
                                   edits.append({a, p, k, v});
                                 },
                                 {}};
  auto* view = keep(new EvidenceTable(options));
  settle(view, 900);
  EvidenceCell* cell = view->cell(0, 0);
  // Opens the field without typing in it. The field is therefore free to follow the incoming
  // "New"; if it kept "Old", the save would see a difference and overwrite the newer value with a
  // stale one.
  cell->edit();
  options.result = TableResult::fromJson(shareJson(Json::parse(tableJson("New").dump())));
  view->setOptions(options);
  cell->save();
  EXPECT_TRUE(edits.isEmpty());
  EXPECT_EQ(cell->text(), "New");
  EXPECT_EQ(cell->field()->toPlainText(), "New");
}

TEST_F(CompareViewsTest, RowsOfUnavailablePapersAreInertAndEmptyCellsReadNotReported) {
  open({{{"id", "t1"}, {"kind", "table"}, {"status", "complete"}, {"result", tableJson("Symbols")}}});
  QList<std::pair<qint64, std::optional<qint64>>> opened;
  // Built as a reader sees it: editing is off and there is no edit callback, but papers can still
  // be opened.
  auto* view = keep(new EvidenceTable({compare->current(),
                                       "t1",
                                       compare->current()->latestTable()->result(),
                                       false,
                                       {},
                                       [&](qint64 id, std::optional<qint64> page) {
                                         opened.append({id, page});
                                       }}));
  settle(view, 900);
  EXPECT_EQ(view->paperLinkText(0), "isomath");
  EXPECT_EQ(view->paperLinkText(1), "apxproof · Source unavailable");
  EXPECT_TRUE(view->paperLinkOpens(0));
  EXPECT_FALSE(view->paperLinkOpens(1));
  // Links and cells are areas of the one body widget, so clicks go to the body at a rectangle in
  // its coordinates. The rectangle of the inert link is still there to be clicked; only its action
  // is missing.
  QTest::mouseClick(view->body(), Qt::LeftButton, {}, view->paperLinkRect(1).center());
  EXPECT_TRUE(opened.isEmpty()) << "an unavailable paper's link is inert";
  EXPECT_TRUE(view->cell(1, 0)->notReportedShown());
  EXPECT_FALSE(view->cell(1, 0)->notReportedRect().isEmpty());
  EXPECT_FALSE(view->cell(0, 0)->notReportedShown());
  EvidenceCell* cell = view->cell(0, 0);
  EXPECT_FALSE(cell->editable());
  // Even without edit rights a cell can open its editor, read-only.
  EXPECT_TRUE(cell->openEditor()->isReadOnly());
  EXPECT_EQ(cell->evidenceLabel(), "Evidence · p. 1");
  EXPECT_TRUE(view->cell(1, 0)->evidenceRect().isEmpty()) << "no quote, no evidence line";
  // Opening a source takes two clicks: the first unfolds the evidence panel, and only then is the
  // rectangle of "Open page 1" read for the second. The callback gets the page stored with the
  // cell, here 1.
  QTest::mouseClick(view->body(), Qt::LeftButton, {}, cell->evidenceRect().center());
  EXPECT_TRUE(cell->evidenceOpen());
  EXPECT_EQ(cell->openLabel(), "Open page 1");
  QTest::mouseClick(view->body(), Qt::LeftButton, {}, cell->openRect().center());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.front(), (std::pair<qint64, std::optional<qint64>>{2001, 1}));
}

// Keeps the region a widget was painted in.
class PaintRecorder : public QObject {
 public:
  // Watches from construction on, so it has to be made after the view has settled if the first
  // painting is not to count. Qt drops the filter by itself when this object is destroyed.
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  [[nodiscard]] const QRegion& painted() const { return _painted; }
  void clear() { _painted = {}; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    Q_UNUSED(watched)
    if (event->type() == QEvent::Paint) _painted += static_cast<QPaintEvent*>(event)->region();
    // Returning false passes the event on. Returning true would swallow it, and the widget would
    // no longer paint.
    return false;
  }

 private:
  QRegion _painted;
};

TEST_F(CompareViewsTest, AnUnchangedTickRepaintsNothingAndAChangedCellRepaintsAlone) {
  open({{{"id", "t1"}, {"kind", "table"}, {"status", "complete"}, {"result", tableJson("Symbols")}}});
  QList<std::pair<qint64, std::optional<qint64>>> opened;
  EvidenceTable::Options options{compare->current(),
                                 "t1",
                                 compare->current()->latestTable()->result(),
                                 true,
                                 [](const QString&, qint64, const QString&, const QString&) {},
                                 [&](qint64 id, std::optional<qint64> page) {
                                   opened.append({id, page});
                                 }};
  auto* view = keep(new EvidenceTable(options));
  settle(view, 900);
  EvidenceCell* changed = view->cell(0, 0);
  EvidenceCell* kept = view->cell(0, 1);
  ASSERT_TRUE(changed && kept);
  PaintRecorder paints(view->body());
  // The link of row 1 lies outside every area checked below, so a repaint asked for here cannot be
  // mistaken for one caused by the new options.
  const QRect sentinel = view->paperLinkRect(1);

  // The same table freshly decoded, with new (equal) actions, as a watch tick brings it.
  options.onOpenPaper = [&](qint64 id, std::optional<qint64> page) { opened.append({id + 1, page}); };
  // Decoding again gives a separate object with equal content, so the table has to compare values;
  // a comparison by identity would see a change on every tick.
  options.result = TableResult::fromJson(shareJson(Json::parse(tableJson("Symbols").dump())));
  view->setOptions(options);
  // A repaint asked of another row's link: once it is done, whatever the
  // tick asked for has been painted too.
  view->body()->update(sentinel);
  QTRY_VERIFY(paints.painted().intersects(sentinel));
  EXPECT_FALSE(paints.painted().intersects(changed->rect()));
  EXPECT_FALSE(paints.painted().intersects(kept->rect()));
  EXPECT_FALSE(paints.painted().intersects(view->paperLinkRect(0)));

  // A tick that changes one cell's value repaints it in place.
  paints.clear();
  // Only the "task" value of paper 2001 differs, so cell (0, 0) has to repaint while its
  // neighbour, holding "v" as before, must not.
  options.result = TableResult::fromJson(shareJson(Json::parse(tableJson("Vectors").dump())));
  view->setOptions(options);
  QTRY_VERIFY(paints.painted().intersects(changed->fieldRect()));
  EXPECT_FALSE(paints.painted().intersects(kept->rect()));
  EXPECT_EQ(changed->text(), "Vectors");
  EXPECT_EQ(kept->text(), "v");
  EXPECT_EQ(view->rebuilds(), 1);
  EXPECT_EQ(view->cell(0, 0), changed);

  // The links kept as they were run the actions of the latest tick.
  QTest::mouseClick(view->body(), Qt::LeftButton, {}, view->paperLinkRect(0).center());
  // Taken while the evidence panel is closed, as the measure for the growth checked below.
  const int closedHeight = view->body()->height();
  QTest::mouseClick(view->body(), Qt::LeftButton, {}, changed->evidenceRect().center());
  ASSERT_TRUE(changed->evidenceOpen());
  ASSERT_FALSE(changed->openRect().isEmpty());
  // The table grows to show the whole panel, at once.
  EXPECT_GT(view->body()->height(), closedHeight);
  EXPECT_LE(changed->openRect().bottom(), view->body()->height());
  // The scroll area follows the body's height, so the table itself never scrolls vertically and
  // the opened panel is not cut off.
  EXPECT_EQ(view->scrollArea()->height(), view->body()->height());
  QTest::mouseClick(view->body(), Qt::LeftButton, {}, changed->openRect().center());
  ASSERT_EQ(opened.size(), 2);
  // The replaced action adds 1 to the id, so paper 2001 arrives as 2002. That shows the newest
  // callback in use although the link was never repainted. The paper link carries no page, the
  // evidence link carries page 1.
  EXPECT_EQ(opened[0], (std::pair<qint64, std::optional<qint64>>{2002, std::nullopt}));
  EXPECT_EQ(opened[1], (std::pair<qint64, std::optional<qint64>>{2002, 1}));
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    settle(view, 900);
    test::saveScreen(view, brightness == Brightness::light ? QStringLiteral("evidence-table-open-light")
                                                           : QStringLiteral("evidence-table-open-dark"));
  }
  // The theme belongs to the whole application, so it goes back to light; otherwise the tests that
  // follow in this process would start in dark.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

TEST_F(CompareViewsTest, TheToolbarStopsAtTwelveColumnsAndWaitsForAnExport) {
  // With 11 columns there is room for one more, with 12 there is none, and exporting is unaffected
  // by either. A running export blocks both export buttons but leaves adding a column open.
  struct Case {
    int columns;
    bool exporting;
    bool add;
    bool exports;
  } cases[] = {{11, false, true, true}, {12, false, false, true}, {3, true, true, false}};
  for (const Case& c : cases) {
    TableToolbar toolbar({c.columns, true, c.exporting, [] {}, [](const QString&) {}});
    EXPECT_EQ(toolbar.addColumn()->isActionable(), c.add) << c.columns;
    EXPECT_EQ(toolbar.csv()->isActionable(), c.exports);
    EXPECT_EQ(toolbar.markdown()->isActionable(), c.exports);
  }
  TableToolbar reader({3, false, false, {}, [](const QString&) {}});
  // Without edit rights the button is taken away, not just disabled. isHidden can be asked
  // although the toolbar is never shown, where isVisible would be false for all of its buttons.
  EXPECT_TRUE(reader.addColumn()->isHidden());
}

TEST_F(CompareViewsTest, TheViewFollowsTheControllerAndKeepsTheTableOnAnUnchangedTick) {
  const json table = {{"id", "t1"},           {"kind", "table"},
                      {"status", "complete"}, {"completed_at", "2026-12-10T09:04:00Z"},
                      {"credits_charged", 9}, {"result", tableJson("Symbols")}};
  // json::array makes this a list of one. Braces around a single existing json value can be taken
  // as a copy of that value.
  open(json::array({table}));
  std::vector<std::tuple<QString, Json, std::optional<QString>>> runs;
  ComparisonView::Options options;
  options.canSpend = true;
  options.canComment = true;
  options.canExport = true;
  options.onRun = [&](const QString& kind, Json parameters, std::optional<QString> rerun) {
    runs.emplace_back(kind, std::move(parameters), std::move(rerun));
  };
  QStringList sent;
  options.onEditCell = [&](const QString&, qint64, const QString&, const QString& value) { sent << value; };
  auto* view = keep(new ComparisonView(*compare, options));
  settle(view, 900);
  EXPECT_EQ(view->heading()->text(), "Evidence table");
  ASSERT_TRUE(view->evidenceTable());
  // Only the end of the line is compared, because the day at its start depends on when the test
  // runs.
  EXPECT_TRUE(view->completion()->text().endsWith("9 credits · grounded in the selected papers"));
  EXPECT_FALSE(view->exportButton()->isHidden());
  EXPECT_EQ(view->tiles()->tile("table")->options().status, QStringLiteral("complete"));
  EXPECT_FALSE(view->tiles()->tile("gaps")->options().status);

  EvidenceTable* before = view->evidenceTable();
  // The same comparison again, as a watch tick brings it.
  open(json::array({table}));
  // The pointer and the rebuild count together show that a refresh with equal data neither
  // replaces the table nor builds its cells again.
  EXPECT_EQ(view->evidenceTable(), before);
  EXPECT_EQ(before->rebuilds(), 1);

  // Another kind while a cell is being typed in: the field lets go and
  // commits while its table still answers (not later, when the window
  // closes over a table on its way out); no run yet, the placeholder and a
  // first run.
  CellField* field = before->cell(0, 0)->edit(Qt::MouseFocusReason);
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("Typed"));
  view->tiles()->tile("gaps")->options().onTap();
  EXPECT_EQ(sent, QStringList{"Typed"});
  EXPECT_EQ(view->heading()->text(), "Research gaps");
  ASSERT_TRUE(view->stateBlock());
  EXPECT_EQ(view->stateBlock()->objectName(), "analysis-none");
  ASSERT_TRUE(view->runControls());
  EXPECT_EQ(view->runControls()->runButton()->label(), "Run analysis");
  view->runControls()->run();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(std::get<0>(runs[0]), "gaps");
  // With no earlier gaps run to take a setting from, the toggle starts off. The parameter is still
  // sent, as an explicit false.
  EXPECT_EQ(std::get<1>(runs[0]), Json({{"check_external", false}}));
  EXPECT_EQ(std::get<2>(runs[0]), std::nullopt);

  // Back to the table: a new one, with the stored value (no answer came).
  view->tiles()->tile("table")->options().onTap();
  ASSERT_TRUE(view->evidenceTable());
  EXPECT_EQ(view->evidenceTable()->cell(0, 0)->text(), "Symbols");
  // Typed text is sent once, when the field lost focus. Destroying the old table and making the
  // new one must not send it again.
  EXPECT_EQ(sent.size(), 1);
}

TEST_F(CompareViewsTest, AQueuedRunDisablesRerunAndAReaderGetsNoRunControls) {
  open({{{"id", "m1"}, {"kind", "methodology"}, {"status", "queued"}}});
  ComparisonView::Options options;
  options.canSpend = true;
  auto* view = keep(new ComparisonView(*compare, options));
  // The widths 559 and 560 are used on the real view here, so they also show that the tiles are
  // given the full width, with no margin taken off before the breakpoint is applied.
  settle(view, 559);
  EXPECT_EQ(view->tiles()->perRow(), 2);
  EXPECT_EQ(view->tiles()->tile("methodology")->options().status, QStringLiteral("queued"));
  EXPECT_EQ(view->stateBlock()->objectName(), "analysis-running");
  // A run that is still queued already counts as an earlier run, hence "Rerun", but the button
  // stays off until that run is over.
  EXPECT_EQ(view->runControls()->runButton()->label(), "Rerun analysis");
  EXPECT_FALSE(view->runControls()->runButton()->isActionable());

  // Default options grant nothing. The reader sees the tiles but has neither run controls nor a
  // visible export button.
  auto* reader = keep(new ComparisonView(*compare, {}));
  settle(reader, 560);
  EXPECT_EQ(reader->tiles()->perRow(), 4);
  EXPECT_FALSE(reader->runControls());
  EXPECT_TRUE(reader->exportButton()->isHidden());
}

TEST_F(CompareViewsTest, ResultViewsLinkPapersAndMarkWhatIsMissing) {
  const ComparisonWorkspace comparison = workspaceOf(comparisonJson(json::array()));
  const MethodologyResult methodology = MethodologyResult::fromJson(shareJson(Json::parse(
      json({{"dimensions",
             {{{"label", "Design"}, {"points", {{{"text", "A package"}, {"paper_ids", {2001}}}}}}}},
            {"missing_paper_ids", {2001, 2016, 9}}})
          .dump())));
  // Three ids are listed as missing. 2001 and 2016 belong to the comparison, while 9 is unknown to
  // it and falls back to "Paper 9". The only point cites 2001, so of the two papers passed here
  // just 2016 gets the "not reported" mark.
  auto* view = keep(new MethodologyView(comparison, methodology, {2001, 2016}, {}));
  settle(view, 599);
  EXPECT_EQ(view->grid()->columns(), 1);
  settle(view, 600);
  EXPECT_EQ(view->grid()->columns(), 2);
  QStringList links;
  for (PaperLink* link : view->findChildren<PaperLink*>()) links << link->shownText();
  EXPECT_TRUE(links.contains("Paper 9 · Source unavailable"));
  EXPECT_TRUE(links.contains("apxproof · Source unavailable"));
  EXPECT_EQ(view->findChildren<QWidget*>("methodology-not-reported").size(), 1) << "only 2016 is not listed";

  // The outside candidate has a title but no link, which is what leaves its card without a tap
  // action below.
  const GapResult gaps = GapResult::fromJson(shareJson(
      Json::parse(json({{"gaps",
                         {{{"theme", "T"},
                           {"paper_count", 1},
                           {"external_check", {{"status", "ok"}, {"results", {{{"title", "Far"}}}}}}}}}})
                      .dump())));
  auto* gapsView = keep(new GapsView(comparison, gaps, {}, [](const QString&) {}));
  settle(gapsView, 700);
  EXPECT_EQ(gapsView->findChild<TextLabel*>("gaps-caution")->text(),
            "These are leads from the selected papers, not conclusions about the whole field.");
  auto* card = gapsView->findChild<CandidateCard*>();
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->enabledTap()) << "a candidate without a link is not tappable";

  const AgreementResult agreements = AgreementResult::fromJson(
      shareJson(Json::parse(json({{"groups",
                                   {{{"question", "Q"},
                                     {"classification", "mixed"},
                                     {"claims", {{{"paper_id", 2001}}, {{"paper_id", 2016}}}}}}}})
                                .dump())));
  auto* claims = keep(new AgreementsView(comparison, agreements, {}));
  settle(claims, 639);
  EXPECT_EQ(claims->grids().front()->columns(), 1);
  settle(claims, 640);
  EXPECT_EQ(claims->grids().front()->columns(), 2);
  EXPECT_EQ(claims->findChild<TextLabel*>("agreement-classification")->text(), "MIXED");
}

// ---- the draft -----------------------------------------------------------------------------

TEST_F(CompareViewsTest, ADraftOfOnePaperCannotRunAndUnknownPapersDropOut) {
  // One paper is below the minimum of two, so the draft shows the placeholder and counts as having
  // no papers, although the three default kinds stay chosen.
  ComparisonDraftView::Options one;
  one.paperIds = {2001};
  one.paperTitles = QHash<qint64, QString>{{2001, "isomath"}};
  auto* view = keep(new ComparisonDraftView(*compare, one));
  settle(view, 700);
  EXPECT_TRUE(view->findChild<QWidget*>("draft-select-placeholder"));
  EXPECT_EQ(view->summary()->text(), QStringLiteral("3 ANALYSES · NO PAPERS YET"));
  EXPECT_FALSE(view->runButton()->isActionable());

  ComparisonDraftView::Options three;
  // Paper 404 has no title in the map and is dropped. Once the titles are reset as a whole,
  // nothing is known yet and all three ids are kept: an absent map means "still loading", not "no
  // such paper".
  three.paperIds = {2001, 404, 2002};
  three.paperTitles = QHash<qint64, QString>{{2001, "isomath"}, {2002, "siunits"}};
  auto* known = keep(new ComparisonDraftView(*compare, three));
  EXPECT_EQ(known->papers(), (QList<qint64>{2001, 2002}));
  three.paperTitles.reset();
  auto* loading = keep(new ComparisonDraftView(*compare, three));
  EXPECT_EQ(loading->papers().size(), 3);

  // Unticking every kind stops the run; ticking gaps keeps the display order.
  for (const char* kind : {"methodology", "table", "agreements"}) known->toggle(kind);
  EXPECT_FALSE(known->runButton()->isActionable());
  EXPECT_TRUE(known->summary()->text().startsWith("0 ANALYSES"));
  // Ticked in the order agreements, gaps, methodology but reported as methodology, gaps,
  // agreements, so the order of ticking has no influence.
  known->toggle("agreements");
  known->toggle("gaps");
  known->toggle("methodology");
  EXPECT_EQ(known->chosen(), (QStringList{"methodology", "gaps", "agreements"}));

  // The copy inherits the reset titles, so they are filled in again. With two known papers the
  // draft could run; the blocked reason is then the only thing that stops it.
  ComparisonDraftView::Options blocked = three;
  blocked.paperTitles = QHash<qint64, QString>{{2001, "isomath"}, {2002, "siunits"}};
  blocked.blockedReason = QStringLiteral("Only members who can add to this project can save a comparison.");
  auto* refused = keep(new ComparisonDraftView(*compare, blocked));
  EXPECT_FALSE(refused->runButton()->isActionable());
  EXPECT_EQ(refused->findChild<TextLabel*>("draft-blocked")->text(), *blocked.blockedReason);
}

class DraftRunTest : public CompareViewsTest {
 protected:
  // Quotes of 6 for methodology and table; the agreements one as given.
  void script(bool agreementsRuns) {
    // At 3 credits an action the draft estimates 6 for each kind, 18 for the three. The scripted
    // quotes are 6 as well, so price never differs from the estimate and only "can_run" can bring
    // up the review.
    service.on(
        "GET", api("/billing/credit-catalogue"),
        FixtureReply::json(200, R"({"actions": {"analysis.methodology": {"credits": 3, "unit": "paper_batch"},
                 "analysis.table": {"credits": 3, "unit": "paper_batch"},
                 "analysis.agreements": {"credits": 3, "unit": "paper_batch"}}})"));
    service.on("POST", api("/projects/p1/comparisons"),
               FixtureReply::json(200, comparisonJson(json::array()).dump()));
    service.onRequest("POST", api("/comparisons/c1/analyses/quote"),
                      [agreementsRuns](const test::RecordedRequest& r) {
                        // The reply depends on the kind named in the request body. Only agreements
                        // can be refused, and only then is a reason added.
                        const bool agreements = json::parse(r.body).at("kind") == "agreements";
                        json quote{{"credits", 6},
                                   {"can_run", !agreements || agreementsRuns},
                                   {"payer_name", "Dana"},
                                   {"balance", 40}};
                        if (agreements && !agreementsRuns) quote["reason"] = "Not enough credits";
                        return FixtureReply::json(200, quote.dump());
                      });
    service.onRequest("POST", api("/comparisons/c1/analyses"), [](const test::RecordedRequest& r) {
      return FixtureReply::json(
          200, json({{"id", "r"}, {"kind", json::parse(r.body).at("kind")}, {"status", "queued"}}).dump());
    });
    service.on("GET", api("/projects/p1/comparisons"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, R"({"balance": 40})"));
  }
  ComparisonDraftView* draft(std::function<QCoro::Task<bool>(QWidget*, QList<KindQuote>)> review) {
    ComparisonDraftView::Options options;
    options.paperIds = {2001, 2016};
    options.paperTitles = QHash<qint64, QString>{{2001, "isomath"}, {2016, "apxproof"}};
    options.onSaved = [this](const QString& id) { saved << id; };
    options.onError = [this](const QString& message, const QString&) { errors << message; };
    options.review = std::move(review);
    auto* view = keep(new ComparisonDraftView(*compare, options));
    // Prices arrive after the view is built. Waiting for the 18 makes sure that runAndSave starts
    // with an estimate to hold the quotes against.
    EXPECT_TRUE(test::waitUntil([&] { return view->runButton()->label() == "Run and save · 18 CR"; }));
    return view;
  }
  std::vector<std::string> ranKinds() const {
    std::vector<std::string> kinds;
    for (const auto& request : service.requestsTo(api("/comparisons/c1/analyses"))) {
      // Kinds come back in the order their runs were requested, which the tests compare too. The
      // method is checked because only a POST starts a run and carries a kind.
      if (request.method == "POST") kinds.push_back(json::parse(request.body).at("kind").get<std::string>());
    }
    return kinds;
  }
  QStringList saved;
  QStringList errors;
  int reviews = 0;
};

TEST_F(DraftRunTest, QuotesAtTheEstimateRunWithoutAReview) {
  script(true);
  ComparisonDraftView* view = draft([this](QWidget*, QList<KindQuote>) -> QCoro::Task<bool> {
    ++reviews;
    co_return true;
  });
  test::await(view->runAndSave());
  // Three quotes of 6 match the estimate of 18 and all of them can run, so nothing is left to ask
  // and the review callback must not be called.
  EXPECT_EQ(reviews, 0);
  EXPECT_EQ(ranKinds(), (std::vector<std::string>{"methodology", "table", "agreements"}));
  EXPECT_EQ(saved, QStringList{"c1"});
  EXPECT_FALSE(view->busy());
  // The list is fetched again on the same path once the runs started: only
  // the creation has a body.
  std::vector<test::RecordedRequest> created;
  for (const auto& request : service.requestsTo(api("/projects/p1/comparisons"))) {
    if (request.method == "POST") created.push_back(request);
  }
  ASSERT_EQ(created.size(), 1u);
  // The title is made from the first paper and the number of others: two papers give "isomath + 1
  // more".
  EXPECT_EQ(json::parse(created.front().body).at("title"), "isomath + 1 more");
}

TEST_F(DraftRunTest, AKindThatCannotRunIsReviewedAndLeftOut) {
  script(false);
  QList<KindQuote> shown;
  ComparisonDraftView* view = draft([&](QWidget*, QList<KindQuote> quotes) -> QCoro::Task<bool> {
    ++reviews;
    shown = quotes;
    co_return true;
  });
  test::await(view->runAndSave());
  EXPECT_EQ(reviews, 1);
  // Agreements cannot run, so two of the three kinds remain at 6 credits each, 12 in all.
  // Accepting the review starts just those two.
  EXPECT_EQ(reviewRunLabel(shown), QStringLiteral("Run 2 of 3 · 12 CR"));
  EXPECT_EQ(ranKinds(), (std::vector<std::string>{"methodology", "table"}));
  EXPECT_EQ(saved, QStringList{"c1"});
}

TEST_F(DraftRunTest, SavingWithoutRunningHandsTheComparisonOver) {
  script(false);
  ComparisonDraftView* view =
      draft([&](QWidget*, QList<KindQuote>) -> QCoro::Task<bool> { co_return false; });
  test::await(view->runAndSave());
  // Declining the review only cancels the runs. The comparison was created before the quotes were
  // asked for, since their path already holds its id, so it is still handed over through onSaved.
  EXPECT_TRUE(ranKinds().empty());
  EXPECT_EQ(saved, QStringList{"c1"});
}

TEST_F(DraftRunTest, AFailedSaveIsShownAndTheDraftStays) {
  script(true);
  // Comes after script so that this reply takes the place of the successful creation.
  service.on("POST", api("/projects/p1/comparisons"),
             FixtureReply::json(
                 422, R"({"error": {"code": "invalid", "message": "Choose between 2 and 20 papers."}})"));
  ComparisonDraftView* view = draft({});
  test::await(view->runAndSave());
  EXPECT_EQ(errors, QStringList{"Choose between 2 and 20 papers."});
  EXPECT_TRUE(saved.isEmpty());
  EXPECT_FALSE(view->busy());
  // The failure ends the busy state and leaves the draft ready for another try; onSaved is not
  // called because there is no comparison to hand over.
  EXPECT_TRUE(view->runButton()->isActionable());
}

// ---- the papers dialog ---------------------------------------------------------------------

json libraryPage(int count, int total, const std::string& prefix = "Paper") {
  // Titles are numbered from 0 and ids from 3000, away from the papers already in the comparison.
  // "has_more" is true only when the total exceeds the page, which decides whether the dialog
  // filters by itself or asks the service.
  json papers = json::array();
  for (int i = 0; i < count; ++i)
    papers.push_back({{"id", 3000 + i}, {"title", prefix + " " + std::to_string(i)}});
  return {{"papers", papers}, {"pagination", {{"total", total}, {"has_more", total > count}}}};
}

TEST_F(CompareViewsTest, ThePapersDialogGuardsItsLimitsAndTheUnavailablePaper) {
  open(json::array());
  service.on("GET", api("/papers"), FixtureReply::json(200, libraryPage(25, 25).dump()));
  auto* dialog = keep(new ComparisonPapersDialog(*compare, *compare->current()));
  dialog->load();
  ASSERT_TRUE(test::waitUntil([&] { return !dialog->loading(); }));
  EXPECT_EQ(dialog->countLabel()->text(), "2 / 20 PAPERS");
  ASSERT_EQ(dialog->removeButtons().size(), 1);
  EXPECT_EQ(dialog->removeButtons().front()->label(), "apxproof · Source unavailable · Remove");
  EXPECT_FALSE(dialog->saveEnabled()) << "the unavailable paper is still chosen";
  // Removes the unavailable paper, which leaves 2001 alone. From there the loop below can add 19
  // of its 25 papers before the limit of 20 is reached; the remaining toggles change nothing.
  dialog->toggle(2016);
  EXPECT_FALSE(dialog->saveEnabled()) << "one paper is too few";
  for (int i = 0; i < 25; ++i) dialog->toggle(3000 + i);
  EXPECT_EQ(dialog->selected().size(), ComparisonPapersDialog::maxPapers);
  EXPECT_TRUE(dialog->saveEnabled());
  // A name of spaces alone counts as empty and blocks saving even with a valid choice of papers.
  dialog->nameField()->setText("   ");
  EXPECT_FALSE(dialog->saveEnabled());
  dialog->nameField()->setText("Renamed");
  EXPECT_TRUE(dialog->saveEnabled());

  dialog->searchField()->setText("paper 1");
  QStringList shown;
  for (const Paper& paper : dialog->shownPapers()) shown << paper.title();
  // Case is ignored and any part of the title may match: "Paper 1" and "Paper 10" to "Paper 19"
  // make eleven.
  EXPECT_EQ(shown.size(), 11) << shown.join(", ").toStdString();
  dialog->searchField()->setText("nothing like it");
  EXPECT_TRUE(dialog->shownPapers().isEmpty());
  EXPECT_EQ(service.requestsTo(api("/papers")).size(), 1u) << "a small library is filtered here";
}

TEST_F(CompareViewsTest, InALargeLibraryTheFilterAsksTheServiceAndShowsTheNewestAnswer) {
  open(json::array());
  service.onRequest("GET", api("/papers"), [](const test::RecordedRequest& request) {
    const auto query = request.paramValues("query");
    // The first page holds 200 of 640 papers, so filtering it locally would miss matches and typed
    // text has to go to the service. Each filtered reply repeats its query in the title, which
    // shows whose answer is on screen.
    if (query.empty()) return FixtureReply::json(200, libraryPage(200, 640).dump());
    FixtureReply reply = FixtureReply::json(200, libraryPage(1, 1, "Found " + query.front()).dump());
    // Makes an answer to "old" arrive after the one to "newest", the order in which a late reply
    // could replace a newer one.
    if (query.front() == "old") reply.delay = std::chrono::milliseconds(300);
    return reply;
  });
  auto* dialog = keep(new ComparisonPapersDialog(*compare, *compare->current()));
  dialog->load();
  ASSERT_TRUE(test::waitUntil([&] { return !dialog->loading(); }));
  // Typed as a user types: a text set by the program asks nothing.
  QLineEdit* search = dialog->searchField()->lineEdit();
  ASSERT_TRUE(search);
  QTest::keyClicks(search, QStringLiteral("old"));
  search->selectAll();
  QTest::keyClicks(search, QStringLiteral("newest"));
  ASSERT_TRUE(test::waitUntil([&] {
    return !dialog->shownPapers().isEmpty() && dialog->shownPapers().front().title() == "Found newest 0";
  }));
  // Lasts longer than the 300 ms delay, so a late answer to "old" has come in before the list is
  // checked again. Checking at once would pass without testing anything.
  test::waitUntil([] { return false; }, 450);
  ASSERT_EQ(dialog->shownPapers().size(), 1);
  EXPECT_EQ(dialog->shownPapers().front().title(), "Found newest 0");
}

}  // namespace
}  // namespace quorvel
