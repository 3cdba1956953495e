/*
 * Clicks the real widgets of the detail and of Discover's sheets, over a controller fed by canned
 * HTTP replies, and checks the controls on offer, the messages shown and what the controller ends
 * up holding. SetUp() loads a default view of four candidates, and show() builds a detail for one
 * of them. The sheet tests register their own reply for the same route and await load() before
 * they build a sheet. Connection, rights and callback counts are plain members that the doubles
 * and callbacks read or write, so a test sets them before the click or show() that depends on
 * them.
 */
#include "ui/discover/discover_detail.h"

#include <gtest/gtest.h>

#include <QScrollArea>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "state/session_host.h"
#include "ui/discover/discover_sheets.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"

namespace quorvel::mobile {
namespace {

using test::FixtureReply;

// A signed-in session with a fixed user; a test flips online in the middle of its run to act
// without a connection.
class DetailState final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return online; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("u1"); }
  bool online = true;
};

// Records instead of acting: messages and notification titles land in one list, shown, in the
// order they arrive, so a test can check both the wording and how many there were. Copying,
// sharing and opening links are dropped, and saving a file reports no result.
class DetailHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl& address) override {
    web << address;
    return true;
  }
  void showMessage(const QString& text, const MessageOptions&) override { shown << text; }
  void notify(const QString& title, const QString&, bool) override { shown << title; }
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QStringList shown;
  QList<QUrl> web;
};

// A candidate with every section of the detail filled. Its three links cover a library paper (7),
// an id of 0 and no id at all; the warning text is there in each state, so whether it shows
// depends on the state and not on the data.
Json detailWork(const std::string& id) {
  Json work =
      Json::parse(R"({"title":"Deep Residual Learning","score":80,"author_line":"He, Zhang","year":2016,
    "warning":"Vision, not language.","doi":"10.1/resnet",
    "factors":[{"key":"seed","weight":0.5,"points":37},{"key":"impact","weight":0.25,"points":80}],
    "links":[{"kind":"cited_by","title":"In the library","paper_id":7},{"kind":"cites","title":"Elsewhere","paper_id":0},
             {"kind":"co_cited","title":"Unknown"}]})");
  // The id is what tells the candidates apart: show() looks them up by it, and it is part of the
  // triage and add routes.
  work["work_id"] = id;
  return work;
}

class DiscoverDetailTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    Json view = Json::parse(R"({"seed":{"kind":"brief"},"seed_key":"brief","scan":{"status":"done"}})");
    Json open = detailWork("open");
    Json held = detailWork("held");
    // Nested pairs that start with a string become JSON objects, so this reads as paper 9 in
    // folder 2, "Background".
    held["in_library"] = {{"paper_id", 9}, {"folder", {{"id", 2}, {"name", "Background"}}}};
    Json dismissed = detailWork("dismissed");
    dismissed["triage"] = {{"state", "dismissed"}};
    // Copied from held, so it keeps the library entry and adds a dismissal: the one candidate in
    // both states at once.
    Json both = held;
    both["work_id"] = "both";
    both["triage"] = {{"state", "dismissed"}};
    view["candidates"] = Json::array({open, held, dismissed, both});
    // The reply has to be in place before the controller exists: nothing here calls load(), the
    // construction itself starts the first request.
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, view.dump()));
    controller = std::make_unique<DiscoverController>(quorvelApi, *session);
    // A fatal failure in SetUp() skips the test body, which matters because show() dereferences
    // the candidate it looks up without a check.
    ASSERT_TRUE(test::waitUntil([&] { return controller->view().has_value(); }));
  }
  // Goes from user to used: the detail was built over the controller, and the controller over the
  // session, so each is gone before what it refers to. The kit comes down last, after the widgets.
  void TearDown() override {
    detail.reset();
    controller->dispose();
    controller.reset();
    session->dispose();
    kit.TearDown();
  }

  // Replaces the detail of an earlier call, so references and child pointers taken from that one
  // are dead afterwards. The id must belong to the loaded view. Without withBack the back callback
  // stays empty.
  DiscoverDetail& show(const QString& workId, bool withBack = false) {
    DiscoverActions::Form form;
    form.openPaper = [this](qint64 id) { opened << id; };
    // Reads the fixture's member at the time of the call, so a test narrows the rights by
    // assigning rights before show().
    form.rights = [this] { return rights; };
    DiscoverDetail::Callbacks callbacks;
    if (withBack) callbacks.onBack = [this] { ++backs; };
    callbacks.onDismissed = [this] { ++dismissals; };
    // The detail keeps its own copy of the candidate, so a later change in the controller reaches
    // it only through update().
    detail = std::make_unique<DiscoverDetail>(*controller, DiscoverActions(*controller, host, state, form),
                                              *discoverFindWork(*controller, workId), callbacks);
    detail->resize(390, 844);
    detail->show();
    // Lets the pending show and layout events run, so that a click straight after this finds the
    // widgets in place.
    QCoreApplication::processEvents();
    return *detail;
  }

  // The top bar's buttons and the bottom's, by their names.
  QStringList controls() const {
    // Two passes, since icon buttons are named by their tooltip and the rest by a label. A control
    // that can't be tapped gets " (off)", as in "Add, 40 CR (off)". The order is that of the
    // widget tree, not of the screen, so callers sort the list or ask whether it contains a name.
    QStringList names;
    for (TIconButton* button : detail->findChildren<TIconButton*>())
      names << button->toolTip() + (button->tapEnabled() ? "" : " (off)");
    for (TPressable* pressable : detail->findChildren<TPressable*>()) {
      // Icon buttons were listed by the first pass and would appear twice; list rows and the back
      // link are no actions of the bars.
      if (qobject_cast<TIconButton*>(pressable) || qobject_cast<TListRow*>(pressable) ||
          qobject_cast<TBackLink*>(pressable))
        continue;
      const QString name = qobject_cast<TButton*>(pressable) ? qobject_cast<TButton*>(pressable)->label()
                                                             : pressable->semanticLabel();
      names << name + (pressable->tapEnabled() ? "" : " (off)");
    }
    return names;
  }

  test::KitSetup kit;
  DetailState state;
  DetailHost host;
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session =
      std::make_unique<ProjectSession>(quorvelApi, state, std::nullopt, QStringLiteral("p1"));
  std::unique_ptr<DiscoverController> controller;
  std::unique_ptr<DiscoverDetail> detail;
  // Everything is allowed unless a test takes rights away.
  DiscoverRights rights{true, true, true, true};
  QList<qint64> opened;
  int dismissals = 0;
  int backs = 0;
};

// The bars follow the candidate's state and what the user may do: a viewer
// (or an archived project) is offered only the source record and the
// reader, a role that may add but not spend credits adds a reference only.
TEST_F(DiscoverDetailTest, TheBarsFollowTheCandidatesStateAndTheRights) {
  const DiscoverRights every{true, true, true, true};
  const DiscoverRights none{};
  const DiscoverRights noCredits{true, true, false, false};
  const DiscoverRights editOnly{false, true, false, false};
  struct Case {
    const char* work;
    DiscoverRights rights;
    QStringList controls;
    bool warning;
  };
  // The rows to compare are those of "open": without credits the paid add stays visible but off,
  // while with editing alone both ways of adding are gone. For "both", losing the rights takes
  // away "Put it back" but leaves the reader.
  const Case cases[] = {
      {"open",
       every,
       {"Not relevant", "Open the source record", "Shortlist", "Add, 40 CR", "Reference only"},
       true},
      {"held", every, {"Open the source record", "Open in reader"}, false},
      {"dismissed", every, {"Open the source record", "Put it back"}, true},
      {"both", every, {"Open the source record", "Open in reader", "Put it back"}, false},
      {"open", none, {"Open the source record"}, true},
      {"dismissed", none, {"Open the source record"}, true},
      {"both", none, {"Open the source record", "Open in reader"}, false},
      {"open",
       noCredits,
       {"Not relevant", "Open the source record", "Shortlist", "Add, 40 CR (off)", "Reference only"},
       true},
      {"open", editOnly, {"Not relevant", "Open the source record", "Shortlist"}, true},
  };
  for (const Case& c : cases) {
    // Has to come before show(), which builds the bars from these rights.
    rights = c.rights;
    show(c.work);
    QStringList got = controls();
    // The table lists the controls in reading order and controls() in tree order, so both sides
    // are sorted before they are compared.
    got.sort();
    QStringList want = c.controls;
    want.sort();
    // The flags are printed because several rows share a candidate, and its id alone would not say
    // which one failed.
    EXPECT_EQ(got, want) << c.work << " " << c.rights.canAdd << c.rights.canEdit << c.rights.canSpend;
    // Expected absent for the two candidates in the library, although their data carries the same
    // warning text.
    EXPECT_EQ(detail->findChild<QWidget*>("discoverWarning") != nullptr, c.warning) << c.work;
    bool addRow = false;
    for (TListRow* row : detail->findChildren<TListRow*>()) addRow |= row->title().startsWith(u"Add to");
    // The row for the folder needs the right to add and a candidate that is neither held nor
    // dismissed: "open" without credits still has it, "open" with editing alone does not.
    EXPECT_EQ(addRow, c.rights.canAdd && QString(c.work) == u"open") << c.work;
  }
}

