/*
 * Runs the recognizer on a table of pointer events and compares the callbacks it makes, in order,
 * with an expected list. Each row gets a fresh recognizer for its device and tool, and each
 * callback adds one short line to a log. The arbitration is played by the table: a claim is merely
 * logged, and the stroke starts when an accept step follows it. A second test checks the tools and
 * the sets of pointer kinds by themselves.
 */
#include "features/reader/markup_drag_recognizer.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace quorvel {
namespace {

using K = PointerKind;

// One event a pointer makes, or the arbitration's answer.
struct Step {
  enum Op { down, move, up, cancel, accept, reject } op;
  // The defaults describe a finger with id 1, so an up or accept step needs no more than its
  // pointer.
  int pointer = 1;
  double x = 0;
  double y = 0;
  // Read on down alone; the recognizer keeps that kind for the later moves.
  K kind = K::touch;
};

struct RecognizerCase {
  const char* name;
  mobile::FormFactor form;
  ReaderTool tool;
  QList<Step> steps;
  // The whole log in order, so an extra callback fails the row as surely as a missing one; an
  // empty list means no callback at all.
  QStringList expected;
};

QString markupDragPoint(QPointF p) { return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y()); }

// The callbacks append while the step that causes them is running, so the log also keeps the order
// within one step, such as lost before cancel.
QStringList runMarkupDrag(const RecognizerCase& c) {
  QStringList log;
  MarkupDragRecognizer::Callbacks callbacks;
  callbacks.onStart = [&](QPointF p, K) { log << "start" + markupDragPoint(p); };
  callbacks.onUpdate = [&](QPointF p, K) { log << "update" + markupDragPoint(p); };
  callbacks.onEnd = [&] { log << "end"; };
  callbacks.onCancel = [&] { log << "cancel"; };
  callbacks.declareWon = [&](int pointer) { log << QStringLiteral("won %1").arg(pointer); };
  callbacks.declareLost = [&](int pointer) { log << QStringLiteral("lost %1").arg(pointer); };
  MarkupDragRecognizer recognizer(inkKindsFor(c.form, c.tool), callbacks);
  // Eager for pen and eraser alone, so a stylus can leave a single dot without moving; with the
  // other tools it has to pass the slop.
  recognizer.setEager(c.tool == ReaderTool::pen || c.tool == ReaderTool::eraser);
  for (const Step& s : c.steps) {
    const QPointF at(s.x, s.y);
    switch (s.op) {
      case Step::down:
        // The answer is not logged; a refused pointer shows by the callbacks that fail to come.
        recognizer.addAllowedPointer(s.pointer, s.kind, at);
        break;
      case Step::move:
        recognizer.pointerMoved(s.pointer, at);
        break;
      case Step::up:
        recognizer.pointerUp(s.pointer);
        break;
      case Step::cancel:
        recognizer.pointerCancelled(s.pointer);
        break;
      case Step::accept:
        recognizer.acceptGesture(s.pointer);
        break;
      case Step::reject:
        recognizer.rejectGesture(s.pointer);
        break;
    }
  }
  return log;
}

const auto P = mobile::FormFactor::phone;
const auto T = mobile::FormFactor::tablet;

