/*
 * Drives the poster tab against a scripted service and checks what it shows, sends and offers. The
 * fixture builds a session, a library and a detail controller for paper 7, and scripts an empty
 * attachment list; tests that need a poster script another answer for the same path. make puts a
 * new tab in a stage window, and settle lets requests and deferred deletions finish before a test
 * reads the view, the recorded requests or the toasts. The tab works on the fixture's controller,
 * so the stage has to go before that controller does.
 */
#include "desktop/pages/paper_detail/paper_poster_tab.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include "data/pdf/pdf_fixture.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/paper_files_tab.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/library/library_controller.h"
#include "features/paper/paper_detail_controller.h"
#include "models/project.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

TEST(PosterTexts, UploadShareIsAWholePercentRoundedHalfAwayFromZero) {
  // Halves go up: 0.005 is half a percent and reads 1%, where rounding to even would give 0%.
  // Shares outside 0 to 1 are held at the ends, so 1.4 reads 100% and -0.2 reads 0%.
  const struct {
    double fraction;
    const char* text;
  } cases[] = {{0.555, "56%"}, {0, "0%"}, {0.005, "1%"}, {0.994, "99%"}, {1.4, "100%"}, {-0.2, "0%"}};
  for (const auto& c : cases)
    EXPECT_EQ(uploadPercentText(c.fraction), QString::fromUtf8(c.text)) << c.fraction;
}

TEST(PosterTexts, TheRemovalNamesThePosterOrAFile) {
  // The attachment carries no name, so the sentence has to start with the fallback word "File".
  const PaperAttachment unnamed(std::make_shared<const Json>(Json{{"id", "a1"}, {"role", "poster"}}));
  EXPECT_EQ(posterRemovalMessage(unnamed),
            "File is removed from this paper for everyone in the project, and deleted for good. It cannot be "
            "brought back.");
}

// Encodes a real PNG in memory, so the tab's decoder has genuine data to work on and the pixel
// size can be checked afterwards.
QByteArray pngBytes(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::darkMagenta);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The two pages have opposite shapes, so a height alone tells which one was laid out: at 300 wide
// the first is 600 high and the second would be 150.
QByteArray twoPagePdf() {
  test::FixturePdf pdf;
  pdf.pages.append(test::FixturePage{QSizeF(400, 800), 0, {test::FixtureText{40, 700, 24, "Poster"}}});
  pdf.pages.append(test::FixturePage{QSizeF(800, 400), 0, {test::FixtureText{40, 300, 24, "Second"}}});
  return test::makePdf(pdf);
}

// The argument is pasted in as raw JSON, so it must be a complete array, brackets included.
std::string filesJson(const char* attachments) {
  return std::string(R"({"main": null, "attachments": )") + attachments + "}";
}

class PaperPosterTabTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    signIn();
    // The id inside the project and the last argument have to name the same project, p1.
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", "owner"}}), "p1");
    session->setControllerInputs(*app, *locator);
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    controller = std::make_unique<PaperDetailController>(
        quorvelApi, *app, *locator, *library,
        Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}}), *session);
    // A later service.on for the same method and path takes the place of this answer, which is how
    // tests bring in a poster.
    service.on("GET", api("/papers/7/attachments"), FixtureReply::json(200, filesJson("[]")));
  }
  void TearDown() override {
    // The tab refers to the controller, so it is taken down first. The library and the session are
    // only disposed here; their memory goes with the fixture's members.
    stage.reset();
    controller->dispose();
    controller.reset();
    library->dispose();
    session->dispose();
  }
  // Treat the returned reference as dead after stage.reset() or another make. The new tab is built
  // before the assignment drops the old stage, so a test that wants one tab at a time resets the
  // stage first.
  PaperPosterTab& make(bool canEdit = true, int width = 880) {
    auto* tab = new PaperPosterTab({.controller = *controller, .canEdit = canEdit});
    stage = std::make_unique<test::Stage>(tab, QSize(width, 900));
    locator->provideTo(stage->window());
    return *tab;
  }
  void settle() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
    // checks still run.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    // processEvents does not carry out deleteLater at this level, so the deferred deletions are
    // sent by hand. Without this, widgets of a replaced body could still turn up in findChildren.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  // The file is closed when `out` leaves scope, so its bytes are on disk before a caller uses the
  // path. Writing the same name twice replaces the content and gives the same path.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(folder.path()).filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
  }
  // Listing and uploading share one path, so the method has to be compared as well.
  std::size_t count(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : service.requestsTo(api(path)))
      if (request.method == method) ++n;
    return n;
  }
  // findChildren goes through the whole tree and does not look at visibility, so hidden labels are
  // included.
  static QStringList texts(const QWidget* root) {
    QStringList out;
    for (const auto* label : root->findChildren<TextLabel*>()) out.append(label->text());
    return out;
  }

  QTemporaryDir folder;
  // Declared in order of dependence: the library takes the session, the controller takes both, and
  // the staged tab takes the controller. Destruction runs the other way round.
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailController> controller;
  std::unique_ptr<test::Stage> stage;
};

