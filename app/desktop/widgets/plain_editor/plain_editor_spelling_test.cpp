// Spelling in the block editor through the real channel: the host program's
// Hunspell handler answers "quorvel/spellcheck" on a direct messenger.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "design/kit_test_support.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "engine/core/binary_messenger.h"
#include "host/linux/spell_check_handler.h"
#include "test_support.h"

namespace quorvel {
namespace {

// The handler and the checker share one in-process messenger, so a check crosses the channel and
// comes back without a host program. Each test gets its own temporary dictionary folder, which
// keeps a learnt word from reaching the next test. _home and _messenger are declared before their
// users and so are destroyed after them.
class PlainHunspell : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    SpellCheckSettings settings;
    settings.userDictionaryRoot = _home.path();
    settings.languages = {QStringLiteral("en-US")};
    _handler = std::make_unique<SpellCheckHandler>(_messenger, settings);
    _checker.setMessenger(&_messenger);
  }
  void TearDown() override {
    // A test may have installed _checker as the platform checker, and that member dies with the
    // fixture.
    PlainSpellChecker::setPlatformForTesting(nullptr);
    KitTest::TearDown();
  }
  QTemporaryDir _home;
  engine::DirectMessenger _messenger;
  std::unique_ptr<SpellCheckHandler> _handler;
  NativePlainSpellChecker _checker;
};

TEST_F(PlainHunspell, TheCheckerReadsHunspellsAnswerAndLearningRaisesTheRevision) {
  const auto answer = QCoro::waitFor(_checker.check(QStringLiteral("a helo wrld")));
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->size(), 2);
  // Ranges are character offsets with an exclusive end: "helo" covers 2 to 6 and "wrld" starts at
  // 7.
  EXPECT_EQ((*answer)[0].from, 2);
  EXPECT_EQ((*answer)[0].to, 6);
  EXPECT_TRUE((*answer)[0].suggestions.contains(QStringLiteral("hello")));
  EXPECT_EQ((*answer)[1].from, 7);
  QCoro::waitFor(_checker.learn(QStringLiteral("wrld")));
  EXPECT_EQ(_checker.rulesRevision(), 1);
  const auto after = QCoro::waitFor(_checker.check(QStringLiteral("a helo wrld")));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->size(), 1);
}

TEST_F(PlainHunspell, AFieldShowsWhatHunspellFound) {
  PlainSpellChecker::setPlatformForTesting(&_checker);
  PlainEditorController controller;
  Json paragraph{{"type", "paragraph"},
                 {"content", Json::array({Json{{"type", "text"}, {"text", "a wrld here"}}})}};
  PlainStaticHost fixed(QList<Json>{paragraph});
  // A read-only editor checks nothing.
  PlainEditor readOnly(&fixed, &controller, PlainEditorOptions{.readOnly = true});
  readOnly.resize(600, 300);
  readOnly.show();
  // Long enough for the delayed check to have run, so the empty list below means that none was
  // made.
  QTest::qWait(450);
  EXPECT_TRUE(readOnly.fieldFor(1)->spelling().misspellings().isEmpty());

  QFile bundle(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
  ASSERT_TRUE(bundle.open(QIODevice::ReadOnly));
  // An editable editor needs a document that can change, which runs on the script bundle; the
  // static host above does without it.
  auto local = std::make_unique<PlainLocalHost>(
      PlainLocalDocument::open(YjsBridge::fromSource(QString::fromUtf8(bundle.readAll())),
                               QStringLiteral("h"), {paragraph}),
      [] {});
  PlainEditor editor(local.get(), &controller, PlainEditorOptions{});
  editor.resize(600, 300);
  editor.show();
  QTest::qWait(450);
  // The caret is not at the end of "wrld", so the word is among the shown misspellings.
  const auto shown = editor.fieldFor(1)->shownMisspellings();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].from, 2);
  EXPECT_EQ(shown[0].to, 6);
}

}  // namespace
}  // namespace quorvel
