/*
 * Scripts the service's answers for one author's profile, builds an AuthorProfileView over them
 * and checks what the view shows and which requests it sends. A test registers its reply first,
 * then calls show(), and waits until loading() turns false before it reads any widget, since the
 * profile arrives through the event loop. Widgets are found by object name in the fixture's
 * window, so those names are part of what is tested. Opened links and close requests are recorded
 * in host.opened and closes instead of acting on the desktop.
 */
#include "desktop/pages/paper_detail/author_profile_dialog.h"

#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The four works cover the cases of a row: W10 and W12 have an id and are not in the project, W11
// is in it already, and the 2022 work has no id to import by. The ORCID text is also what the
// wrong-digit test searches for and replaces, so the two must stay alike.
const char* kProfile = R"({"found": true, "name": "Ada Velmor Quin Ruiz", "position": 1, "author_count": 4,
  "affiliation": "Institute of Things", "orcid": "https://orcid.org/0000-0002-1825-0097",
  "fetched_at": "2026-03-05T10:00:00Z", "works_count": 1200, "cited_by_count": 45000, "h_index": 61,
  "in_project": 2, "interests": ["Attention", "Sequence models"],
  "works": [
    {"openalex_id": "W10", "title": "First work", "venue": "ICML", "year": 2024, "cited_by": 1500},
    {"openalex_id": "W11", "title": "Second work", "year": 2023, "in_project_paper_id": 5},
    {"title": "No id work", "year": 2022},
    {"openalex_id": "W12", "title": "Third work", "year": 2021}]})";

class AuthorProfileTest : public test::PaperContentTest {
 protected:
  // The default subject sits at position 1, which is the number in the registered path
  // /papers/1/authors/1/profile; another position needs its own reply.
  AuthorProfileView* show(bool canAdd = true,
                          AuthorProfileSubject author = {.position = 1, .name = "Ada Velmor"}) {
    AuthorProfileView::Inputs inputs{.author = author, .canAdd = canAdd};
    inputs.openWeb = [this](const QUrl& url) { host.opened.append(url); };
    inputs.close = [this] { ++closes; };
    auto* view = new AuthorProfileView(paper(), std::move(inputs));
    return place(view, 640, 900);
  }
  template <class T = QWidget>
  T* named(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  QString text(const char* name) const {
    auto* label = named<TextLabel>(name);
    return label ? label->text() : QStringLiteral("<none>");
  }
  QList<QWidget*> works() const { return window->findChildren<QWidget*>(QStringLiteral("author-work")); }
  int closes = 0;
};

TEST_F(AuthorProfileTest, AFoundProfileShowsItsFiguresInterestsAndWorks) {
  service.on("GET", api("/papers/1/authors/1/profile"), FixtureReply::json(200, kProfile));
  auto* view = show();
  // This and the two checks below come before the wait, so they see the view while its reply is
  // still outstanding.
  EXPECT_TRUE(view->loading());
  EXPECT_NE(named("author-placeholder"), nullptr) << "the byline waits for the profile";
  EXPECT_EQ(view->footNote(), "") << "no foot note while loading";
  ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }));
  EXPECT_EQ(text("author-name"), "Ada Velmor Quin Ruiz");
  // The loaded name has four words, yet the badge holds two letters: the A and V of its first two.
  EXPECT_EQ(named<QWidget>("author-initials")->accessibleName(), "AV");
  EXPECT_EQ(text("author-byline"), "Author 1 of 4 on this paper");
  EXPECT_EQ(text("author-affiliation"), "Institute of Things");
  EXPECT_EQ(named<QWidget>("author-note")->accessibleName(), "FIRST AUTHOR");
  QStringList values;
  // The values are compared as one list, so their order counts as well: works, citations, h-index,
  // papers in the project. 1200 must read "1,200".
  for (auto* v : window->findChildren<TextLabel*>(QStringLiteral("author-stat-value"))) values << v->text();
  EXPECT_EQ(values, (QStringList{"1,200", "45,000", "61", "2"}));
  EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("author-interest")).size(), 2);
  // An ASSERT, because the lines below index into this list.
  ASSERT_EQ(works().size(), 4);
  EXPECT_NE(works()[0]->findChild<DButton*>(QStringLiteral("author-work-add")), nullptr);
  EXPECT_NE(works()[1]->findChild<TextLabel*>(QStringLiteral("author-in-project")), nullptr);
  EXPECT_EQ(works()[2]->findChild<DButton*>(QStringLiteral("author-work-add")), nullptr) << "no id, no Add";
  EXPECT_EQ(view->footNote(), "RECORD FROM OPENALEX \u00B7 FETCHED 5 MAR 2026");
  EXPECT_EQ(works()[0]->findChild<DButton*>(QStringLiteral("author-work-add"))->toolTip(),
            "Add to the library. It is processed from the project owner\u2019s balance.")
      << "no price list: no price made up";

  test::click(named<DLink>("author-orcid"));
  EXPECT_EQ(host.opened, QList<QUrl>{QUrl("https://orcid.org/0000-0002-1825-0097")});
  test::click(named<DButton>("author-done"));
  test::click(named<DIconButton>("author-close"));
  // Done and the close button each call inputs.close once, which gives 2.
  EXPECT_EQ(closes, 2);
  settle();
}

