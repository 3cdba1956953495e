#include "data/store/cache_protection.h"

#include <QSet>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

struct KeyCase {
  const char* name;
  QString text;
  bool valid;
};

class ValidCacheKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ValidCacheKey, AcceptsExactlySixtyFourLowercaseHexDigits) {
  EXPECT_EQ(validCacheKey(GetParam().text), GetParam().valid);
}

// Sixteen digits four times give the 64 characters of a valid key.
const QString kDigits = QStringLiteral("0123456789abcdef").repeated(4);

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidCacheKey,
    ::testing::Values(KeyCase{"lowercase", kDigits, true}, KeyCase{"uppercase", kDigits.toUpper(), false},
                      KeyCase{"one_uppercase", kDigits.left(63) + "F", false},
                      KeyCase{"short", kDigits.left(63), false}, KeyCase{"long", kDigits + "0", false},
                      KeyCase{"trailing_newline", kDigits.left(63) + "\n", false},
                      KeyCase{"with_newline_after", kDigits + "\n", false},
                      KeyCase{"quote", kDigits.left(63) + "'", false}, KeyCase{"empty", QString(), false}),
    test::CaseName());

TEST(NewCacheKey, IsValidAndFresh) {
  QSet<QString> keys;
  for (int i = 0; i < 50; ++i) {
    const QString key = newCacheKey();
    EXPECT_TRUE(validCacheKey(key)) << key.toStdString();
    keys.insert(key);
  }
  // A set drops duplicates, so a repeated key would leave fewer than 50.
  EXPECT_EQ(keys.size(), 50);
}

TEST(RawKeyPragma, PutsOnlyAValidKeyIntoTheStatement) {
  EXPECT_EQ(rawKeyPragma("rekey", kDigits), "PRAGMA rekey = \"x'" + kDigits + "'\"");
  try {
    // Sixty digits and five more characters make 65, so the length alone already refuses this
    // text; the quote case above covers a quote at the right length.
    rawKeyPragma("key", kDigits.left(60) + "'; --");
    FAIL() << "an invalid key reached the statement";
  } catch (const CacheProtectionException& error) {
    EXPECT_EQ(error.message(), "The offline cache key is invalid.");
  }
}

}  // namespace
}  // namespace quorvel
