#include "desktop/pages/reader/reader_page.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "data/pdf/pdf_fixture.h"
#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/chrome/draft_picker.h"
#include "desktop/pages/reader/annotation_export_dialog.h"
#include "desktop/pages/reader/annotations_panel.h"
#include "desktop/pages/reader/colour_labels_dialog.h"
#include "desktop/pages/reader/markup_toolbar.h"
#include "desktop/pages/reader/note_popover.h"
#include "desktop/pages/reader/page_rail.h"
#include "desktop/pages/reader/reader_buttons.h"
#include "desktop/pages/reader/reader_header.h"
#include "desktop/pages/reader/reader_page_overlay.h"
#include "desktop/pages/reader/reader_services.h"
#include "desktop/pages/reader/reader_tool_layer.h"
#include "desktop/pages/reader/selection_toolbar.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_fields.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reading_progress.h"
#include "models/wire/annotations_wire.h"
#include "state/project_session.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/pdf/pdf_document_view.h"
#include "widgets/pdf/pdf_page_thumbnail.h"
#include "widgets/text_label.h"

namespace quorvel::test {
namespace {

Json rectOn(qint64 page) { return {{"page", page}, {"x", 0.1}, {"y", 0.1}, {"w", 0.3}, {"h", 0.02}}; }

QByteArray threePages() {
  FixturePdf pdf;
  for (int page = 0; page < 3; ++page) {
    FixturePage each;
    each.texts = {{72, 700, 14, "Graphs are useful for reading"}, {72, 660, 14, "and the second line"}};
    pdf.pages << each;
  }
  // Titles long enough to wrap in the rail, one of them nested.
  pdf.outline = {{"Reading graphs: a first look at the usual notations",
                  0,
                  false,
                  {{"Edges, paths and the second reading", 1, false, {}}}},
                 {"Notes", 2, false, {}}};
  return makePdf(pdf);
}

class ReaderPageTest : public ShellServicesTest {
 protected:
  void SetUp() override {
    // The screens show the program's icons and type only from the build's
    // assets; the test executable's own folder holds none.
    useTestAssets();
    signIn();
    put("paper", "7", {{"id", 7}, {"project_id", "p1"}, {"title", "Graphs of reading"}, {"has_file", true}});
    await(store->saveDocument(7, threePages(), std::nullopt, std::nullopt));
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", "owner"}}), "p1");
    session->setControllerInputs(*app, *locator);
    goOffline();
    await(app->recheckOnline());
  }
  void TearDown() override {
    page.reset();
    service.release();
    waitUntil([&] { return client.exchangesUnderWay() == 0; });
    session->dispose();
  }
  void put(const QString& kind, const QString& id, Json json) {
    RecordOptions options;
    options.projectId = "p1";
    if (json.contains("paper_id")) options.paperId = json["paper_id"].get<qint64>();
    await(store->upsertRecord(kind, id, std::move(json), options));
  }
  void putMark(const QString& id, Json fields) {
    Json mark = {{"id", id.toStdString()}, {"paper_id", 7}, {"page", 1}, {"kind", "highlight"}};
    mark.update(fields);
    put("annotation", id, std::move(mark));
  }
  // The side panel open with the real annotations panel in it.
  void withTheAnnotationsPanel() {
    await(preferences->update([](PreferencesController& p) { p.sidePanelOpen = true; }));
    DesktopServices* services = locator.get();
    panelFactory = [services](QWidget* parent, ReaderController& controller,
                              AnnotationsPanelCallbacks callbacks) -> QWidget* {
      return new AnnotationsPanel(controller, controller.rights(), ReaderServices::of(*services),
                                  std::move(callbacks), parent);
    };
  }
  // Opens the reader at the route and waits for the document to be laid out.
  void open(ReaderRoute route = {"p1", 7}, int width = 1200) {
    navigator.reset(route);
    page = std::make_unique<ReaderPage>(*locator, *session);
    if (panelFactory) page->setPanelFactory(panelFactory);
    locator->provideTo(page.get());
    page->resize(width, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->reader() && !page->reader()->loading(); }));
    // Overlays exist only for the pages in view: the one opened at is.
    ASSERT_TRUE(waitUntil([&] {
      const std::optional<int> shown = view().currentPage();
      return page->reader()->viewPart().pageCount() == 3 && shown && page->document()->overlayOf(*shown);
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  ReaderController& reader() const { return *page->reader(); }
  PdfDocumentView& view() const { return page->document()->view(); }
  ReaderPageOverlay* overlay(int number) const { return page->document()->overlayOf(number); }
  // A point of page 1 in page pixels as a point of the view's viewport.
  QPoint onPage(QPointF share, int number = 1) const {
    const QRectF rect = view().pageRectInView(number);
    return (rect.topLeft() + QPointF(rect.width() * share.x(), rect.height() * share.y())).toPoint();
  }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : page.get();
    QTest::keyClick(target, Qt::Key(key), modifiers);
  }
  void drag(QWidget* target, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const auto moveTo = [&](QPoint point) {
      QMouseEvent move(QEvent::MouseMove, point, target->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                       modifiers);
      QApplication::sendEvent(target, &move);
    };
    QTest::mousePress(target, Qt::LeftButton, modifiers, from);
    for (int step = 1; step <= 4; ++step) moveTo(from + (to - from) * step / 4);
    // The first press on a page reads its text on a worker; until it is back
    // a drag over the text selects nothing. A hand is slower than that: the
    // pointer keeps moving at its end until the selection holds.
    if (target == view().viewport()) {
      ASSERT_TRUE(waitUntil([&] {
        moveTo(to);
        return !view().selectedRanges().isEmpty();
      }));
    }
    QTest::mouseRelease(target, Qt::LeftButton, modifiers, to);
  }
  static QStringList markIdsOf(const ReaderController& controller) {
    QStringList ids;
    for (const AnnotationMark& mark : controller.marks()) ids << mark.id();
    return ids;
  }
  QStringList kindsOnPage(qint64 number) const {
    QStringList kinds;
    for (const AnnotationMark& mark : reader().filtersPart().marksOnPage(number)) kinds << mark.kind();
    return kinds;
  }

  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<ReaderPage> page;
  // The side panel, for the tests that open it.
  ReaderPage::PanelFactory panelFactory;
};

TEST_F(ReaderPageTest, OpeningPagePrecedenceAndALinkedMarkIsFlashedOnce) {
  putMark("m9",
          {{"page", 3},
           {"geometry",
            {{"rects", Json::array({{{"page", 3}, {"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.02}}})}}}});
  open({"p1", 7, 2, QString("m9"), std::nullopt});
  EXPECT_EQ(page->openingPage(), 2) << "the route's page comes first";
  ASSERT_TRUE(waitUntil([&] { return page->flashMarkId() == QString("m9"); }))
      << "the view still moves to the linked mark and flashes it";
  EXPECT_EQ(reader().selectionPart().focusId(), QString("m9"));
  ASSERT_TRUE(
      waitUntil([&] { return overlay(3) && overlay(3)->findChild<QWidget*>("reader-mark-flash-m9"); }));
  ASSERT_TRUE(waitUntil([&] { return !page->flashMarkId(); }, 5000)) << "the flash ends after 1.4 s";
}

TEST_F(ReaderPageTest, AnotherReaderRouteStartsOver) {
  open({"p1", 7});
  // A pointer that outlives the old controller: the new one may take its address.
  const QPointer<ReaderController> first(page->reader());
  reader().toolsPart().setColour("3");
  navigator.go(ReaderRoute{"p1", 7, 3, std::nullopt, std::nullopt});
  ASSERT_NE(page->reader(), nullptr);
  EXPECT_TRUE(first.isNull()) << "the old visit's controller is gone: a new one serves the new route";
  EXPECT_EQ(page->route().page, 3);
  ASSERT_TRUE(waitUntil([&] { return page->reader()->viewPart().pageCount() == 3; }));
  EXPECT_EQ(page->reader()->toolsPart().colourKey(), "1") << "nothing of the old visit is kept";
}

// The drags end on the lines' last words: a point more than 40 pixels past
// the end of a line finds no character, so it starts or ends no selection.
TEST_F(ReaderPageTest, MarksMadeByMouseAreQueuedOfflineAndUndoable) {
  open();
  // Highlight: drag over the first line with the highlight tool, then press 2.
  key(Qt::Key_H);
  ASSERT_EQ(reader().toolsPart().tool(), ReaderTool::highlight);
  drag(view().viewport(), onPage({0.12, 0.108}), onPage({0.4, 0.108}));
  ASSERT_TRUE(waitUntil([&] { return reader().selectionPart().hasSelection(); }))
      << "the settled selection reaches the reader";
  ASSERT_TRUE(page->selectionToolbar());
  key(Qt::Key_2);
  ASSERT_TRUE(waitUntil([&] { return kindsOnPage(1) == QStringList{"highlight"}; }));
  EXPECT_EQ(reader().filtersPart().marksOnPage(1).first().colourKey(), "2");
  EXPECT_FALSE(reader().selectionPart().hasSelection())
      << "marking clears the selection and with it the toolbar";
  EXPECT_EQ(page->selectionToolbar(), nullptr);

  // Underline with Enter and the underline tool.
  key(Qt::Key_U);
  drag(view().viewport(), onPage({0.12, 0.158}), onPage({0.3, 0.158}));
  ASSERT_TRUE(waitUntil([&] { return reader().selectionPart().hasSelection(); }));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return kindsOnPage(1).contains("underline"); }));

  // A note placed by a click with the note tool.
  key(Qt::Key_N);
  ASSERT_EQ(reader().toolsPart().tool(), ReaderTool::note);
  ASSERT_TRUE(waitUntil([&] { return overlay(1) && overlay(1)->toolLayer(); }));
  QTest::mouseClick(overlay(1)->toolLayer(), Qt::LeftButton, {}, QPoint(200, 400));
  ASSERT_TRUE(reader().selectionPart().pendingNote());
  EXPECT_TRUE(reader().selectionPart().pendingNote()->point);

  // Ink with the pen and an area mark.
  reader().selectionPart().cancelNote();
  key(Qt::Key_D);
  ASSERT_TRUE(waitUntil([&] {
    return overlay(1) && overlay(1)->toolLayer() && overlay(1)->toolLayer()->tool() == ReaderTool::pen;
  }));
  drag(overlay(1)->toolLayer(), QPoint(100, 300), QPoint(250, 350));
  ASSERT_TRUE(waitUntil([&] { return kindsOnPage(1).contains("ink"); }));
  key(Qt::Key_A);
  ASSERT_TRUE(waitUntil(
      [&] { return overlay(1)->toolLayer() && overlay(1)->toolLayer()->tool() == ReaderTool::area; }));
  drag(overlay(1)->toolLayer(), QPoint(100, 500), QPoint(300, 600));
  ASSERT_TRUE(waitUntil([&] { return kindsOnPage(1).contains("area"); }));
  EXPECT_EQ(kindsOnPage(1).size(), 4);
  EXPECT_EQ(reader().syncPart().queuedCount(), 4) << "every mark waits in the outbox while offline";
  EXPECT_TRUE(page->findChild<QWidget*>("reader-offline-banner"));

  // Undo and redo by key.
  key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return !kindsOnPage(1).contains("area"); }));
  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return kindsOnPage(1).contains("area"); }));
  saveScreen(page.get(), "reader-marks-light");
}

TEST_F(ReaderPageTest, KeysStayOffWhileATextFieldEditsExceptEscape) {
  open();
  DTextField* field = page->toolbar()->pageField();
  field->editor()->setFocus();
  ASSERT_TRUE(waitUntil([&] { return field->editorHasFocus(); }));
  key(Qt::Key_H);
  key(Qt::Key_1);
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::select) << "H is typed, not a tool";
  reader().toolsPart().setTool(ReaderTool::pen);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(page.get(), &escape);
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::select) << "Escape still clears what is transient";