TEST_F(AuthorProfileTest, AWrongOrcidNeverBecomesALink) {
  std::string body = kProfile;
  // The id is 19 characters long: four groups of four digits and three hyphens. Its first fifteen
  // digits give 7 as the check digit (the running sum ends at 1314, 1314 mod 11 is 5, and 12 - 5 =
  // 7), so the 8 put here cannot be right.
  body.replace(body.find("0000-0002-1825-0097"), 19, "0000-0002-1825-0098");
  service.on("GET", api("/papers/1/authors/1/profile"), FixtureReply::json(200, body));
  auto* view = show();
  ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }));
  EXPECT_EQ(named("author-orcid"), nullptr) << "a bad check digit is no ORCID id";
  settle();
}

TEST_F(AuthorProfileTest, AddedWorksAreQueuedOnceAndCountedInTheFoot) {
  service.on("GET", api("/papers/1/authors/1/profile"), FixtureReply::json(200, kProfile));
  FixtureReply held = FixtureReply::json(201, R"({"id": 80, "title": "First work"})");
  // The reply is held until service.release(), which leaves time to look at the busy button and to
  // click it again.
  held.stallBeforeHeaders = true;
  service.on("POST", api("/projects/p1/papers/import"), held);
  auto* view = show();
  ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }));
  auto* add = works()[0]->findChild<DButton*>(QStringLiteral("author-work-add"));
  test::click(add);
  // Looked up again, as the click may have redrawn the row and the earlier pointer may be out of
  // date.
  add = works()[0]->findChild<DButton*>(QStringLiteral("author-work-add"));
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->isBusy());
  // A second click while the import runs; the request count must stay at 1.
  test::click(add);
  ASSERT_TRUE(
      test::waitUntil([&] { return service.requestsTo(api("/projects/p1/papers/import")).size() == 1; }));
  service.release();
  // Works are remembered by their OpenAlex id, W10, and not by the 80 the import answered with.
  ASSERT_TRUE(test::waitUntil([&] { return view->added() == QList<QString>{"W10"}; }));
  EXPECT_NE(works()[0]->findChild<PaperPill*>(), nullptr);
  EXPECT_EQ(works()[0]->findChild<PaperPill*>()->options().label, "QUEUED");
  EXPECT_EQ(view->footNote(), "1 QUEUED FOR PROCESSING");
  // Counted again after the answer, so a second request that was merely late would show up here.
  EXPECT_EQ(service.requestsTo(api("/projects/p1/papers/import")).size(), 1U);
  settle();
}

TEST_F(AuthorProfileTest, WhatIsShownWhenThereIsNoSureProfile) {
  struct Case {
    int status;
    const char* body;
    const char* message;
    bool retry;
  };
  // An unavailable answer and a 500 share one message and offer a retry; a 404 and a plain "not
  // found" do not, as asking again would not help. The 500 case must stay last: the steps after
  // the loop use the retry button it leaves behind.
  const Case cases[] = {
      {200, R"({"found": false, "unavailable": true, "name": "Ada"})",
       "OpenAlex could not be reached, and no earlier copy of this profile is saved.", true},
      {200, R"({"found": false, "name": "Ada"})",
       "OpenAlex has no profile that is surely this author, so only what this paper records is shown.",
       false},
      {404, R"({"error": {"code": "not_found", "message": "No such author"}})",
       "This author is no longer listed at this place on the paper. Close this and open the name again.",
       false},
      {500, R"({"error": {"code": "internal"}})",
       "OpenAlex could not be reached, and no earlier copy of this profile is saved.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    service.on("GET", api("/papers/1/authors/2/profile"), FixtureReply::json(c.status, c.body));
    // The old window goes first, with the view in it, and then detail is disposed, so each case
    // starts with a view of its own. The check covers a detail that is not there yet.
    window.reset();
    if (detail) detail->dispose();
    auto* view = show(true, {.position = 2, .name = "", .affiliation = std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }));
    EXPECT_EQ(view->message(), QString::fromUtf8(c.message));
    EXPECT_EQ(named("author-retry") != nullptr, c.retry);
    settle();
  }
  // The view of the last case is still open here, made with an empty name and no affiliation.
  EXPECT_EQ(text("author-affiliation"), "Affiliation not listed");
  EXPECT_EQ(named<QWidget>("author-initials")->accessibleName(), "") << "an empty name has an empty badge";
  // The same path now answers with a full profile, so the retry has to replace the failure by the
  // four works.
  service.on("GET", api("/papers/1/authors/2/profile"), FixtureReply::json(200, kProfile));
  test::click(named<DButton>("author-retry"));
  ASSERT_TRUE(test::waitUntil([&] { return works().size() == 4; }));
  settle();
}

TEST_F(AuthorProfileTest, ScreensLightAndDark) {
  service.on("GET", api("/papers/1/authors/1/profile"), FixtureReply::json(200, kProfile));
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The theme is set before the view is built, so the whole view is made under it.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    window.reset();
    if (detail) detail->dispose();
    auto* view = show();
    ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }));
    // The window is fitted to the content's own height plus 20 pixels, and the events are
    // processed so that the new layout is in place before the picture is saved.
    window->resize(640, view->sizeHint().height() + 20);
    QCoreApplication::processEvents();
    test::saveScreen(
        window.get(),
        QStringLiteral("author_profile_%1").arg(brightness == Brightness::dark ? "dark" : "light"));
    settle();
  }
  // The theme belongs to the application, so light is put back for whatever runs next in the same
  // process.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