TEST_F(DiscoverDetailTest, OnlyLinksToALibraryPaperOpenIt) {
  show("open");
  QStringList rows;
  for (TListRow* row : detail->findChildren<TListRow*>()) {
    // The folder row is a list row too, but no link.
    if (row->title().startsWith(u"Add to")) continue;
    rows << row->title() + (row->tapEnabled() ? " (opens)" : "");
  }
  // An id of 0 and an absent id come out the same: the link is still listed, but a tap does
  // nothing.
  EXPECT_EQ(rows, (QStringList{"In the library (opens)", "Elsewhere", "Unknown"}));
  for (TListRow* row : detail->findChildren<TListRow*>()) {
    if (row->title() == u"In the library") test::click(row);
  }
  // The value is the link's paper_id, handed through the form's openPaper callback.
  EXPECT_EQ(opened, QList<qint64>{7});
}

TEST_F(DiscoverDetailTest, ADismissalClosesTheDetailOnlyWhenItWentThrough) {
  show("open", true);
  // Searches again for each click, so no button pointer is kept across changes of the detail. The
  // cast on the last return is needed: a lambda's returns must all deduce one type, and a bare
  // nullptr has its own.
  auto notRelevant = [&] {
    for (TIconButton* button : detail->findChildren<TIconButton*>()) {
      if (button->toolTip() == u"Not relevant") return button;
    }
    return static_cast<TIconButton*>(nullptr);
  };
  state.online = false;
  test::click(notRelevant());
  // Offline there is no reply to wait for, so the event loop gets a number of turns in which a
  // wrong dismissal could still arrive before the count is checked.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(dismissals, 0);
  EXPECT_EQ(host.shown, QStringList{DiscoverActions::kOffline});

  state.online = true;
  service.on("PUT", api("/projects/p1/discover/works/open/triage"),
             FixtureReply::json(500, R"({"error":{"message":"No."}})"));
  test::click(notRelevant());
  // The offline message was the first, so a second one means the refused request has been
  // reported; only then does a count of 0 prove anything.
  ASSERT_TRUE(test::waitUntil([&] { return host.shown.size() == 2; }));
  EXPECT_EQ(dismissals, 0);

  // Registering the route again takes the place of the 500 above, so the same click now succeeds.
  service.on("PUT", api("/projects/p1/discover/works/open/triage"),
             FixtureReply::json(200, R"({"state":"dismissed"})"));
  test::click(notRelevant());
  ASSERT_TRUE(test::waitUntil([&] { return dismissals == 1; }));
  EXPECT_EQ(host.shown.last(), "Dismissed");

  test::click(detail->findChild<TTopBar*>()->backLink());
  EXPECT_EQ(backs, 1);
}

TEST_F(DiscoverDetailTest, WhileAnAddRunsAddAndReferenceOnlyWait) {
  FixtureReply slow =
      FixtureReply::json(200, R"({"work_id":"open","processing":true,"triage":{"state":"added"}})");
  // Holds the reply back long enough for the checks below to run while the add is still under way.
  slow.delay = std::chrono::milliseconds(300);
  service.on("POST", api("/projects/p1/discover/works/open/add"), slow);
  show("open");
  for (TPressable* pressable : detail->findChildren<TPressable*>()) {
    if (pressable->semanticLabel() == u"Add, 40 CR") test::click(pressable);
  }
  ASSERT_TRUE(test::waitUntil([&] { return controller->adding(); }));
  // Stands in for the screen, which hands the candidate over again after a change of the
  // controller; the bars pick up the running add at this point.
  detail->update(*discoverFindWork(*controller, "open"));
  EXPECT_TRUE(controls().contains("Add, 40 CR (off)")) << controls().join(", ").toStdString();
  EXPECT_TRUE(controls().contains("Reference only (off)"));
  ASSERT_TRUE(test::waitUntil([&] { return !controller->adding(); }));
  detail->update(*discoverFindWork(*controller, "open"));
  EXPECT_FALSE(controls().contains("Add, 40 CR (off)")) << "the buttons come back when the add ends";
  EXPECT_EQ(host.shown, QStringList{"Added to the library"});
}

