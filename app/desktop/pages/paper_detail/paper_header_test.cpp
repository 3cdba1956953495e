/*
 * Checks the paper header's fact texts, its layout at the two width breakpoints, its author list,
 * star, title and menu. The first tests call factTexts and folderNameIn directly; the others use a
 * fixture that builds a project session, then a library controller on it, then a shown header that
 * refers to both. Callbacks handed to the header only count calls or record authors, so a test
 * clicks a widget or runs a menu row and then reads the counters, the toasts or the stored offline
 * scopes. Whatever rebuilds the fixture within a test must drop the header first, since it refers
 * to the other two.
 */
#include "desktop/pages/paper_detail/paper_header.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/store/local_store.h"
#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/library/library_menus.h"
#include "desktop/pages/paper_detail/paper_cite_popover.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "features/library/library_controller.h"
#include "models/offline_scope.h"
#include "models/project.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/modal_route.h"

namespace quorvel {
namespace {

// Each case feeds JSON through paperOf and compares the whole list, so a missing, extra or
// misplaced fact fails it.
TEST(PaperHeaderFacts, EachFactInOrderAndOnlyWhenThePaperHasIt) {
  struct Case {
    const char* name;
    std::string paper;
    std::optional<QString> folder;
    bool allAuthors;
    QStringList facts;
  };
  // Up to three authors are listed in full. With four, the collapsed text keeps three and counts
  // the rest, 4 - 3, giving "A, B, C +1"; expanded, it names all four and ends with the toggle's
  // own text. Without a folder the text is "Not filed" rather than nothing, while an empty
  // language is left out just like an absent one.
  const QList<Case> cases{
      {"bare paper", R"({"id":1,"title":"T"})", std::nullopt, false, {"Not filed"}},
      {"three authors, no toggle",
       R"({"id":1,"title":"T","authors":[{"full_name":"A"},{"full_name":"B"},{"full_name":"C"}]})",
       std::nullopt,
       false,
       {"A, B, C", "Not filed"}},
      {"four authors collapsed",
       R"({"id":1,"title":"T","authors":[{"full_name":"A"},{"full_name":"B"},{"full_name":"C"},{"full_name":"D"}]})",
       std::nullopt,
       false,
       {"A, B, C +1", "Not filed"}},
      {"four authors expanded",
       R"({"id":1,"title":"T","authors":[{"full_name":"A"},{"full_name":"B"},{"full_name":"C"},{"full_name":"D"}]})",
       std::nullopt,
       true,
       {"A, B, C, D Show less", "Not filed"}},
      {"every fact",
       R"({"id":1,"title":"T","year":2017,"venue":{"name":"NeurIPS"},"research_area":"Machine learning",
           "topics_inferred":true,"language":"en"})",
       QStringLiteral("Reading"),
       false,
       {"2017", "NeurIPS", "Reading", "Machine learning (inferred)", "ENGLISH (EN)"}},
      {"classified area, empty language",
       R"({"id":1,"title":"T","research_area":"Biology","language":""})",
       std::nullopt,
       false,
       {"Not filed", "Biology"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PaperHeader::factTexts(test::paperOf(c.paper), c.folder, c.allAuthors), c.facts) << c.name;
}

// Folder 3 sits inside folder 1, so finding it proves the search goes below the top level; 2
// proves it moves on to the next root, and 9, held nowhere, must give nullopt rather than an empty
// name.
TEST(PaperHeaderFacts, TheFolderIsFoundDepthFirst) {
  const QList<FolderNode> tree{
      FolderNode::fromJson(Json::parse(R"({"id":1,"name":"Top","children":[{"id":3,"name":"Deep"}]})")),
      FolderNode::fromJson(Json::parse(R"({"id":2,"name":"Second"})"))};
  EXPECT_EQ(folderNameIn(tree, 3), QStringLiteral("Deep"));
  EXPECT_EQ(folderNameIn(tree, 2), QStringLiteral("Second"));
  EXPECT_EQ(folderNameIn(tree, 9), std::nullopt);
}

class PaperHeaderTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    // The title's face and the star's glyph come from the bundled fonts.
    test::useTestAssets();
    signIn();
  }
  // Runs from the user to the used: the header refers to the library and the session, and the
  // library was built on the session. The null checks cover a test that ends before start has made
  // them.
  void TearDown() override {
    header.reset();
    if (library) library->dispose();
    if (session) session->dispose();
  }
  // Signs of what the user may do come only from `permissions`, which end up in the project JSON
  // the session is built from. On a second call in one test, reset the header before this runs,
  // because the assignments below replace the session and library it still refers to.
  void start(QStringList permissions, const std::string& paper, QString role = QStringLiteral("member")) {
    Json project{{"id", "p1"}, {"name", "P"}, {"role", role.toStdString()}, {"permissions", Json::array()}};
    for (const QString& p : permissions) project["permissions"].push_back(p.toStdString());
    session = std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(project), "p1");
    session->setControllerInputs(*app, *locator);
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    // `actions`, `significance`, `versions` and `tags` are left at their defaults, null or empty,
    // so the header under test has none of these optional parts. Designated initialisers must
    // follow the order in which Inputs declares its fields.
    header = std::make_unique<PaperHeader>(
        test::paperOf(paper),
        PaperHeader::Inputs{.services = *locator,
                            .session = *session,
                            .library = *library,
                            .link = QStringLiteral("https://web.example/workspace/p1/library?paper=7"),
                            .onClose = [this] { ++closes; },
                            .onMetadata = [this] { ++metadata; },
                            .onRead = [this](std::optional<int>) { ++reads; },
                            .onAuthor =
                                [this](int position, const QString& name) {
                                  authors.append(QString::number(position) + u' ' + name);
                                }});
    locator->provideTo(header.get());
    // 900 lies between the two breakpoints, 640 and 1040, so a test that doesn't resize sees
    // labelled buttons and the close button beside the title.
    header->resize(900, 200);
    header->show();
  }
  // Searches all descendants by object name and gives null when none has both that name and type
  // T. A redraw replaces widgets, so look them up again after a change instead of keeping the
  // pointer.
  template <class T = QWidget>
  T* named(const QString& name) const {
    return header->findChild<T*>(name);
  }
  // Whether the close button sits in the actions row.
  bool closeIsAnAction() const {
    // A missing row or button also gives false, so a caller that expects false should check
    // separately that the button exists.
    QWidget* actions = named(QStringLiteral("paper-actions"));
    QWidget* close = named(QStringLiteral("paper-close"));
    return actions && close && actions->isAncestorOf(close);
  }

  // Declared so that the default destruction, which runs in reverse, also takes the header first
  // and the session last.
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperHeader> header;
  int closes = 0, metadata = 0, reads = 0;
  QStringList authors;
};

