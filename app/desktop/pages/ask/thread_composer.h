#pragma once

// The box a question is typed and sent in, for a follow-up in an open thread
// and for the first question of a new one. It tells in one sentence why
// asking is not possible now, sends on Enter (Shift+Enter makes a new line)
// and shows a question's price; sending itself is the host's action. The
// text lives in the host's document, so a question not sent stays.

#include <QPointer>
#include <QTextDocument>

#include <functional>
#include <optional>

#include "desktop/pages/ask/ask_styles.h"
#include "models/ask.h"

namespace quorvel {

class DTextField;
class TextLabel;

struct ComposerInputs {
  QString hint;
  std::optional<AskQuote> quote;
  bool quoteLoading = false;
  bool online = true;
  std::optional<QString> blockedReason;
  std::optional<QString> error;
  bool busy = false;
  bool large = false;
  int minLines = 2;
};

// What the composer decides from its inputs and the text: the one reason
// asking is blocked, whether sending is off, and the send button's label.
struct ComposerDecision {
  std::optional<QString> reason;
  bool disabled = true;
  QString sendLabel;
  friend bool operator==(const ComposerDecision&, const ComposerDecision&) = default;
};
ComposerDecision decideComposer(const ComposerInputs& inputs, const QString& text);

class SendButton : public HoverTap {
  Q_OBJECT
 public:
  explicit SendButton(QWidget* parent = nullptr);
  void setBusy(bool busy);
  [[nodiscard]] bool busy() const { return _busy; }
  // Sends through `action` while one is given. Without one it stays a stop
  // of Tab, heard as unavailable with `why`, so a keyboard user finds it and
  // learns what it waits for.
  void setAction(std::function<void()> action, const QString& why);
  [[nodiscard]] QSize sizeHint() const override { return {30, 30}; }
  // A button also while it cannot send yet (heard as unavailable), never text.
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }

 protected:
  void paintContent(QPainter& painter, bool hovered) override;

 private:
  bool _busy = false;
};

class ThreadComposer : public KitWidget {
  Q_OBJECT
 public:
  // `text` is the host's and outlives the composer.
  ThreadComposer(QTextDocument* text, std::function<void()> onSend, QWidget* parent = nullptr);

  void setInputs(ComposerInputs inputs);
  [[nodiscard]] const ComposerInputs& inputs() const { return _inputs; }
  [[nodiscard]] ComposerDecision decision() const;
  [[nodiscard]] DTextField* field() const { return _field; }
  [[nodiscard]] SendButton* sendButton() const { return _send; }
  // The notice of the reason, or null while there is none shown.
  [[nodiscard]] KitWidget* notice() const;
  void focusField();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  [[nodiscard]] QString text() const;

  QPointer<QTextDocument> _text;
  std::function<void()> _onSend;
  ComposerInputs _inputs;
  KitWidget* _notice = nullptr;
  QWidget* _box = nullptr;
  DTextField* _field = nullptr;
  SendButton* _send = nullptr;
  QWidget* _captionRow = nullptr;
  TextLabel* _caption = nullptr;
  QWidget* _price = nullptr;
  TextLabel* _error = nullptr;
};

}  // namespace quorvel
