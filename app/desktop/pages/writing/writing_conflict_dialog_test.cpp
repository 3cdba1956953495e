// The conflict dialog over a live session in conflict: a draft of the file's
// first epoch against the file replaced outside the shared editor on the
// scripted service (tests/fixture_service/fixture_collab.h), with the real
// bundle and encrypted store; and the recovery the page runs from it.

#include "desktop/pages/writing/writing_conflict_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/store/local_store_test_fixture.h"
#include "design/kit_test_support.h"
#include "desktop/widgets/d_button.h"
#include "fixture_collab.h"
#include "fixture_service.h"
#include "services/writing_collab_session.h"
#include "widgets/modal_route.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureCollab;
using test::FixtureReply;

const QString kPath = QStringLiteral("chapters/intro.tex");

// Reads the script once and keeps it for the later sessions. If the file cannot be opened, the
// expectation fails in the test that asked first, and later tests get the same empty source
// without a message of their own.
const QString& bundleSource() {
  static const QString source = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }();
  return source;
}

// The temporary failure the tests queue to stand for a service that cannot be reached.
FixtureReply busy() {
  return FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy."}})");
}

// Shapes the reply to a read of the stored file. The version matters to Keep mine: a copy whose
// version differs from the one shown brings the conflict back.
FixtureReply storedFile(const std::string& content, std::int64_t version, const std::string& editor) {
  return FixtureReply::json(
      200, Json{{"content", content}, {"version", version}, {"updated_by_name", editor}}.dump());
}

// Holds one scripted service with the file "Hello" and the sessions opened on it. inConflict leads
// a session into conflict, shown finds the dialog on top, and the tests then act through its
// buttons or on the session itself.
class ConflictDialogTest : public test::LocalStoreTest {
 protected:
  void SetUp() override {
    LocalStoreTest::SetUp();
    kit.SetUp();
    collab.install(service);
    window = std::make_unique<QWidget>();
    window->resize(1000, 760);
    window->show();
    QApplication::setActiveWindow(window.get());
    // The dialogs open over this window, so a test does not start until it is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // Routes are closed first, while their window and sessions still exist. Sessions go before the
    // base class tears down, because they hold raw pointers to the store and the clock.
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    window.reset();
    sessions.clear();
    collab.settle();
    kit.TearDown();
    LocalStoreTest::TearDown();
  }

  // The sessions sit behind unique_ptr, so the returned reference stays valid when a later call
  // makes the vector grow. Passing no account gives a session that stores no draft on this
  // computer.
  WritingCollabSession& openSession(std::optional<QString> account = QStringLiteral("u1")) {
    WritingCollabSession::Inputs in;
    in.accountId = std::move(account);
    in.api = &api;
    in.bridge = YjsBridge::fromSource(bundleSource());
    in.store = store.get();
    // The event stream is a stub that never delivers anything, so a session learns of outside
    // changes only by opening, syncing or running an operation.
    in.events = [](QObject*, std::function<void(const SseEvent&)>, std::function<void()>) {};
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    in.clock = &clock;
    sessions.push_back(std::make_unique<WritingCollabSession>(std::move(in)));
    test::await(sessions.back()->open());
    return *sessions.back();
  }