// Four authors is the smallest list that gets a toggle. The id 7 matches the link given in start
// and the cite control's name.
const std::string kFour =
    R"({"id":7,"title":"Attention","has_file":true,"authors":[{"full_name":"Ada Velmor"},{"full_name":"B"},{"full_name":"C"},{"full_name":"D"}]})";

TEST_F(PaperHeaderTest, TheCloseButtonJoinsTheActionsFrom1040AndLabelsGoBelow640) {
  start({"export"}, kFour);
  struct Case {
    int width;
    bool closeInActions;
    QString similarLabel;
  };
  // The pairs sit on both sides of each limit: 1039 and 1040 for the close button, 640 and 639 for
  // the label. Both limits belong to the wider layout.
  for (const Case& c : QList<Case>{{1039, false, "Find similar"},
                                   {1040, true, "Find similar"},
                                   {640, false, "Find similar"},
                                   {639, false, ""}}) {
    header->resize(c.width, 200);
    QApplication::processEvents();
    EXPECT_EQ(header->wide(), c.width >= 1040) << c.width;
    EXPECT_EQ(closeIsAnAction(), c.closeInActions) << c.width;
    // Fetched anew at each width, as crossing a limit can redraw the content.
    auto* similar = named<DButton>(QStringLiteral("paper-find-similar"));
    ASSERT_NE(similar, nullptr);
    EXPECT_EQ(similar->label(), c.similarLabel) << c.width;
    auto* close = named<DIconButton>(QStringLiteral("paper-close"));
    ASSERT_NE(close, nullptr);
    test::click(close);
  }
  // One click per width, four widths: the button works in either place and no click closes twice.
  EXPECT_EQ(closes, 4);
}

