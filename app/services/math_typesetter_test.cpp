/*
 * Runs the typesetter on real formulas and waits for each answer through test::await. The fixture
 * makes a new typesetter for each test, so a test's first formula loads the bundle and finds an
 * empty cache. The two tests at the end build their own: one with a bundle path that does not
 * exist, one that is destroyed while a call is pending.
 */
#include "services/math_typesetter.h"

#include <gtest/gtest.h>

#include <memory>

#include "test_support.h"

namespace quorvel {
namespace {

QString bundlePath() { return QStringLiteral(QUORVEL_ASSETS_DIR "/js/mathjax_bridge.js"); }

class MathTypesetterTest : public ::testing::Test {
 protected:
  MathTypesetter typesetter{bundlePath()};
};

TEST_F(MathTypesetterTest, TypesetsTeXAsAnSvgDrawnInTheCurrentColour) {
  const auto svg = test::await(typesetter.typeset(QStringLiteral("\\frac{a}{b} + \\sqrt{x^2}"), false));
  ASSERT_TRUE(svg.has_value());
  EXPECT_TRUE(svg->startsWith(QStringLiteral("<svg"))) << svg->left(80).toStdString();
  EXPECT_TRUE(svg->contains(QStringLiteral("currentColor")));
  EXPECT_TRUE(svg->contains(QStringLiteral("ex\"")));  // sized in ex of the surrounding text

  const auto aligned = test::await(typesetter.typeset(
      QStringLiteral("\\begin{aligned} a &= b \\\\ c &= \\mathbb{R}\\end{aligned}"), true));
  EXPECT_TRUE(aligned.has_value());
}

TEST_F(MathTypesetterTest, SourcesItCannotParseGiveNothing) {
  // An unclosed group, an undefined macro and a doubled superscript.
  for (const char* source : {"\\frac{a}{", "\\notamacro x", "a^^"}) {
    EXPECT_FALSE(test::await(typesetter.typeset(QString::fromLatin1(source), false)).has_value()) << source;
  }
  // A failure does not leave the engine broken for the next formula.
  EXPECT_TRUE(test::await(typesetter.typeset(QStringLiteral("x_1"), false)).has_value());
}

TEST_F(MathTypesetterTest, ARepeatedFormulaIsAnsweredFromTheCache) {
  ASSERT_TRUE(test::await(typesetter.typeset(QStringLiteral("e^{i\\pi}"), false)).has_value());
  // A cache hit returns before the coroutine's first wait, so the task is ready without the event
  // loop running; a miss has to come back from the typesetter's thread.
  auto again = typesetter.typeset(QStringLiteral("e^{i\\pi}"), false);
  EXPECT_TRUE(again.isReady());
  // The mode is part of what is cached.
  auto display = typesetter.typeset(QStringLiteral("e^{i\\pi}"), true);
  EXPECT_FALSE(display.isReady());
  EXPECT_TRUE(test::await(std::move(display)).has_value());
}

TEST(MathTypesetter, AMissingBundleShowsEveryFormulaAsItsSource) {
  MathTypesetter typesetter(QStringLiteral("/nonexistent/mathjax_bridge.js"));
  EXPECT_FALSE(test::await(typesetter.typeset(QStringLiteral("x"), false)).has_value());
}

TEST(MathTypesetter, ACallOutlivingItsTypesetterAnswersNothing) {
  auto typesetter = std::make_unique<MathTypesetter>(bundlePath());
  auto pending = typesetter->typeset(QStringLiteral("\\sum_{k=1}^{n} k"), true);
  // The destructor waits for the thread, but the pending call resumes later and finds its owner
  // gone.
  typesetter.reset();
  EXPECT_FALSE(test::await(std::move(pending)).has_value());
}

}  // namespace
}  // namespace quorvel
