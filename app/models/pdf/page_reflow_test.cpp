#include "models/pdf/page_reflow.h"

#include <gtest/gtest.h>

#include "models/pdf/reflow_sentences.h"
#include "models/pdf/reflow_tints.h"

namespace quorvel {
namespace {

// Lays out a page the way a PDF engine reports it: one rectangle per
// character, lines separated by a line feed without a rectangle.
class PageBuilder {
 public:
  explicit PageBuilder(QSizeF size = {1000, 1000}, int rotation = 0) {
    _glyphs.pageSize = size;
    _glyphs.rotation = rotation;
  }
  PageBuilder& line(const QString& text, double y, double x = 0, double w = 6, double h = 10) {
    // The line feed gets an empty rectangle so that text and rectangles stay the same length; the
    // page's first line has none before it.
    if (!_glyphs.text.isEmpty()) {
      _glyphs.text.append(u'\n');
      _glyphs.rects.append(QRectF());
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
      _glyphs.text.append(text[i]);
      _glyphs.rects.append(QRectF(x + double(i) * w, y, w, h));
    }
    return *this;
  }
  // A character drawn at a given place, for text that does not run left to right.
  PageBuilder& glyph(QChar c, double x, double y, double w = 6, double h = 10) {
    // Adds no line feed, so glyphs placed one by one follow each other directly in the text and
    // their boxes alone decide where a line ends.
    _glyphs.text.append(c);
    _glyphs.rects.append(QRectF(x, y, w, h));
    return *this;
  }
  // A paragraph of four full lines from `y`, ending in a stop; answers the y
  // below it, one paragraph gap on.
  double body(double y, qsizetype width = 100) {
    // The stop at the end keeps the block from passing as a heading. The next line starts 40 below
    // the last one, about 6.7 glyph widths against a usual step of 2, so it opens a new paragraph.
    // The lines joined by spaces are kept as the text the block should come out with.
    QStringList lines(4, QString(width, u'w'));
    lines.last() += u'.';
    for (qsizetype i = 0; i < lines.size(); ++i) line(lines[i], y + 12.0 * double(i));
    _bodies << lines.join(u' ');
    return y + 36 + 40;
  }
  [[nodiscard]] const QStringList& bodies() const { return _bodies; }
  [[nodiscard]] const PageGlyphs& glyphs() const { return _glyphs; }
  [[nodiscard]] ReflowPage reflow() const { return reflowPage(_glyphs); }