TEST_F(PaperHeaderTest, TheAuthorToggleShowsAllThenFewerAndAnotherPaperStartsCollapsed) {
  start({}, kFour);
  QWidget* toggle = named(QStringLiteral("paper-authors-toggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->accessibleName(), "Show all 4 authors");
  // While collapsed, the fourth author has no widget at all, rather than a hidden one.
  EXPECT_EQ(named(QStringLiteral("paper-author-4")), nullptr);
  test::click(toggle);
  EXPECT_TRUE(header->allAuthors());
  ASSERT_NE(named(QStringLiteral("paper-author-4")), nullptr);
  toggle = named(QStringLiteral("paper-authors-toggle"));
  EXPECT_EQ(toggle->accessibleName(), "Show fewer authors");
  test::click(named(QStringLiteral("paper-author-1")));
  EXPECT_EQ(authors, QStringList{"1 Ada Velmor"});
  // The id is still 7 and only the link differs, so the expanded list has to survive; the next
  // call changes the id to 8, which collapses it.
  header->setPaper(test::paperOf(kFour), QStringLiteral("https://web.example/x"));
  EXPECT_TRUE(header->allAuthors()) << "the same paper keeps the expanded list";
  header->setPaper(
      test::paperOf(
          R"({"id":8,"title":"Other","authors":[{"full_name":"A"},{"full_name":"B"},{"full_name":"C"},{"full_name":"D"}]})"),
      QStringLiteral("https://web.example/y"));
  EXPECT_FALSE(header->allAuthors());
}

TEST_F(PaperHeaderTest, AuthorNamesAndTheToggleAnswerTheKeyboard) {
  start({}, kFour);
  QWidget* second = named(QStringLiteral("paper-author-2"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->toolTip(), "B: profile and other work");
  EXPECT_EQ(second->cursor().shape(), Qt::PointingHandCursor);
  second->setFocus(Qt::TabFocusReason);
  QTest::keyClick(second, Qt::Key_Return);
  EXPECT_EQ(authors, QStringList{"2 B"});

  QWidget* toggle = named(QStringLiteral("paper-authors-toggle"));
  // The focus must be on the toggle before the key press: the check after the redraw reads
  // focusWidget(), which gives the child that last received focus, even if the window is not
  // active.
  toggle->setFocus(Qt::TabFocusReason);
  QTest::keyClick(toggle, Qt::Key_Space);
  EXPECT_TRUE(header->allAuthors());
  // The redrawn toggle is a new widget; the old one lingers, hidden, until deleted.
  toggle = header->focusWidget();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->objectName(), "paper-authors-toggle") << "the focus stays on the toggle after the redraw";
  EXPECT_FALSE(toggle->isHidden());
  QTest::keyClick(toggle, Qt::Key_Space);
  EXPECT_FALSE(header->allAuthors());
}

TEST_F(PaperHeaderTest, TheTitleFollowsAThemeSwitch) {
  start({}, kFour);
  auto* title = named<QLabel>(QStringLiteral("paper-title"));
  ASSERT_NE(title, nullptr);
  // Switching to dark and then to light makes at least one of the two a real change, whatever
  // theme the header started with. The same label is read after both.
  setWidgetTheme(header.get(), buildDesktopTheme(QuorvelTokens::dark()));
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QuorvelTokens::dark().ink);
  setWidgetTheme(header.get(), buildDesktopTheme(QuorvelTokens::light()));
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QuorvelTokens::light().ink);
}

TEST_F(PaperHeaderTest, TheStarIsFilledOnlyForAFavourite) {
  // The middle of the star is inside the glyph: painted only when it is set.
  const auto middle = [&] {
    // Looked up on each call, since setPaper can replace the star.
    QWidget* star = named(QStringLiteral("paper-star"));
    const QImage image = star->grab().toImage();
    // The image is in device pixels, so adding the pixel ratio moves the sample down by one
    // logical pixel. At ratio 2, an image 60 pixels tall is read at 30 + 2 = 32.
    return QColor(image.pixel(image.width() / 2, image.height() / 2 + int(image.devicePixelRatio())));
  };
  start({}, R"({"id":7,"title":"T","is_starred":true})");
  QApplication::processEvents();
  const QColor accent = QuorvelTokens::of(header.get()).accent;
  // Tolerance 8 here and 60 below leave a gap between them, so a half-tinted middle can't pass as
  // either filled or empty.
  EXPECT_TRUE(test::near(middle(), accent, 8)) << middle().name().toStdString();
  EXPECT_EQ(named(QStringLiteral("paper-star"))->toolTip(), "Remove from favourites");
  header->setPaper(test::paperOf(R"({"id":7,"title":"T","is_starred":false})"), QStringLiteral("https://x"));
  QApplication::processEvents();
  EXPECT_FALSE(test::near(middle(), accent, 60));
  EXPECT_EQ(named(QStringLiteral("paper-star"))->toolTip(), "Add to favourites");
}

TEST_F(PaperHeaderTest, TheTitleIsSetInTheSerifFace) {
  start({}, kFour);
  auto* title = named<QLabel>(QStringLiteral("paper-title"));
  ASSERT_NE(title, nullptr);
  const QuorvelTextStyle serif = QuorvelType::of(title).serif(20, {.weight = 600});
  // QFontInfo reports the family really in use, not the one asked for. If serif and sans fell back
  // to one family, the second check would fail.
  EXPECT_EQ(QFontInfo(title->font()).family(), QFontInfo(serif.font()).family());
  EXPECT_NE(QFontInfo(title->font()).family(), QFontInfo(QuorvelType::of(title).sans(20).font()).family());
}

