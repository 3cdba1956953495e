#include "services/text_splice.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvel {
namespace {

struct DiffCase {
  const char16_t* oldText;
  const char16_t* newText;
  qint64 cursor;
  TextSplice expected;
};

class DiffTextCases : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffTextCases, GivesTheSpliceEndingAtTheCursor) {
  const DiffCase& c = GetParam();
  const QString oldText = QString::fromUtf16(c.oldText);
  const QString newText = QString::fromUtf16(c.newText);
  const TextSplice splice = diffText(oldText, newText, c.cursor);
  EXPECT_EQ(splice, c.expected) << splice.toString().toStdString();
  // Applying the splice to the old text always gives the new one.
  QString applied = oldText;
  applied.replace(splice.start, splice.deleteCount, splice.text);
  EXPECT_EQ(applied, newText);
}

INSTANTIATE_TEST_SUITE_P(
    Splices, DiffTextCases,
    ::testing::Values(DiffCase{u"abc", u"abXc", 3, {2, 0, QStringLiteral("X")}},
                      DiffCase{u"aa", u"aaa", 1, {0, 0, QStringLiteral("a")}},
                      DiffCase{u"aa", u"aaa", 2, {1, 0, QStringLiteral("a")}},
                      DiffCase{u"aa", u"aaa", 3, {2, 0, QStringLiteral("a")}},
                      DiffCase{u"aaa", u"aa", 1, {1, 1, {}}},
                      DiffCase{u"foo bar", u"foo  bar", 4, {3, 0, QStringLiteral(" ")}},
                      DiffCase{u"foo bar", u"foo  bar", 5, {4, 0, QStringLiteral(" ")}},
                      DiffCase{u"same", u"same", 2, {4, 0, {}}}, DiffCase{u"ab", u"", 0, {0, 2, {}}},
                      DiffCase{u"", u"x", 1, {0, 0, QStringLiteral("x")}},
                      // U+1F600 next to U+1F601: both share the high surrogate, so
                      // a plain prefix would start between the pair's halves.
                      DiffCase{u"a\U0001F600", u"a\U0001F601", 3, {1, 2, QString::fromUtf16(u"\U0001F601")}},
                      // U+1F600 and U+1F400 share the low surrogate at the end.
                      DiffCase{u"\U0001F600b", u"\U0001F400b", 2, {0, 2, QString::fromUtf16(u"\U0001F400")}},
                      // U+1F200 and U+1F600 share the low surrogate: the common
                      // tail must not begin inside the pair.
                      DiffCase{u"\U0001F200", u"\U0001F600", 2, {0, 2, QString::fromUtf16(u"\U0001F600")}}));

struct MapCase {
  qint64 offset;
  QList<TextDeltaOp> delta;
  qint64 expected;
};

class MapOffsetCases : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapOffsetCases, CarriesTheOffsetAcrossTheChange) {
  EXPECT_EQ(mapOffset(GetParam().offset, GetParam().delta), GetParam().expected);
}

const QList<TextDeltaOp> kInsertAt2{TextDeltaOp::retainOf(2), TextDeltaOp::insertOf(QStringLiteral("xyz"))};
const QList<TextDeltaOp> kDelete5At2{TextDeltaOp::retainOf(2), TextDeltaOp::removeOf(5)};

INSTANTIATE_TEST_SUITE_P(Offsets, MapOffsetCases,
                         ::testing::Values(MapCase{5, kInsertAt2, 8}, MapCase{2, kInsertAt2, 2},
                                           MapCase{5, kDelete5At2, 2}, MapCase{7, kDelete5At2, 2},
                                           MapCase{10, kDelete5At2, 5},
                                           // A delta longer than the text it came with never
                                           // gives a negative offset.
                                           MapCase{1, {TextDeltaOp::removeOf(3)}, 0},
                                           MapCase{0, {TextDeltaOp::insertOf(QStringLiteral("ab"))}, 0}));

TEST(EditableLineBreaks, RefusesCarriageReturns) {
  EXPECT_TRUE(editableLineBreaks(QStringLiteral("a\nb\n")));
  EXPECT_FALSE(editableLineBreaks(QStringLiteral("a\r\nb")));
  EXPECT_FALSE(editableLineBreaks(QStringLiteral("a\rb")));
}

TEST(LineIndex, EmptyTextHasOneLine) {
  const LineIndex index{QString()};
  EXPECT_EQ(index.lineCount(), 1);
  EXPECT_EQ(index.at(0), (LineColumn{0, 0}));
  EXPECT_EQ(index.at(7), (LineColumn{0, 0}));
  EXPECT_EQ(index.lineText(0), QString());
}