TEST_F(PaperPosterTabTest, WithoutAPosterEditorsGetADropZoneAndOthersAMessage) {
  FixtureReply slow = FixtureReply::json(200, filesJson("[]"));
  // The answer is held back before its headers, which keeps the tab in its loading view until
  // service.release(). Calling settle before that would wait for an exchange that cannot end.
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/papers/7/attachments"), slow);
  PaperPosterTab& tab = make(true);
  EXPECT_EQ(tab.view(), PaperPosterTab::View::loading);
  EXPECT_TRUE(texts(tab.content()).contains("Loading the poster\u2026"));
  service.release();
  settle();
  EXPECT_EQ(tab.view(), PaperPosterTab::View::dropZone);
  auto* zone = tab.content()->findChild<PaperDropZone*>(QStringLiteral("poster-drop-zone"));
  ASSERT_NE(zone, nullptr) << "the files tab's drop zone, configured for a poster";
  EXPECT_EQ(zone->options().title, "No poster attached");
  EXPECT_EQ(zone->options().subtitle, "Drop a PNG or PDF poster to keep it beside the paper.");
  EXPECT_TRUE(zone->tappable());
  // A click picks one poster file of the offered kinds and attaches it.
  platform.pickAnswers = {{}};
  // The empty answer scripted above plays a picker closed without a choice, so the click has to
  // end with no POST.
  test::click(zone);
  settle();
  EXPECT_EQ(count("POST", "/papers/7/attachments"), 0u) << "a cancelled pick attaches nothing";

  stage.reset();
  PaperPosterTab& readOnly = make(false);
  settle();
  EXPECT_EQ(readOnly.view(), PaperPosterTab::View::readOnly);
  EXPECT_EQ(readOnly.content()->findChild<QWidget*>(QStringLiteral("poster-drop-zone")), nullptr);
  // The reader's message is the same widget class as the drop zone but lacks its object name, so
  // it is looked up by type alone.
  auto* message = readOnly.content()->findChild<PaperDropZone*>();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->options().subtitle, "When someone attaches a poster to this paper, it shows here.");
  EXPECT_FALSE(message->tappable()) << "nothing to pick or drop for a reader";
  // Besides ignoring clicks, the message must not pass for a control: it is announced as plain
  // text and shows no pointing hand.
  EXPECT_EQ(message->accessibleRole(), QAccessible::StaticText);
  EXPECT_NE(message->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(PaperPosterTabTest, OnlyTheFirstDroppedFileIsAttachedAndOnlyPostersOfAKnownKind) {
  service.on("POST", api("/papers/7/attachments"),
             FixtureReply::json(200, R"({"id":"n1","name":"poster.png","kind":"image","role":"poster"})"));
  PaperPosterTab& tab = make();
  settle();
  // The first file alone decides. notes.txt is refused with a toast, and the valid poster.png
  // behind it is not taken in its place.
  tab.attach({file("notes.txt", "plain"), file("poster.png", pngBytes({20, 20}))});
  settle();
  EXPECT_EQ(count("POST", "/papers/7/attachments"), 0u);
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().last().message, "A poster has to be a PDF or an image.");

  // All three would do as posters, so a single POST shows that the tab limits the number and not
  // the kind check.
  tab.attach({file("poster.png", pngBytes({20, 20})), file("second.png", pngBytes({20, 20})),
              file("third.pdf", twoPagePdf())});
  settle();
  const auto sent = service.requestsTo(api("/papers/7/attachments"));
  // The requests to this path include the GETs of the list, so the uploads are sorted out before
  // counting.
  std::vector<test::RecordedRequest> posts;
  for (const auto& request : sent)
    if (request.method == "POST") posts.push_back(request);
  ASSERT_EQ(posts.size(), 1u);
  std::map<std::string, std::string> parts;
  // A file part is recorded by its filename and a plain field by its content, so parts["role"]
  // holds the text that was sent.
  for (const auto& part : posts[0].parts)
    parts[part.name] = part.filename.empty() ? part.content : part.filename;
  EXPECT_EQ(parts["role"], "poster");
  bool sentFirst = false;
  // Looks for the filename in any part, so the check does not depend on what the file's form field
  // is called.
  for (const auto& part : posts[0].parts) sentFirst = sentFirst || part.filename == "poster.png";
  EXPECT_TRUE(sentFirst) << "the first dropped file is the one sent";
}