  // The page field goes to the clamped page.
  field->lineEdit()->setText("9999");
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return reader().viewPart().page() == 3; }));
  EXPECT_EQ(field->text(), "3");

  // With the keys back, the arrows turn pages and stop at the ends.
  page->takeKeys();
  ASSERT_TRUE(waitUntil([&] { return page->hasKeys(); }));
  key(Qt::Key_Right);
  EXPECT_EQ(reader().viewPart().page(), 3);
  key(Qt::Key_Left);
  ASSERT_TRUE(waitUntil([&] { return reader().viewPart().page() == 2; }));
}

// Keys typed after a click into one of the reader's text fields reach that
// field through the window, as a keyboard sends them, and not the page's
// shortcuts: the annotations search, a note's body and its reply box.
TEST_F(ReaderPageTest, KeysTypedIntoAClickedFieldGoToTheFieldNotTheShortcuts) {
  putMark("n1", {{"kind", "note"},
                 {"author_id", "u1"},
                 {"is_mine", true},
                 {"body", "First"},
                 {"version", 1},
                 {"geometry", {{"rects", Json::array({rectOn(1)})}}}});
  service.on("GET", "/health", FixtureReply::json(200, R"({"status":"ok"})"));
  ASSERT_TRUE(await(app->recheckOnline()));
  withTheAnnotationsPanel();
  open();
  ASSERT_TRUE(waitUntil([&] { return page->panel() != nullptr && !reader().marks().isEmpty(); }));
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  page->takeKeys();
  ASSERT_TRUE(waitUntil([&] { return page->hasKeys(); }));

  // Typed as a keyboard types: to the window, which hands the key on.
  const auto typeInto = [&](DTextField* field, const QString& text) {
    QTest::mouseClick(field->editor(), Qt::LeftButton, {}, QPoint(8, field->editor()->height() / 2));
    EXPECT_TRUE(waitUntil([&] { return field->editorHasFocus(); })) << "the click gives the field the keys";
    QTest::keyClicks(static_cast<QWidget*>(nullptr), text);
    QCoreApplication::processEvents();
  };
  auto* search = page->panel()->findChild<DTextField*>("reader-annotation-search");
  ASSERT_NE(search, nullptr);
  typeInto(search, QStringLiteral("hand"));
  EXPECT_EQ(search->text(), "hand");
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::select) << "h, a, n and d were typed, not tools";
  search->setText({});

  reader().selectionPart().openNote(reader().marks().first());
  NotePopover* popover = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    popover = page->findChild<NotePopover*>();
    return popover && popover->isVisible();
  }));
  ASSERT_TRUE(popover->replyField()->isVisible()) << "online, with the right to reply";
  typeInto(popover->replyField(), QStringLiteral("and a note"));
  EXPECT_EQ(popover->replyField()->text(), "and a note");
  typeInto(popover->bodyField(), QStringLiteral(" then"));
  EXPECT_TRUE(popover->bodyField()->text().contains("then")) << popover->bodyField()->text().toStdString();
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::select);
  EXPECT_EQ(reader().selectionPart().openNoteKey().has_value(), true) << "the card stays open while typing";
}

