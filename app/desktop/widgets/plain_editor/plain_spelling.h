#pragma once

// Spelling for the block editor: the misspellings of one checked text,
// carried over later edits, and the process's one checker, a client of the
// host program's spell-check channel. Without a handler on that channel
// spelling is off for the rest of the run, without a message.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace quorvel {

namespace engine {
class BinaryMessenger;
}

struct PlainMisspelling {
  qint64 from = 0;
  QStringList suggestions;
  qint64 to = 0;
  bool operator==(const PlainMisspelling&) const = default;
};

class PlainSpelling {
 public:
  PlainSpelling() = default;
  PlainSpelling(QString text, QList<PlainMisspelling> misspellings)
      : _text(std::move(text)), _misspellings(std::move(misspellings)) {}

  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] const QList<PlainMisspelling>& misspellings() const { return _misspellings; }
  // The misspellings moved onto a newer text: those before the change stay,
  // those touching it go, those after it shift by its net length.
  [[nodiscard]] QList<PlainMisspelling> over(const QString& text, std::optional<qint64> caret) const;

 private:
  QString _text;
  QList<PlainMisspelling> _misspellings;
};

// What a check of `text` must cover after `checked`: the changed words
// [from, to), and the earlier misspellings that lie outside them, moved onto
// the text. All of the text when nothing was checked yet or the change
// covers most of it.
struct PlainSpellingRange {
  qint64 from = 0;
  qint64 to = 0;
  QList<PlainMisspelling> kept;
};
PlainSpellingRange plainSpellingRange(const PlainSpelling& checked, const QString& text,
                                      std::optional<qint64> caret);

class PlainSpellChecker : public QObject {
  Q_OBJECT
 public:
  // The process's one checker (a NativePlainSpellChecker made on first use).
  static PlainSpellChecker& platform();
  // Tests put their own in place of the platform's; null restores it.
  static void setPlatformForTesting(PlainSpellChecker* checker);

  // None when spelling is off or the check failed; an empty list for a blank text.
  virtual QCoro::Task<std::optional<QList<PlainMisspelling>>> check(QString text) = 0;
  virtual QCoro::Task<> learn(QString word) = 0;
  virtual QCoro::Task<> ignore(QString word) = 0;

  // Grows by one whenever the word lists change.
  [[nodiscard]] int rulesRevision() const { return _rulesRevision; }

 signals:
  void rulesRevisionChanged();

 protected:
  void raiseRevision() {
    ++_rulesRevision;
    emit rulesRevisionChanged();
  }

 private:
  int _rulesRevision = 0;
};

class NativePlainSpellChecker final : public PlainSpellChecker {
  Q_OBJECT
 public:
  // The messenger whose channel "quorvel/spellcheck" the host program answers;
  // it must outlive the checker's calls. Null: spelling is off.
  void setMessenger(engine::BinaryMessenger* messenger) { _messenger = messenger; }
  [[nodiscard]] bool unavailable() const { return _unavailable; }

  QCoro::Task<std::optional<QList<PlainMisspelling>>> check(QString text) override;
  QCoro::Task<> learn(QString word) override;
  QCoro::Task<> ignore(QString word) override;

 private:
  QCoro::Task<> changeRules(std::string method, QString word);

  engine::BinaryMessenger* _messenger = nullptr;
  bool _unavailable = false;
};

NativePlainSpellChecker& nativePlainSpellChecker();

}  // namespace quorvel