TEST_F(DiscoverDetailTest, TheFolderSheetChecksThePickOverTheSuggestion) {
  // The folder ids are strings here but the suggestion's id is a number, and 301 must match "301"
  // all the same. The folder whose id is no number still has to be listed.
  Json view = Json::parse(R"({"seed":{"kind":"brief"},"seed_key":"brief",
    "folders":[{"id":"301","name":"Typesetting"},{"id":"302","name":"Notation"},{"id":"x","name":"Odd"}],
    "candidates":[{"work_id":"w","suggested_folder":{"id":301,"name":"Typesetting"}}]})");
  service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, view.dump()));
  // The controller already holds the view from SetUp(), so the new reply takes effect only with
  // another load.
  test::await(controller->load());
  const Candidate w = *discoverFindWork(*controller, "w");
  // Turns each row into one string, such as "Typesetting SUGGESTED ✓". A mark is added for each
  // child named "Chosen", under its accessible name or the kit's fallback name, so a doubled check
  // would show up as two marks.
  auto rows = [&](QWidget* sheet) {
    QStringList out;
    for (TListRow* row : sheet->findChildren<TListRow*>()) {
      QString text = row->title();
      if (row->findChild<TBadge*>()) text += " SUGGESTED";
      for (QWidget* child : row->findChildren<QWidget*>()) {
        if (child->accessibleName() == u"Chosen" ||
            (dynamic_cast<KitWidget*>(child) &&
             dynamic_cast<KitWidget*>(child)->accessibleFallbackName() == u"Chosen"))
          text += " ✓";
      }
      out << text;
    }
    return out;
  };
  QWidget window;
  window.resize(390, 844);
  window.show();
  // Nothing has been picked yet, so the check sits on the suggestion. This sheet is not put on
  // screen and the test owns it.
  std::unique_ptr<QWidget> first(discoverFolderSheet(*controller, w));
  EXPECT_EQ(rows(first.get()), (QStringList{"Typesetting SUGGESTED ✓", "Notation", "Odd"}));

  // A tap records the pick and closes the sheet; the next one shows it.
  QWidget* sheet = discoverFolderSheet(*controller, w);
  bool closed = false;
  showDiscoverSheet(&window, sheet, [&](std::optional<QVariant>) { closed = true; });
  QCoreApplication::processEvents();
  for (TListRow* row : sheet->findChildren<TListRow*>()) {
    if (row->title() == u"Notation") test::click(row);
  }
  ASSERT_TRUE(test::waitUntil([&] { return closed; }));
  EXPECT_EQ(controller->folderFor(w), 302);
  std::unique_ptr<QWidget> again(discoverFolderSheet(*controller, w));
  // The check moves to 302, while the badge stays with the suggestion: the two are independent
  // once the user has picked.
  EXPECT_EQ(rows(again.get()), (QStringList{"Typesetting SUGGESTED", "Notation ✓", "Odd"}));
  EXPECT_EQ(controller->folderNameFor(w), "Notation");
}