// The open note card is handed its mark again after each reload: a reply
// taken by the service shows in the card, not only in the panel's row.
TEST_F(ReaderPageTest, TheOpenNoteCardShowsItsMarkAsReloaded) {
  putMark("n1", {{"kind", "note"},
                 {"author_id", "u1"},
                 {"is_mine", true},
                 {"body", "First"},
                 {"version", 1},
                 {"geometry", {{"rects", Json::array({rectOn(1)})}}}});
  open();
  reader().selectionPart().openNote(reader().marks().first());
  NotePopover* popover = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    popover = page->findChild<NotePopover*>();
    return popover && popover->isVisible();
  }));
  const auto replies = [&] {
    return AnnotationWire(popover->mark().raw()).replies().value_or(QList<ReplyWire>());
  };
  ASSERT_TRUE(replies().isEmpty());

  Json replied = *reader().marks().first().raw();
  replied["replies"] = Json::array({Json{{"id", "r1"}, {"author_name", "Bo"}, {"body", "Agreed."}}});
  put("annotation", "n1", replied);
  await(reader().refreshMarks(true));
  ASSERT_TRUE(waitUntil([&] { return replies().size() == 1; })) << "the card took the reloaded mark";
  EXPECT_EQ(page->findChild<NotePopover*>(), popover) << "the same card, with its state";
  EXPECT_EQ(replies().first().body(), "Agreed.");
  EXPECT_TRUE(waitUntil([&] { return popover->height() >= popover->layout()->sizeHint().height(); }))
      << "the card grows with its new reply instead of squeezing it";
}

TEST_F(ReaderPageTest, WithoutTheAnnotateRightOnlySelectAndColoursRemain) {
  Json project = {{"id", "p1"}, {"name", "P"}, {"role", "viewer"}};
  session = std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(shareJson(project)), "p1");
  session->setControllerInputs(*app, *locator);
  open();
  ASSERT_FALSE(page->permissions().canAnnotate);
  key(Qt::Key_H);
  EXPECT_EQ(reader().toolsPart().tool(), ReaderTool::select);
  key(Qt::Key_3);
  ASSERT_TRUE(waitUntil([&] { return reader().toolsPart().colourKey() == "3"; }))
      << "the digits only change the colour";
  QStringList tools;
  for (auto* button : page->toolbar()->findChildren<ReaderButton*>()) tools << button->toolTip();
  EXPECT_TRUE(tools.contains("Select text (V)"));
  EXPECT_FALSE(tools.contains("Highlight (H)"));
  // A viewer may not export either: the header offers no "Export notes".
  auto* exportButton = page->header()->findChild<QWidget*>("reader-export");
  EXPECT_TRUE(!exportButton || !exportButton->isVisibleTo(page->header()));
}

TEST_F(ReaderPageTest, CopyWithNothingToCopyLeavesTheClipboardAlone) {
  open();
  QApplication::clipboard()->setText("kept");
  reader().selectionPart().setSelection("   ", {}, 1);
  page->copySelection();
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
  EXPECT_TRUE(toasts.toasts().isEmpty() || toasts.toasts().last().message != "Copied");
  reader().selectionPart().setSelection("  Graphs are useful  ", {rectOn(1)}, 1);
  page->copySelection();
  EXPECT_EQ(QApplication::clipboard()->text(), "Graphs are useful");
  EXPECT_TRUE(reader().selectionPart().hasSelection()) << "copying keeps the selection";
}