TEST(LineIndex, ConvertsBetweenOffsetsAndLines) {
  const LineIndex index{QStringLiteral("a\nb\n")};
  EXPECT_EQ(index.lineCount(), 3);
  EXPECT_EQ(index.at(2), (LineColumn{1, 0}));
  EXPECT_EQ(index.at(4), (LineColumn{2, 0}));
  EXPECT_EQ(index.at(1), (LineColumn{0, 1}));
  EXPECT_EQ(index.at(-3), (LineColumn{0, 0}));
  EXPECT_EQ(index.at(99), (LineColumn{2, 0}));
  EXPECT_EQ(index.offsetOf(0, 9), 1);
  EXPECT_EQ(index.offsetOf(5, 0), 4);
  EXPECT_EQ(index.offsetOf(-1, 1), 1);
  EXPECT_EQ(index.lineText(1), QStringLiteral("b"));
  EXPECT_EQ(index.lineText(2), QString());
  EXPECT_EQ(LineIndex(QStringLiteral("ab\ncd")).at(99), (LineColumn{1, 2}));
}

// An index moved through edits must answer every question exactly as one
// made from the new text does.
void expectSameAsRebuilt(const LineIndex& moved, const QString& text, const std::string& what) {
  const LineIndex fresh(text);
  ASSERT_EQ(moved.lineCount(), fresh.lineCount()) << what;
  EXPECT_EQ(moved.text(), text) << what;
  for (qint64 line = 0; line < fresh.lineCount(); ++line) {
    EXPECT_EQ(moved.offsetOf(line, 0), fresh.offsetOf(line, 0)) << what << ", line " << line;
    EXPECT_EQ(moved.lineText(line), fresh.lineText(line)) << what << ", line " << line;
  }
  for (qint64 offset = 0; offset <= text.size(); ++offset)
    EXPECT_EQ(moved.at(offset), fresh.at(offset)) << what << ", offset " << offset;
}

TEST(LineIndex, AnEditAppliedAnswersAsTheNewTextsIndex) {
  const struct {
    const char* text;
    qint64 start;
    qint64 removed;
    const char* inserted;
  } cases[] = {
      {"ab\ncd\nef", 1, 0, "x"},        // inside a line
      {"ab\ncd\nef", 2, 0, "\n"},       // a line feed typed before one
      {"ab\ncd\nef", 3, 0, "\n"},       // and just after one
      {"ab\ncd\nef", 2, 1, ""},         // a line feed removed: two lines join
      {"ab\ncd\nef", 1, 6, "Z"},        // several lines replaced by one
      {"ab\ncd\nef", 0, 8, ""},         // everything removed
      {"", 0, 0, "a\n\nb\n"},           // lines typed into nothing
      {"ab\ncd\nef", 8, 0, "\n"},       // at the very end
      {"ab\ncd\nef", 4, 2, "1\n2\n3"},  // a line feed replaced by several
      {"\n\n\n", 1, 1, "x\ny"},
      {"ab\ncd", 0, 0, "x\ny\n"},    // lines typed at the very start
      {"ab\ncd", 0, 3, ""},          // the first line and its line feed removed
      {"ab\ncd\n", 5, 1, ""},        // the last line feed removed
      {"ab\ncd\n", 3, 3, ""},        // a whole line, ending at the next line's start
      {"ab\ncd\nef", 3, 3, "\n\n"},  // from a line's start to the next one's
      {"\n", 0, 1, "\n"},            // a line feed replaced by one
      {"ab\ncd", 1, 3, "\n"},        // a removal across a break, a break typed
      // A carriage return is text: lines break at the line feed alone.
      {"ab\r\ncd", 2, 0, "\r\n"},    // a CRLF typed before one
      {"ab\r\ncd", 3, 1, ""},        // the line feed of a CRLF removed
      {"ab\r\ncd", 2, 1, ""},        // its carriage return removed
      {"ab\r\ncd\r\n", 1, 6, "\r"},  // CRLFs replaced by a lone return
      {"a\rb", 1, 1, "\r\n\r\n"},    // a return replaced by two CRLFs
  };
  for (const auto& c : cases) {
    const QString before = QString::fromUtf8(c.text);
    const QString inserted = QString::fromUtf8(c.inserted);
    const QString after = QString(before).replace(c.start, c.removed, inserted);
    LineIndex index(before);
    index.apply(c.start, c.removed, inserted, after);
    const QString shown =
        QString(before).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
    expectSameAsRebuilt(index, after, shown.toStdString() + " at " + std::to_string(c.start));
  }
}

// One index carried through a long run of edits, one after another as the
// edits of one remote change arrive, never drifts from a rebuilt one.
TEST(LineIndex, EditsAppliedOneAfterAnotherNeverDriftFromTheRebuiltIndex) {
  std::mt19937 random(20261218);
  const auto below = [&random](qint64 n) { return qint64(random() % quint64(n)); };
  const QString alphabet = QStringLiteral("ab\n\n\r");
  QString text = QStringLiteral("one\ntwo\r\nthree\n");
  LineIndex index(text);
  for (int step = 0; step < 400; ++step) {
    const qint64 start = below(text.size() + 1);
    const qint64 removed = below(std::min<qint64>(text.size() - start, 6) + 1);
    QString inserted;
    for (qint64 n = below(8); n > 0; --n) inserted += alphabet[below(alphabet.size())];
    text.replace(start, removed, inserted);
    index.apply(start, removed, inserted, text);
    expectSameAsRebuilt(index, text, "step " + std::to_string(step));
    if (HasFatalFailure()) return;
  }
}