  // A session reopened in conflict: its draft " mine" of the first epoch
  // against the file replaced by "Replaced"; `copy` answers the read of the
  // stored file the session then makes on its own, which is awaited until
  // `content` and `editor` show.
  WritingCollabSession& inConflict(const FixtureReply& copy, const QString& content, const QString& editor) {
    // The first session exists to leave a draft behind. Its updates are answered with 503, so the
    // edit at position 5, the end of "Hello", makes "Hello mine" locally and does not reach the
    // file.
    auto& first = openSession();
    collab.fail("update", {busy(), busy(), busy(), busy()});
    first.localEdit(5, 0, QStringLiteral(" mine"));
    // Its draft is written once the batch window ends.
    clock.advance(CollabDraftKeeper::kBatchWindow);
    // The draft must be in the store before the session closes, or the next one would find nothing
    // to conflict with.
    EXPECT_TRUE(test::waitUntil([&] { return first.storedLocally(); }));
    test::await(first.close(false));
    // The file is replaced and the reply queued before the second session opens, because opening
    // is what finds the conflict and starts the read of the stored file.
    collab.replaceFile("Replaced");
    collab.fail("file", {copy});
    auto& next = openSession();
    EXPECT_EQ(next.state(), CollabState::conflict);
    // The state is already conflict when open returns, but the server copy arrives later. Waiting
    // for both content and editor name keeps the tests from racing that read.
    EXPECT_TRUE(test::waitUntil([&] {
      return next.serverCopy() == content && next.serverEditorName().value_or(QString()) == editor;
    }));
    return next;
  }
  WritingCollabSession& inConflict() {
    // The version the file takes when it is replaced.
    return inConflict(storedFile("Replaced", collab.version() + 1, "Ada"), QStringLiteral("Replaced"),
                      QStringLiteral("Ada"));
  }

  // Looks under the account openSession uses by default, so it sees nothing of a session opened
  // without an account.
  QList<Json> drafts() {
    return test::await(
        store->writingDrafts(QStringLiteral("u1"), QStringLiteral("w1"), QStringLiteral("f1")));
  }
  // Looks in the topmost route and gives null when none is open or it holds no conflict dialog.
  // Call it again after each answer, since asking again builds a new dialog.
  static ConflictDialog* shown() {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last()->findChild<ConflictDialog*>();
  }

  // Members are built in this order and destroyed in reverse: the client needs the service's
  // origin, the API needs the client, and the sessions go before both.
  test::KitSetup kit;
  FixtureCollab collab{"w1", "f1", "Hello"};
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  WritingApi api{client};
  std::vector<std::unique_ptr<WritingCollabSession>> sessions;
  std::unique_ptr<QWidget> window;
};

// Spells the wording out again instead of calling conflictExplanation, so a change to the dialog's
// text makes these tests fail.
QString tail(bool storedLocally) {
  return QStringLiteral(" outside the shared editor. ") +
         (storedLocally ? QStringLiteral("Your draft is kept on this computer.")
                        : QStringLiteral("Keep this file open until your draft is saved.")) +
         QStringLiteral(
             " Compare the copies below. Reload discards this draft; Keep mine replaces the server "
             "copy with your draft.");
}

// shownEditor is the name the dialog should print, which differs from editor where the service
// sends an empty one.
struct CopyCase {
  const char* name;
  std::string content;
  std::string editor;
  QString shownEditor;
};

class ConflictDialogCopyTest : public ConflictDialogTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(ConflictDialogCopyTest, ShowsTheDraftAndTheServerCopyAsPlainText) {
  const CopyCase& each = GetParam();
  const QString content = QString::fromStdString(each.content);
  auto& session =
      inConflict(storedFile(each.content, 2, each.editor), content, QString::fromStdString(each.editor));
  // Built without a route or parent: the texts are filled in by the constructor, so nothing has to
  // be shown or opened.
  ConflictDialog dialog(&session, kPath);
  EXPECT_EQ(dialog.explanation(), each.shownEditor + QStringLiteral(" changed ") + kPath + tail(true));
  EXPECT_EQ(dialog.mineText(), QStringLiteral("Hello mine"));
  EXPECT_EQ(dialog.serverText(), content);
  // The label reads rich text for the path's face alone: what came from
  // outside is escaped, never markup.
  const QString shown = dialog.findChild<QLabel*>(QStringLiteral("conflict-explanation"))->text();
  // In the markup case the label's source must hold "&lt;img src=/dev/zero&gt;" and no "<img",
  // while explanation still returns the name unescaped.
  EXPECT_TRUE(shown.contains(each.shownEditor.toHtmlEscaped())) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("<img"))) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Copies, ConflictDialogCopyTest,
    ::testing::Values(CopyCase{"named", "Replaced", "Grace Hopper", QStringLiteral("Grace Hopper")},
                      CopyCase{"unnamed", "Changed by hand", "", QStringLiteral("Someone")},
                      CopyCase{"markup", "<b>x</b>", "<img src=/dev/zero>",
                               QStringLiteral("<img src=/dev/zero>")}),
    [](const ::testing::TestParamInfo<CopyCase>& copy) { return std::string(copy.param.name); });