// "Quote in draft" lists the project's writings; the chosen one gets the
// selected passage with its page and paper, the selection goes, and a toast
// names the writing. A refused quote says so; the start link opens writing
// mode on a new writing.
TEST_F(ReaderPageTest, TheSelectionIsQuotedIntoTheChosenDraftAndAFailureSaysSo) {
  service.on("GET", "/health", FixtureReply::json(200, R"({"status":"ok"})"));
  ASSERT_TRUE(await(app->recheckOnline()));
  service.on("GET", "/api/v1/projects/p1/writings",
             FixtureReply::json(200, R"([{"id": "w1", "title": "Thesis", "format": "latex"},
                                         {"id": "w2", "title": "Poster", "format": "typst"}])"));
  service.onSequence("POST", "/api/v1/writings/w2/insert",
                     {FixtureReply::json(200, R"({"ok": true})"),
                      FixtureReply::json(500, R"({"error":{"code":"boom","message":"Down"}})")});
  open();

  const auto quoteVia = [&](const char* passage) -> bool {
    reader().selectionPart().setSelection(QString::fromUtf8(passage), {rectOn(1)}, 1);
    if (!waitUntil([&] { return page->selectionToolbar() && page->selectionToolbar()->draftPicker(); }))
      return false;
    DraftPicker* picker = page->selectionToolbar()->draftPicker();
    auto* trigger = page->selectionToolbar()->findChild<ReaderButton*>("reader-quote-in-draft");
    if (!trigger || !trigger->isActionable()) return false;
    trigger->press();
    if (!waitUntil(
            [&] { return picker->panel() && picker->panel()->state() == DraftPickerPanel::State::listed; }))
      return false;
    EXPECT_EQ(picker->panel()->lines(), (QStringList{"Thesis · LATEX", "Poster · TYPST"}));
    EXPECT_TRUE(trigger->on()) << "the trigger shows its list is open";
    const auto rows = picker->panel()->findChildren<ChromeMenuRow*>();
    if (rows.size() != 2) return false;
    test::keyboardFocus(rows[1]);
    test::key(rows[1], Qt::Key_Return);
    return true;
  };

  ASSERT_TRUE(quoteVia("  Graphs are useful  "));
  ASSERT_TRUE(waitUntil(
      [&] { return !toasts.toasts().isEmpty() && toasts.toasts().last().message == "Quoted in Poster"; }));
  EXPECT_FALSE(reader().selectionPart().hasSelection()) << "the quoted selection is gone";
  std::vector<test::RecordedRequest> inserts;
  for (const test::RecordedRequest& request : service.requests())
    if (request.method == "POST" && request.path == "/api/v1/writings/w2/insert") inserts.push_back(request);
  ASSERT_EQ(inserts.size(), 1u);
  const Json body = Json::parse(inserts.front().body);
  EXPECT_EQ(body["paper_ids"], Json::array({7}));
  EXPECT_NE(body["text"].get<std::string>().find("Graphs are useful"), std::string::npos) << body.dump();

  ASSERT_TRUE(quoteVia("Trees are rarer"));
  ASSERT_TRUE(waitUntil([&] {
    return !toasts.toasts().isEmpty() &&
           toasts.toasts().last().message == "The quotation could not be added to the draft.";
  }));
  EXPECT_TRUE(toasts.toasts().last().danger);

  reader().selectionPart().setSelection(QStringLiteral("Once more"), {rectOn(1)}, 1);
  ASSERT_TRUE(waitUntil([&] { return page->selectionToolbar() != nullptr; }));
  page->startDraft();
  const auto* route = std::get_if<WorkspaceRoute>(&navigator.current());
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->mode, WorkspaceMode::writing);
  EXPECT_EQ(route->place, QStringLiteral("new"));
  EXPECT_EQ(route->projectId, "p1");
}

// A mark with a quote offers "Quote in the draft" in its row while online;
// the chosen writing gets the mark's quote and page.
TEST_F(ReaderPageTest, AMarkRowQuotesItsPassageIntoTheChosenDraft) {
  putMark("m1", {{"quote", "Graphs"}, {"page", 2}, {"geometry", {{"rects", Json::array({rectOn(2)})}}}});
  putMark("m2", {{"kind", "ink"}, {"geometry", {{"strokes", Json::array()}}}});
  service.on("GET", "/health", FixtureReply::json(200, R"({"status":"ok"})"));
  ASSERT_TRUE(await(app->recheckOnline()));
  service.on("GET", "/api/v1/projects/p1/writings",
             FixtureReply::json(200, R"([{"id": "w1", "title": "Thesis", "format": "latex"}])"));
  service.on("POST", "/api/v1/writings/w1/insert", FixtureReply::json(200, R"({"ok": true})"));
  withTheAnnotationsPanel();
  open();
  ASSERT_TRUE(waitUntil([&] { return page->panel() != nullptr && reader().marks().size() == 2; }));
  auto* list = page->panel()->findChild<MarkListView*>();
  ASSERT_NE(list, nullptr);
  QStringList quotable;
  ASSERT_TRUE(waitUntil([&] {
    quotable.clear();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      const QString key = list->model()->index(row, 0).data(MarkListModel::kKeyRole).toString();
      if (!key.isEmpty() && !list->quoteButtonRect(key).isEmpty()) quotable << key;
    }
    return !quotable.isEmpty();
  }));
  ASSERT_EQ(quotable.size(), 1) << "the ink mark has no quote to offer";
  const QString quotedKey = quotable.first();
  const QRect button = list->quoteButtonRect(quotedKey);
  QTest::mouseMove(list->viewport(), button.center());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
  auto* picker = page->panel()->findChild<DraftPicker*>();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(waitUntil(
      [&] { return picker->panel() && picker->panel()->state() == DraftPickerPanel::State::listed; }));
  const auto rows = picker->panel()->findChildren<ChromeMenuRow*>();
  ASSERT_EQ(rows.size(), 1);
  test::keyboardFocus(rows[0]);
  test::key(rows[0], Qt::Key_Return);
  ASSERT_TRUE(waitUntil(
      [&] { return !toasts.toasts().isEmpty() && toasts.toasts().last().message == "Quoted in Thesis"; }));
  std::optional<Json> sent;
  for (const test::RecordedRequest& request : service.requests())
    if (request.method == "POST" && request.path == "/api/v1/writings/w1/insert")
      sent = Json::parse(request.body);
  ASSERT_TRUE(sent);
  EXPECT_NE((*sent)["text"].get<std::string>().find("Graphs"), std::string::npos) << sent->dump();
}