TEST(MarkupDragRecognizerTest, SequencesGiveTheStrokeTheLayerExpects) {
  // Distances must be greater than the slop, not equal to it. A finger going from x 10 to 16 has
  // moved 6 and is still a tap, at 17 it claims; (5,5) from the origin is about 7.07 and claims
  // too. For a mouse the limit is 1, so (1,0) is not enough and (1.5,0.5), about 1.58, is. Between
  // claim and accept just the latest position is kept: after (8,0), (12,0) and (20,3) the log has
  // the start at (0,0) and one update at (20,3).
  const QList<RecognizerCase> cases = {
      {"phone finger moving 6 px and lifting is a tap",
       P,
       ReaderTool::highlight,
       {{Step::down, 1, 10, 10}, {Step::move, 1, 16, 10}, {Step::up, 1}},
       {"lost 1"}},
      {"phone finger moving 7 px claims, and acceptance starts the stroke",
       P,
       ReaderTool::highlight,
       {{Step::down, 1, 10, 10},
        {Step::move, 1, 17, 10},
        {Step::accept, 1},
        {Step::move, 1, 30, 10},
        {Step::up, 1}},
       {"won 1", "start(10,10)", "update(17,10)", "update(30,10)", "end"}},
      {"slop is a straight-line distance: 5 and 5 is beyond 6",
       P,
       ReaderTool::highlight,
       {{Step::down, 1, 0, 0}, {Step::move, 1, 5, 5}},
       {"won 1"}},
      {"tablet pen tool: a stylus touching and lifting is a one-point stroke",
       T,
       ReaderTool::pen,
       {{Step::down, 1, 4, 4, K::stylus}, {Step::accept, 1}, {Step::up, 1}},
       {"won 1", "start(4,4)", "end"}},
      {"tablet highlight tool: a stylus must move more than 1 px",
       T,
       ReaderTool::highlight,
       {{Step::down, 1, 4, 4, K::stylus}, {Step::move, 1, 5, 4}, {Step::up, 1}},
       {"lost 1"}},
      {"tablet highlight tool: a stylus moving 2 px claims",
       T,
       ReaderTool::highlight,
       {{Step::down, 1, 4, 4, K::stylus}, {Step::move, 1, 6, 4}},
       {"won 1"}},
      {"tablet: a finger is no pointer of the recognizer, even with the pen tool",
       T,
       ReaderTool::pen,
       {{Step::down, 1, 0, 0}, {Step::move, 1, 0, 80}, {Step::up, 1}},
       {}},
      {"tablet: the eraser end claims on contact with the eraser tool",
       T,
       ReaderTool::eraser,
       {{Step::down, 1, 3, 3, K::invertedStylus}, {Step::accept, 1}, {Step::up, 1}},
       {"won 1", "start(3,3)", "end"}},
      {"a mouse claims beyond 1 px like a stylus",
       T,
       ReaderTool::underline,
       {{Step::down, 1, 0, 0, K::mouse},
        {Step::move, 1, 1, 0, K::mouse},
        {Step::move, 1, 1.5, 0.5, K::mouse}},
       {"won 1"}},
      {"eager never applies to a finger",
       P,
       ReaderTool::pen,
       {{Step::down, 1, 0, 0}, {Step::up, 1}},
       {"lost 1"}},
      {"phone pen tool: a second finger drops the started stroke",
       P,
       ReaderTool::pen,
       {{Step::down, 1, 0, 0},
        {Step::move, 1, 10, 0},
        {Step::accept, 1},
        {Step::down, 2, 50, 50},
        {Step::move, 1, 20, 0},
        {Step::up, 1}},
       {"won 1", "start(0,0)", "update(10,0)", "lost 1", "cancel"}},
      {"a second finger before the claim lets the first go without a cancel",
       P,
       ReaderTool::highlight,
       {{Step::down, 1, 0, 0}, {Step::down, 2, 50, 50}, {Step::move, 2, 90, 50}},
       {"lost 1"}},
      {"acceptance after several moves replays the origin and only the latest",
       P,
       ReaderTool::highlight,
       {{Step::down, 1, 0, 0},
        {Step::move, 1, 8, 0},
        {Step::move, 1, 12, 0},
        {Step::move, 1, 20, 3},
        {Step::accept, 1}},
       {"won 1", "start(0,0)", "update(20,3)"}},
      {"an up between the claim and acceptance is completed by acceptance",
       P,
       ReaderTool::highlight,
       {{Step::down, 1, 0, 0}, {Step::move, 1, 9, 0}, {Step::up, 1}, {Step::accept, 1}, {Step::accept, 1}},
       {"won 1", "start(0,0)", "update(9,0)", "end"}},
      {"a rejection after acceptance cancels the stroke",
       P,
       ReaderTool::highlight,
       {{Step::down, 1, 0, 0}, {Step::move, 1, 9, 0}, {Step::accept, 1}, {Step::reject, 1}},
       {"won 1", "start(0,0)", "update(9,0)", "lost 1", "cancel"}},
      {"a system cancel before acceptance gives up without a cancel",
       P,
       ReaderTool::highlight,
       {{Step::down, 1, 0, 0}, {Step::move, 1, 9, 0}, {Step::cancel, 1}},
       {"won 1", "lost 1"}},
      {"events of other pointers are ignored",
       P,
       ReaderTool::highlight,
       {{Step::down, 1, 0, 0}, {Step::move, 7, 90, 0}, {Step::up, 7}, {Step::accept, 7}},
       {}},
      {"after a stroke the next pointer starts afresh",
       T,
       ReaderTool::pen,
       {{Step::down, 1, 0, 0, K::stylus},
        {Step::accept, 1},
        {Step::up, 1},
        {Step::down, 2, 5, 5, K::stylus},
        {Step::accept, 2},
        {Step::move, 2, 6, 5, K::stylus},
        {Step::up, 2}},
       {"won 1", "start(0,0)", "end", "won 2", "start(5,5)", "update(6,5)", "end"}},
      {"select is no markup tool: nothing is followed",
       P,
       ReaderTool::select,
       {{Step::down, 1, 0, 0}, {Step::move, 1, 40, 0}},
       {}},
  };
  for (const RecognizerCase& c : cases) {
    // The name tells which row failed, and EXPECT lets the rows after it run.
    EXPECT_EQ(runMarkupDrag(c), c.expected) << c.name;
  }
}

TEST(MarkupDragRecognizerTest, ToolsAndPointerKinds) {
  for (const ReaderTool tool : {ReaderTool::highlight, ReaderTool::underline, ReaderTool::strike,
                                ReaderTool::pen, ReaderTool::eraser}) {
    EXPECT_TRUE(isMarkupTool(tool));
    // Listed in another order than in inkKindsFor, which must not matter since the set is compared
    // by its bits.
    EXPECT_EQ(inkKindsFor(T, tool), (PointerKinds{K::mouse, K::invertedStylus, K::stylus}));
    EXPECT_EQ(inkKindsFor(P, tool), (PointerKinds{K::stylus, K::touch, K::mouse, K::invertedStylus}));
  }
  for (const ReaderTool tool : {ReaderTool::select, ReaderTool::note, ReaderTool::area, ReaderTool::arrow}) {
    EXPECT_FALSE(isMarkupTool(tool));
    // A phone has the widest set, so being empty there shows that the tool alone rules out
    // drawing.
    EXPECT_TRUE(inkKindsFor(P, tool).isEmpty());
  }
  // This kind is in neither device's set, so it draws nothing even with the pen on a phone.
  EXPECT_FALSE(inkKindsFor(P, ReaderTool::pen).contains(K::other));
}

}  // namespace
}  // namespace quorvel
