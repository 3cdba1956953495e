/*
 * Checks that an open project's pages share the controllers its session keeps, and that a session
 * without its inputs makes none. The fixture signs in, starts the application and opens a session
 * for project "p1", but leaves setControllerInputs to the tests, since one of them needs it
 * uncalled. Sharing is tested by address: what ProjectControllers returns must be the very object
 * existingFeature finds under that type.
 */
#include "features/projects/project_controllers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/ask/ask_controller.h"
#include "features/graph/graph_controller.h"
#include "features/library/library_controller.h"
#include "features/notes/notes_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/projects/project_settings_controller.h"
#include "features/writing/writing_controller.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

// A host that shows nothing and touches no desktop: links count as opened, and a save ends at once
// without a path.
class QuietHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString&, const MessageOptions&) override {}
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
};

// ServiceTest comes first among the bases, so what it holds is built before AppStack is given it.
class ProjectControllersTest : public test::ServiceTest, public test::AppStack {
 protected:
  ProjectControllersTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
  }
  // The session is disposed here, while the application and the host it may refer to still exist.
  void TearDown() override { session->dispose(); }

  QuorvelApi quorvelApi{client};
  QuietHost host;
  // Declared last and so destroyed first, before the facade it was made with.
  std::unique_ptr<ProjectSession> session;
};

// What one page asks for and what the session then keeps under that type.
struct KeptCase {
  const char* name;
  std::function<QObject*(const ProjectControllers&)> ask;
  std::function<QObject*(const ProjectSession&)> kept;
};

// T is deduced from the recipe's return type, so the recipe and the lookup cannot name different
// controllers.
template <class T>
KeptCase keptCase(const char* name, T& (ProjectControllers::*recipe)() const) {
  return {name,
          [recipe](const ProjectControllers& controllers) -> QObject* { return &(controllers.*recipe)(); },
          [](const ProjectSession& session) -> QObject* { return session.existingFeature<T>(); }};
}

TEST_F(ProjectControllersTest, EveryPageGetsTheOneControllerTheSessionKeeps) {
  session->setControllerInputs(*app, host);
  const std::vector<KeptCase> cases{
      keptCase("library", &ProjectControllers::library),
      keptCase("notes", &ProjectControllers::notes),
      keptCase("graph", &ProjectControllers::graph),
      keptCase("project settings", &ProjectControllers::projectSettings),
      keptCase("ask", &ProjectControllers::ask),
      keptCase("writing", &ProjectControllers::writing),
      keptCase("cost quotes", &ProjectControllers::costQuotes),
  };
  for (const KeptCase& c : cases) {
    // Two pages, each with its own view of the session's recipes.
    const ProjectControllers first(*session);
    const ProjectControllers second(*session);
    // The first page's request makes the controller unless an earlier case already led the session
    // to make it.
    QObject* made = c.ask(first);
    EXPECT_EQ(c.ask(second), made) << c.name;
    EXPECT_EQ(c.kept(*session), made) << c.name;
  }
}

TEST_F(ProjectControllersTest, ASessionWithoutItsInputsMakesNoControllerThatNeedsThem) {
  const ProjectControllers controllers(*session);
  EXPECT_THROW((void)controllers.notes(), std::logic_error);
  EXPECT_THROW((void)controllers.library(), std::logic_error);
  // The failed requests must leave nothing half made behind in the session.
  EXPECT_EQ(session->existingFeature<NotesController>(), nullptr);
  EXPECT_EQ(session->existingFeature<LibraryController>(), nullptr);
  // Once given, the same session makes them.
  session->setControllerInputs(*app, host);
  // The same ProjectControllers works now, so the inputs are looked up at the request and not when
  // it is constructed.
  NotesController* made = &controllers.notes();
  EXPECT_EQ(session->existingFeature<NotesController>(), made);
}

}  // namespace
}  // namespace quorvel