TEST_F(PaperPosterTabTest, AnUploadUnderWayShowsItsProgressEvenOverAPoster) {
  service.on(
      "GET", api("/papers/7/attachments"),
      FixtureReply::json(200, filesJson(R"([{"id":"a1","name":"p.png","kind":"image","role":"poster"}])")));
  service.on("GET", api("/papers/7/attachments/a1/file"),
             FixtureReply::bytes(200, pngBytes({30, 20}).toStdString(), "image/png"));
  FixtureReply slow = FixtureReply::json(200, R"({"id":"n1","name":"data.pdf","kind":"pdf"})");
  // The upload is held open so that its progress view can be seen; an instant answer could pass
  // through it unnoticed.
  slow.stallBeforeHeaders = true;
  service.on("POST", api("/papers/7/attachments"), slow);
  PaperPosterTab& tab = make();
  settle();
  ASSERT_EQ(tab.view(), PaperPosterTab::View::poster);
  // From the files tab: any upload of the paper shows here.
  controller->fileActions().upload({file("data.pdf", twoPagePdf())});
  // Waits for the view itself, since settle cannot finish while the upload is stalled.
  ASSERT_TRUE(test::waitUntil([&] { return tab.view() == PaperPosterTab::View::attaching; }));
  EXPECT_TRUE(texts(tab.content()).contains("Attaching data.pdf"));
  // Searched through the accessibility tree, so this also proves that the bar is announced with
  // the name of the file.
  auto* bar =
      test::findAccessible(stage->window(), QAccessible::ProgressBar, QStringLiteral("Uploading data.pdf"));
  ASSERT_NE(bar, nullptr);
  service.release();
  settle();
  // The list still answers with a1 alone, so the poster has to come back once the upload is over.
  EXPECT_EQ(tab.view(), PaperPosterTab::View::poster);
}

