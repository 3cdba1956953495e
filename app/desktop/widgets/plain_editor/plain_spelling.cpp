/*
 * Keeps known misspellings in place while text is edited, and asks the host for new ones over a
 * method channel. PlainSpelling::over carries the marks across an edit, and plainSpellingRange
 * uses it to pick the stretch to check and the marks to keep. The native checker sends the text,
 * and misspellingFrom filters each entry of the answer. learn and ignore both go through
 * changeRules, which raises the revision once the host has accepted the word.
 */
#include "desktop/widgets/plain_editor/plain_spelling.h"

#include <QPointer>

#include "desktop/widgets/plain_editor/plain_layout.h"
#include "engine/channel_call.h"

namespace quorvel {
namespace {

constexpr char kChannel[] = "quorvel/spellcheck";

// Not owned; null means the native checker is used.
PlainSpellChecker* testingChecker = nullptr;

std::optional<PlainMisspelling> misspellingFrom(const engine::MessageValue& entry, qint64 length) {
  if (entry.map() == nullptr) return std::nullopt;
  const engine::MessageValue* from = entry.find("from");
  const engine::MessageValue* to = entry.find("to");
  if (from == nullptr || to == nullptr || from->integer() == nullptr || to->integer() == nullptr)
    return std::nullopt;
  const qint64 a = *from->integer();
  const qint64 b = *to->integer();
  // Offsets must form a non-empty range within the text: for length 5, 0..5 passes while 3..3 and
  // 4..6 are dropped.
  if (a < 0 || a >= b || b > length) return std::nullopt;
  PlainMisspelling out{a, {}, b};
  const engine::MessageValue* suggestions = entry.find("suggestions");
  // Suggestions are optional: without a list the misspelling is still reported.
  if (suggestions != nullptr && suggestions->list() != nullptr) {
    for (const engine::MessageValue& suggestion : *suggestions->list()) {
      if (suggestion.string() == nullptr || suggestion.string()->empty()) continue;
      out.suggestions << QString::fromStdString(*suggestion.string());
    }
  }
  return out;
}

}  // namespace

QList<PlainMisspelling> PlainSpelling::over(const QString& text, std::optional<qint64> caret) const {
  if (_misspellings.isEmpty() || text == _text) return _misspellings;
  const PlainDiff diff = plainDiff(_text, text, caret);
  const qint64 shift = diff.inserted.size() - diff.removed;
  QList<PlainMisspelling> out;
  for (const PlainMisspelling& m : _misspellings) {
    // Strict, so a mark that touches the change is dropped, as its word may have grown. With "teh"
    // marked at 2..5 in "a teh", typing "x" at 5 drops it, while turning "a" into "an" moves it to
    // 3..6.
    if (m.to < diff.start) {
      out << m;
    } else if (m.from <= diff.start + diff.removed) {
      continue;
    } else {
      out << PlainMisspelling{m.from + shift, m.suggestions, m.to + shift};
    }
  }
  return out;
}

PlainSpellingRange plainSpellingRange(const PlainSpelling& checked, const QString& text,
                                      std::optional<qint64> caret) {
  const qint64 length = text.size();
  if (checked.text().isEmpty()) return {0, length, {}};
  const PlainDiff diff = plainDiff(checked.text(), text, caret);
  // The change widened to whole words: its ends may have cut one, and a
  // removed space may have joined two.
  qint64 from = diff.start;
  // Offsets are in the new text from here on. Going from "one two three" to "one twoo three"
  // changes 7..8, which widens to the word at 4..8.
  qint64 to = diff.start + diff.inserted.size();
  while (from > 0 && !text.at(from - 1).isSpace()) --from;
  while (to < length && !text.at(to).isSpace()) ++to;
  // A change over most of the text is checked whole: one call, not two walks.
  if (2 * (to - from) > length) return {0, length, {}};
  QList<PlainMisspelling> kept;
  for (const PlainMisspelling& m : checked.over(text, caret)) {
    if (m.to <= from || m.from >= to) kept << m;
  }
  return {from, to, std::move(kept)};
}

NativePlainSpellChecker& nativePlainSpellChecker() {
  // Never deleted, so it is still there for callers running during shutdown.
  static auto* checker = new NativePlainSpellChecker();
  return *checker;
}

PlainSpellChecker& PlainSpellChecker::platform() {
  if (testingChecker != nullptr) return *testingChecker;
  return nativePlainSpellChecker();
}

void PlainSpellChecker::setPlatformForTesting(PlainSpellChecker* checker) { testingChecker = checker; }

// The text is taken by value because the coroutine still needs it after the host answers, when the
// caller's string may be gone.
QCoro::Task<std::optional<QList<PlainMisspelling>>> NativePlainSpellChecker::check(QString text) {
  if (_unavailable) co_return std::nullopt;
  if (text.trimmed().isEmpty()) co_return QList<PlainMisspelling>{};
  // Blank text is answered before this, so only a real check without a messenger marks the checker
  // unavailable. While that flag is set, check and changeRules return at once.
  if (_messenger == nullptr) {
    _unavailable = true;
    co_return std::nullopt;
  }
  // Becomes null if the checker is destroyed during the wait, so members are touched afterwards
  // only through a test of it.
  QPointer<NativePlainSpellChecker> self(this);
  engine::MethodChannel channel(*_messenger, kChannel);
  const engine::MessageValue arguments(engine::MessageMap{{"text", text.toStdString()}});
  const std::string method = "check";
  engine::MessageValue answer;
  try {
    answer = co_await engine::callMethod(channel, method, arguments);
  } catch (const engine::MissingPluginException& missing) {
    // The checker may be gone by the time the host answers.
    if (self && !missing.notImplemented()) _unavailable = true;
    co_return std::nullopt;
  } catch (const engine::MethodChannelException&) {
    // No spelling language, or an answer the host could not read: that check
    // gives nothing and the fields keep what they had.
    co_return std::nullopt;
  }
  QList<PlainMisspelling> out;
  // An empty list means nothing was found; no value means no check took place.
  if (answer.list() == nullptr) co_return out;
  for (const engine::MessageValue& entry : *answer.list()) {
    if (auto misspelling = misspellingFrom(entry, text.size())) out << *misspelling;
  }
  co_return out;
}

// A failed call returns before the revision is raised.
QCoro::Task<> NativePlainSpellChecker::changeRules(std::string method, QString word) {
  if (_unavailable) co_return;
  if (_messenger == nullptr) {
    _unavailable = true;
    co_return;
  }
  QPointer<NativePlainSpellChecker> self(this);
  engine::MethodChannel channel(*_messenger, kChannel);
  const engine::MessageValue arguments(engine::MessageMap{{"word", word.toStdString()}});
  try {
    co_await engine::callMethod(channel, method, arguments);
  } catch (const engine::MissingPluginException& missing) {
    // The checker may be gone by the time the host answers.
    if (self && !missing.notImplemented()) _unavailable = true;
    co_return;
  } catch (const engine::MethodChannelException&) {
    co_return;
  }
  // The checker may be gone by the time the host answers.
  if (self) raiseRevision();
}

QCoro::Task<> NativePlainSpellChecker::learn(QString word) {
  const std::string method = "learn";
  co_await changeRules(method, std::move(word));
}

QCoro::Task<> NativePlainSpellChecker::ignore(QString word) {
  const std::string method = "ignore";
  co_await changeRules(method, std::move(word));
}

}  // namespace quorvel

#include "moc_plain_spelling.cpp"