// The panel's buttons open the page's own dialogs: the same export dialog as
// the header (at the panel's destination) and the same colour labels dialog
// as the toolbar.
TEST_F(ReaderPageTest, ThePanelsButtonsOpenThePagesExportAndColourLabelDialogs) {
  putMark("m1", {{"quote", "Graphs"}, {"geometry", {{"rects", Json::array({rectOn(1)})}}}});
  service.on("GET", "/health", FixtureReply::json(200, R"({"status":"ok"})"));
  ASSERT_TRUE(await(app->recheckOnline()));
  withTheAnnotationsPanel();
  open();
  ASSERT_TRUE(waitUntil([&] { return page->panel() != nullptr && !reader().marks().isEmpty(); }));

  const auto topDialog = [] {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last();
  };
  auto* labels = page->panel()->findChild<QWidget*>("reader-colour-labels");
  ASSERT_NE(labels, nullptr);
  QTest::mouseClick(labels, Qt::LeftButton);
  ASSERT_TRUE(
      waitUntil([&] { return topDialog() && qobject_cast<ColourLabelsDialog*>(topDialog()->content()); }));
  topDialog()->close();
  ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));

  struct Case {
    const char* button;
    ExportDestination destination;
  };
  for (const Case& c : {Case{"reader-export-notes", ExportDestination::markdown},
                        Case{"reader-send-to-draft", ExportDestination::draft}}) {
    SCOPED_TRACE(c.button);
    auto* button = page->panel()->findChild<QWidget*>(c.button);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->isEnabled(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return topDialog() && qobject_cast<AnnotationExportDialog*>(topDialog()->content()); }));
    EXPECT_EQ(qobject_cast<AnnotationExportDialog*>(topDialog()->content())->destination(), c.destination);
    topDialog()->close();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
  }
}

// The toolbar's groups are made again at each change of the reader: the new
// ones show at once, and a tool button pressed survives its own click.
TEST_F(ReaderPageTest, TheToolbarShowsItsToolsRightAfterAChange) {
  open();
  const auto shownWells = [&] {
    QList<QWidget*> shown;
    for (QWidget* well : page->toolbar()->findChildren<QWidget*>("reader-tool-well"))
      if (well->isVisible()) shown << well;
    return shown;
  };
  ASSERT_EQ(shownWells().size(), 1);
  QPointer<ReaderButton> pressed;
  for (ReaderButton* button : shownWells().first()->findChildren<ReaderButton*>())
    if (button->isVisible() && !button->selected()) pressed = button;
  ASSERT_TRUE(pressed);
  QTest::mouseClick(pressed, Qt::LeftButton, {}, pressed->rect().center());
  EXPECT_TRUE(pressed) << "the pressed button is not deleted inside its own click";
  EXPECT_NE(reader().toolsPart().tool(), ReaderTool::select);
  EXPECT_EQ(shownWells().size(), 1) << "the new tools show before the next frame";
  reader().toolsPart().setColour(QStringLiteral("3"));
  EXPECT_EQ(shownWells().size(), 1);
}

// Each thumbnail of the page rail shows its page's picture, not just its number.
TEST_F(ReaderPageTest, TheRailDrawsEachPageItShows) {
  open();
  const auto drawn = [&] {
    const QList<PdfPageThumbnail*> pictures = page->rail()->findChildren<PdfPageThumbnail*>();
    return pictures.size() == 3 && std::all_of(pictures.begin(), pictures.end(), [](PdfPageThumbnail* each) {
             return each->isVisible() && each->width() > 40 && !each->image().isNull();
           });
  };
  EXPECT_TRUE(waitUntil(drawn)) << page->rail()->findChildren<PdfPageThumbnail*>().size() << " pictures";
}

TEST_F(ReaderPageTest, ExportingOfflineSaysItNeedsAConnection) {
  open();
  page->openExport();
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().last().message, ReaderPage::kExportOffline);
}