 private:
  PageGlyphs _glyphs;
  QStringList _bodies;
};

QStringList texts(const ReflowPage& page) {
  QStringList out;
  for (const ReflowBlock& block : page.blocks()) out << block.text;
  return out;
}

// Each block's text and sources stay the same length.
void expectTraced(const ReflowPage& page) {
  for (const ReflowBlock& block : page.blocks()) {
    ASSERT_EQ(block.text.size(), block.sources.size()) << block.toString().toStdString();
    for (qsizetype i = 0; i < block.text.size(); ++i) {
      const qsizetype s = block.sources[i];
      // Without a page character it has to be the space put in between two lines. Elsewhere the
      // text may differ from the page where a line feed or other space became a plain one, or
      // where a break marker became a hyphen.
      if (s < 0) {
        EXPECT_EQ(block.text[i], u' ');
      } else if (page.glyphs().text[s] != u'\u0002') {
        EXPECT_TRUE(page.glyphs().text[s] == block.text[i] || isReflowSpace(page.glyphs().text[s].unicode()))
            << "character " << i << " of " << block.text.toStdString();
      }
    }
  }
}

TEST(PageReflowTest, PagesWithoutUsableTextGiveNoBlocks) {
  PageGlyphs spaces;
  spaces.text = "   ";
  spaces.rects = {QRectF(0, 0, 6, 10), QRectF(6, 0, 6, 10), QRectF(12, 0, 6, 10)};
  PageGlyphs boxless;
  boxless.text = "abc";
  boxless.rects = {QRectF(), QRectF(0, 0, 0, 10), QRectF(0, 0, 6, 0)};
  // An empty page, one of spaces with boxes, and one of letters whose boxes lack width, height or
  // both: in none of them is there a visible glyph to open a line.
  for (const PageGlyphs& glyphs : {PageGlyphs(), spaces, boxless}) {
    EXPECT_TRUE(reflowPage(glyphs).blocks().isEmpty()) << glyphs.text.toStdString();
  }
}

TEST(PageReflowTest, LinesJoinAcrossBreaksAsTheirEndsDemand) {
  struct Case {
    QString first, second, joined;
  };
  const QList<Case> cases = {
      {"inter-", "national", "international"},
      {"well-", "known-good", "well-known-good"},
      {"1990-", "2000", "1990-2000"},
      {"A-", "Team", "A-Team"},
      {"co\u00AD", "operate", "cooperate"},
      {"co\u00AD", "Operate", "coOperate"},
      {"infor\u0002", "mation", "information"},
      {"infor\u0002", "mation-rich", "information-rich"},
      {"a\u0002b", "and more", "a-b and more"},
      {"wait\u2014", "then", "wait\u2014then"},
      {"range\u2013", "bound", "range\u2013bound"},
      {"plain", "words", "plain words"},
  };
  for (const Case& c : cases) {
    // The one step on the page is also its typical step, so the two lines stay one paragraph and
    // the join alone is tested.
    const ReflowPage page = PageBuilder().line(c.first, 0).line(c.second, 12).reflow();
    EXPECT_EQ(texts(page), QStringList{c.joined}) << c.first.toStdString() << " / " << c.second.toStdString();
    expectTraced(page);
  }
}

TEST(PageReflowTest, TheSpaceBetweenLinesComesFromTheFirstTrailingSpace) {
  // The trailing run is characters 8 to 10 and the line feed is 11; together they become one space
  // whose source is 8. "three" starts at 12.
  const PageBuilder builder = PageBuilder().line("one  two   ", 0).line("three", 12);
  const ReflowPage page = builder.reflow();
  ASSERT_EQ(page.blocks().size(), 1);
  const ReflowBlock& block = page.blocks()[0];
  EXPECT_EQ(block.text, "one two three");
  EXPECT_EQ(block.sources[3], 3) << "a run of spaces reads as its first";
  EXPECT_EQ(block.sources[7], 8) << "the line's first trailing space";
  EXPECT_EQ(PageBuilder().line("one", 0).line("two", 12).reflow().blocks().value(0).sources.value(3), 3)
      << "the line feed is the line's trailing space";
  PageGlyphs unbroken;
  unbroken.text = "onetwo";
  // There is no line feed here: the fourth glyph opens a new line because its box no longer
  // overlaps the third one's in height.
  for (int i = 0; i < 6; ++i) unbroken.rects.append(QRectF(6.0 * (i % 3), i < 3 ? 0 : 12, 6, 10));
  const ReflowBlock joined = reflowPage(unbroken).blocks().value(0);
  EXPECT_EQ(joined.text, "one two");
  EXPECT_EQ(joined.sources.value(3), -1) << "nothing between the lines: the join has no source";
}

TEST(PageReflowTest, VerticalMarginTextOfThreeStackedLinesIsDropped) {
  auto stack = [](int count, const QString& chars) {
    PageBuilder builder;
    for (int i = 0; i < count; ++i) builder.line(chars, 12.0 * i, 900);
    return builder.reflow();
  };
  EXPECT_TRUE(stack(3, "a").blocks().isEmpty());
  EXPECT_TRUE(stack(5, "ab").blocks().isEmpty());
  EXPECT_FALSE(stack(2, "a").blocks().isEmpty()) << "two stacked lines stay";
  EXPECT_FALSE(stack(3, "abc").blocks().isEmpty()) << "three-character lines never stack";
}

TEST(PageReflowTest, ParagraphsBreakAtGapsIndentsAndNewColumns) {
  const QString body(60, u'x');
  // The typical step is 2 and the limit 2.4. "After a gap." comes 48 / 6 = 8 below the line
  // before. The indented line keeps the step of 2, but its first visible glyph stands at 18, more
  // than 0.8 * 10 to the right, and the line after it is back at 0.
  const ReflowPage page = PageBuilder()
                              .line("first line of text", 0)
                              .line("runs on here.", 12)
                              .line("After a gap.", 60)
                              .line("   Indented start", 72)
                              .line("and its next line.", 84)
                              .line("continued", 96)
                              .reflow();
  EXPECT_EQ(texts(page), QStringList({"first line of text runs on here.", "After a gap.",
                                      "Indented start and its next line. continued"}));
}

TEST(PageReflowTest, HeadingsAreShortUnpunctuatedLinesOrLargerType) {
  const QString wide(120, u'w');
  // The heading stands 30 above the body, a step of 5 against 2 inside the body, so it forms a
  // paragraph of its own whatever its text.
  auto page = [&](const QString& heading) {
    return PageBuilder().line(heading, 0).line(wide, 30).line(wide, 42).line(wide + ".", 54).reflow();
  };
  // The median line is 120 * 6 = 720 wide, which lets a heading be up to 504 wide. Lines of 80 and
  // 81 characters measure 480 and 486, so the width passes for both and the character count
  // decides.
  const QString eighty = QString(78, u'a') + "bc";
  const ReflowPage short80 = page(eighty);
  ASSERT_EQ(short80.blocks().size(), 2);
  EXPECT_TRUE(short80.blocks()[0].heading) << "80 characters";
  EXPECT_FALSE(page(eighty + "d").blocks()[0].heading) << "81 characters";
  EXPECT_FALSE(page("Results.").blocks()[0].heading) << "ends in punctuation";
  EXPECT_FALSE(page("3.1 4").blocks()[0].heading) << "no three letters in a row";

  // The inner stop would end a sentence in body text; a heading is not split.
  const ReflowPage dotted = page("Intro. Part two");
  ASSERT_TRUE(dotted.blocks()[0].heading);
  ASSERT_EQ(dotted.blocks()[0].sentences.size(), 1) << "a heading is one sentence";
  EXPECT_EQ(dotted.blocks()[0].sentences[0].text, "Intro. Part two");

  // The body has more glyphs than the title, so the medians stay at 6 by 10 and both title lines
  // count as larger. From the title to the body the pitch is 26 over a width of 12, about 2.17,
  // too small for a paragraph gap; the change of type size makes the break.
  const ReflowPage large = PageBuilder()
                               .line("Large type title", 0, 0, 12, 20)
                               .line("second large line", 24, 0, 12, 20)
                               .line("body text goes here and on.", 60)
                               .line("more body.", 72)
                               .line("more body.", 84)
                               .reflow();
  ASSERT_FALSE(large.blocks().isEmpty());
  EXPECT_TRUE(large.blocks()[0].heading);
  EXPECT_EQ(large.blocks()[0].text, "Large type title second large line");
}

TEST(PageReflowTest, CentredHeadingsAreCentredOverTheirBody) {
  PageBuilder builder;
  // Seven letters from 279 end at 321, so the heading's centre is 300. The body is 606 wide with
  // its stop, which puts its centre at 303. "Left heading" starts at the body's left edge and
  // fails the inset.
  builder.line("Methods", 0, 279);
  double y = builder.body(40);
  builder.line("Left heading", y);
  builder.body(y + 40);
  const ReflowPage page = builder.reflow();
  ASSERT_EQ(texts(page), QStringList({"Methods", builder.bodies()[0], "Left heading", builder.bodies()[1]}));
  EXPECT_EQ(page.blocks()[0].align, ReflowAlign::centre);
  EXPECT_TRUE(page.blocks()[2].heading);
  EXPECT_EQ(page.blocks()[2].align, ReflowAlign::left);
  EXPECT_EQ(page.blocks()[1].align, ReflowAlign::left);
}

TEST(PageReflowTest, PageNumbersGoOnlyAtTheEdgesOfThePage) {
  PageBuilder builder;
  // Each number stands 40 away from its neighbours and so becomes a paragraph of its own; the edge
  // test looks at the first and the last paragraph.
  builder.line("12", 0);
  double y = builder.body(40);
  builder.line("12", y);
  y = builder.body(y + 40);
  builder.line("12345", y);
  y = builder.body(y + 40);
  builder.line("7", y);
  const QStringList& b = builder.bodies();
  EXPECT_EQ(texts(builder.reflow()), QStringList({b[0], "12", b[1], "12345", b[2]}));
}

TEST(PageReflowTest, SentencesRunOverThePageAndTraceTheirCharacters) {
  const ReflowPage page =
      PageBuilder().line("One thing. Two", 0).line("things.", 12).line("Three.", 60).reflow();
  ASSERT_EQ(page.sentences().size(), 3);
  // "Two" begins at character 11, the line feed is 14 and "things." takes 15 to 21. The sentence's
  // own text has a space where the page has the line feed.
  const ReflowSentence& second = page.sentences()[1];
  EXPECT_EQ(second.text, "Two things.");
  EXPECT_EQ(second.index, 1);
  EXPECT_EQ(second.start, 11);
  EXPECT_EQ(second.end, 22) << "one past 'things.', across the line feed";
  EXPECT_EQ(page.sentences()[2].index, 2);
  EXPECT_EQ(page.glyphs().text.mid(second.start, second.end - second.start), "Two\nthings.");
  const TextMark mark = page.markFor(second);
  EXPECT_EQ(mark.page, 1);
  EXPECT_EQ(mark.rects.size(), 2) << "one box a line";
}

TEST(PageReflowTest, ARotatedPageIsReadUnrotatedOnlyWhenThatReadsBetter) {
  // Down the drawn page: on a page turned a quarter, that is along the line.
  auto down = [](int rotation) {
    // The centres move straight down by 8, so as drawn no pair reads left to right. Turned back
    // from 90 degrees the three pairs do, and the turned boxes win. With rotation 0 there is
    // nothing to turn back, and four stacked single letters are dropped as margin text.
    PageBuilder builder({800, 1000}, rotation);
    const QString word = "word";
    for (qsizetype i = 0; i < word.size(); ++i) builder.glyph(word[i], 500, 100 + 8.0 * double(i), 10, 8);
    return builder.reflow();
  };
  EXPECT_EQ(texts(down(90)), QStringList{"word"});
  EXPECT_TRUE(down(0).blocks().isEmpty()) << "unrotated, the same boxes are a vertical stack";
  // Here the drawn boxes already run left to right, so the page's rotation alone must not turn
  // them.
  const ReflowPage across = PageBuilder({800, 1000}, 90).line("left to right", 0).reflow();
  EXPECT_EQ(texts(across), QStringList{"left to right"}) << "drawn boxes kept on a tie or better";
}

TEST(PageReflowTest, WithoutTitleDropsOnlyLeadingTitleHeadings) {
  PageBuilder builder;
  builder.line("Graph Learning", 0);
  double y = builder.body(40);
  builder.line("Graph Learning", y);
  builder.body(y + 40);
  const ReflowPage page = builder.reflow();
  ASSERT_EQ(page.blocks().size(), 4);
  ASSERT_TRUE(page.blocks()[0].heading);
  bool removed = false;
  // The title is compared as "graphlearningasurvey", which contains "graphlearning". The second
  // heading has the same words but follows a body block, so it stays.
  const ReflowPage trimmed = page.withoutTitle("Graph Learning: a Survey", &removed);
  EXPECT_TRUE(removed);
  ASSERT_EQ(trimmed.blocks().size(), 3);
  EXPECT_EQ(trimmed.sentences().first().index, 1) << "sentences keep their running numbers";
  EXPECT_TRUE(trimmed.blocks()[1].heading) << "a heading after the body stays";

  // "graphs" does not contain the heading, and the other two have no letters or digits to compare.
  // `removed` is still true from the call above, so the first round also shows that it is reset.
  for (const QString& title : {QString("Graphs"), QString("???"), QString()}) {
    EXPECT_EQ(page.withoutTitle(title, &removed).blocks().size(), 4);
    EXPECT_FALSE(removed) << title.toStdString();
  }
  PageBuilder tiny;
  // Three letters in a row are enough for a heading but not for a title match, which needs more
  // than three.
  tiny.line("Abc", 0);
  tiny.body(40);
  const ReflowPage small = tiny.reflow();
  ASSERT_TRUE(small.blocks()[0].heading);
  EXPECT_EQ(small.withoutTitle("Abc", &removed).blocks().size(), small.blocks().size());
  EXPECT_FALSE(removed) << "three letters or fewer remove nothing";
}

TEST(SentenceSplitTest, CutsAtSentenceEndsOnly) {
  struct Case {
    QString text;
    QStringList sentences;
  };
  // A lower-case word after a stop keeps the sentence going, while a digit or a capital can start
  // a new one. Abbreviations and initials hold it together even before a capital, as in "U.S.
  // Army", but "DNA." does end. The pieces carry no outer spaces, and blank text gives none.
  const QList<Case> cases = {
      {"See Fig. 3 for details. Next one.", {"See Fig. 3 for details.", "Next one."}},
      {"by J. Smith.", {"by J. Smith."}},
      {"in the U.S. Army.", {"in the U.S. Army."}},
      {"It failed. the rest", {"It failed. the rest"}},
      {"In 2019. 2020 was", {"In 2019.", "2020 was"}},
      {"Wait... Then", {"Wait...", "Then"}},
      {"He said \u201Cstop.\u201D Then", {"He said \u201Cstop.\u201D", "Then"}},
      {"Really?! Yes", {"Really?!", "Yes"}},
      {"cf. Smith and Prof. Smith agree.", {"cf. Smith and Prof. Smith agree."}},
      {"Ends in DNA. Then more", {"Ends in DNA.", "Then more"}},
      {"A claim (see below.) Next", {"A claim (see below.)", "Next"}},
      {"  Padded.   Both ends.  ", {"Padded.", "Both ends."}},
      {"no end at all", {"no end at all"}},
      {"   ", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    QStringList got;
    for (const SentenceRange& r : splitSentences(c.text)) got << c.text.mid(r.start, r.end - r.start);
    EXPECT_EQ(got, c.sentences) << c.text.toStdString();
  }
}

TEST(SentenceSplitTest, AbbreviationsEndNothingAtTheStartAndOnlyWhenWhole) {
  // The second argument is the position of the stop itself: 3 in "Fig. 2", 6 in "see Eq. 4".
  EXPECT_FALSE(endsSentence("Fig. 2", 3)) << "an abbreviation at the start";
  EXPECT_FALSE(endsSentence("see Eq. 4", 6));
  // "Leq." ends like "eq." but is a longer word, so it ends the sentence.
  EXPECT_TRUE(endsSentence("in Leq. Next", 6));
  EXPECT_FALSE(endsSentence("a.b", 1)) << "no space after";
  EXPECT_TRUE(endsSentence("Done.", 4)) << "end of text";
}

// Marks over a 1024-pixel page whose characters are 8 by 16 pixels, so every
// normalised coordinate below is exact.
class ReflowTintsTest : public ::testing::Test {
 protected:
  ReflowTintsTest() : builder({1024, 1024}) {
    // "Alpha beta" takes characters 0 to 9, the line feed 10 and "gamma delta." 11 to 22. One stop
    // at the very end makes it a single sentence.
    builder.line("Alpha beta", 128, 0, 8, 16).line("gamma delta.", 160, 0, 8, 16);
  }
  // A mark over characters [from, to) of the line at `y`.
  static ReflowMark mark(const QString& id, const QString& kind, qsizetype from, qsizetype to, double y,
                         bool mine = true, const QString& body = {}) {
    // Pixels become fractions of the page: a character is 8 / 1024 wide, so [6, 10) runs from x 48
    // to 80.
    Json data = {{"id", id.toStdString()}, {"kind", kind.toStdString()}, {"page", 1}};
    data["geometry"]["rects"] = Json::array({{{"page", 1},
                                              {"x", double(from) * 8 / 1024},
                                              {"y", y / 1024},
                                              {"w", double(to - from) * 8 / 1024},
                                              {"h", 16.0 / 1024}}});
    if (!body.isEmpty()) data["body"] = body.toStdString();
    return ReflowMark::of(AnnotationMark::fromJson(data), mine);
  }
  static QStringList spanTexts(const QList<ReflowSpan>& spans) {
    QStringList out;
    for (const ReflowSpan& span : spans) out << span.toString();
    return out;
  }
  QList<ReflowSpan> spans(const QList<ReflowMark>& marks) const {
    // Looks at the first sentence of the first block, so a test that adds lines has to build its
    // own page to see the others.
    const ReflowPage page = builder.reflow();
    const PageTints tints = PageTints::of(page.glyphs(), marks);
    return spansOf(page.blocks()[0], page.sentences()[0], tints);
  }

  PageBuilder builder;
};

TEST_F(ReflowTintsTest, ACharacterWhoseCentreLiesOnTheEdgeIsCovered) {
  // Character 0 has its centre at (4, 136): the corner of this mark.
  Json data = {{"id", "m"}, {"kind", "highlight"}, {"page", 1}};
  data["geometry"]["rects"] = Json::array({{{"x", 0.0}, {"y", 0.0}, {"w", 4.0 / 1024}, {"h", 136.0 / 1024}}});
  const PageTints tints =
      PageTints::of(builder.glyphs(), {ReflowMark::of(AnnotationMark::fromJson(data), true)});
  ASSERT_TRUE(tints.fillAt(0).has_value()) << "a rect without a page is on the mark's page";
  EXPECT_FALSE(tints.fillAt(1).has_value());
  EXPECT_FALSE(tints.covered(10)) << "the line feed has no rectangle";

  // Without a page size the marks' fractions cannot be turned into places, and nothing is covered.
  PageGlyphs sizeless = builder.glyphs();
  sizeless.pageSize = {};
  EXPECT_FALSE(PageTints::of(sizeless, {mark("m", "highlight", 0, 5, 128)}).covered(0));
}

TEST_F(ReflowTintsTest, SpansTakeTheLatestFillAndLineSeparately) {
  // The highlight and the note both fill "beta", and the note comes later in the list. The
  // underline is kept apart from the fill, so "Alpha" carries both.
  const ReflowMark highlight = mark("h", "highlight", 0, 10, 128);
  const ReflowMark note = mark("n", "note", 6, 10, 128, true, "why?");
  const ReflowMark underline = mark("u", "underline", 0, 5, 128);
  EXPECT_EQ(spanTexts(spans({highlight, note, underline})),
            QStringList({"ReflowSpan(\"Alpha\", h, u)", "ReflowSpan(\" \", h, none)",
                         "ReflowSpan(\"beta\", n, none)", "ReflowSpan(\" gamma delta.\", none, none)"}));
  EXPECT_TRUE(spansHaveNote(spans({highlight, note})));
  EXPECT_FALSE(spansHaveNote(spans({highlight})));
  EXPECT_EQ(spanTexts(spans({note, highlight})).first(), "ReflowSpan(\"Alpha beta\", h, none)")
      << "the later mark in the given order wins";
}

TEST_F(ReflowTintsTest, TheSpaceBetweenLinesTakesAMarkThatRunsOverTheBreak) {
  // The two marks share an id and stand for one mark with a piece on each line: "beta" at the end
  // of the first and "gamma" at the start of the second. The space between them is filled because
  // both sides carry that id.
  const ReflowMark across = mark("a", "highlight", 6, 10, 128);
  const ReflowMark rest = mark("a", "highlight", 0, 5, 160);
  EXPECT_EQ(spanTexts(spans({across, rest})),
            QStringList({"ReflowSpan(\"Alpha \", none, none)", "ReflowSpan(\"beta gamma\", a, none)",
                         "ReflowSpan(\" delta.\", none, none)"}));
  EXPECT_EQ(spanTexts(spans({across})),
            QStringList({"ReflowSpan(\"Alpha \", none, none)", "ReflowSpan(\"beta\", a, none)",
                         "ReflowSpan(\" gamma delta.\", none, none)"}))
      << "the space after a marked word stays plain";
  const ReflowMark otherEmpty = mark("", "highlight", 0, 5, 160);
  EXPECT_EQ(spanTexts(spans({mark("", "highlight", 6, 10, 128), otherEmpty})).value(1),
            "ReflowSpan(\"beta gamma\", , none)")
      << "marks with the same empty id are one mark";
}

TEST_F(ReflowTintsTest, OwnHighlightsAndTheSentenceOfAMark) {
  builder.line("Second sentence here.", 192, 0, 8, 16);
  const ReflowPage page = builder.reflow();
  ASSERT_EQ(page.sentences().size(), 2);
  const ReflowMark theirs = mark("t", "highlight", 0, 5, 128, false);
  const ReflowMark ownNote = mark("n", "note", 0, 5, 128, true, "x");
  // These characters lie on the third line, in the second sentence, so the lookup by id has to
  // answer with index 1.
  const ReflowMark own = mark("o", "highlight", 6, 10, 192);
  Json inkData = {{"id", "i"}, {"kind", "ink"}, {"page", 1}};
  // The rectangle covers the whole page, so if ink filled text it would be found at once; the
  // lookup below must still come back empty.
  inkData["geometry"]["rects"] = Json::array({{{"page", 1}, {"x", 0.0}, {"y", 0.0}, {"w", 1.0}, {"h", 1.0}}});
  const ReflowMark ink = ReflowMark::of(AnnotationMark::fromJson(inkData), true);
  const PageTints tints = PageTints::of(page.glyphs(), {theirs, ownNote, own, ink});

  EXPECT_FALSE(ownHighlight(page.sentences()[0], tints).has_value()) << "others' highlights and own notes";
  EXPECT_EQ(ownHighlight(page.sentences()[1], tints).value_or(ReflowMark{}).id, "o");
  EXPECT_EQ(sentenceWithMark(page, tints, "o").value_or(ReflowSentence{}).index, 1);
  EXPECT_EQ(sentenceWithMark(page, tints, "t").value_or(ReflowSentence{}).index, 0);
  EXPECT_FALSE(sentenceWithMark(page, tints, "i").has_value()) << "ink never tints text";
}

TEST(ReflowMarkTest, ReadsOnlyTheRectsOfItsOwnPage) {
  Json data = {{"id", "m"}, {"kind", "underline"}, {"page", 2}, {"colour_key", "3"}, {"body", "  "}};
  // The first rectangle has no height and reads it as 0. The second is on page 3 and the third is
  // no object, so both are left out. The last counts as page 2, with its missing values at 0.
  data["geometry"]["rects"] = Json::array({{{"page", 2}, {"x", 0.1}, {"y", 0.2}, {"w", 0.3}},
                                           {{"page", 3}, {"x", 0.5}, {"y", 0.5}, {"w", 0.1}, {"h", 0.1}},
                                           "junk",
                                           {{"page", 2.9}, {"x", 0.4}}});
  const ReflowMark mark = ReflowMark::of(AnnotationMark::fromJson(data), false);
  EXPECT_EQ(mark.toString(), "ReflowMark(m, underline, 3)");
  ASSERT_EQ(mark.rects.size(), 2);
  EXPECT_EQ(mark.rects[0], (Box{0.1, 0.2, 0.3, 0}));
  EXPECT_EQ(mark.rects[1], (Box{0.4, 0, 0, 0})) << "a page number is truncated";
  EXPECT_TRUE(mark.lines());
  EXPECT_FALSE(mark.fills());
  EXPECT_FALSE(mark.hasNote) << "a blank body is no note";
}

}  // namespace
}  // namespace quorvel
