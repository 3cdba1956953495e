/*
 * Drives the export model against a scripted service and a hand-moved clock, then checks the free
 * functions that word the dialog. A test scripts its replies before it makes a model, because
 * making one already asks for a preview; later previews wait until the clock is advanced by
 * previewDelay. Replies pass through the event loop, so a test waits for a state or a request
 * count before it goes on. Saving, copying and toasts end in fixture members, which the tests read
 * afterwards. The text tests need neither service nor model.
 */
#include "features/library/cite_export.h"

#include <gtest/gtest.h>

#include "features/library/library_test_fixture.h"
#include "state/toasts.h"
#include "test_support.h"

namespace quorvel {
namespace {

// An absent name or count leaves its header out altogether, so a test can tell "not reported" from
// a reported zero or a given name.
FixtureReply rendered(std::string body, std::optional<std::string> name, std::optional<int> count) {
  FixtureReply reply = FixtureReply::text(200, std::move(body));
  if (name) reply.headers.push_back({"content-disposition", "attachment; filename=\"" + *name + "\""});
  if (count) reply.headers.push_back({"x-export-count", std::to_string(*count)});
  return reply;
}

class CiteExportTest : public LibraryControllerTest {
 protected:
  std::unique_ptr<CiteExportModel> make(CiteExportRequest request) {
    // saveStyle stays unset, so every model here runs as if the user had no right to change the
    // project's style.
    CiteExportHost host;
    // The bytes are dropped; the name and extensions are kept for the checks. The result is
    // saveAnswer, where nullopt plays a cancelled save dialog.
    host.saveFile = [this](QString name, QByteArray,
                           QStringList extensions) -> QCoro::Task<std::optional<QString>> {
      savedNames.append(name);
      savedExtensions = extensions;
      co_return saveAnswer;
    };
    host.copyText = [this](const QString& text) { copied = text; };
    const Project project = Project::fromJson(Json::parse(R"({"id":"p1","name":"Thesis"})"));
    return std::make_unique<CiteExportModel>(quorvelApi, clock, toasts, "p1", project, request, host);
  }
  std::vector<Json> bodies() const {
    std::vector<Json> out;
    // A request still being read has no body yet; it counts, as an empty one.
    for (const auto& r : sent("POST", "/projects/p1/citations/export")) {
      const Json body = Json::parse(r.body, nullptr, false);
      out.push_back(body.is_discarded() ? Json::object() : body);
    }
    return out;
  }
  // A fatal assertion in a helper leaves just the helper, so the test itself carries on after a
  // timeout here.
  void quiet() {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }

