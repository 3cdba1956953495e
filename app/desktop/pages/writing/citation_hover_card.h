#pragma once

// The card beside a citation of the editor: while the key is looked up a
// waiting line; then each library paper that has the key, with a link that
// opens it; or, for a key no project paper uses, a note saying so and, when
// the caller allows fixes, the nearest keys as rows that replace the typed
// one. A close button and a press anywhere outside the card close it.

#include <QList>
#include <QString>

#include <functional>

#include "desktop/widgets/d_pressable.h"
#include "models/writing_assistant.h"

namespace quorvel {

struct CitationHoverCardInputs {
  QString key;
  QList<CiteCandidate> papers;
  QList<CiteCandidate> closest;
  bool loading = true;
  // Only for a citation of a live, editable file with a known position.
  bool canFix = false;
  std::function<void(qint64 paperId)> onOpen;
  std::function<void(const CiteCandidate& candidate)> onFix;
  std::function<void()> onClose;
};

// One near key: its key in the monospaced style on one line, highlighted
// under the pointer; a press replaces the typed key with it.
class CitationFixRow : public DPressable {
  Q_OBJECT
 public:
  CitationFixRow(QString key, std::function<void()> action, QWidget* parent = nullptr);

  [[nodiscard]] const QString& key() const { return _key; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return QStringLiteral("Replace with ") + _key;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void pressed() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _key;
  std::function<void()> _action;
};

class CitationHoverCard : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 288;

  explicit CitationHoverCard(CitationHoverCardInputs inputs, QWidget* parent = nullptr);
  ~CitationHoverCard() override;

  [[nodiscard]] const CitationHoverCardInputs& inputs() const { return _inputs; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();

  CitationHoverCardInputs _inputs;
  bool _closeQueued = false;
};

}  // namespace quorvel
