/*
 * Exercises the writing assistant's views from the inside out: first the plain functions that
 * place margin pins and word cards, prices and footers, then single widgets, and last the whole
 * pane against a scripted service. The long paragraph tests hold the piecewise layout to a
 * reference, a label given the full text at the same width, and drive it on a fake frame clock so
 * that work per frame can be measured. The pane tests open a real controller on canned replies,
 * then either let requests run or hand stream events straight to the answer being followed.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>

#include <nlohmann/json.hpp>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/sse_event.h"
#include "design/frame_clock.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/assistant_answer.h"
#include "desktop/pages/writing/draft_parts.h"
#include "desktop/pages/writing/writing_dock.h"
#include "desktop/pages/writing/writing_draft_confirmation.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_suggestions.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {

// Hands the answer followed by a writing's conversation the events its
// stream would.
struct WritingAskProbe {
  // Calls the stream handler directly, so a test decides when each event arrives instead of
  // waiting on the fixture's connection. The payload goes through dump(), because the handler
  // takes its data as JSON text, as it would come off the wire.
  static void deliver(WritingAsk& ask, const QString& name, const nlohmann::json& data) {
    ask.onStreamEvent(SseEvent{name, QString::fromStdString(data.dump())});
  }
};

namespace {

using nlohmann::json;
using test::FixtureReply;

// Builds suggestions through the same JSON parsing as service data, so a case that leaves a field
// out also covers how its absence is read.
WritingSuggestion viewSuggestion(json fields) { return WritingSuggestion::fromJson(std::move(fields)); }

// ---- margin placement --------------------------------------------------------------------

struct MarginCase {
  // Printed when a case fails; the cases share one loop, so this is what tells them apart.
  const char* name;
  QList<qint64> lines;
  QHash<int, LineAnchor> anchors;  // by line; a missing line has no anchor
  // Width, then height. The width limits how far right pins and card may go, and half the height
  // decides whether the card opens below or above its pin.
  QSizeF margin;
  std::optional<int> open;
  // Parallel to lines, with an empty entry for a pin that is not painted, so the later pins keep
  // their index.
  QList<std::optional<QPointF>> pins;
  std::optional<QPointF> card;
};

// The numbers follow from a 24 px pin set 6 past the line's end and centred on the line. For the
// anchor {100, 20, 60} that is x = 100 + 6 = 106 and y = 60 + (20 - 24) / 2 = 58, with further
// pins on the line at 106 + 28 = 134 and 162.
TEST(SuggestionMarginPlacement, PinsFollowTheirLinesAndTheCardItsPin) {
  // Wider than the room right of the anchor at 700 in the last case, which forces the card back to
  // 800 - 8 - 296 = 496. Its height matters when it opens above: 398 - 4 - 180 = 214.
  const QSizeF card(296, 180);
  const std::vector<MarginCase> cases{
      {"three on one line stand 28 apart after the line's end",
       {4, 4, 4},
       {{4, {100, 20, 60}}},
       {800, 600},
       std::nullopt,
       {QPointF(106, 58), QPointF(134, 58), QPointF(162, 58)},
       std::nullopt},
      {"near the right edge they pile up at W - 30",
       {4, 4},
       {{4, {780, 20, 60}}},
       {800, 600},
       std::nullopt,
       {QPointF(770, 58), QPointF(770, 58)},
       std::nullopt},
      {"a line without an anchor is not painted, nor its card",
       {2, 9},
       {{9, {50, 20, 300}}},
       {800, 600},
       0,
       {std::nullopt, QPointF(56, 298)},
       std::nullopt},
      {"a pin scrolled above the top is not painted",
       {3},
       {{3, {50, 20, -40}}},
       {800, 600},
       0,
       {std::nullopt},
       std::nullopt},
      {"a pin in the upper half opens its card below",
       {3},
       {{3, {50, 20, 100}}},
       {800, 600},
       0,
       {QPointF(56, 98)},
       QPointF(50, 126)},
      {"a pin in the lower half opens its card above",
       {3},
       {{3, {50, 20, 400}}},
       {800, 600},
       0,
       {QPointF(56, 398)},
       QPointF(50, 398 - 4 - 180)},
      {"the card keeps 8 from the right edge",
       {3},
       {{3, {700, 20, 100}}},
       {800, 600},
       0,
       {QPointF(706, 98)},
       QPointF(800 - 8 - 296, 126)},
  };
  // A card opening below a pin at 98 starts at 98 + 24 + 4 = 126. The pin at 98 is in the upper
  // half of the 600 px margin and the one at 398 in the lower half, which is why the same card
  // flips sides between those two cases.
  for (const auto& c : cases) {
    const MarginPlacement placed = placeMargin(
        c.lines,
        [&](int line) -> std::optional<LineAnchor> {
          // Stands in for an editor that cannot say where a line is. The empty result has to reach
          // the pin list as an empty entry, and the card of such a pin must stay away as well.
          if (!c.anchors.contains(line)) return std::nullopt;
          return c.anchors.value(line);
        },
        c.margin, c.open, card);
    EXPECT_EQ(placed.pins, c.pins) << c.name;
    EXPECT_EQ(placed.card, c.card) << c.name;
  }
  // A narrow margin: the card is W - 16 wide and starts 8 from the left; it
  // opens 4 below the pin, which is centred on its 20 px line at 50.
  EXPECT_EQ(suggestionCardWidth(300), 284);
  // The width stops growing at 296; below that it follows the margin, as 300 - 16 = 284 shows.
  EXPECT_EQ(suggestionCardWidth(900), 296);
  // The anchor ends at 200, but a card 284 wide must also keep 8 from the right edge, so it moves
  // left to 300 - 8 - 284 = 8.
  const MarginPlacement narrow = placeMargin({3},
                                             [](int) {
                                               return std::optional<LineAnchor>({200, 20, 50});
                                             },
                                             {300, 600}, 0, {suggestionCardWidth(300), 100});
  EXPECT_EQ(narrow.card, QPointF(8, 48 + 24 + 4));
}

// ---- card actions and keys ---------------------------------------------------------------

struct ActionCase {
  const char* name;
  json suggestion;
  // The right to change the text. Without it the applying actions disappear, while those that only
  // ask the assistant for something, such as a bridging paragraph or another rewrite, remain.
  bool canApply;
  // Why credits cannot be spent just now. It disables the action that costs credits and takes the
  // place of the price in that action's tooltip; applying a rewrite already at hand stays
  // possible.
  std::optional<QString> block;
  // Price of a new rewrite in credits. A price of 0 shows no amount: the tooltip is then "Another
  // rewrite" alone.
  std::optional<qint64> cost;
  QStringList expected;  // label, "*" when it applies, "!" when disabled, then " | " and the tooltip
};

// Flattens each action to one string, so a whole list compares in one check and a failure prints
// readably. An applying action with a tooltip reads "Apply rewrite* | Apply rewrite (Tab)"; a
// disabled one carries "!" because its onPressed is empty.
QStringList describe(const QList<SuggestionCardAction>& actions) {
  QStringList out;
  for (const auto& action : actions) {
    out << action.label + (action.applies ? "*" : "") + (action.onPressed ? "" : "!") +
               (action.tooltip.isEmpty() ? QString() : " | " + action.tooltip);
  }
  return out;
}

// The Tab hint belongs to the first applying action alone: of the two consistency options, "Use
// flow rate" has it and "rate" does not. An option without a label shows its value, and one
// without a value is left out, since there would be nothing to put into the text.
TEST(SuggestionCardActions, FollowTheKindTheRightAndTheSpendBlock) {
  const std::vector<ActionCase> cases{
      {"gap", {{"kind", "coverage_gap"}}, false, std::nullopt, std::nullopt, {"Draft a bridging paragraph"}},
      {"claim with a paper",
       {{"kind", "unsupported_claim"}, {"paper_id", 7}},
       true,
       std::nullopt,
       std::nullopt,
       {"Add citation* | Add citation (Tab)", "Show in paper"}},
      {"claim without the right",
       {{"kind", "unsupported_claim"}, {"paper_id", 7}},
       false,
       std::nullopt,
       2,
       {}},
      {"consistency labels or values",
       {{"kind", "consistency"},
        {"options",
         {{{"value", "flow rate"}, {"label", "Use flow rate"}}, {{"value", "rate"}}, {{"label", "x"}}}}},
       true,
       std::nullopt,
       std::nullopt,
       {"Use flow rate* | Use flow rate (Tab)", "rate*"}},
      {"consistency without the right",
       {{"kind", "consistency"}, {"options", {{{"value", "a"}}}}},
       false,
       std::nullopt,
       std::nullopt,
       {}},
      {"clarity priced",
       {{"kind", "clarity"}},
       true,
       std::nullopt,
       3,
       {"Apply rewrite* | Apply rewrite (Tab)", "Rephrase again | Another rewrite \u00B7 3 credits"}},
      {"clarity free", {{"kind", "clarity"}}, false, std::nullopt, 0, {"Rephrase again | Another rewrite"}},
      {"clarity blocked",
       {{"kind", "clarity"}},
       true,
       QStringLiteral("The assistant needs a connection"),
       3,
       {"Apply rewrite* | Apply rewrite (Tab)", "Rephrase again! | The assistant needs a connection"}},
      {"other kinds", {{"kind", "style"}}, true, std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // The last argument is left empty, so a "!" in the result comes from the spend block and not
    // from how the callbacks were set up.
    EXPECT_EQ(describe(suggestionCardActions(viewSuggestion(c.suggestion), c.canApply, c.block, c.cost, {})),
              c.expected)
        << c.name;
  }
}

class SuggestionCardKeys : public ::testing::Test {
 protected:
  // Replaces the card under test but keeps the counters, so within one test the expected totals
  // carry over from card to card. The place is fixed at 1 of 1 because the key tests do not depend
  // on it.
  SuggestionCard* card(json suggestion, bool canApply, bool busy = false) {
    SuggestionActions actions;
    // Records the chosen option's value, or "none" when an action applies without a choice, so
    // that the order and number of applications can be compared as a list.
    actions.apply = [this](const WritingSuggestion&, std::optional<QString> choice) {
      applied << choice.value_or("none");
    };
    actions.dismiss = [this](const WritingSuggestion&) { ++dismissed; };
    _card = std::make_unique<SuggestionCard>(SuggestionCardInputs{viewSuggestion(std::move(suggestion)), 1, 1,
                                                                  busy, canApply, std::nullopt, std::nullopt,
                                                                  actions, [](int) {}, [this] { ++closed; }});
    _card->resize(296, 200);
    _card->show();
    // The card is shown and focused before any key is sent, and the pending events are run so that
    // both have taken effect when the test goes on.
    _card->setFocus();
    QApplication::processEvents();
    return _card.get();
  }
  // Sends the key to the card itself, synchronously, so the counters can be read on the next line.
  // The result is true just when the event was both delivered and accepted.
  bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return QApplication::sendEvent(_card.get(), &event) && event.isAccepted();
  }
  QStringList applied;
  int dismissed = 0;
  int closed = 0;
  std::unique_ptr<SuggestionCard> _card;
};

// Goes through three cards: one that may apply, one without the right, and a busy one. Because the
// counters run on, the later checks for one application and one dismissal mean that nothing was
// added since the first card.
TEST_F(SuggestionCardKeys, TabRunsTheFirstApplyingActionAndEscapeResolvesOrCloses) {
  card({{"id", "s1"}, {"kind", "consistency"}, {"options", {{{"value", "a"}}, {{"value", "b"}}}}}, true);
  press(Qt::Key_Tab);
  EXPECT_EQ(applied, QStringList{"a"});
  // Shift+Tab has to remain free for moving the focus backwards, so the card must not treat it as
  // Tab.
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(applied, QStringList{"a"}) << "Shift+Tab is left alone";
  press(Qt::Key_Escape);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(closed, 0);

  card({{"id", "s2"}, {"kind", "unsupported_claim"}}, false);
  press(Qt::Key_Tab);
  EXPECT_TRUE(applied.size() == 1) << "nothing applies without the right";
  press(Qt::Key_Escape);
  EXPECT_EQ(closed, 1) << "without the right Escape closes instead of dismissing";
  EXPECT_EQ(dismissed, 1);

  // The last argument makes the card busy. It has the right to apply, so the busy state alone is
  // what must hold back both keys and every button.
  card({{"id", "s3"}, {"kind", "clarity"}}, true, true);
  press(Qt::Key_Tab);
  press(Qt::Key_Escape);
  EXPECT_EQ(applied.size(), 1) << "a busy card takes no action";
  EXPECT_EQ(dismissed, 1);
  for (DButton* button : _card->actionButtons())
    EXPECT_FALSE(button->isActionable()) << button->label().toStdString();
}

// The place is passed as 2 of 5 and read out unchanged, so it counts from 1. The remaining inputs
// keep their defaults, which are enough for a card that is not shown.
TEST_F(SuggestionCardKeys, TheCardSaysItsKindAndPlace) {
  SuggestionCardInputs inputs{viewSuggestion({{"id", "s1"}, {"kind", "coverage_gap"}}), 2, 5};
  SuggestionCard shown(inputs);
  EXPECT_EQ(shown.accessibleFallbackName(), "Coverage gap, suggestion 2 of 5");
}

// ---- the answer view ---------------------------------------------------------------------

TEST(AssistantAnswerText, RaisesOnlyNumberedMarkersAndEscapesTheRest) {
  // One string with every case at once: markup that must be escaped, two adjacent numeric markers,
  // and two bracketed texts that are not numbers and so stay as written.
  const QString html =
      raisedMarkers(QStringLiteral("a <b>[12][3] [a] [No source]"), QStringLiteral("#123456"));
  EXPECT_TRUE(html.startsWith("a &lt;b&gt;<sup")) << html.toStdString();
  EXPECT_TRUE(html.contains(">12</sup><sup")) << "markers next to each other stay next to each other";
  EXPECT_TRUE(html.contains(">3</sup> [a] [No source]"));
  // Counts the raised parts over the whole string, so a bracketed word raised by mistake shows up
  // even where the checks above do not look.
  EXPECT_EQ(html.count("<sup"), 2);
}

// A service answer in the shape Answer::fromJson reads. The status decides which view the tests
// get, and papers feeds the number in the header line.
json answerJson(const std::string& status, const std::string& text, json citations = json::array(),
                int papers = 0) {
  return {{"id", "a1"},
          {"status", status},
          {"text", text},
          {"citations", citations},
          {"scope_paper_count", papers}};
}

// Takes one view through its states with setInputs rather than building a new one for each, so
// leftovers of an earlier state, such as a paragraph kept after a failure, would be noticed.
TEST(AssistantAnswerView, ShowsWaitingFailedStreamedAndCompleteAnswers) {
  // Neither an answer nor a streaming text is set, and that combination is what the view shows as
  // waiting. The later inputs are copies of this one with just the relevant field filled in.
  AssistantAnswerInputs waiting;
  waiting.scopeName = QStringLiteral("Whole library");
  AssistantAnswer view(waiting);
  EXPECT_TRUE(view.paragraphs().isEmpty()) << "nothing but the waiting line";
  EXPECT_TRUE(view.findChildren<QLabel*>().last()->text().startsWith("Reading the papers"));

  AssistantAnswerInputs streaming = waiting;
  streaming.streamingText = QStringLiteral("Part [1]");
  view.setInputs(streaming);
  ASSERT_EQ(view.paragraphs().size(), 1);
  EXPECT_EQ(view.sourceRows(), 0);
  EXPECT_EQ(view.draftButton(), nullptr) << "no offer while it streams";
  // Kept to compare the widget's identity after the next delta: a view that rebuilt its paragraph
  // would show the same words but lose the widget.
  QWidget* paragraph = view.paragraphs().first();
  streaming.streamingText = QStringLiteral("Part [1] more");
  view.setInputs(streaming);
  ASSERT_EQ(view.paragraphs().size(), 1);
  EXPECT_EQ(view.paragraphs().first(), paragraph) << "a growing text only sets the text";
  auto* streamed = dynamic_cast<AssistantParagraph*>(paragraph);
  ASSERT_NE(streamed, nullptr);
  // The accessible name is the text as read, without the brackets of a raised marker: "Part [1]
  // more" becomes "Part 1 more".
  EXPECT_EQ(streamed->accessibleFallbackName(), "Part 1 more");
  EXPECT_FALSE(streamed->selectable()) << "a streaming text is not selected";

  AssistantAnswerInputs failed = waiting;
  // The failed answer carries a text on purpose, to show that the status wins and the text is not
  // displayed.
  failed.answer = Answer::fromJson(answerJson("failed", "ignored"));
  view.setInputs(failed);
  EXPECT_TRUE(view.paragraphs().isEmpty());
  bool saidIt = false;
  for (QLabel* line : view.findChildren<QLabel*>())
    saidIt = saidIt || line->text() == "This answer could not be written.";
  EXPECT_TRUE(saidIt);

  AssistantAnswerInputs complete = waiting;
  // Three citations for two markers: marker 1 comes twice and counts once, and marker 2 has no
  // paper_id yet still gets its row, which gives the 2 source rows expected below.
  complete.answer = Answer::fromJson(answerJson("complete", "Done [1][2].",
                                                {{{"marker", 1}, {"paper_id", 5}, {"paper_title", "A"}},
                                                 {{"marker", 1}, {"paper_id", 6}, {"paper_title", "A again"}},
                                                 {{"marker", 2}, {"paper_title", "No paper"}}},
                                                1));
  complete.spendBlock = QStringLiteral("The assistant needs a connection");
  complete.onDraft = [] {};
  view.setInputs(complete);
  ASSERT_EQ(view.paragraphs().size(), 1);
  EXPECT_TRUE(static_cast<AssistantParagraph*>(view.paragraphs().first())->selectable());
  EXPECT_EQ(view.sourceRows(), 2) << "the first citation of each marker";
  ASSERT_NE(view.draftButton(), nullptr);
  // A spend block leaves the draft button in place but not actionable, so the offer stays visible
  // while it cannot be taken.
  EXPECT_FALSE(view.draftButton()->isActionable()) << "credits blocked";
  bool header = false;
  for (QLabel* line : view.findChildren<QLabel*>())
    header = header || line->text() == "Answer \u00B7 Whole library, 1 paper";
  EXPECT_TRUE(header);
}

// What a word-wrapped label given the whole paragraph shows at a width: its
// height, its lines and its plain text.
struct WholeLabel {
  // Answers the height questions through QLabel's own layout. The document below exists because a
  // label does not expose its lines, so the two must be set up alike for heights and lines to
  // describe the same text.
  QLabel label;
  QTextDocument doc;
  WholeLabel(const QString& paragraph, const QFont& font, const QString& accent, int width) {
    label.setFont(font);
    label.setWordWrap(true);
    label.setTextFormat(Qt::RichText);
    label.setText(raisedMarkers(paragraph, accent));
    // As the label lays out its own document.
    doc.setDocumentMargin(0);
    // The default font and the wrap mode are set before the HTML and the width, so the first
    // layout is already made with them.
    doc.setDefaultFont(font);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(label.text());
    // Fixing the width is what wraps the text; without it the document would have no column to
    // break its lines against, and lines() would not match the label.
    doc.setTextWidth(width);
  }
  // Gives each visual line in document coordinates. A line's own y is relative to its block, so
  // the block's top is added; otherwise each paragraph of the document would start again at 0.
  [[nodiscard]] QList<AssistantParagraph::Line> lines() const {
    QList<AssistantParagraph::Line> out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
      const qreal top = doc.documentLayout()->blockBoundingRect(block).top();
      for (int k = 0; k < block.layout()->lineCount(); ++k) {
        const QTextLine line = block.layout()->lineAt(k);
        out.append({top + line.y(), line.height(), block.text().mid(line.textStart(), line.textLength())});
      }
    }
    return out;
  }
};

// Each delta lays out only the paragraph it grows: a finished paragraph keeps
// its view and document, the growing one takes the delta in place and shows
// what a label given the whole paragraph shows, and a stream that starts over
// is shown afresh.
TEST(AssistantAnswerView, StreamingSetsOnlyTheGrowingParagraph) {
  AssistantAnswerInputs streaming;
  streaming.scopeName = QStringLiteral("Whole library");
  streaming.streamingText = QStringLiteral("First");
  AssistantAnswer view(streaming);
  view.resize(260, 600);
  view.show();
  ASSERT_EQ(view.paragraphs().size(), 1);
  QWidget* first = view.paragraphs().first();
  // Accent and font are taken from the view's own tokens and type, so the reference label is made
  // with what the view uses; another font would change the line breaks.
  const QString accent = QuorvelTokens::of(&view).accent.name();
  const QFont font = QuorvelType::of(&view).sans(13, {.height = 1.55}).font();

  struct Step {
    const char* text;
    QStringList paragraphs;
    // Each step expects 1, also the one that opens a second paragraph: there the finished first
    // paragraph is left alone and the new one is set once.
    int sets;  // paragraph texts set by this step
  };
  // Each text extends the one before, as a stream does, and the cuts fall in awkward places:
  // inside a marker ("[1", later "[1]"), inside "[No source]", after a single line break, and at a
  // line holding just a space, which also separates paragraphs.
  const std::vector<Step> steps{
      {"First <b>[1", {"First <b>[1"}, 1},
      {"First <b>[1] ends  here [12][3]\t[a] [No", {"First <b>[1] ends  here [12][3]\t[a] [No"}, 1},
      {"First <b>[1] ends  here [12][3]\t[a] [No source].\n",
       {"First <b>[1] ends  here [12][3]\t[a] [No source]."},
       1},
      {"First <b>[1] ends  here [12][3]\t[a] [No source].\n\nSecond [2",
       {"First <b>[1] ends  here [12][3]\t[a] [No source].", "Second [2"},
       1},
      {"First <b>[1] ends  here [12][3]\t[a] [No source].\n\nSecond [2] \n line & more",
       {"First <b>[1] ends  here [12][3]\t[a] [No source].", "Second [2] \n line & more"},
       1},
      {"First <b>[1] ends  here [12][3]\t[a] [No source].\n\nSecond [2] \n line & more\n \n\nThird",
       {"First <b>[1] ends  here [12][3]\t[a] [No source].", "Second [2] \n line & more", "Third"},
       1},
  };
  QWidget* second = nullptr;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    // The count runs over the view's lifetime, so a step is judged by the difference and not by
    // the total.
    const int before = view.paragraphSets();
    streaming.streamingText = QString::fromUtf8(step.text);
    view.setInputs(streaming);
    QApplication::processEvents();
    // The displayed text is the raw stream including its line breaks, although the paragraphs
    // themselves come out trimmed.
    EXPECT_EQ(view.displayedText(), QString::fromUtf8(step.text));
    EXPECT_EQ(view.paragraphSets() - before, step.sets) << "only the growing paragraph is set";
    ASSERT_EQ(view.paragraphs().size(), step.paragraphs.size());
    EXPECT_EQ(view.paragraphs().first(), first) << "a finished paragraph keeps its view";
    if (view.paragraphs().size() > 1) {
      // The second paragraph first exists in the fourth step; from then on its widget must be the
      // same one in every later step.
      if (!second) second = view.paragraphs()[1];
      EXPECT_EQ(view.paragraphs()[1], second);
    }
    for (qsizetype i = 0; i < step.paragraphs.size(); ++i) {
      auto* shown = dynamic_cast<AssistantParagraph*>(view.paragraphs()[i]);
      ASSERT_NE(shown, nullptr);
      // At the width the view gives it, and at another width asked.
      const int width = shown->width();
      EXPECT_EQ(shown->layoutWidth(), width);
      const WholeLabel whole(step.paragraphs[i], font, accent, width);
      EXPECT_EQ(shown->heightForWidth(width), whole.label.heightForWidth(width)) << i;
      EXPECT_EQ(shown->lines(), whole.lines()) << i;
      EXPECT_EQ(shown->heightForWidth(150), whole.label.heightForWidth(150)) << i;
      EXPECT_EQ(shown->accessibleFallbackName(), whole.doc.toPlainText()) << i;
    }
  }

  // Started over: a shorter text is not an extension of what was shown.
  streaming.streamingText = QStringLiteral("Other [4]");
  view.setInputs(streaming);
  ASSERT_EQ(view.paragraphs().size(), 1);
  auto* shown = dynamic_cast<AssistantParagraph*>(view.paragraphs().first());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->accessibleFallbackName(), "Other 4");
}

// A long answer paragraph: markers, a line break now and then, a word too
// long for a narrow column, and text that must stay as written.
QString longParagraph(int length) {
  // Built by repetition, so equal lengths give equal texts and a failure can be repeated. The
  // number after "flow" runs from 0 to 9 and the marker from 1 to 9, so for i = 10 the phrase is
  // "flow 0 agrees [2]".
  QString text;
  for (int i = 0; text.size() < length; ++i) {
    text += QStringLiteral("flow %1 agrees [%2] ").arg(i % 10).arg(i % 9 + 1);
    if (i % 37 == 36) text += QStringLiteral("\n");
    if (i % 53 == 52) text += QStringLiteral("averyveryverylongwordthatcannotwrapanywhereinanarrowpane ");
    if (i % 29 == 28) text += QStringLiteral("a <b> &amp; [x]  [No source]\t");
  }
  // The cut can fall in the middle of a word or marker, and trimming can make the result shorter
  // than asked. Tests therefore work with the size of the returned text, not with the length they
  // passed.
  return text.left(length).trimmed();
}

// Paragraphs on a fake frame clock: each advance by a frame is one frame.
class AssistantParagraphLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame clock is one shared instance. It is pointed at the fixture's clock before any
    // paragraph exists, and that clock is then moved well past its start so the first test frame
    // begins fresh.
    FrameClock::instance().setClock(&clock);
    clock.advance(std::chrono::seconds(1));
  }
  // Takes the fixture's clock out of the shared instance again before the fixture is destroyed,
  // which would otherwise leave a pointer to a dead clock for the next test.
  void TearDown() override { FrameClock::instance().setClock(nullptr); }

  // Runs frames until the paragraph is laid out, each within the budget and
  // each showing more of the text.
  int frames(AssistantParagraph& paragraph, int most = 200) {
    // Counts the frames run. The cap ends the loop for a paragraph that makes no headway; the test
    // then fails on the laidOut check that follows instead of hanging.
    int count = 0;
    const auto shown = [&paragraph] {
      qsizetype length = 0;
      // Progress is measured as characters in laid out lines, since the estimated height also
      // covers text that has no lines yet.
      for (const AssistantParagraph::Line& line : paragraph.lines()) length += line.text.size();
      return length;
    };
    while (!paragraph.laidOut() && count < most) {
      const qsizetype before = shown();
      // Advancing the clock is what runs the next share of layout work, so the budget and the
      // progress are checked right after it, frame by frame.
      clock.advance(FrameClock::kFrame);
      ++count;
      EXPECT_LE(pacer().spent(), ParagraphLayoutPacer::kFrameBudget) << "frame " << count;
      EXPECT_GT(shown(), before) << "frame " << count;
    }
    return count;
  }
  // One pacer serves all paragraphs, so the time it reports is what a frame spent in total, not
  // what a single paragraph used.
  static ParagraphLayoutPacer& pacer() { return ParagraphLayoutPacer::instance(); }
  // The paragraph as it ends: what the whole label shows, line for line.
  void expectShows(AssistantParagraph& paragraph, const QString& text, int width) {
    // A failed ASSERT leaves just this helper, not the test that called it; here it keeps the line
    // comparison from running on a half laid out paragraph.
    ASSERT_TRUE(paragraph.laidOut());
    EXPECT_EQ(paragraph.text(), text);
    const WholeLabel whole(text, font, accent, width);
    EXPECT_EQ(paragraph.heightForWidth(width), whole.label.heightForWidth(width));
    EXPECT_EQ(paragraph.lines(), whole.lines());
    EXPECT_EQ(paragraph.accessibleFallbackName(), whole.doc.toPlainText());
  }

  test::FakeClock clock;
  // Declared before font and accent because members are initialised in declaration order and both
  // read their values from this widget.
  QWidget host;
  QFont font = QuorvelType::of(&host).sans(13, {.height = 1.55}).font();
  QString accent = QuorvelTokens::of(&host).accent.name();
};

// However the text arrives (all at once, as a reconnect's full text does, in
// a few large parts, or a delta a frame), no frame parses and lays out more
// than its budget, each frame shows more, the part not laid out yet is given
// an estimated height, and the paragraph ends as the label of its whole text.
TEST_F(AssistantParagraphLayout, AnyArrivalStaysInTheFrameBudgetAndEndsAsTheWholeLabel) {
  // Long enough that one frame cannot lay it all out, which the case with a single part checks
  // before running the remaining frames.
  const QString text = longParagraph(20000);
  struct Case {
    const char* name;
    int parts;  // equal parts, one a frame
    int width;
  };
  const std::vector<Case> cases{
      {"all at once", 1, 300}, {"in four parts", 4, 300}, {"a delta a frame", 200, 300}, {"narrow", 1, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssistantParagraph paragraph(font, accent);
    (void)paragraph.heightForWidth(c.width);  // the column's layout gives it its width
    // The extra 1 makes up for the integer division. For a size of 19998 in 4 parts, 4999 each
    // would stop at 19996, while 5000 reaches past the end and min() cuts it back to 19998.
    const qsizetype part = text.size() / c.parts + 1;
    for (int i = 0; i < c.parts; ++i) {
      // The frame starts before the text is set, because setText does part of the layout at once
      // and that work has to fit into the same frame's budget.
      clock.advance(FrameClock::kFrame);
      paragraph.setText(text.left(std::min(text.size(), part * (i + 1))).trimmed());
      EXPECT_LE(pacer().spent(), ParagraphLayoutPacer::kFrameBudget) << "part " << i;
    }
    if (c.parts == 1) {
      EXPECT_FALSE(paragraph.laidOut()) << "more than a frame's work";
      const int whole = WholeLabel(text, font, accent, c.width).label.heightForWidth(c.width);
      // While text is still waiting, the height is a mix of measured lines and an estimate.
      // Keeping it within 15 percent of the final height limits how far a scrolled column jumps as
      // the rest comes in.
      EXPECT_NEAR(paragraph.heightForWidth(c.width), whole, whole * 0.15) << "the rest is estimated";
    }
    frames(paragraph);
    expectShows(paragraph, text, c.width);
    // Makes sure that the text really was split: with a single piece the comparison with the label
    // would say nothing about the seams between pieces.
    EXPECT_GT(paragraph.pieceCount(), 10);
  }
}

// A stream that starts over (a reconnect's text that does not extend what
// is shown) replaces the paragraph, even while it is still being laid out; a
// text that keeps all but the last word replaces only that word.
TEST_F(AssistantParagraphLayout, AReplacedTextIsShownAfresh) {
  const QString first = longParagraph(12000);
  struct Case {
    const char* name;
    QString replacement;
    bool whileLaying;  // replaced before the first text was all laid out
  };
  // The cases differ in how much of the old text survives: nothing in the first two, a leading
  // part in the third, and everything up to the last space in the fourth, where new words follow
  // the kept text.
  const std::vector<Case> cases{
      {"another text", QStringLiteral("Other words [3] ") + longParagraph(9000), false},
      {"another text while laying out", QStringLiteral("Other [4] ") + longParagraph(15000), true},
      {"shorter", first.left(3000).trimmed(), false},
      {"the last word replaced", first.left(first.lastIndexOf(u' ')) + QStringLiteral(" [12] ends"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssistantParagraph paragraph(font, accent);
    (void)paragraph.heightForWidth(280);
    paragraph.setText(first);
    // Left out for the case that replaces the text midway, so that the pieces still waiting from
    // the first text must be dropped and not laid out after the new one.
    if (!c.whileLaying) frames(paragraph);
    clock.advance(FrameClock::kFrame);
    paragraph.setText(c.replacement);
    // Throwing away the old layout and starting the new one happen in a single frame and share its
    // budget.
    EXPECT_LE(pacer().spent(), ParagraphLayoutPacer::kFrameBudget);
    frames(paragraph);
    expectShows(paragraph, c.replacement, 280);
  }
}

// A new width lays the paragraph out again at that width, also midway, and
// the lines are those of the label at the width the view has in the end.
TEST_F(AssistantParagraphLayout, ANewWidthLaysTheParagraphOutAgain) {
  const QString text = longParagraph(15000);
  AssistantParagraph paragraph(font, accent);
  paragraph.resize(320, 400);
  paragraph.show();
  paragraph.setText(text);
  EXPECT_EQ(paragraph.layoutWidth(), 320);
  // Two frames put the paragraph in the middle of its layout; the assertion after them makes sure
  // the text is long enough for the resize to meet unfinished work.
  clock.advance(FrameClock::kFrame);
  clock.advance(FrameClock::kFrame);
  ASSERT_FALSE(paragraph.laidOut());
  paragraph.resize(210, 400);
  EXPECT_EQ(paragraph.layoutWidth(), 210);
  // The resize comes in a frame that has already done layout work, so the restart may use just
  // what is left of that frame's budget.
  EXPECT_LE(pacer().spent(), ParagraphLayoutPacer::kFrameBudget);
  frames(paragraph);
  expectShows(paragraph, text, 210);
  // The second resize meets a finished paragraph, the other way round from the first, and must
  // lead to a full layout at the new width too.
  paragraph.resize(400, 400);
  frames(paragraph);
  expectShows(paragraph, text, 400);
}

// What a widget was asked to paint, gathered over its paint events.
class PaintedRegion : public QObject {
 public:
  // Watches the widget from outside through an event filter, so the paragraph needs no counters of
  // its own for painting.
  explicit PaintedRegion(QWidget& widget) { widget.installEventFilter(this); }
  // Hands over what was gathered and empties it, so each check covers just the paints since the
  // one before.
  QRegion take() { return std::exchange(_region, QRegion()); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Regions are added up because one change may arrive as several paint events. Returning false
    // lets the widget still paint itself.
    if (event->type() == QEvent::Paint) _region += static_cast<QPaintEvent*>(event)->region();
    return false;
  }

 private:
  QRegion _region;
};

// A stream grows the paragraph at its end: a frame paints again only from
// the piece that took the new text down, not the pieces above it, while a
// new width, which wraps every line afresh, paints it all.
TEST_F(AssistantParagraphLayout, GrowingTextPaintsOnlyFromThePieceThatTookIt) {
  QString text = longParagraph(4000);
  // In the answer's column, as in the pane: a window's own resize paints it all.
  QWidget column;
  // Painting is clipped to the parent, so the column is made much taller than the paragraph; a
  // short one would hide the bottom edge that the test checks.
  column.resize(300, 4000);
  AssistantParagraph paragraph(font, accent, &column);
  paragraph.resize(300, 100);
  column.show();
  PaintedRegion painted(paragraph);
  // Brings the paragraph to rest: all layout first, then the height that goes with it, and finally
  // the queued paint events, which would otherwise count towards the next step.
  const auto settle = [&] {
    frames(paragraph);
    // As the answer's column gives it the height for its width.
    paragraph.resize(300, paragraph.heightForWidth(300));
    QApplication::processEvents();
  };
  paragraph.setText(text);
  settle();
  ASSERT_GT(paragraph.pieceCount(), 4);
  // The height before the new text. Repainting may begin at the piece that grew, which lies near
  // the end, so a top edge beyond half of this height shows that the upper pieces were left alone.
  const int grownFrom = paragraph.height();
  EXPECT_EQ(painted.take().boundingRect().top(), 0);

  text += QStringLiteral(" and the flow agrees [2] with the second model.");
  clock.advance(FrameClock::kFrame);
  paragraph.setText(text);
  settle();
  const QRect extended = painted.take().boundingRect();
  ASSERT_FALSE(extended.isEmpty()) << "the new text is painted";
  EXPECT_GT(extended.top(), grownFrom / 2) << "the pieces above the growing one stay as painted";
  // QRect's bottom is the last row inside the rectangle, hence the height less 1.
  EXPECT_EQ(extended.bottom(), paragraph.height() - 1);

  paragraph.resize(260, paragraph.heightForWidth(260));
  frames(paragraph);
  QApplication::processEvents();
  EXPECT_EQ(painted.take().boundingRect(), paragraph.rect()) << "a new width paints it all";
}

// Delivers one mouse event synchronously. The event's button is the left one throughout, while
// buttons is the state during the event, so a release passes NoButton.
void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

// A selection made with the mouse over a paragraph of many pieces takes the
// text a label of the whole paragraph takes between the same points, and
// copies it as plain text; select all takes the whole paragraph.
TEST_F(AssistantParagraphLayout, ASelectionSpansPiecesAsInTheWholeLabel) {
  const QString text = longParagraph(6000);
  AssistantParagraph paragraph(font, accent);
  paragraph.setSelectable(true);
  paragraph.resize(260, 2000);
  paragraph.show();
  paragraph.setText(text);
  frames(paragraph);
  ASSERT_GT(paragraph.pieceCount(), 3);
  const WholeLabel whole(text, font, accent, 260);
  // The drag points are taken as shares of the laid out height, so they fall on text in the middle
  // of the paragraph whatever the font's line height is.
  const qreal bottom = paragraph.lines().last().y;
  const std::vector<std::pair<QPointF, QPointF>> drags{
      {{40, 5}, {120, bottom * 0.6}},   // over several pieces
      {{200, bottom * 0.5}, {10, 25}},  // upwards
      {{30, 8}, {90, 8}},               // within a line
  };
  for (const auto& [from, to] : drags) {
    mouse(paragraph, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Stops halfway before the end point, so the selection is extended across pieces step by step,
    // as a real drag does, and not in a single jump.
    mouse(paragraph, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(paragraph, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(paragraph, QEvent::MouseButtonRelease, to, Qt::NoButton);
    // QTextCursor wants a document it could change, hence the cast; the cursor is used here just
    // to mark a range, and the document stays as it is.
    QTextCursor expected(const_cast<QTextDocument*>(&whole.doc));
    // A fuzzy hit gives the nearest position even when the point lies beside the text, so a drag
    // ending past a line's end still has an expected result.
    expected.setPosition(whole.doc.documentLayout()->hitTest(from, Qt::FuzzyHit));
    expected.setPosition(whole.doc.documentLayout()->hitTest(to, Qt::FuzzyHit), QTextCursor::KeepAnchor);
    const QString selected = QTextDocumentFragment(expected).toPlainText();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(paragraph.selectedText(), selected);
  }
  // Emptied first, so that text left on the clipboard from earlier cannot make the check pass.
  QApplication::clipboard()->clear();
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
  QCoreApplication::sendEvent(&paragraph, &copy);
  EXPECT_EQ(QApplication::clipboard()->text(), paragraph.selectedText());
  paragraph.selectAll();
  EXPECT_EQ(paragraph.selectedText(), whole.doc.toPlainText());

  // Selection is off unless asked for: this paragraph never calls setSelectable, so the same press
  // and move select nothing.
  AssistantParagraph streaming(font, accent);
  streaming.resize(260, 400);
  streaming.show();
  streaming.setText(QStringLiteral("Not selectable while it streams"));
  mouse(streaming, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  mouse(streaming, QEvent::MouseMove, {200, 5}, Qt::LeftButton);
  EXPECT_TRUE(streaming.selectedText().isEmpty());
}

// Drawn, a paragraph of many pieces is the picture a label of the whole
// paragraph draws, in either theme; while a long answer streams, the part
// laid out is drawn and the rest left blank below it.
TEST_F(AssistantParagraphLayout, ItDrawsWhatTheWholeLabelDrawsInBothThemes) {
  const QString text = longParagraph(5000);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // The theme applies to the whole application, so it must be set before the accent is read and
    // the widgets are made. The test puts the light theme back at its end for the tests that
    // follow.
    applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
    const QString themed = QuorvelTokens::of(&host).accent.name();
    AssistantParagraph paragraph(font, themed);
    paragraph.setSelectable(true);
    paragraph.resize(300, 100);
    paragraph.show();
    paragraph.setText(text);
    frames(paragraph);
    ASSERT_GT(paragraph.pieceCount(), 3);
    // Given its full height first, since grab() draws the widget at its current size and the
    // picture must match the label's, pixel for pixel.
    paragraph.resize(300, paragraph.heightForWidth(300));
    QLabel label;
    label.setFont(font);
    label.setWordWrap(true);
    label.setTextFormat(Qt::RichText);
    // Set up for mouse selection like the paragraph, so that the two are compared in the same
    // mode.
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    label.setText(raisedMarkers(text, themed));
    label.resize(300, label.heightForWidth(300));
    ASSERT_EQ(label.size(), paragraph.size());
    const QImage drawn = paragraph.grab().toImage();
    EXPECT_TRUE(drawn == label.grab().toImage());

    AssistantAnswerInputs streaming;
    streaming.scopeName = QStringLiteral("Whole library");
    streaming.streamingText = longParagraph(20000);
    AssistantAnswer view(streaming);
    view.resize(340, 900);
    view.show();
    QApplication::processEvents();
    // A single frame: enough for some lines to be there, not enough for the whole text, which is
    // the state the picture has to show.
    clock.advance(FrameClock::kFrame);
    QApplication::processEvents();
    test::saveScreen(&view, QStringLiteral("assistant_answer_streaming_%1").arg(dark ? "dark" : "light"));
    auto* live = static_cast<AssistantParagraph*>(view.paragraphs().first());
    ASSERT_FALSE(live->laidOut());
    const QImage shown = live->grab().toImage();
    // The lower edge of the last laid out line, cut to a whole pixel. At 412.6 it becomes 412 and
    // row 412 may still carry ink, so the check for blank space starts one row further down.
    const int laid = int(live->lines().last().y + live->lines().last().height);
    // Requires at least some rows of reserved height below the text; with none the check for blank
    // space would pass without looking at anything.
    ASSERT_LT(laid + 20, shown.height());
    // Takes the leftmost pixel of the range's last row as the background and reports whether any
    // pixel differs from it, so it needs no knowledge of the theme's colours.
    const auto inked = [&shown](int from, int to) {
      for (int y = from; y < to; ++y)
        for (int x = 0; x < shown.width(); ++x)
          if (shown.pixel(x, y) != shown.pixel(0, to - 1)) return true;
      return false;
    };
    EXPECT_TRUE(inked(0, laid));
    EXPECT_FALSE(inked(laid + 1, shown.height())) << "nothing drawn where nothing is laid out";
  }
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

// When the stream ends, the complete answer is built again with selectable
// paragraphs; a paragraph already laid out at that width is taken up as it
// is instead of being laid out again over several frames.
TEST_F(AssistantParagraphLayout, AFinishedStreamShowsTheCompleteAnswerAtOnce) {
  const QString text = longParagraph(20000);
  AssistantAnswerInputs streaming;
  streaming.scopeName = QStringLiteral("Whole library");
  streaming.streamingText = text;
  AssistantAnswer view(streaming);
  view.resize(340, 800);
  view.show();
  QApplication::processEvents();
  ASSERT_EQ(view.paragraphs().size(), 1);
  auto* live = static_cast<AssistantParagraph*>(view.paragraphs().first());
  frames(*live);
  ASSERT_TRUE(live->laidOut());
  // Width and lines are copied out before the inputs change, because the complete answer gets
  // paragraphs of its own and the live one may be gone by then.
  const int width = live->layoutWidth();
  const QList<AssistantParagraph::Line> lines = live->lines();

  AssistantAnswerInputs complete = streaming;
  // Both the streaming text is cleared and the answer set, as at the end of a stream; the text is
  // the same, which is what allows the finished layout to be taken over.
  complete.streamingText.reset();
  complete.answer = Answer::fromJson(answerJson("complete", text.toStdString()));
  view.setInputs(complete);
  QApplication::processEvents();
  ASSERT_EQ(view.paragraphs().size(), 1);
  auto* done = static_cast<AssistantParagraph*>(view.paragraphs().first());
  EXPECT_TRUE(done->selectable());
  EXPECT_EQ(done->layoutWidth(), width);
  // The clock was not advanced after setInputs, so no new frame could have done this work. A text
  // of this length does not fit into one frame, so being laid out here means the layout was
  // reused.
  EXPECT_TRUE(done->laidOut()) << "not laid out again";
  EXPECT_EQ(done->lines(), lines);
  EXPECT_EQ(done->accessibleFallbackName(), WholeLabel(text, font, accent, width).doc.toPlainText());
}

// ---- draft texts -------------------------------------------------------------------------

TEST(DraftTexts, NamesGroundingAndNumbers) {
  // A target that is not known falls back to "One paragraph". Grouping has to leave three digits
  // alone and keep a minus sign apart from them, as 999 and -1,200 show.
  EXPECT_EQ(draftTargetName("method"), "Method");
  EXPECT_EQ(draftTargetName("unknown"), "One paragraph");
  EXPECT_EQ(groupedNumber(12345), "12,345");
  EXPECT_EQ(groupedNumber(0), "0");
  EXPECT_EQ(groupedNumber(-1200), "-1,200");
  EXPECT_EQ(groupedNumber(999), "999");

  // Just folder 3 has a name here, so folder 9 shows what happens to an id that is not in the
  // list: it is counted as "1 folder".
  const QList<FolderNode> folders{FolderNode::fromJson(json{{"id", 3}, {"name", "Methods"}})};
  struct Case {
    DraftRequest request;
    const char* label;
  };
  DraftRequest base;
  // The choices rank: given papers win over tags, a single known folder goes by its name, and
  // several folders or a mix are counted. An empty request means the whole library, here the 40
  // passed in. copyWith leaves base as it was, so each case starts from the same request.
  const std::vector<Case> cases{
      {base, "40 papers"},
      {base.copyWith({.paperIds = QList<qint64>{1}}), "1 paper"},
      {base.copyWith({.tags = QList<QString>{"x"}, .paperIds = QList<qint64>{1}}), "1 paper"},
      {base.copyWith({.tags = QList<QString>{"x"}}), "1 tag"},
      {base.copyWith({.folderIds = QList<qint64>{3}}), "Methods"},
      {base.copyWith({.folderIds = QList<qint64>{9}}), "1 folder"},
      {base.copyWith({.folderIds = QList<qint64>{3, 9}, .tags = QList<QString>{"x", "y"}}),
       "2 folders \u00B7 2 tags"},
  };
  for (const auto& c : cases) EXPECT_EQ(groundingLabel(c.request, folders, 40), c.label);
  EXPECT_EQ(groundingLabel(base, folders, 1), "1 paper");
  // The summary counts folders against the total of 7 and does not name them, unlike the label,
  // which would have said "Methods".
  EXPECT_EQ(groundingSummary(base.copyWith({.folderIds = QList<qint64>{3}, .tags = QList<QString>{"x"}}), 7),
            "1 of 7 folders \u00B7 1 tag");
  EXPECT_EQ(groundingSummary(base, 7), "whole library");
}

TEST(DraftTexts, TheConfirmationShowsThePriceAndWhetherItMayGoAhead) {
  // No estimate yet: the texts already have their final form, but without a price there is nothing
  // to agree to, so confirming is off.
  const DraftConfirmTexts pricing = draftConfirmTexts(std::nullopt);
  EXPECT_EQ(pricing.confirmLabel, "Draft it");
  EXPECT_FALSE(pricing.canConfirm);
  EXPECT_TRUE(pricing.rows.isEmpty());
  EXPECT_EQ(pricing.strip, "FIXED PRICE \u00B7 HELD");

  const auto texts = [](json estimate) {
    return draftConfirmTexts(DraftEstimate::fromJson(std::move(estimate)));
  };
  // The third row is what remains after the draft, 2000 - 1250 = 750. The rows print plain digits,
  // while the button's label groups them as 1,250.
  const DraftConfirmTexts priced =
      texts({{"credits", 1250}, {"balance", 2000}, {"usable_count", 1}, {"description", "Related Work"}});
  EXPECT_EQ(priced.rows[0].first, "Grounding \u2014 1 paper read");
  EXPECT_EQ(priced.rows[1], (std::pair<QString, QString>{"Related Work", "1250"}));
  EXPECT_EQ(priced.rows[2].second, "750");
  EXPECT_EQ(priced.confirmLabel, "Draft it \u00B7 1,250 cr");
  EXPECT_TRUE(priced.canConfirm) << "can_spend and can_afford absent count as allowed";
  EXPECT_TRUE(priced.notes.isEmpty());

  // A free regeneration needs no balance in the estimate; the word "free" stands where the price
  // would be, both in the row and on the button.
  const DraftConfirmTexts free = texts({{"credits", 8}, {"usable_count", 2}, {"free_regenerate", true}});
  EXPECT_EQ(free.strip, "SAME SOURCES \u00B7 FREE");
  EXPECT_EQ(free.rows[1].second, "free");
  EXPECT_EQ(free.confirmLabel, "Draft it \u00B7 free");
  EXPECT_TRUE(free.canConfirm);

  // Two problems at once give two notes, the balance first. The remainder may go below zero: 40 -
  // 60 = -20.
  const DraftConfirmTexts poor =
      texts({{"credits", 60}, {"balance", 40}, {"usable_count", 0}, {"can_afford", false}});
  EXPECT_EQ(poor.rows[0].first, "Grounding \u2014 0 papers read");
  EXPECT_EQ(poor.rows[2].second, "-20");
  EXPECT_EQ(poor.notes, (QStringList{"The balance has 40 credits; this draft needs 60.",
                                     "None of the chosen papers has indexed text to draft from yet."}));
  EXPECT_FALSE(poor.canConfirm);

  // Not being allowed to spend outranks not being able to afford it: the balance of someone else's
  // account is of no use to a person who may not draw on it.
  const DraftConfirmTexts refused = texts({{"credits", 60},
                                           {"usable_count", 2},
                                           {"can_spend", false},
                                           {"can_afford", false},
                                           {"payer_name", "Dana"}});
  EXPECT_EQ(refused.notes, QStringList{"Your credits cannot pay for this."}) << "no affordability note";
  EXPECT_FALSE(refused.canConfirm);
  // When somebody else pays, the shortfall is worded with that payer's name in place of "The
  // balance".
  const DraftConfirmTexts payer = texts({{"credits", 60},
                                         {"balance", 1500},
                                         {"usable_count", 2},
                                         {"can_afford", false},
                                         {"payer_name", "Dana"}});
  EXPECT_EQ(payer.notes, QStringList{"Dana\u2019s balance has 1,500 credits; this draft needs 60."});
}

TEST(DraftTexts, PaneTextsFollowTheIntentAndTheSections) {
  // Two neighbouring sections: the first is passed as the current one and the second as the one
  // after it, and the starters for expanding and bridging depend on having them.
  const OutlineSection top = OutlineSection::fromJson(json{{"number", "2"}, {"title", "Aims"}, {"level", 1}});
  const OutlineSection next =
      OutlineSection::fromJson(json{{"number", "3"}, {"title", "Methods"}, {"level", 1}});
  DraftRequest request;
  // Without sections just the starter for drafting from the papers is left, since there is nothing
  // to expand or bridge.
  EXPECT_EQ(dockStarters(DockIntent::draft, request, "40 papers", std::nullopt, std::nullopt, false).size(),
            1);
  const auto starters = dockStarters(DockIntent::draft, request, "40 papers", top, next, false);
  ASSERT_EQ(starters.size(), 3);
  EXPECT_EQ(starters[0].first, "Draft Related Work from 40 papers");
  EXPECT_EQ(starters[1].second, "Expand \u00A72 Aims.");
  EXPECT_EQ(starters[2].first, "Bridge into \u00A73 Methods");
  EXPECT_EQ(starters[2].second, "Write a transition from Aims into Methods.");
  EXPECT_EQ(dockStarters(DockIntent::ask, request, "", top, next, false).size(), 3);
  // With a selection the number stays the same in kind but the last starter turns to the
  // selection; the flag is the final argument.
  EXPECT_EQ(dockStarters(DockIntent::ask, request, "", top, next, true).last().first, "Cite the selection");

  // The section's number appears for the default target alone; a paragraph keeps its plain title
  // even though a section is passed along.
  EXPECT_EQ(draftConfirmTitle(request, top), "Draft \u00A72 Related Work");
  EXPECT_EQ(draftConfirmTitle(request.copyWith({.target = QStringLiteral("paragraph")}), top),
            "Draft a paragraph");
  EXPECT_EQ(draftConfirmTitle(request.copyWith({.target = QStringLiteral("outline")}), std::nullopt),
            "Draft an outline");

  const AssistantQuote quote = AssistantQuote::fromJson(json{{"balance", 12480}});
  // The footer names the format drafts are written in and where citation keys come from. The
  // balance is added when a quote has arrived and simply left off when not, as the plain text case
  // shows.
  EXPECT_EQ(dockFooter(DockIntent::draft, std::nullopt, WritingFormat::latex, quote),
            "DRAFTS LAND IN LATEX \u00B7 KEYS FROM REFS.BIB \u00B7 12,480 CR LEFT");
  EXPECT_EQ(dockFooter(DockIntent::draft, std::nullopt, WritingFormat::plain, std::nullopt),
            "DRAFTS LAND IN PLAIN TEXT \u00B7 KEYS FROM CITATIONS");
  EXPECT_EQ(dockFooter(DockIntent::ask, std::nullopt, WritingFormat::latex, std::nullopt),
            "\u23CE SEND \u00B7 CITES THIS PROJECT ONLY");
  // A block replaces the whole footer with its reason in capitals, even though a quote with a
  // balance is at hand.
  EXPECT_EQ(dockFooter(DockIntent::ask, QStringLiteral("The assistant needs a connection"),
                       WritingFormat::latex, quote),
            "THE ASSISTANT NEEDS A CONNECTION");
}

// ---- the pane ----------------------------------------------------------------------------

class WritingDockTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest is the first base, so the service and client handed to AppStack are already
  // constructed here.
  WritingDockTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    // The replies are registered before the controller is opened, because opening starts loading
    // at once. Outline, claims and files are empty, which is why the draft starter later counts 0
    // papers.
    json detail{{"id", "w1"}, {"title", "Thesis"}, {"format", "latex"}, {"files", json::array()}};
    service.on("GET", api("/writings/w1"), FixtureReply::json(200, detail.dump()));
    service.on("GET", api("/projects/p1/writings"),
               FixtureReply::json(200, R"([{"id":"w1","title":"Thesis"}])"));
    service.on("GET", api("/writings/w1/outline"), FixtureReply::json(200, R"({"sections":[]})"));
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, R"({"claims":[]})"));
    service.on("PUT", api("/writings/w1/state"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/writings/w1/compiles/latest"), FixtureReply::json(200, "null"));
    service.on("GET", api("/writings/w1/ask"),
               FixtureReply::json(200, R"({"id": "c1", "scope": {"kind": "library"}, "questions": []})"));
    service.on("GET", api("/writings/w1/assistant/quote"), FixtureReply::json(200, R"({"balance": 30})"));
    service.on("GET", api("/billing/credit-catalogue"),
               FixtureReply::json(200, R"({"actions": {"writing.ask": {"credits": 2}}})"));
    // This default reply has no answer_id, so a posted question starts no stream; tests that need
    // one register another reply for the same route.
    service.on("POST", api("/writings/w1/ask"),
               FixtureReply::json(200, R"({"question": {"id": "q1", "text": "Q"}})"));
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app, Project::fromJson(json{{"id", "p1"}, {"role", "editor"}}), "p1");
    controller = std::make_unique<WritingController>(quorvelApi, *app, *session);
    test::await(controller->open(QStringLiteral("w1")));
    // Conversation, quote and prices load separately. Waiting for all three before the pane is
    // made means that no late reply rebuilds it in the middle of a test.
    ASSERT_TRUE(test::waitUntil([&] {
      return controller->assistant().ask().conversation() && controller->assistant().quote() &&
             controller->assistant().prices();
    }));
    dock = std::make_unique<WritingDock>(controller->assistant(), WritingDockInputs{});
    dock->resize(400, 700);
    dock->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The pane goes first because it works on the controller's assistant; the controller follows,
    // then the session it was built on.
    dock.reset();
    controller->dispose();
    session->dispose();
  }
  // Sends the key to the prompt's inner editor, where typed keys arrive, so the pane's handling is
  // tested at the place where it takes keys from the editor.
  void key(Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, which, modifiers);
    QApplication::sendEvent(dock->promptField()->editor(), &press);
  }
  // Counts POST requests alone: loading the conversation uses a GET on the same path and would
  // otherwise be counted as a question.
  std::size_t asked() const {
    std::size_t n = 0;
    for (const auto& request : service.requestsTo(api("/writings/w1/ask"))) n += request.method == "POST";
    return n;
  }

  // Declared ahead of the session and the controller, which hold on to it, so it is destroyed
  // after them.
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<WritingController> controller;
  std::unique_ptr<WritingDock> dock;
};

TEST_F(WritingDockTest, EnterSendsFromEitherKeyAndShiftEnterBreaksTheLine) {
  dock->setIntent(DockIntent::ask);
  key(Qt::Key_Return);
  // Runs queued work first, so a request that was merely postponed would be seen by the count.
  QApplication::processEvents();
  EXPECT_EQ(asked(), 0u) << "an empty question is not sent";
  dock->setPrompt(QStringLiteral("Why?"));
  key(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(asked(), 0u);
  EXPECT_TRUE(dock->prompt().contains(u'\n')) << "Shift+Enter breaks the line";
  // Set again because Shift+Enter has just added a line break to the prompt.
  dock->setPrompt(QStringLiteral("Why?"));
  key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(asked(), 0u) << "Control+Enter is not the pane's";
  // The keypad's Enter arrives with KeypadModifier set, so a test for "no modifiers at all" would
  // miss it; that flag must be ignored while Control must not be.
  key(Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(test::waitUntil([&] { return asked() == 1; }));
  // Waited for separately: the prompt is cleared once the question has been posted, which comes
  // after the request reaches the service.
  EXPECT_TRUE(test::waitUntil([&] { return dock->prompt().isEmpty(); }))
      << "a posted question clears the prompt";
}

TEST_F(WritingDockTest, StartersShowOnlyWhileThePromptIsEmpty) {
  dock->setIntent(DockIntent::ask);
  EXPECT_EQ(dock->starterLabels().size(), 3);
  dock->setPrompt(QStringLiteral(" "));
  EXPECT_TRUE(dock->starterLabels().isEmpty()) << "a single space hides them";
  dock->setPrompt(QString());
  EXPECT_EQ(dock->starterLabels().size(), 3);
  dock->setIntent(DockIntent::draft);
  // The outline is empty in this fixture, so drafting offers its one starter that needs no
  // section.
  EXPECT_EQ(dock->starterLabels(), QStringList{"Draft Related Work from 0 papers"});
}

// A delta of the followed answer moves only the live answer's text: the
// header, the composer and the conversation keep their widgets. Anything
// else, the answer ending, brings the composer up to date again.
TEST_F(WritingDockTest, ADeltaSetsOnlyTheLiveAnswersText) {
  service.on("POST", api("/writings/w1/ask"),
             FixtureReply::json(200, R"({"answer_id": "a1", "question": {"id": "q1", "text": "Why?"}})"));
  // Sends the first text and then keeps the connection open, so the answer stays live and the
  // deltas below can be delivered by hand.
  service.on(
      "GET", api("/ask/answers/a1/events"),
      FixtureReply::events({"event: delta\ndata: {\"text\": \"Because\"}\n\n"}, FixtureReply::End::hold));
  service.on(
      "GET", api("/ask/answers/a1"),
      FixtureReply::json(200, R"({"id": "a1", "status": "stopped", "text": "Because it", "citations": []})"));
  dock->setIntent(DockIntent::ask);
  dock->setPrompt(QStringLiteral("Why?"));
  dock->send();
  const auto live = [&] {
    return dock->answers().isEmpty() ? QString() : dock->answers().last()->displayedText();
  };
  ASSERT_TRUE(test::waitUntil([&] { return live() == "Because"; }));
  // Lets the pane finish what the first text set off, so the widgets noted next are the settled
  // ones.
  QApplication::processEvents();
  const DButton* stop = dock->sendButton();
  ASSERT_EQ(stop->label(), "Stop");
  const QList<DIconButton*> header = dock->findChildren<DIconButton*>();
  const AssistantAnswer* answer = dock->answers().last();
  const int builds = dock->conversationBuilds();

  WritingAsk& ask = controller->assistant().ask();
  QString text = QStringLiteral("Because");
  for (const char* delta : {" it", " flows", " as", " the", " model [1] says."}) {
    // Each delta is awaited before the next, so every one passes through the view by itself
    // instead of being merged with its neighbours.
    WritingAskProbe::deliver(ask, QStringLiteral("delta"), {{"text", delta}});
    text += QString::fromUtf8(delta);
    ASSERT_TRUE(test::waitUntil([&] { return live() == text; })) << delta;
  }
  EXPECT_EQ(dock->sendButton(), stop) << "the composer is not built again";
  EXPECT_EQ(dock->findChildren<DIconButton*>(), header) << "nor the header";
  EXPECT_EQ(dock->answers().last(), answer);
  // Equal pointers alone could hide a rebuild that happened to reuse an address; the count of
  // builds cannot.
  EXPECT_EQ(dock->conversationBuilds(), builds);

  // The end of the answer is a different kind of event from a delta, and the button turning from
  // "Stop" to "Ask" shows that the composer heard of it.
  WritingAskProbe::deliver(ask, QStringLiteral("stopped"), json::object());
  EXPECT_TRUE(test::waitUntil([&] { return dock->sendButton()->label() == "Ask"; }))
      << "the answer's end is shown in the composer";
}

// The waiting answer turns into the streamed text in place: the first text
// builds neither the conversation nor the question again.
TEST_F(WritingDockTest, TheFirstTextReplacesTheWaitingLineInPlace) {
  service.on("POST", api("/writings/w1/ask"),
             FixtureReply::json(200, R"({"answer_id": "a1", "question": {"id": "q1", "text": "Why?"}})"));
  service.on("GET", api("/ask/answers/a1/events"), FixtureReply::events({}, FixtureReply::End::hold));
  dock->setIntent(DockIntent::ask);
  dock->setPrompt(QStringLiteral("Why?"));
  dock->send();
  // Waits for the view, the button and the followed answer's id together; a delta handed over
  // before the answer is being followed would have nowhere to go.
  ASSERT_TRUE(test::waitUntil([&] {
    return !dock->answers().isEmpty() && dock->sendButton()->label() == "Stop" &&
           controller->assistant().ask().streamingAnswerId();
  }));
  QApplication::processEvents();
  // QPointer turns null when its widget is destroyed, so a view deleted and made anew is noticed
  // even at the same address.
  const QPointer<AssistantAnswer> answer = dock->answers().last();
  ASSERT_TRUE(answer->paragraphs().isEmpty()) << "the answer waits for its text";
  const QPointer<QWidget> list = dock->conversationArea()->widget();
  const int builds = dock->conversationBuilds();

  WritingAskProbe::deliver(controller->assistant().ask(), QStringLiteral("delta"), {{"text", "Because"}});
  ASSERT_TRUE(test::waitUntil(
      [&] { return !dock->answers().isEmpty() && dock->answers().last()->displayedText() == "Because"; }));
  ASSERT_TRUE(answer) << "the waiting answer's view takes the text";
  EXPECT_EQ(answer->paragraphs().size(), 1);
  EXPECT_EQ(dock->conversationBuilds(), builds);
  EXPECT_TRUE(list && dock->conversationArea()->widget() == list);
  EXPECT_EQ(dock->answers(), QList<AssistantAnswer*>{answer.data()});
}

// An answer whose stream ended and whose final fetch failed says so with a
// way to fetch it again, instead of waiting for text that never comes.
TEST_F(WritingDockTest, AnAnswerThatCouldNotBeFetchedShowsTheFailureAndTryAgain) {
  service.on("POST", api("/writings/w1/ask"),
             FixtureReply::json(200, R"({"answer_id": "a1", "question": {"id": "q1", "text": "Why?"}})"));
  service.on("GET", api("/ask/answers/a1/events"), FixtureReply::events({}, FixtureReply::End::hold));
  // The fetch after the stream's end fails with a server error, which is the one thing that
  // separates this test from an ordinary finished answer.
  service.on("GET", api("/ask/answers/a1"), FixtureReply::json(500, R"({"error": {"message": "Down."}})"));
  dock->setIntent(DockIntent::ask);
  dock->setPrompt(QStringLiteral("Why?"));
  dock->send();
  WritingAsk& ask = controller->assistant().ask();
  ASSERT_TRUE(test::waitUntil([&] { return ask.streamingAnswerId().has_value(); }));
  WritingAskProbe::deliver(ask, QStringLiteral("failed"), json::object());
  // Looks the button up afresh on each call, since the answer's view may change in between, and
  // counts it only when visible, because findChildren also lists hidden widgets.
  const auto retryButton = [&]() -> DButton* {
    for (DButton* button : dock->findChildren<DButton*>())
      if (button->label() == u"Try again" && button->isVisible()) return button;
    return nullptr;
  };
  ASSERT_TRUE(test::waitUntil([&] { return retryButton() != nullptr; }));
  bool saidIt = false;
  for (QLabel* line : dock->answers().last()->findChildren<QLabel*>())
    saidIt = saidIt || line->text().startsWith(WritingAsk::unfetchedMessage);
  EXPECT_TRUE(saidIt);
  for (QLabel* line : dock->findChildren<QLabel*>())
    EXPECT_FALSE(line->isVisible() && line->text().startsWith("Reading the papers")) << "not waiting";

  // The service recovers before the click, so the retry gets the complete answer and both the
  // failure and its button must go away.
  service.on(
      "GET", api("/ask/answers/a1"),
      FixtureReply::json(200, R"({"id": "a1", "status": "complete", "text": "Because.", "citations": []})"));
  test::click(retryButton());
  ASSERT_TRUE(test::waitUntil(
      [&] { return !dock->answers().isEmpty() && dock->answers().last()->displayedText() == "Because."; }));
  EXPECT_EQ(retryButton(), nullptr);
}

// A stopped draft written after the next one keeps to its own card below the
// newest, marked as written after the stop; discarding it leaves the newest.
TEST_F(WritingDockTest, AStoppedDraftThatCameLateHasItsOwnCardBelowTheNewest) {
  service.on("POST", api("/writings/w1/drafts/estimate"), FixtureReply::json(200, R"({"credits": 4})"));
  // The first draft's reply is held back for 500 ms, so the second draft is back before it and the
  // stopped one turns up late.
  FixtureReply stopped =
      FixtureReply::json(200, R"({"id": "d1", "title": "First", "text": "Stopped prose.", "word_count": 2})");
  stopped.delay = std::chrono::milliseconds(500);
  service.onSequence(
      "POST", api("/writings/w1/drafts"),
      {stopped,
       FixtureReply::json(200, R"({"id": "d2", "title": "Second", "text": "Wanted.", "word_count": 1})")});
  WritingAssistant& assistant = controller->assistant();
  test::await(assistant.askToGenerate(DraftRequest()));
  auto first = assistant.generate();
  // Waits until the first request has reached the service. The replies are handed out in sequence,
  // so a second request overtaking it would receive the stopped draft's reply.
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/writings/w1/drafts")).empty(); }));
  assistant.stopDraft();
  test::await(assistant.askToGenerate(DraftRequest()));
  test::await(assistant.generate());
  // Awaited last: until the delayed reply is in, there is just one draft and the second card
  // cannot appear.
  test::await(std::move(first));
  ASSERT_TRUE(test::waitUntil([&] { return dock->findChildren<DraftCard*>().size() == 2; }));
  const QList<DraftCard*> cards = dock->findChildren<DraftCard*>();
  const auto saysLate = [](const DraftCard* card) {
    for (QLabel* line : card->findChildren<QLabel*>())
      if (line->text() == DraftCard::afterStopNote) return true;
    return false;
  };
  // Children are listed in the order they were made: the newest first.
  EXPECT_FALSE(saysLate(cards[0]));
  EXPECT_TRUE(saysLate(cards[1]));
  // Both positions are mapped to the pane, since a card's own coordinates are relative to its
  // parent and could not be compared directly.
  EXPECT_LT(cards[0]->mapTo(dock.get(), QPoint()).y(), cards[1]->mapTo(dock.get(), QPoint()).y());
  assistant.discardLateDraft(QStringLiteral("d1"));
  ASSERT_TRUE(test::waitUntil([&] { return dock->findChildren<DraftCard*>().size() == 1; }));
  EXPECT_FALSE(saysLate(dock->findChildren<DraftCard*>().first()));
}

}  // namespace
}  // namespace quorvel
