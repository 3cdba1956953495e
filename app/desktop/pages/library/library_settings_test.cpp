/*
 * Checks that the note and the switches agree for each mix of project record, role and connection.
 * A real controller runs against a canned settings reply, with a real view on top. The session and
 * the connection are set up before the controller is made, and the load is awaited before anything
 * is compared.
 */
#include "desktop/pages/library/library_settings.h"

#include <gtest/gtest.h>

#include "desktop/widgets/d_controls.h"
#include "features/library/library_settings_controller.h"
#include "features/library/library_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

// One state of the session, with the project record as JSON text, and what the dialog should then
// say and allow.
struct SettingsNoteCase {
  const char* name;
  std::optional<std::string> project;  // none: the session has no project record yet
  bool offline;
  std::optional<QString> note;
  bool togglesEnabled;  // once the settings have answered
};

class LibrarySettingsNotes : public LibraryControllerTest,
                             public ::testing::WithParamInterface<SettingsNoteCase> {};

// The toggles are off for a reason the dialog gives; only an editor online
// with the settings loaded may change them.
TEST_P(LibrarySettingsNotes, SayWhyTheTogglesCannotBeChanged) {
  const SettingsNoteCase& c = GetParam();
  // The settings object is empty, so no case depends on a stored value, only on whether changing
  // is allowed.
  service.on("GET", api("/projects/p1/settings"), FixtureReply::json(200, R"({"version":2,"settings":{}})"));
  if (c.project) session->setProject(Project::fromJson(Json::parse(*c.project)));
  if (c.offline) offline();
  LibrarySettingsController controller(quorvelApi, *app, *session, *library);
  // The view is made before the load, so what is checked below has reached it through the
  // controller's change signal and not just its first drawing.
  LibrarySettingsView view(controller);
  test::await(controller.load());
  // The label shows an empty text for no note, while the function itself returns none; both forms
  // are checked.
  EXPECT_EQ(view.noteText(), c.note.value_or(QString()));
  EXPECT_EQ(librarySettingsNote(controller), c.note);
  EXPECT_EQ(view.togglesEnabled(), c.togglesEnabled);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view.toggle(i)->isEnabled(), c.togglesEnabled) << i;
  // The view is declared after the controller and so is destroyed first, which its reference to
  // the controller requires.
  controller.dispose();
}

// A missing record gives the same note online and offline, so it outranks the connection. The
// archived project is read-only even for its owner. The viewer holds "library.add", which shows
// that a right to add papers does not bring the right to change settings.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySettingsNotes,
    ::testing::Values(
        SettingsNoteCase{"NoProjectRecord", std::nullopt, false,
                         QStringLiteral("The project’s details have not loaded yet, so its library settings "
                                        "cannot be changed."),
                         false},
        SettingsNoteCase{"NoProjectRecordOffline", std::nullopt, true,
                         QStringLiteral("The project’s details have not loaded yet, so its library settings "
                                        "cannot be changed."),
                         false},
        SettingsNoteCase{"EditorOnline", R"({"id":"p1","role":"owner"})", false, std::nullopt, true},
        SettingsNoteCase{"EditorOffline", R"({"id":"p1","role":"owner"})", true,
                         QStringLiteral("Connect to change these shared project settings."), false},
        SettingsNoteCase{"Archived", R"({"id":"p1","role":"owner","is_archived":true})", false,
                         QStringLiteral("This project is archived, so its library settings are read-only."),
                         false},
        SettingsNoteCase{
            "Viewer", R"({"id":"p1","role":"viewer","permissions":["library.add"]})", false,
            QStringLiteral("These are the same for everyone here. Changing them needs permission "
                           "to edit the project."),
            false}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
