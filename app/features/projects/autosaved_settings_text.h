#pragma once

// The controller of a settings text field that saves itself: 900 ms after the
// last edit, at once when the field loses focus, and when the field goes away
// with an edit still waiting. It never sends the value already stored or the
// newest one already on its way, says whether the field differs from the
// stored value, and takes on a new stored value only while the user has not
// typed anything of their own. The view binds a line edit to it: it passes
// every user edit to changed() and its focus to setFocused(), and shows the
// text again when textReplaced() says the controller replaced it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace quorvel {

class Clock;
class SettingsTextDrafts;
class TimerHandle;

class AutosavedSettingsText : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds saveDelay{900};

  struct Options {
    // The value as stored now.
    std::function<QString()> stored;
    // Sends one value; fails with the service's error.
    std::function<QCoro::Task<>(QString)> save;
    // Whether saving is allowed now.
    std::function<bool()> canSave;
    // Called whenever the field's dirtiness may have changed.
    std::function<void()> onDirtyChanged;
    // Called when a save fails, also for the last save of a field already
    // disposed: it must not reach into the view that owned the field.
    std::function<void(std::exception_ptr)> onError;
    bool allowEmpty = true;
    // Called when a save ends after the field was disposed, with whether it
    // landed: the owner's last word on saves it no longer shows.
    std::function<void(bool ok)> onSettledAfterDispose;
    // Where every edit is kept on this computer until the service takes it,
    // under `field`; none keeps nothing.
    std::shared_ptr<SettingsTextDrafts> drafts;
    QString field;
  };

  AutosavedSettingsText(Clock& clock, Options options, QObject* parent = nullptr);
  ~AutosavedSettingsText() override;

  [[nodiscard]] const QString& text() const { return _text; }
  // Sets the text without counting it as an edit (no timer, no save): for a
  // text the owner sends in a write of its own.
  void replaceTextQuietly(const QString& text) { _text = text; }
  // The field's change handler: every edit by the user.
  void changed(const QString& text);
  // Saves now if there is something to save.
  void flush();
  // The field's text, trimmed, differs from the stored value, trimmed.
  [[nodiscard]] bool dirty() const;
  // Whether saving is allowed now (Options::canSave, told again when it may
  // have changed): once it is allowed again, as when the service is back, an
  // edit that waited is sent.
  void savableChanged();
  // The field's focus; losing it saves.
  void setFocused(bool focused);
  [[nodiscard]] bool focused() const { return _focused; }
  // Called whenever the stored value may have changed.
  void adoptStored();
  // A waiting edit is still sent; nothing is reported to the view after this.
  void dispose();
  // Takes up text kept on this computer that the service never took (typed
  // before a kill, or refused while offline): shown as the field's text and
  // saved as an edit would be. True when there was such text.
  QCoro::Task<bool> recover();

  [[nodiscard]] const QStringList& inFlight() const { return _inFlight; }

 signals:
  // The controller replaced the text (not an edit): the view shows it.
  void textReplaced(const QString& text);

 private:
  static QCoro::Task<> send(QPointer<AutosavedSettingsText> self, Options options, QString value);
  void replaceText(const QString& text);
  void reportDirty();

  Clock& _clock;
  Options _options;
  QString _text;
  QString _adopted;
  QStringList _inFlight;
  std::unique_ptr<TimerHandle> _timer;
  bool _focused = false;
  bool _disposed = false;
  bool _savable = true;
};

// The unsaved mark of a page of autosaved texts, once the page goes. A
// waiting edit is still sent; the mark clears when every save on its way
// landed, and stays when one of them fails or when a text holds an edit its
// earlier save lost: a page left after a failed save never reads as saved.
class AutosavedLeaving {
 public:
  explicit AutosavedLeaving(std::function<void(bool dirty)> report);

  // Each text's onSettledAfterDispose.
  [[nodiscard]] std::function<void(bool ok)> settled() const;
  // Disposes the texts of the page that goes and reports as above.
  void leave(const QList<AutosavedSettingsText*>& texts);

 private:
  struct State {
    int open = 0;
    bool failed = false;
    std::function<void(bool)> report;
  };
  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace quorvel