TEST_F(DiscoverDetailTest, TheSeedSheetClosesAtOnceOrAsksForTheItem) {
  Json view = Json::parse(R"({"seed":{"kind":"brief"},"seed_key":"brief",
    "seeds":[{"kind":"brief","label":"The project brief"},{"kind":"paper","label":"A paper"},
             {"kind":"folder","label":"A folder"},{"kind":"draft","label":"A draft","available":false}],
    "papers":[{"id":"2001","name":"isomath"}],
    "folders":[{"id":"301","name":"Typesetting"},{"id":"302","name":"Notation"}]})");
  service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, view.dump()));
  test::await(controller->load());
  QWidget window;
  window.resize(1366, 1024);
  window.show();
  // The window size above is meant to select the tablet form; the assertion stops the test if it
  // does not.
  ASSERT_TRUE(discoverOnTablet(&window));
  // Looks at visible rows only, so a row belonging to a step that is not on screen does not count
  // as found.
  auto rowNamed = [](QWidget* sheet, const QString& title) -> TListRow* {
    for (TListRow* row : sheet->findChildren<TListRow*>()) {
      if (row->title() == title && row->isVisible()) return row;
    }
    return nullptr;
  };
  struct Case {
    const char* option;
    std::optional<DiscoverSeed> closesWith;
    const char* asks;  // the second step's row to pick, or nullptr
  };
  // One paper in the view means there is nothing to ask, so "A paper" closes with 2001 at once.
  // Two folders need a second step, where "Notation" gives 302. The draft is marked unavailable,
  // so no seed may come out of it.
  const Case cases[] = {
      {"A paper", DiscoverSeed{"paper", 2001, {}, {}, {}}, nullptr},
      {"A folder", DiscoverSeed{"folder", {}, 302, {}, {}}, "Notation"},
      {"A draft", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<DiscoverSeed> chosen;
    bool closed = false;
    QWidget* sheet =
        discoverSeedSheet(*controller, QString(), [&](const DiscoverSeed& seed) { chosen = seed; });
    showDiscoverSheet(&window, sheet, [&](std::optional<QVariant>) { closed = true; });
    QCoreApplication::processEvents();
    TListRow* option = rowNamed(sheet, c.option);
    ASSERT_TRUE(option) << c.option;
    if (!c.closesWith) test::saveScreen(&window, QStringLiteral("discover_seed_sheet_tablet"));
    EXPECT_EQ(option->tapEnabled(), c.closesWith.has_value()) << c.option;
    // The unavailable option is clicked as well, to show that the tap has no effect and not just
    // that the row looks disabled.
    test::click(option);
    QCoreApplication::processEvents();
    if (c.asks) {
      EXPECT_FALSE(closed) << c.option << " asks which";
      TListRow* item = nullptr;
      // The second step may take a few turns of the event loop to appear; the predicate stores the
      // row it finds for the click below.
      ASSERT_TRUE(test::waitUntil([&] { return (item = rowNamed(sheet, c.asks)) != nullptr; }));
      test::click(item);
    }
    if (c.closesWith) {
      ASSERT_TRUE(test::waitUntil([&] { return closed; })) << c.option;
      ASSERT_TRUE(chosen) << c.option;
      EXPECT_TRUE(discoverSameSeed(*chosen, *c.closesWith)) << c.option;
    } else {
      EXPECT_FALSE(chosen) << c.option << " is unavailable";
      // Nothing was chosen, so the sheet is still open and has to be closed by hand before the
      // next pass; the close callback runs for a plain dismissal too.
      TSheetLayer::of(sheet)->dismiss();
      ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    }
  }
}

TEST_F(DiscoverDetailTest, TheFilterSheetAppliesAtOnceAndResetsEverything) {
  Json view = Json::parse(R"({"seed":{"kind":"brief"},"seed_key":"brief","scan":{"status":"done"},
    "sources":[{"id":"openalex","name":"OpenAlex","size":"250M","watched":true},{"id":"arxiv","name":"arXiv"}],
    "candidates":[{"work_id":"a","score":90,"open_access":true},{"work_id":"b","score":70},
                  {"work_id":"c","score":62}]})");
  service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, view.dump()));
  test::await(controller->load());
  QWidget window;
  window.resize(390, 844);
  window.show();
  DiscoverActions::Form form;
  QWidget* sheet = discoverFilterSheet(*controller, DiscoverActions(*controller, host, state, form));
  showDiscoverSheet(&window, sheet);
  // processEvents() does not reliably carry out deleteLater(), so those deletions are forced here.
  // Otherwise the lookups below could still find buttons that have already been replaced.
  auto settle = [] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  settle();
  // Finds a button by its current label, so finding "Show 3 new papers" is itself the check of the
  // count.
  auto button = [&](const QString& label) -> TButton* {
    for (TButton* b : sheet->findChildren<TButton*>()) {
      if (b->label() == label) return b;
    }
    return nullptr;
  };
  auto chip = [&](const QString& label) -> TChip* {
    for (TChip* c : sheet->findChildren<TChip*>()) {
      if (c->accessibleFallbackName() == label) return c;
    }
    return nullptr;
  };
  EXPECT_FALSE(button("Reset")) << "defaults need no reset";
  EXPECT_TRUE(button("Show 3 new papers"));
  // On a phone no chip is squeezed below its label ("Any y…").
  for (TChip* c : sheet->findChildren<TChip*>()) {
    SCOPED_TRACE(c->accessibleFallbackName().toStdString());
    EXPECT_GE(c->width(), c->sizeHint().width());
  }

  // Of the scores 90, 70 and 62 only 90 reaches 75, so the count drops from 3 to 1 and the label
  // turns singular.
  test::click(chip("75"));
  settle();
  EXPECT_EQ(controller->filters().threshold, 75);
  EXPECT_TRUE(button("Reset"));
  EXPECT_TRUE(button("Show 1 new paper")) << "the count follows at once";

  for (TListRow* row : sheet->findChildren<TListRow*>()) {
    if (row->title() == u"Open access only") test::click(row);
  }
  settle();
  EXPECT_TRUE(controller->filters().openAccessOnly);
  // Changed through the controller while the sheet is open, so the reset is tested on a filter
  // that was not set by a tap in this sheet.
  controller->setFilters(controller->filters().copyWith({.hideLibrary = false}));
  settle();
  test::click(button("Reset"));
  settle();
  EXPECT_EQ(controller->filters(), DiscoverFilters{}) << "hiding library papers comes back too";
  EXPECT_FALSE(button("Reset"));

  // With the alert off a source changes on this device alone.
  for (TListRow* row : sheet->findChildren<TListRow*>()) {
    if (row->title() == u"arXiv") test::click(row);
  }
  ASSERT_TRUE(test::waitUntil([&] { return controller->chosenSources().contains("arxiv"); }));
  // Closing may delete the sheet, which would leave the raw pointer dangling. The guarded one
  // turns null, so the check accepts either a deleted sheet or one that no longer sits in a layer.
  const QPointer<QWidget> open(sheet);
  test::click(button("Show 3 new papers"));
  settle();
  EXPECT_TRUE(!open || !TSheetLayer::of(open)) << "the show button closes it";
}