// Without an account nothing is stored on this computer, and with the service
// unreachable the stored file's copy never loads: the dialog says both.
TEST_F(ConflictDialogTest, AnUnstoredDraftAndAnUnloadedCopyAreSaidSo) {
  auto& session = openSession(std::nullopt);
  session.localEdit(0, 0, QStringLiteral("Y"));
  collab.replaceFile("Outside");
  collab.fail("file", {busy()});
  // The sync fails because the file was replaced under the unsent edit, and this is what puts the
  // session in conflict.
  EXPECT_FALSE(test::await(session.sync()));
  ASSERT_EQ(session.state(), CollabState::conflict);
  // Waits until the session has asked for the stored file, so the queued 503 is the answer to that
  // read and the placeholder is tested after a real attempt.
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo("/api/v1/writings/w1/files/f1").empty(); }));
  ConflictDialog dialog(&session, QString());
  EXPECT_EQ(dialog.explanation(), QStringLiteral("Someone changed ") + tail(false));
  EXPECT_EQ(dialog.mineText(), QStringLiteral("YHello"));
  EXPECT_EQ(dialog.serverText(), QStringLiteral("Connect to load the server copy."));
}

TEST_F(ConflictDialogTest, FollowsTheSessionWhenKeepMineFindsANewerCopy) {
  auto& session = inConflict();
  ConflictDialog dialog(&session, kPath);
  ASSERT_EQ(dialog.serverText(), QStringLiteral("Replaced"));
  // Keep mine reads the stored file again before writing. This reply gives version 9 instead of
  // the copy on show, so the session stays in conflict and takes over the newer text.
  collab.fail("file", {storedFile("Newer", 9, "Grace")});
  test::await(session.keepMine());
  EXPECT_EQ(session.state(), CollabState::conflict);
  // The test never calls refresh: the dialog has followed the session's signals, and the editor
  // has changed from Ada to Grace with the copy.
  EXPECT_EQ(dialog.serverText(), QStringLiteral("Newer"));
  EXPECT_EQ(dialog.explanation(), QStringLiteral("Grace changed ") + kPath + tail(true));
  // An edit in conflict goes into the draft and the dialog's copy of it.
  session.localEdit(0, 0, QStringLiteral(">"));
  EXPECT_EQ(dialog.mineText(), QStringLiteral(">Hello mine"));
}

TEST_F(ConflictDialogTest, EachButtonClosesWithItsChoiceAndAGoneSessionWithNone) {
  auto& session = inConflict();
  const struct {
    const char* button;
    std::optional<ConflictChoice> choice;
  } cases[] = {
      {"later", std::nullopt},
      {"keepMine", ConflictChoice::keepMine},
      {"reload", ConflictChoice::reload},
  };
  // One session serves all three rounds, which works because askConflictChoice only returns the
  // answer and runs nothing on the session.
  for (const auto& each : cases) {
    SCOPED_TRACE(each.button);
    auto asking = askConflictChoice(window.get(), &session, kPath);
    ASSERT_TRUE(test::waitUntil([] { return shown() != nullptr; }));
    ConflictDialog* dialog = shown();
    const QStringList labels{dialog->laterButton()->label(), dialog->keepMineButton()->label(),
                             dialog->reloadButton()->label()};
    EXPECT_EQ(labels, (QStringList{"Decide later", "Keep mine", "Reload their version"}));
    // Compared through std::string, so the names match by content and not by the address of the
    // literals.
    DButton* button = each.button == std::string("later")      ? dialog->laterButton()
                      : each.button == std::string("keepMine") ? dialog->keepMineButton()
                                                               : dialog->reloadButton();
    test::click(button);
    EXPECT_EQ(test::await(std::move(asking)), each.choice);
  }
  EXPECT_EQ(session.state(), CollabState::conflict) << "choosing alone changes nothing";

  auto asking = askConflictChoice(window.get(), &session, kPath);
  ASSERT_TRUE(test::waitUntil([] { return shown() != nullptr; }));
  // Destroys the session under the open dialog, which must close itself and answer with none. The
  // session reference is dangling from here on.
  sessions.clear();
  EXPECT_EQ(test::await(std::move(asking)), std::nullopt);
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
}