TEST_F(PaperPosterTabTest, AnImagePosterIsFetchedOnceAcrossRebuildsAndRemovedOnlyWhenConfirmed) {
  // The poster comes second and is marked only by its role, so a tab that took the first
  // attachment would ask for a0. It has no name either, which brings out the fallback "File"
  // below.
  service.on("GET", api("/papers/7/attachments"),
             FixtureReply::json(200, filesJson(R"([{"id":"a0","name":"slides.pdf","kind":"pdf"},
               {"id":"a1","kind":"image","role":"poster"}])")));
  service.on("GET", api("/papers/7/attachments/a1/file"),
             FixtureReply::bytes(200, pngBytes({300, 200}).toStdString(), "image/png"));
  service.on("DELETE", api("/papers/7/attachments/a1"), FixtureReply::json(200, "{}"));
  PaperPosterTab& tab = make(true, 640);
  settle();
  ASSERT_EQ(tab.view(), PaperPosterTab::View::poster);
  ASSERT_TRUE(test::waitUntil([&] { return tab.posterView()->state() == PosterView::State::ready; }));
  // The picture keeps the 300 by 200 pixels it was decoded with, although the tab is 640 wide.
  EXPECT_EQ(tab.posterView()->picture().size(), QSize(300, 200));
  EXPECT_EQ(tab.posterView()->accessibleFallbackName(), "Poster: File");
  // Asks for the list again, which brings the same a1. Its bytes must be reused, so the count of
  // file requests stays at 1.
  test::await(controller->loadFiles(true));
  settle();
  EXPECT_EQ(count("GET", "/papers/7/attachments/a1/file"), 1u) << "the same poster is not fetched again";
  EXPECT_EQ(tab.posterView()->state(), PosterView::State::ready);

  QStringList tooltips;
  for (auto* button : tab.content()->findChildren<DIconButton*>())
    tooltips.append(button->accessibleFallbackName());
  // The order matters to the rest of the test, which takes the last button as the one that
  // removes.
  EXPECT_EQ(tooltips, (QStringList{"Download File", "Remove the poster from this paper"}));
  DIconButton* remove = tab.content()->findChildren<DIconButton*>().last();
  // Cancelling the confirmation changes nothing.
  test::click(remove);
  ModalRoute* route = nullptr;
  // The dialog may open some turns after the click, so the lambda stores the route as soon as the
  // window has one.
  ASSERT_TRUE(test::waitUntil([&] { return (route = stage->window()->findChild<ModalRoute*>()); }));
  route->close();
  QCoreApplication::processEvents();
  settle();
  EXPECT_EQ(count("DELETE", "/papers/7/attachments/a1"), 0u);
  // Confirming removes it.
  remove = tab.content()->findChildren<DIconButton*>().last();
  // The button was looked up again because settling may have rebuilt the body and deleted the
  // earlier one.
  test::click(remove);
  // The route closed above may still be a child of the window, so the wait accepts only one that
  // is open.
  ASSERT_TRUE(test::waitUntil(
      [&] { return (route = stage->window()->findChild<ModalRoute*>()) && !route->isClosed(); }));
  DButton* confirm = nullptr;
  // Found by its label, so the test does not depend on the order of the dialog's buttons.
  for (auto* button : route->findChildren<DButton*>())
    if (button->label() == "Remove poster") confirm = button;
  ASSERT_NE(confirm, nullptr);
  test::click(confirm);
  // Waits for the request itself, because settle could return before the confirmed dialog has led
  // to a DELETE.
  ASSERT_TRUE(test::waitUntil([&] { return count("DELETE", "/papers/7/attachments/a1") == 1; }));
  settle();
}

TEST_F(PaperPosterTabTest, APdfPosterDrawsItsFirstPageAcrossTheWidth) {
  service.on("GET", api("/papers/7/attachments"),
             FixtureReply::json(
                 200, filesJson(R"([{"id":"a2","name":"poster.pdf","kind":"pdf","role":"poster"}])")));
  service.on("GET", api("/papers/7/attachments/a2/file"),
             FixtureReply::bytes(200, twoPagePdf().toStdString(), "application/pdf"));
  PaperPosterTab& tab = make(true, 640);
  settle();
  // There may be no poster view yet while the list loads, so the pointer is tested before its
  // state.
  ASSERT_TRUE(test::waitUntil(
      [&] { return tab.posterView() && tab.posterView()->state() == PosterView::State::ready; }));
  PosterView* view = tab.posterView();
  EXPECT_TRUE(view->isPdf());
  // The first page is twice as tall as wide (the second is the other way round).
  EXPECT_EQ(view->heightForWidth(300), 600);
  const QImage picture = view->picture();
  // The tolerance leaves room for sides rounded to whole pixels.
  EXPECT_NEAR(double(picture.height()) / picture.width(), 2.0, 0.02);
  // Compared in device-independent units: on a display with ratio 2, a picture 1200 pixels wide
  // counts as 600.
  EXPECT_NEAR(picture.deviceIndependentSize().width(), view->width(), 1);
  EXPECT_TRUE(test::containsColour(picture, Qt::white)) << "the page is drawn on paper white";
  EXPECT_TRUE(test::containsColour(picture, Qt::black, 60)) << "with its text";
}

TEST_F(PaperPosterTabTest, PostersThatCannotBeShownSaySo) {
  // Each case has its own message: the first reply brings no file at all, the second brings bytes
  // that are not a complete image.
  const struct {
    const char* name;
    FixtureReply reply;
    const char* message;
  } cases[] = {
      {"a fetch that fails", FixtureReply::json(500, R"({"error":{"message":"Busy"}})"),
       "The poster could not be shown. Download it to open it."},
      {"an image that does not decode", FixtureReply::bytes(200, "<svg", "image/svg+xml"),
       "This image could not be drawn. Download it to open it."},
  };
  service.on(
      "GET", api("/papers/7/attachments"),
      FixtureReply::json(200, filesJson(R"([{"id":"a3","name":"p.svg","kind":"image","role":"poster"}])")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.on("GET", api("/papers/7/attachments/a3/file"), c.reply);
    // A new controller gives each case a fresh start, free of what the last one fetched. No tab
    // refers to the old one here, as every pass ends by resetting the stage.
    controller->dispose();
    controller = std::make_unique<PaperDetailController>(
        quorvelApi, *app, *locator, *library,
        Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}}), *session);
    PaperPosterTab& tab = make();
    settle();
    // Both cases end in failure, so the wait is for the end of loading and not for the ready
    // state.
    ASSERT_TRUE(test::waitUntil(
        [&] { return tab.posterView() && tab.posterView()->state() != PosterView::State::loading; }));
    EXPECT_EQ(tab.posterView()->message(), QString::fromUtf8(c.message));
    stage.reset();
  }
}