// A button needs both an action in the copy and a callback. The first view has the two, the second
// lacks the callback, the third the action. Being outside the fixture, the test sets up the kit
// itself.
TEST(DiscoverEmptyStateView, ShowsItsActionOnlyWithACallback) {
  test::KitSetup kit;
  kit.SetUp();
  const DiscoverEmptyCopy failed{DiscoverSign::alert, "The last scan failed", "Try again.",
                                 DiscoverEmptyAction::rescan};
  int ran = 0;
  std::unique_ptr<QWidget> withAction(discoverEmptyState(failed, [&ran] { ++ran; }));
  withAction->resize(390, 400);
  withAction->show();
  QCoreApplication::processEvents();
  // Fatal on purpose: the lines below take the first element, which an empty list does not have.
  ASSERT_EQ(withAction->findChildren<TButton*>().size(), 1);
  EXPECT_EQ(withAction->findChildren<TButton*>().first()->label(), "Run it again");
  test::click(withAction->findChildren<TButton*>().first());
  EXPECT_EQ(ran, 1);
  std::unique_ptr<QWidget> withoutCallback(discoverEmptyState(failed));
  EXPECT_TRUE(withoutCallback->findChildren<TButton*>().isEmpty());
  const DiscoverEmptyCopy quiet{DiscoverSign::nothing, "Nothing shortlisted", "Bookmark a result.",
                                std::nullopt};
  std::unique_ptr<QWidget> noAction(discoverEmptyState(quiet, [] {}));
  EXPECT_TRUE(noAction->findChildren<TButton*>().isEmpty());
  kit.TearDown();
}

// Renders six pictures, three states in two themes, saved under names like
// discover_detail_open_dark. The theme is applied to a detail already on screen, and the ink
// colour of that brightness must then turn up in the image, so text that does not follow the
// change is noticed.
TEST_F(DiscoverDetailTest, ScreensOfTheThreeStates) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    for (const char* work : {"open", "held", "dismissed"}) {
      show(work, true);
      setWidgetTheme(detail.get(), buildQuorvelTheme(QuorvelTokens::builtIn(brightness), true));
      QCoreApplication::processEvents();
      const QImage image = test::render(detail.get());
      EXPECT_TRUE(test::containsColour(image, QuorvelTokens::builtIn(brightness).ink, 4)) << work;
      test::saveScreen(detail.get(), QStringLiteral("discover_detail_%1_%2")
                                         .arg(QString::fromLatin1(work),
                                              brightness == Brightness::dark ? "dark" : "light"));
    }
  }
}

}  // namespace
}  // namespace quorvel::mobile