TEST_F(PaperHeaderTest, CopyLinkTellsWhetherTheLinkReachedTheClipboard) {
  start({}, kFour);
  QString copied;
  locator->setTextCopier([&](const QString& text) { copied = text; });
  test::click(named<DIconButton>(QStringLiteral("paper-copy-link")));
  EXPECT_EQ(copied, "https://web.example/workspace/p1/library?paper=7");
  // Stops the test on an empty list, where last() must not be called.
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().last().message, "Paper link copied");
  // The copier reports failure by throwing, so the header has to catch it and show the other
  // toast.
  locator->setTextCopier([](const QString&) { throw std::runtime_error("busy"); });
  test::click(named<DIconButton>(QStringLiteral("paper-copy-link")));
  EXPECT_EQ(toasts.toasts().last().message, "Could not copy the link. Try again.");
}

TEST_F(PaperHeaderTest, ExportDecidesTheCiteControlAndTheSendingRows) {
  start({}, kFour);
  EXPECT_EQ(header->cite(), nullptr);
  QStringList outline = menuOutline(header->menuItems());
  EXPECT_FALSE(outline.contains("Send to Notion… [Not available yet] (off)"));
  EXPECT_FALSE(outline.contains("Delete…"));
  // Needed before the second start, which replaces the session and library this header refers to.
  header.reset();
  start({"export", "library.delete"}, kFour);
  ASSERT_NE(header->cite(), nullptr);
  EXPECT_EQ(header->cite()->objectName(), "paper-cite-7");
  outline = menuOutline(header->menuItems());
  // The rows send as the list's menu does: each opens its dialog over the
  // window, for this one paper.
  EXPECT_TRUE(outline.contains("Send to Notion…"));
  EXPECT_TRUE(outline.contains("Send to Zotero…"));
  EXPECT_FALSE(outline.join(u'\n').contains("Not available yet"));
  EXPECT_EQ(outline.last(), "Delete…");
  for (const QString& label : {QStringLiteral("Send to Zotero…"), QStringLiteral("Send to Notion…")}) {
    SCOPED_TRACE(label.toStdString());
    for (const DMenuItem& item : header->menuItems())
      if (item.label == label && item.onSelected) item.onSelected();
    ASSERT_TRUE(test::waitUntil([] { return !ModalRoute::openRoutes().isEmpty(); }));
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    // Each dialog must be gone before the next label is tried, or the leftover would satisfy the
    // wait for the next one to open.
    ASSERT_TRUE(test::waitUntil([] { return ModalRoute::openRoutes().isEmpty(); }));
  }
}

TEST_F(PaperHeaderTest, TheMenuOpensMetadataAndReadsButOpenDoesNothing) {
  start({}, kFour);
  const QList<DMenuItem> items = header->menuItems();
  // Runs a row by its label and does nothing if no row matches, so a renamed "Metadata" or "Read
  // and annotate" shows up as a count that stays 0.
  const auto run = [&](const QString& label) {
    for (const DMenuItem& item : items)
      if (item.label == label && item.onSelected) item.onSelected();
  };
  run(QStringLiteral("Open"));
  EXPECT_EQ(metadata + reads + closes, 0);
  run(QStringLiteral("Metadata"));
  EXPECT_EQ(metadata, 1);
  run(QStringLiteral("Read and annotate"));
  EXPECT_EQ(reads, 1);
}