// A run of edits given together, as one remote change's, leaves the index as
// the same edits one after another do, few or many.
TEST(LineIndex, EditsGivenTogetherMakeTheNewTextsIndex) {
  std::mt19937 random(20261230);
  const auto below = [&random](qint64 n) { return qint64(random() % quint64(n)); };
  for (const int count : {1, 3, 8, 9, 40}) {
    QString text = QStringLiteral("one\ntwo\nthree\n\nfour");
    LineIndex index(text);
    QList<TextSplice> edits;
    for (int i = 0; i < count; ++i) {
      const qint64 start = below(text.size() + 1);
      const qint64 removed = below(std::min<qint64>(text.size() - start, 4) + 1);
      const QString inserted = below(2) ? QStringLiteral("x\ny") : QStringLiteral("z");
      text.replace(start, removed, inserted);
      edits << TextSplice{start, removed, inserted};
    }
    index.apply(edits, text);
    expectSameAsRebuilt(index, text, std::to_string(count) + " edits");
    if (HasFatalFailure()) return;
  }
}

// Each delta applied to the text the last one made, the plain way.
std::optional<QString> oneAfterAnother(QString text, const QList<QList<TextDeltaOp>>& deltas) {
  for (const QList<TextDeltaOp>& delta : deltas) {
    QString next;
    qint64 at = 0;
    for (const TextDeltaOp& op : delta) {
      if (op.insert) {
        next += *op.insert;
      } else if (op.remove) {
        if (*op.remove > text.size() - at) return std::nullopt;
        at += *op.remove;
      } else {
        if (*op.retain > text.size() - at) return std::nullopt;
        next += text.mid(at, *op.retain);
        at += *op.retain;
      }
    }
    text = next + text.mid(at);
  }
  return text;
}

// Many deltas, as a read of many updates brings, composed into one and
// applied in one pass, make what they make one after another; deltas that do
// not fit the text are refused either way.
TEST(ComposeDeltas, ManyDeltasInOnePassMakeWhatTheyMakeOneAfterAnother) {
  using Op = TextDeltaOp;
  const QString text = QStringLiteral("The rate of flow agrees.");
  const QList<QList<QList<TextDeltaOp>>> cases{
      {},
      {{Op::insertOf(QStringLiteral(">> "))}},
      {{Op::retainOf(4), Op::removeOf(5)}, {Op::retainOf(4), Op::insertOf(QStringLiteral("pace"))}},
      // Inserted by one, removed by the next.
      {{Op::retainOf(3), Op::insertOf(QStringLiteral("XYZ"))}, {Op::retainOf(4), Op::removeOf(1)}},
      {{Op::retainOf(3), Op::insertOf(QStringLiteral("XYZ"))}, {Op::retainOf(2), Op::removeOf(6)}},
      // Removed around a place another inserts at.
      {{Op::retainOf(2), Op::removeOf(10)}, {Op::retainOf(2), Op::insertOf(QStringLiteral("-"))}},
      {{Op::removeOf(24)}, {Op::insertOf(QStringLiteral("all new"))}},
      // Past the end of the text the second reads.
      {{Op::removeOf(20)}, {Op::retainOf(5), Op::insertOf(QStringLiteral("!"))}},
      {{Op::retainOf(30)}},
  };
  for (qsizetype i = 0; i < cases.size(); ++i)
    EXPECT_EQ(applyDeltas(text, cases[i]), oneAfterAnother(text, cases[i])) << "case " << i;

  std::mt19937 random(20261231);
  const auto below = [&random](qint64 n) { return qint64(random() % quint64(n)); };
  for (int run = 0; run < 50; ++run) {
    QString shown = text;
    QList<QList<TextDeltaOp>> deltas;
    for (int d = 0; d < 1 + run % 12; ++d) {
      QList<TextDeltaOp> delta;
      qint64 at = 0;
      while (at < shown.size() && below(3)) {
        const qint64 kept = below(std::min<qint64>(shown.size() - at, 6) + 1);
        if (kept) delta << Op::retainOf(kept);
        at += kept;
        if (below(2) && at < shown.size()) {
          const qint64 gone = 1 + below(std::min<qint64>(shown.size() - at, 3));
          delta << Op::removeOf(gone);
          at += gone;
        } else {
          delta << Op::insertOf(QString(int(1 + below(3)), QChar(char16_t(u'a' + below(26)))));
        }
      }
      shown = *oneAfterAnother(shown, {delta});
      deltas << delta;
    }
    EXPECT_EQ(applyDeltas(text, deltas), std::optional(shown)) << "run " << run;
  }
}

}  // namespace
}  // namespace quorvel