  ToastController toasts{clock};
  QStringList savedNames;
  QStringList savedExtensions;
  // Read when the save dialog is called, so a test may change it at any time before exportFile.
  std::optional<QString> saveAnswer = QStringLiteral("/tmp/out");
  std::optional<QString> copied;
};

TEST_F(CiteExportTest, OnlyTheNewestPreviewIsShown) {
  FixtureReply slow = rendered("@article{old}", "Thesis.bib", 4);
  slow.stallBeforeHeaders = true;
  service.onSequence("POST", api("/projects/p1/citations/export"),
                     {slow, rendered("TY  - JOUR", "Thesis.ris", 12)});
  auto model = make({});
  // The first request must have reached the service before the format changes, or the second could
  // take the stalled reply meant for it.
  ASSERT_TRUE(test::waitUntil([&] { return bodies().size() == 1; }));
  model->chooseFormat("ris");
  clock.advance(CiteExportModel::previewDelay);
  ASSERT_TRUE(test::waitUntil([&] { return !model->previewLoading(); }));
  // Released once the newer preview is in place, which makes the older answer the last to arrive.
  service.release();
  quiet();
  // Lets answers still queued in the event loop reach the model; without it the checks could pass
  // before the old answer had its chance to overwrite the new one.
  QCoreApplication::processEvents();
  // The 9 is the reported 12 less three. The reply's text holds a single entry, so the remainder
  // comes from the count header and not from the text.
  EXPECT_EQ(model->previewBody(), "TY  - JOUR\n\n… 9 more") << "the older answer came last and is dropped";
  EXPECT_EQ(model->count(), 12);
  EXPECT_EQ(model->primaryLabel(), "Export 12");
  EXPECT_EQ(model->subtitle(), "12 references · Thesis · APA 7th edition");
  EXPECT_EQ(bodies().front()["preview"], true);
}

TEST_F(CiteExportTest, AWordFileIsPreviewedAsText) {
  service.on("POST", api("/projects/p1/citations/export"), rendered("Ada (2021).", "Thesis refs.txt", 1));
  auto model = make({});
  // The first preview is asked before the format changes; the two requests
  // may otherwise reach the service in either order.
  ASSERT_TRUE(test::waitUntil([&] { return bodies().size() == 1; }));
  model->chooseFormat("docx");
  clock.advance(CiteExportModel::previewDelay);
  // The request count alone is met while the answer is still on its way, and the loading flag
  // alone may be down before the second request starts, so both are awaited.
  ASSERT_TRUE(test::waitUntil([&] { return bodies().size() == 2 && !model->previewLoading(); }));
  EXPECT_EQ(bodies().back()["format"], "text");
  // The preview is asked for as text, so the service names a .txt; the pill swaps that for the
  // chosen format's extension.
  EXPECT_EQ(model->filePill(), "Thesis refs.docx");
}

TEST_F(CiteExportTest, TheCountOfAnotherScopeIsNotShown) {
  service.on("POST", api("/projects/p1/citations/export"), rendered("x", std::nullopt, 7));
  // The scope keeps its default, project, even though a folder is given, so the 7 belongs to the
  // project.
  CiteExportRequest request;
  request.folderId = 10;
  request.folderName = QStringLiteral("Methods");
  auto model = make(request);
  ASSERT_TRUE(test::waitUntil([&] { return !model->previewLoading(); }));
  EXPECT_EQ(model->count(), 7);
  model->choose(CiteExportScope::folder);
  // Read right after the choice with no event-loop turn between, so no answer for the folder can
  // have come yet.
  EXPECT_EQ(model->count(), std::nullopt) << "the project's count does not belong to the folder";
  EXPECT_EQ(model->primaryLabel(), "Export");
  quiet();
}

TEST_F(CiteExportTest, SavedNamesAreSafeBaseNames) {
  // Replies are used in order: preview and export of the first model, then preview and export of
  // the second.
  service.onSequence(
      "POST", api("/projects/p1/citations/export"),
      {rendered("x", std::nullopt, std::nullopt), rendered("@x", "../../home/user/.bashrc/con.bib", 2),
       rendered("x", std::nullopt, std::nullopt), rendered("TY", std::nullopt, std::nullopt)});
  auto model = make({});
  ASSERT_TRUE(test::waitUntil([&] { return !model->previewLoading(); }));
  test::await(model->exportFile());
  ASSERT_EQ(savedNames.size(), 1);
  EXPECT_FALSE(savedNames.first().contains(u'/')) << savedNames.first().toStdString();
  EXPECT_TRUE(savedNames.first().endsWith(".bib"));
  EXPECT_EQ(savedExtensions, QStringList{"bib"});
  // The 2 comes from the export's own reply, since the preview before it reported no count.
  EXPECT_EQ(toasts.toasts().last().message, "2 references exported as BibTeX");
  EXPECT_TRUE(model->closed());

  CiteExportRequest folder;
  folder.scope = CiteExportScope::folder;
  folder.folderId = 10;
  // The colon and slash matter here: the export reply names no file, so the saved name is built
  // from this title.
  folder.folderName = QStringLiteral("Methods: 2/3");
  auto second = make(folder);
  second->chooseFormat("ris");
  // Waits for the second model's preview to take the third reply, leaving the fourth for the
  // export.
  ASSERT_TRUE(test::waitUntil([&] { return bodies().size() >= 3; }));
  test::await(second->exportFile());
  ASSERT_EQ(savedNames.size(), 2);
  EXPECT_TRUE(savedNames.last().endsWith(" bibliography.ris")) << savedNames.last().toStdString();
  EXPECT_FALSE(savedNames.last().contains(u'/'));
  quiet();
}

TEST_F(CiteExportTest, ACancelledSaveKeepsTheDialogOpenWithoutAToast) {
  service.on("POST", api("/projects/p1/citations/export"), rendered("x", "a.bib", 1));
  saveAnswer.reset();
  auto model = make({});
  ASSERT_TRUE(test::waitUntil([&] { return !model->previewLoading(); }));
  test::await(model->exportFile());
  EXPECT_FALSE(model->closed());
  // Busy must drop after a cancel too, so that the user can try again.
  EXPECT_FALSE(model->busy());
  EXPECT_TRUE(toasts.toasts().isEmpty());
}

TEST_F(CiteExportTest, AnEmptyScopeDisablesTheActions) {
  // A reported zero is a known count and brings the empty message, unlike a missing header.
  service.on("POST", api("/projects/p1/citations/export"), rendered("", std::nullopt, 0));
  auto model = make({});
  ASSERT_TRUE(test::waitUntil([&] { return !model->previewLoading(); }));
  EXPECT_EQ(model->previewBody(), "Nothing to export here yet: there are no papers in this scope.");
  EXPECT_FALSE(model->actionsEnabled());
}

TEST(CiteExportTexts, FormatsAndNames) {
  EXPECT_EQ(replaceExtension("Thesis refs.txt", ".docx"), "Thesis refs.docx");
  // With no extension to replace, the new one is appended.
  EXPECT_EQ(replaceExtension("noext", ".md"), "noext.md");
  EXPECT_EQ(citeExportFormat("docx").cardLine("APA 7"), "Styled in APA 7, ready for Word");
  EXPECT_TRUE(citeExportFormat("text").clipboard);
  EXPECT_FALSE(citeExportFormat("bibtex").styled());
}

struct ScopeTipCase {
  const char* name;
  CiteExportRequest request;
  CiteExportScope scope;
  QString label, tooltip;
};

// An id without a name stands for an open folder whose name is unknown, which is worded
// differently from no folder at all.
CiteExportRequest withFolder(std::optional<QString> name) {
  CiteExportRequest request;
  request.folderId = 4;
  request.folderName = std::move(name);
  return request;
}

CiteExportRequest withSelection(QList<qint64> ids) {
  CiteExportRequest request;
  request.selection = std::move(ids);
  return request;
}

CiteExportRequest withPaper() {
  CiteExportRequest request;
  request.paperId = 7;
  return request;
}

class CiteScopeSegments : public ::testing::TestWithParam<ScopeTipCase> {};

TEST_P(CiteScopeSegments, SayWhatEachScopeHoldsOrWhyNot) {
  EXPECT_EQ(citeScopeSegmentLabel(GetParam().request, GetParam().scope), GetParam().label);
  EXPECT_EQ(citeScopeTooltip(GetParam().request, GetParam().scope), GetParam().tooltip);
}

// A folder's name serves as label only while short: the 11 characters of "Typesetting" fit, while
// a name of 19 gives way to "This folder" and moves to the tooltip. The last argument makes the
// suffix of each test's name, which gtest needs to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, CiteScopeSegments,
    ::testing::Values(
        ScopeTipCase{"PaperOpen", withPaper(), CiteExportScope::paper, "This paper",
                     "The paper open in the library"},
        ScopeTipCase{"NoPaper", {}, CiteExportScope::paper, "This paper", "Open a paper to export it alone"},
        ScopeTipCase{
            "NothingSelected", {}, CiteExportScope::selection, "Selected", "Select papers in the list first"},
        ScopeTipCase{"OneSelected", withSelection({3}), CiteExportScope::selection, "Selected (1)",
                     "1 selected paper"},
        ScopeTipCase{"ThreeSelected", withSelection({3, 4, 5}), CiteExportScope::selection, "Selected (3)",
                     "3 selected papers"},
        ScopeTipCase{"NoFolder", {}, CiteExportScope::folder, "This folder", "Open a folder first"},
        ScopeTipCase{"FolderWithoutName", withFolder(std::nullopt), CiteExportScope::folder, "This folder",
                     "The open folder"},
        ScopeTipCase{"ShortName", withFolder(QStringLiteral("Typesetting")), CiteExportScope::folder,
                     "Typesetting", "Typesetting"},
        ScopeTipCase{"NineteenCharacters", withFolder(QStringLiteral("Nineteen characters")),
                     CiteExportScope::folder, "This folder", "Nineteen characters"},
        ScopeTipCase{"Project", {}, CiteExportScope::project, "Whole project", "Every paper in the library"}),
    test::CaseName());

TEST(CiteIncludeRows, StyledFormatsHaveNoPlaceForExtrasAndAsciiIsBibtexOnly) {
  // Folds a row into one string, so a failure shows the whole list at once. A disabled notes row
  // reads "notes (off) — A reference list has no place for this".
  const auto outline = [](const QString& format) {
    QStringList out;
    for (const CiteIncludeRow& row : citeIncludeRows(citeExportFormat(format))) {
      out << row.key + (row.enabled ? "" : " (off)") + (row.badge.isEmpty() ? "" : " [" + row.badge + "]") +
                 (row.tooltip.isEmpty() ? "" : " — " + row.tooltip);
    }
    return out;
  };
  const QString ascii =
      "ascii_only [BibTeX] — Accented letters written as LaTeX commands, for older BibTeX setups";
  EXPECT_EQ(outline("bibtex"),
            (QStringList{"dois", "keywords", "abstracts",
                         "notes — Your own notes on each paper, as an annotation field", ascii}));
  const QString noPlace = " (off) — A reference list has no place for this";
  // Only dois stays on for a styled list. The notes row trades its usual tooltip for the reason it
  // is off, while ascii_only keeps its own tooltip and badge, which already tie it to BibTeX.
  EXPECT_EQ(outline("markdown"),
            (QStringList{"dois", "keywords" + noPlace, "abstracts" + noPlace, "notes" + noPlace,
                         "ascii_only (off) [BibTeX] — Accented letters written as LaTeX "
                         "commands, for older BibTeX setups"}));
}

}  // namespace
}  // namespace quorvel