TEST_F(ConflictDialogTest, KeepMineAsksAgainWhileTheFileChangedAgainAndReloadEndsIt) {
  auto& session = inConflict();
  QStringList errors;
  auto recovering = recoverConflictedDraft(window.get(), &session, kPath,
                                           [&](const QString& message) { errors << message; });
  ASSERT_TRUE(test::waitUntil([] { return shown() != nullptr; }));
  // Queued before the click, because Keep mine reads the file as soon as it starts.
  collab.fail("file", {storedFile("Newer", 9, "Grace")});
  test::click(shown()->keepMineButton());
  // Asked again, over the newer copy; nothing was written.
  ASSERT_TRUE(test::waitUntil([] { return shown() && shown()->serverText() == QStringLiteral("Newer"); }));
  // The service's real content is still the first replacement; "Newer" was a single scripted
  // reply, so reloading below ends on "Replaced".
  EXPECT_EQ(collab.content(), "Replaced");
  test::click(shown()->reloadButton());
  test::await(std::move(recovering));
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(session.state(), CollabState::saved);
  EXPECT_EQ(session.text(), QStringLiteral("Replaced"));
  // Reloading discards the draft from the store as well, so a later session would not find it and
  // fall into conflict again.
  EXPECT_TRUE(drafts().isEmpty());
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
}

TEST_F(ConflictDialogTest, KeepMineWritesTheDraftOverTheFile) {
  auto& session = inConflict();
  QStringList errors;
  auto recovering = recoverConflictedDraft(window.get(), &session, kPath,
                                           [&](const QString& message) { errors << message; });
  ASSERT_TRUE(test::waitUntil([] { return shown() != nullptr; }));
  // No reply is queued here, so the read finds the real file at the version inConflict announced.
  // The copy shown is current, and the draft is written over it.
  test::click(shown()->keepMineButton());
  test::await(std::move(recovering));
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(collab.content(), "Hello mine");
  EXPECT_EQ(session.state(), CollabState::saved);
  EXPECT_TRUE(drafts().isEmpty());
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty()) << "not asked again once resolved";
}

TEST_F(ConflictDialogTest, AFailedKeepMineIsReportedAndKeepsTheDraft) {
  auto& session = inConflict();
  QStringList errors;
  auto recovering = recoverConflictedDraft(window.get(), &session, kPath,
                                           [&](const QString& message) { errors << message; });
  ASSERT_TRUE(test::waitUntil([] { return shown() != nullptr; }));
  // A refusal rather than a newer copy: the session cannot go on, and the recovery must stop and
  // report instead of asking again.
  collab.fail("file",
              {FixtureReply::json(403, R"({"error": {"code": "forbidden", "message": "No access."}})")});
  test::click(shown()->keepMineButton());
  test::await(std::move(recovering));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_FALSE(errors.front().isEmpty());
  // The failed attempt costs nothing: the conflict stands and the stored draft is still there for
  // another try.
  EXPECT_EQ(session.state(), CollabState::conflict);
  EXPECT_FALSE(drafts().isEmpty());
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty()) << "the error shows as a toast, not another dialog";
}

}  // namespace
}  // namespace quorvel
