/*
 * Pins down the stored text of hot keys, the separator rule of tray entries, the proposed save
 * names and the dialog filters. The hot-key and name checks are table-driven: a case struct holds
 * input and expected result, and a new case is one more row. Stored texts are spelled out as
 * literals, because they have to stay readable by later builds; a failing row there means the
 * format has changed.
 */
#include "desktop/native/platform_values.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

// One combination and its exact stored text, checked in both directions.
struct StorageCase {
  const char* name;
  GlobalShortcut shortcut;
  QString text;
};

class GlobalShortcutStorage : public ::testing::TestWithParam<StorageCase> {};

TEST_P(GlobalShortcutStorage, WritesAndReadsBack) {
  const StorageCase& c = GetParam();
  EXPECT_EQ(c.shortcut.storageValue(), c.text);
  // Reads the literal text, not the one just written, so a mistake made alike in writing and
  // reading still shows.
  const auto read = GlobalShortcut::fromStorage(c.text);
  // Stops the test here when nothing was read; the lines below dereference the result.
  ASSERT_TRUE(read.has_value());
  // Fields are compared one by one because operator== goes through storageValue, the very code
  // under test.
  EXPECT_EQ(read->key, c.shortcut.key);
  EXPECT_EQ(read->primary, c.shortcut.primary);
  EXPECT_EQ(read->shift, c.shortcut.shift);
  EXPECT_EQ(read->alt, c.shortcut.alt);
}

// The rows cover a letter stored by its lower-case code (K as 107), a text that starts with the
// colon when no modifier is held, a digit that keeps its code, and a function key stored by its
// own Qt value.
INSTANTIATE_TEST_SUITE_P(
    Combinations, GlobalShortcutStorage,
    ::testing::Values(
        StorageCase{"QuickCaptureDefault", GlobalShortcut::quickCapture(), QStringLiteral("PS:110")},
        StorageCase{"AllFlagsInOrder", {Qt::Key_K, true, true, true}, QStringLiteral("PSA:107")},
        StorageCase{"NoFlags", {Qt::Key_Space, false, false, false}, QStringLiteral(":32")},
        StorageCase{"Digit", {Qt::Key_5, true, false, true}, QStringLiteral("PA:53")},
        StorageCase{"FunctionKey",
                    {Qt::Key_F5, false, true, false},
                    QStringLiteral("S:") + QString::number(Qt::Key_F5)}),
    test::CaseName());

// A text and what it must read as; no shortcut means the text must be refused.
struct ReadCase {
  const char* name;
  QString text;
  std::optional<GlobalShortcut> shortcut;
};

class GlobalShortcutReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(GlobalShortcutReading, ReadsOnlySoundTexts) {
  const auto read = GlobalShortcut::fromStorage(GetParam().text);
  // Once this holds, a value in `read` means the case has one too, so both can be dereferenced
  // below.
  ASSERT_EQ(read.has_value(), GetParam().shortcut.has_value());
  if (read) {
    EXPECT_EQ(*read, *GetParam().shortcut);
  }
}

// The refused rows stop at different checks: no colon (also the empty text), a piece that is no
// number, an upper-case letter code (78), a number between the printable and the special keys
// (999999), and a third piece.
INSTANTIATE_TEST_SUITE_P(Texts, GlobalShortcutReading,
                         ::testing::Values(ReadCase{"FlagsInAnyOrder", QStringLiteral("ASP:110"),
                                                    GlobalShortcut{Qt::Key_N, true, true, true}},
                                           ReadCase{"NoColon", QStringLiteral("PS110"), std::nullopt},
                                           ReadCase{"Empty", QString(), std::nullopt},
                                           ReadCase{"NotANumber", QStringLiteral("PS:n"), std::nullopt},
                                           ReadCase{"UpperCaseCodeIsNoKey", QStringLiteral("PS:78"),
                                                    std::nullopt},
                                           ReadCase{"UnknownKey", QStringLiteral("P:999999"), std::nullopt},
                                           ReadCase{"TwoColons", QStringLiteral("P:110:1"), std::nullopt}),
                         test::CaseName());

// The three texts are "PS:110", "PA:110" and "PS:109", so a different modifier or a different key
// alone is enough to tell combinations apart.
TEST(GlobalShortcutIdentity, SameTextIsTheSameCombination) {
  EXPECT_EQ(GlobalShortcut::quickCapture(), (GlobalShortcut{Qt::Key_N, true, true, false}));
  EXPECT_NE(GlobalShortcut::quickCapture(), (GlobalShortcut{Qt::Key_N, true, false, true}));
  EXPECT_NE(GlobalShortcut::quickCapture(), (GlobalShortcut{Qt::Key_M, true, true, false}));
}

TEST(TrayMenuItemValue, AnEntryWithoutIdIsASeparatorWhateverItsLabel) {
  TrayMenuItem labelled;
  labelled.label = QStringLiteral("Looks like an entry");
  EXPECT_TRUE(labelled.isSeparator());
  EXPECT_TRUE(TrayMenuItem::separator().isSeparator());
  // Disabled on purpose: the id alone decides whether an entry is a separator, not whether it can
  // be chosen.
  const TrayMenuItem open =
      TrayMenuItem::action(QStringLiteral("open"), QStringLiteral("Open Quorvel"), false);
  EXPECT_FALSE(open.isSeparator());
  EXPECT_FALSE(open.enabled);
}

// A name suggested from outside and the one the save dialog must propose.
struct NameCase {
  const char* name;
  QString suggested;
  QString proposed;
};

class SuggestedSaveName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SuggestedSaveName, IsASafeBaseName) {
  EXPECT_EQ(suggestedSaveName(GetParam().suggested), GetParam().proposed);
}

// Both slash directions must be cut, whatever system the test runs on. A name of which nothing
// usable remains, such as "..", falls back to "download", as does an empty one.
INSTANTIATE_TEST_SUITE_P(
    Names, SuggestedSaveName,
    ::testing::Values(NameCase{"Plain", QStringLiteral("quorvel-credit-usage.csv"),
                               QStringLiteral("quorvel-credit-usage.csv")},
                      NameCase{"PathFromOutside", QStringLiteral("../../.ssh/authorized_keys"),
                               QStringLiteral("authorized_keys")},
                      NameCase{"WindowsPath", QStringLiteral("C:\\Users\\x\\evil.exe"),
                               QStringLiteral("evil.exe")},
                      NameCase{"NothingLeft", QStringLiteral(".."), QStringLiteral("download")},
                      NameCase{"Empty", QString(), QStringLiteral("download")}),
    test::CaseName());

// The label comes from the first extension alone, while the filter lists them in the order given.
TEST(FileTypeGroupValue, SaveGroupIsLabelledByItsFirstExtension) {
  const auto csv = FileTypeGroup::forSaving({QStringLiteral("csv"), QStringLiteral("txt")});
  ASSERT_TRUE(csv.has_value());
  EXPECT_EQ(csv->label, "CSV");
  EXPECT_EQ(csv->filter(), "CSV (*.csv *.txt)");
  EXPECT_FALSE(FileTypeGroup::forSaving({}).has_value());
  EXPECT_EQ(FileTypeGroup::pdf().filter(), "PDF (*.pdf)");
  // List comparison is sensitive to order, so reordering the image extensions fails here.
  EXPECT_EQ(FileTypeGroup::images().extensions, (QStringList{"png", "jpg", "jpeg", "webp"}));
}

}  // namespace
}  // namespace quorvel