TEST_F(PaperHeaderTest, TheOfflineRowSaysWhatItDoesToThePapersOwnCopy) {
  // Project p1 and folder 9 are the ids used by the wider scopes below, so each of those covers
  // this paper.
  const std::string filed = R"({"id":7,"project_id":"p1","title":"Attention","folder_ids":[9]})";
  struct Case {
    const char* name;
    QList<OfflineScope> kept;
    QString label;
  };
  const QList<Case> cases = {
      {"nothing kept", {}, QStringLiteral("Keep offline")},
      {"its own copy", {OfflineScope::paper("p1", 7)}, QStringLiteral("Stop keeping offline")},
      {"its own copy and its folder",
       {OfflineScope::paper("p1", 7), OfflineScope::folder("p1", 9)},
       QStringLiteral("Stop keeping offline")},
      // Offline only through a wider scope: the row adds the paper's own copy
      // and must not claim to stop keeping it.
      {"its folder only", {OfflineScope::folder("p1", 9)}, QStringLiteral("Keep offline on its own")},
      {"its project only", {OfflineScope::project("p1")}, QStringLiteral("Keep offline on its own")},
  };
  const QStringList offlineLabels{QStringLiteral("Keep offline"), QStringLiteral("Stop keeping offline"),
                                  QStringLiteral("Keep offline on its own")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store outlives the loop's passes, so scopes kept by the previous case are removed first.
    for (const OfflineScope& scope : test::await(store->scopes()))
      test::await(store->removeScope(scope.kind, scope.scopeId));
    for (const OfflineScope& scope : c.kept) test::await(store->addScope(scope));
    // The scopes were changed directly in the store, so the app state has to reload them before
    // the new header's menu is read.
    test::await(app->refreshOfflineState());
    header.reset();
    if (library) library->dispose();
    if (session) session->dispose();
    start({}, filed);
    QStringList shown;
    for (const DMenuItem& item : header->menuItems())
      if (offlineLabels.contains(item.label)) shown << item.label;
    // Comparing the whole list also fails if two of the three labels appear together.
    EXPECT_EQ(shown, QStringList{c.label});
  }
  // Kept through its project, the row adds the paper's own copy, as it says.
  for (const DMenuItem& item : header->menuItems())
    if (item.label == QStringLiteral("Keep offline on its own") && item.onSelected) item.onSelected();
  // Relies on the last case having left only the project scope: paper 7 can then be present only
  // because the row added it. Keep that case last. The project scope must remain, as the row adds
  // and does not replace.
  EXPECT_TRUE(test::waitUntil([&] { return app->hasScope(QStringLiteral("paper"), QStringLiteral("7")); }));
  EXPECT_TRUE(app->hasScope(QStringLiteral("project"), QStringLiteral("p1")));
}

// With `deleted_at` set, the whole menu is one row. Without "library.delete" that row is greyed
// and gives the reason in place of "Restore".
TEST_F(PaperHeaderTest, ADeletedPaperOffersOnlyRestore) {
  const std::string deleted = R"({"id":7,"title":"Gone","deleted_at":"2026-01-02T00:00:00Z"})";
  start({}, deleted);
  EXPECT_EQ(menuOutline(header->menuItems()),
            QStringList{"Only people who can remove papers can restore them (off)"});
  header.reset();
  start({"library.delete"}, deleted);
  EXPECT_EQ(menuOutline(header->menuItems()), QStringList{"Restore"});
}

TEST_F(PaperHeaderTest, ReadWithoutAFileIsDisabledAndSaysWhy) {
  start({}, R"({"id":7,"title":"No file","has_file":false})");
  auto* read = named<DButton>(QStringLiteral("paper-read"));
  ASSERT_NE(read, nullptr);
  // The click is sent all the same; the disabled button must swallow it, leaving the count at 0.
  test::click(read);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(read->toolTip(), "This paper has no PDF");
}

TEST_F(PaperHeaderTest, ScreensAtTheBreakpoints) {
  // Two themes at four widths give eight images, one for each side of each breakpoint in each
  // theme.
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    for (int width : {639, 640, 1039, 1040}) {
      header.reset();
      if (library) library->dispose();
      if (session) session->dispose();
      start(
          {"export"},
          R"({"id":7,"title":"Attention is all you need: transformers for sequence transduction","has_file":true,
                "year":2017,"venue":{"name":"NeurIPS"},"research_area":"Machine learning","topics_inferred":true,
                "language":"en","is_starred":true,"read_state":"read",
                "authors":[{"full_name":"Ada Velmor"},{"full_name":"Bo Tran"},{"full_name":"Cy Ode"},{"full_name":"Di Ray"}]})");
      header->resize(width, 240);
      QApplication::processEvents();
      // The width is applied first, then the height is taken from what the layout needs at that
      // width, but never below 180, so a wrapped title is not cut off in the image.
      header->resize(width, std::max(180, header->layout()->totalHeightForWidth(width)));
      QApplication::processEvents();
      QWidget* actions = named(QStringLiteral("paper-actions"));
      ASSERT_NE(actions, nullptr);
      // QRect::right() is x + width - 1, so a row filling a 640 wide parent from 0 ends at 639.
      EXPECT_LE(actions->geometry().right(), header->width()) << "the actions stay inside at " << width;
      test::saveScreen(header.get(), QStringLiteral("paper_header_%1_%2")
                                         .arg(width)
                                         .arg(brightness == Brightness::dark ? "dark" : "light"));
    }
  }
  // The theme belongs to the whole application, so it is put back to light for the tests that run
  // afterwards.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