// Each way of changing a mark shows what became of the write: a mark whose
// earlier write was tried and still waits refuses the next one, and the
// refusal reaches the user while the mark stays as it was.
// Reading progress goes to the service through the reader's controller; a
// visit whose reports fail says so once, not at every report.
TEST_F(ReaderPageTest, AFailedProgressReportIsSaidOncePerVisit) {
  service.on("GET", "/health", FixtureReply::json(200, R"({"status":"ok"})"));
  ASSERT_TRUE(await(app->recheckOnline()));
  service.on("PUT", api("/papers/7/read-state"), FixtureReply::json(500, R"({"detail":"Down"})"));
  const auto progressToasts = [&] {
    qsizetype count = 0;
    for (const auto& toast : toasts.toasts()) count += toast.message == ReaderPage::kProgressNotSaved ? 1 : 0;
    return count;
  };
  open();
  clock.advance(ReadingProgress::debounce);
  ASSERT_TRUE(waitUntil([&] { return progressToasts() == 1; }));
  const auto reports = [&] { return service.requestsTo(api("/papers/7/read-state")).size(); };
  const std::vector<RecordedRequest> sent = service.requestsTo(api("/papers/7/read-state"));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(Json::parse(sent.back().body).value("page_count", 0), 3);
  EXPECT_TRUE(toasts.toasts().last().danger);

  const std::size_t before = reports();
  page->goTo(2);
  ASSERT_TRUE(waitUntil([&] { return reader().viewPart().page() == 2; }));
  clock.advance(ReadingProgress::debounce);
  ASSERT_TRUE(waitUntil([&] { return reports() > before; }));
  ASSERT_TRUE(waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(progressToasts(), 1) << "the second failure of the visit is not said again";

  // The next visit starts afresh, and a report that is taken says nothing.
  service.on("PUT", api("/papers/7/read-state"), FixtureReply::json(200, "{}"));
  const std::size_t open1 = reports();
  page.reset();
  ASSERT_TRUE(waitUntil([&] { return reports() > open1; }))
      << "the closing visit's last report still goes out";
  dismissToasts();
  open();
  const std::size_t open2 = reports();
  clock.advance(ReadingProgress::debounce);
  ASSERT_TRUE(waitUntil([&] { return reports() > open2; }));
  ASSERT_TRUE(waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(progressToasts(), 0);
}

TEST_F(ReaderPageTest, EveryRefusedMarkWriteSaysWhyAndLeavesTheMarkAsItWas) {
  const QString waiting = QStringLiteral("This mark is waiting to finish syncing. Retry before editing it.");
  const Json twoStrokes = {{"strokes",
                            {{{"page", 1},
                              {"colour", "#9B2C2C"},
                              {"width", 2.0},
                              {"shape", "path"},
                              {"points", {{0.1, 0.3}, {0.3, 0.3}}}},
                             {{"page", 1},
                              {"colour", "#9B2C2C"},
                              {"width", 2.0},
                              {"shape", "path"},
                              {"points", {{0.1, 0.6}, {0.3, 0.6}}}}}}};
  putMark("h1",
          {{"is_mine", true},
           {"author_id", "u1"},
           {"version", 2},
           {"geometry",
            {{"rects", Json::array({{{"page", 1}, {"x", 0.5}, {"y", 0.2}, {"w", 0.3}, {"h", 0.04}}})}}}});
  putMark("i1",
          {{"kind", "ink"}, {"is_mine", true}, {"author_id", "u1"}, {"version", 2}, {"ink", twoStrokes}});
  // An earlier change of each was tried and has not gone through.
  for (const char* id : {"h1", "i1"}) {
    QueuedWrite tried;
    tried.id = QStringLiteral("annotation-edit-") + id;
    tried.kind = QueuedWrite::kAnnotation;
    tried.projectId = "p1";
    tried.paperId = 7;
    tried.payload = {{"client_id", std::string("c-") + id},
                     {"annotation_id", id},
                     {"op", "update"},
                     {"base_version", 2},
                     {"data", {{"colour_key", "3"}}}};
    await(store->enqueue(tried));
    ASSERT_TRUE(await(store->beginWriteAttempt(tried.id)));
    await(store->failWrite(tried.id, QStringLiteral("Could not reach Quorvel.")));
  }
  open();
  const auto inkStrokes = [&] {
    for (const AnnotationMark& mark : reader().marks())
      if (mark.id() == u"i1") return AnnotationWire(mark.raw()).ink().value()->at("strokes").size();
    return size_t(0);
  };
  const auto onPageOne = [&](QPointF share) { return overlay(1)->mapFrom(view().viewport(), onPage(share)); };
  struct Case {
    const char* write;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"Delete on the focused mark",
       [&] {
         reader().selectionPart().focusMark(QStringLiteral("h1"));
         page->setFocus();
         key(Qt::Key_Delete);
       }},
      {"the eraser on the highlight",
       [&] {
         if (reader().toolsPart().tool() != ReaderTool::eraser) key(Qt::Key_E);
         ASSERT_TRUE(waitUntil([&] { return overlay(1) && overlay(1)->toolLayer(); }));
         QTest::mouseClick(overlay(1)->toolLayer(), Qt::LeftButton, {}, onPageOne({0.65, 0.22}));
       }},
      {"the eraser on one stroke of a drawing",
       [&] {
         if (reader().toolsPart().tool() != ReaderTool::eraser) key(Qt::Key_E);
         ASSERT_TRUE(waitUntil([&] { return overlay(1) && overlay(1)->toolLayer(); }));
         QTest::mouseClick(overlay(1)->toolLayer(), Qt::LeftButton, {}, onPageOne({0.2, 0.3}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    dismissToasts();
    c.act();
    ASSERT_TRUE(waitUntil([&] { return !toasts.toasts().isEmpty(); }));
    EXPECT_EQ(toasts.toasts().last().message, waiting);
    EXPECT_TRUE(toasts.toasts().last().danger);
    EXPECT_TRUE(markIdsOf(reader()).contains("h1"));
    EXPECT_EQ(inkStrokes(), 2u) << "the drawing keeps both strokes";
  }

  // Undo and redo by keys and by the toolbar: a new area mark whose create
  // was then tried and is still waiting cannot be taken back.
  key(Qt::Key_A);
  ASSERT_TRUE(waitUntil(
      [&] { return overlay(1)->toolLayer() && overlay(1)->toolLayer()->tool() == ReaderTool::area; }));
  drag(overlay(1)->toolLayer(), QPoint(100, 500), QPoint(300, 600));
  ASSERT_TRUE(waitUntil([&] { return kindsOnPage(1).contains("area"); }));
  for (const QueuedWrite& row : await(store->outbox())) {
    if (row.payload.value("op", std::string()) == "create") {
      ASSERT_TRUE(await(store->beginWriteAttempt(row.id)));
      await(store->failWrite(row.id, QStringLiteral("Could not reach Quorvel.")));
    }
  }
  ASSERT_TRUE(reader().canUndo());
  const Case undos[] = {
      {"Ctrl+Z", [&] { key(Qt::Key_Z, Qt::ControlModifier); }},
      {"the toolbar's undo",
       [&] {
         // The toolbar shows the history a turn after it changes: click the
         // button shown now, once it offers the step, not one being replaced.
         DIconButton* undo = nullptr;
         ASSERT_TRUE(waitUntil([&] {
           undo = nullptr;
           for (auto* button : page->findChildren<DIconButton*>(QStringLiteral("reader-undo")))
             if (button->isVisible() && button->isActionable()) undo = button;
           return undo != nullptr;
         }));
         QTest::mouseClick(undo, Qt::LeftButton);
       }},
  };
  for (const Case& c : undos) {
    SCOPED_TRACE(c.write);
    dismissToasts();
    page->setFocus();
    c.act();
    ASSERT_TRUE(waitUntil([&] { return !toasts.toasts().isEmpty(); }));
    EXPECT_EQ(toasts.toasts().last().message, waiting);
    EXPECT_TRUE(kindsOnPage(1).contains("area")) << "the mark stays";
    EXPECT_TRUE(reader().canUndo()) << "the step stays to be tried again";
  }
}

// A change of one part of the reader updates only what shows that part: the
// toolbar's tool well and a note's pin on the page are kept through a change
// that does not concern them and made again for one that does.
TEST_F(ReaderPageTest, AChangeOfOnePartLeavesTheOthersAsTheyWere) {
  putMark("n1", {{"kind", "note"},
                 {"body", "A pin"},
                 {"geometry", {{"point", {{"page", 1}, {"x", 0.7}, {"y", 0.15}}}}}});
  open();
  ASSERT_TRUE(waitUntil([&] { return overlay(1)->findChild<QWidget*>("reader-pin-n1"); }));
  struct Case {
    const char* name;
    std::function<void(ReaderController&)> change;
    bool toolbarKept;
    bool pinKept;
  };
  const QList<Case> cases = {
      {"a selection", [](ReaderController& r) { r.selectionPart().setSelection("Graphs", {rectOn(1)}, 1); },
       true, true},
      {"the selection cleared", [](ReaderController& r) { r.selectionPart().clearSelection(); }, true, true},
      {"a page turn", [](ReaderController& r) { r.viewPart().setPage(2); }, true, true},
      {"a filter", [](ReaderController& r) { r.filtersPart().toggleFilter("2"); }, true, false},
      {"a tool", [](ReaderController& r) { r.toolsPart().setTool(ReaderTool::highlight); }, false, false},
  };
  // The toolbar hides its old groups and lets them go at the next turn of
  // the loop: the well in use is the one shown.
  const auto shownWell = [&]() -> QWidget* {
    for (QWidget* well : page->toolbar()->findChildren<QWidget*>("reader-tool-well"))
      if (well->isVisibleTo(page->toolbar())) return well;
    return nullptr;
  };
  for (const Case& each : cases) {
    const QPointer<QWidget> well = shownWell();
    const QPointer<QWidget> pin = overlay(1)->findChild<QWidget*>("reader-pin-n1");
    ASSERT_TRUE(well && pin) << each.name;
    each.change(reader());
    EXPECT_EQ(shownWell() == well.data(), each.toolbarKept) << each.name;
    EXPECT_EQ(overlay(1)->findChild<QWidget*>("reader-pin-n1") == pin.data(), each.pinKept) << each.name;
  }
  reader().selectionPart().setSelection("Graphs", {rectOn(1)}, 1);
  EXPECT_TRUE(page->selectionToolbar()) << "the part that changed is updated at once";
}

// A change made while the page updates (here by the panel as it is made) is
// applied once that update is over, never by an update inside it: inside,
// the page would make a second panel while the first was still being made.
TEST_F(ReaderPageTest, AChangeMadeDuringAnUpdateIsAppliedAfterIt) {
  await(preferences->update([](PreferencesController& p) { p.sidePanelOpen = true; }));
  int made = 0;
  int depth = 0;
  int deepest = 0;
  QPointer<QWidget> madePanel;
  panelFactory = [&](QWidget* parent, ReaderController& controller, AnnotationsPanelCallbacks) -> QWidget* {
    ++made;
    deepest = std::max(deepest, ++depth);
    if (made == 1) controller.selectionPart().setSelection("Graphs are useful", {rectOn(1)}, 1);
    --depth;
    madePanel = new QWidget(parent);
    return madePanel;
  };
  open();
  EXPECT_EQ(made, 1) << "one panel is made";
  EXPECT_EQ(deepest, 1) << "no update ran inside another";
  EXPECT_EQ(page->panel(), madePanel.data());
  EXPECT_TRUE(page->selectionToolbar()) << "the selection made meanwhile is shown";
}

// Screens of the page at two widths in light and dark, with the rail, the
// toolbar, marks on the first page and the side panel open: nothing is cut
// off and the page itself is drawn.
class ReaderPageScreens : public ReaderPageTest, public ::testing::WithParamInterface<std::pair<int, bool>> {
 protected:
  void TearDown() override {
    ReaderPageTest::TearDown();
    applyApplicationTheme(nullptr);
  }
};

TEST_P(ReaderPageScreens, RailDocumentAndPanelSideBySide) {
  const auto [width, dark] = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  putMark("m1",
          {{"quote", "Graphs are useful"},
           {"colour_key", "2"},
           {"author_name", "Ada"},
           {"is_mine", true},
           {"geometry",
            {{"rects", Json::array({{{"page", 1}, {"x", 0.12}, {"y", 0.1}, {"w", 0.4}, {"h", 0.025}}})}}}});
  putMark("m2", {{"kind", "note"},
                 {"body", "Is this the usual reading?"},
                 {"author_name", "Grace"},
                 {"geometry", {{"point", {{"page", 1}, {"x", 0.7}, {"y", 0.15}}}}}});
  withTheAnnotationsPanel();
  open({"p1", 7}, width);
  ASSERT_TRUE(waitUntil([&] { return page->panel() && page->panel()->isVisible(); }));
  // Every page in view gets its sharp image from the renderer (the white
  // stand-in drawn meanwhile is no page), whatever widths the view passed
  // through while the rail and the panel took their places.
  ASSERT_TRUE(waitUntil([&] { return view().settled(); })) << "the pages in view are drawn";
  const QPoint inside = onPage({0.5, 0.6});
  EXPECT_TRUE(test::near(test::render(view().viewport()).pixelColor(inside), QColor(255, 255, 255), 8))
      << "the page is drawn on paper white";
  test::saveScreen(page.get(), QStringLiteral("reader_page_%1_%2").arg(width).arg(dark ? "dark" : "light"));

  // The note card opens over its page, whole inside the document's view.
  for (const AnnotationMark& mark : reader().marks()) {
    if (mark.id() == u"m2") reader().selectionPart().openNote(mark);
  }
  NotePopover* card = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    card = page->findChild<NotePopover*>();
    return card && card->isVisible() && card->height() > 0;
  }));
  QCoreApplication::processEvents();
  const QRect cardInView(card->mapTo(view().viewport(), QPoint()), card->size());
  EXPECT_TRUE(view().viewport()->rect().contains(cardInView)) << "the card is not cut by the view";
  EXPECT_GE(card->height(), card->minimumSizeHint().height()) << "nor squeezed";
  // The author's name sits on the middle line of the avatar beside it.
  auto* copyButton = card->findChild<QWidget*>("note-copy");
  ASSERT_TRUE(copyButton);
  const QWidget* authorRow = copyButton->parentWidget();
  const DAvatar* avatar = authorRow->findChild<DAvatar*>();
  const TextLabel* name = authorRow->findChild<TextLabel*>();
  ASSERT_TRUE(avatar && name);
  EXPECT_NEAR(name->geometry().center().y(), avatar->geometry().center().y(), 1);
  test::saveScreen(page.get(),
                   QStringLiteral("reader_page_note_%1_%2").arg(width).arg(dark ? "dark" : "light"));
  reader().selectionPart().openNote(std::nullopt);

  const int used = page->rail()->width() + page->document()->width() + page->panel()->width();
  EXPECT_LE(used, width) << "rail, document and panel fit side by side";
  EXPECT_GT(page->document()->width(), width / 3);
  EXPECT_GE(page->toolbar()->height(), page->toolbar()->heightForWidth(page->toolbar()->width()))
      << "the toolbar's groups are not cut off";
  EXPECT_GE(page->header()->height(), page->header()->minimumSizeHint().height());

  // The pen bar: three widths, each drawn as a bar of its own thickness; a
  // tap picks one.
  // (The groups made before a change go at the next turn of the loop.)
  const auto shownWidth = [&](int key) -> ReaderButton* {
    for (auto* button :
         page->toolbar()->findChildren<ReaderButton*>(QStringLiteral("reader-pen-width-%1").arg(key)))
      if (button->isVisibleTo(page->toolbar())) return button;
    return nullptr;
  };
  reader().toolsPart().setTool(ReaderTool::pen);
  QCoreApplication::processEvents();
  ASSERT_TRUE(shownWidth(1) && shownWidth(2) && shownWidth(3));
  shownWidth(3)->press();
  QCoreApplication::processEvents();
  EXPECT_EQ(reader().toolsPart().inkWidth(), 3);
  ASSERT_TRUE(shownWidth(3));
  EXPECT_TRUE(shownWidth(3)->selected());
  EXPECT_FALSE(shownWidth(2)->selected());
  test::saveScreen(page->toolbar(),
                   QStringLiteral("reader_toolbar_pen_%1_%2").arg(width).arg(dark ? "dark" : "light"));
  reader().toolsPart().setTool(ReaderTool::select);
  QCoreApplication::processEvents();

  // Every label of the rail is drawn whole: its text fits the rect it is
  // drawn in, and that rect lies inside its button.
  int labels = 0;
  for (const ReaderButton* button : page->rail()->findChildren<ReaderButton*>()) {
    if (button->label().isEmpty() || !button->isVisibleTo(page->rail())) continue;
    ++labels;
    const QRectF drawn = button->labelRect();
    const double needed = QFontMetricsF(button->labelFont()).horizontalAdvance(button->label());
    EXPECT_LE(needed, drawn.width()) << button->label().toStdString() << " is clipped";
    EXPECT_TRUE(QRectF(button->rect()).contains(drawn)) << button->label().toStdString();
    EXPECT_LE(button->mapTo(page->rail(), QPoint(button->width(), 0)).x(), page->rail()->width() - 1)
        << button->label().toStdString() << " runs past the rail";
  }
  EXPECT_EQ(labels, 2) << "the Pages and Outline tabs";

  // The outline: its rows wrap their titles inside the rail, indented by depth.
  auto* outlineTab = page->rail()->findChild<ReaderButton*>("reader-rail-tab-outline");
  ASSERT_TRUE(outlineTab);
  QTest::mouseClick(outlineTab, Qt::LeftButton, {}, outlineTab->rect().center());
  ASSERT_EQ(page->railTab(), RailTab::outline);
  QList<QWidget*> rows;
  ASSERT_TRUE(waitUntil([&] {
    rows = page->rail()->findChildren<QWidget*>("reader-outline-row");
    return rows.size() == 3 && rows.first()->isVisible() && rows.first()->height() > 0;
  }));
  QCoreApplication::processEvents();
  const int railRight = page->rail()->width() - 1;
  for (QWidget* row : rows) {
    EXPECT_LE(row->mapTo(page->rail(), QPoint(row->width(), 0)).x(), railRight) << "a row runs past the rail";
    const auto* title = row->findChild<TextLabel*>();
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->isElided()) << title->text().toStdString();
    EXPECT_GE(title->height(), title->heightForWidth(title->width()))
        << title->text().toStdString() << " cut";
  }
  EXPECT_GT(rows[1]->findChild<TextLabel*>()->mapTo(page->rail(), QPoint()).x(),
            rows[0]->findChild<TextLabel*>()->mapTo(page->rail(), QPoint()).x())
      << "the nested entry is indented";
  test::saveScreen(page->rail(),
                   QStringLiteral("reader_rail_outline_%1_%2").arg(width).arg(dark ? "dark" : "light"));
  QTest::mouseClick(rows[2], Qt::LeftButton, {}, rows[2]->rect().center());
  ASSERT_TRUE(waitUntil([&] { return reader().viewPart().page() == 3; })) << "a row goes to its page";
}

INSTANTIATE_TEST_SUITE_P(Widths, ReaderPageScreens,
                         ::testing::Values(std::pair{1120, false}, std::pair{1920, false},
                                           std::pair{1120, true}, std::pair{1920, true}));

}  // namespace
}  // namespace quorvel::test