// Saves six pictures: for each brightness the poster at two widths and the empty tab once.
TEST_F(PaperPosterTabTest, Screens) {
  service.on(
      "GET", api("/papers/7/attachments"),
      FixtureReply::json(
          200,
          filesJson(R"([{"id":"a2","name":"poster-for-the-conference.pdf","kind":"pdf","role":"poster"}])")));
  service.on("GET", api("/papers/7/attachments/a2/file"),
             FixtureReply::bytes(200, twoPagePdf().toStdString(), "application/pdf"));
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The theme is set before a tab is made, so the tab is built with the colours its picture
    // should show.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    for (const int width : {640, 1040}) {
      PaperPosterTab& tab = make(true, width);
      settle();
      ASSERT_TRUE(test::waitUntil(
          [&] { return tab.posterView() && tab.posterView()->state() == PosterView::State::ready; }));
      // The name carries brightness and width, as in paper_poster_dark_640, so no picture
      // overwrites another.
      test::saveScreen(stage->window(), QStringLiteral("paper_poster_%1_%2")
                                            .arg(brightness == Brightness::dark ? "dark" : "light")
                                            .arg(width));
      stage.reset();
    }
    // This tab is made while the poster is still listed; the list is then emptied and reloaded
    // under it, so it has to change to the drop zone by itself.
    PaperPosterTab& empty = make(true, 780);
    service.on("GET", api("/papers/7/attachments"), FixtureReply::json(200, filesJson("[]")));
    test::await(controller->loadFiles(true));
    settle();
    EXPECT_EQ(empty.view(), PaperPosterTab::View::dropZone);
    test::saveScreen(
        stage->window(),
        QStringLiteral("paper_poster_empty_%1").arg(brightness == Brightness::dark ? "dark" : "light"));
    stage.reset();
    // The controller is shared by both passes, so the poster is listed again and reloaded before
    // the next brightness starts.
    service.on(
        "GET", api("/papers/7/attachments"),
        FixtureReply::json(
            200,
            filesJson(
                R"([{"id":"a2","name":"poster-for-the-conference.pdf","kind":"pdf","role":"poster"}])")));
    test::await(controller->loadFiles(true));
  }
  // The theme belongs to the whole application, so light is put back for the tests that run after
  // this one.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
