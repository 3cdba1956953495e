/*
 * Checks the cost taken from small JSON catalogues and then the exact wording built from a known
 * or an unknown cost.
 */
#include "features/paper/paper_price_texts.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "models/json.h"

namespace quorvel {
namespace {

// The argument becomes the value of "actions", so it has to be a complete JSON object of its own.
CreditCatalogue catalogue(const char* actions) {
  return CreditCatalogue::fromJson(Json::parse(std::string(R"({"actions": )") + actions + "}"));
}

TEST(PaperPriceTexts, APriceIsNamedOnlyWhenEveryStepOfProcessingIsPriced) {
  const auto full = catalogue(
      R"({"paper.extract_text": 5, "paper.references": 5, "paper.summarize": 10, "paper.index": 5})");
  const auto partial = catalogue(R"({"paper.summarize": 10})");
  // Each step is priced here, but the sum of 0 is below the minimum of 1 and gives no cost.
  const auto freeOfCharge = catalogue(
      R"({"paper.extract_text": 0, "paper.references": 0, "paper.summarize": 0, "paper.index": 0})");
  // 5 + 5 + 10 + 5 = 25.
  EXPECT_EQ(paperProcessingCost(full), 25);
  EXPECT_EQ(paperProcessingCost(partial), std::nullopt) << "an unpriced step would make the sum too low";
  EXPECT_EQ(paperProcessingCost(freeOfCharge), std::nullopt);
  EXPECT_EQ(paperProcessingCost(std::nullopt), std::nullopt);
}

TEST(PaperPriceTexts, WithoutAPriceNoFigureIsShown) {
  for (const QString& text : {referenceAddHint(std::nullopt), workAddHint(std::nullopt),
                              queuedWorksNote(2, std::nullopt, std::nullopt)}) {
    SCOPED_TRACE(text.toStdString());
    // A number must stand right before "credits" or "CR" to match, so the count in "2 QUEUED FOR
    // PROCESSING" is allowed.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d+ (credits|CR)"))));
  }
  EXPECT_EQ(queuedWorksNote(2, std::nullopt, std::nullopt), QStringLiteral("2 QUEUED FOR PROCESSING"));
  // The foot note shows the total, 2 works at 25 credits each, while the tooltips below name the
  // price of one.
  EXPECT_EQ(queuedWorksNote(2, 25, std::nullopt), QStringLiteral("2 QUEUED FOR PROCESSING \u00B7 50 CR"));
  EXPECT_EQ(
      workAddHint(25),
      QStringLiteral("Add to the library. Processing it costs about 25 credits from the project owner\u2019s "
                     "balance."));
  EXPECT_EQ(referenceAddHint(25),
            QStringLiteral(
                "Add to this project. Processing it costs from 25 credits, from the project owner\u2019s "
                "balance."));
}

}  // namespace
}  // namespace quorvel
