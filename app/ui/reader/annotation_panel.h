#pragma once

// The tablet reader's list of the paper's marks at the right of the pages:
// the filter chips with their counts, the marks as cards grouped by page,
// the actions of the card in focus and the inline composer of a note, an
// edit or a reply. The cards keep nothing: every value is read from the
// reader whenever it or the draft slot changes.
//
// The draft being composed belongs to the screen (ComposeDraftSlot): the
// screen fills it from its note actions, the panel from a card's primary
// action, and the composer empties it when composing ends.

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "features/reader/compose_draft.h"
#include "models/annotation_mark.h"
#include "ui/kit/pressable.h"

class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class Clock;
class QuorvelTokens;
class ReaderController;
class TButton;
class TextLabel;

// A value holder that says when its draft changes.
class ComposeDraftSlot : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  [[nodiscard]] const std::optional<ComposeDraft>& draft() const { return _draft; }
  void set(std::optional<ComposeDraft> draft);

 signals:
  void changed();

 private:
  std::optional<ComposeDraft> _draft;
};

// Everything a card shows of one mark.
struct MarkView {
  AnnotationMark mark;
  bool mine = false;
  QColor dot;
  // Behind the quote, and the quote's ink on it.
  QColor tint;
  QColor quoteInk;
  QString colourName;
  QString kindLabel;
  Icon kindIcon;
  std::optional<QString> initials;
  QColor avatarFill;
  QColor avatarInk;
  QString when;

  static MarkView of(const ReaderController& reader, const AnnotationMark& mark, const QuorvelTokens& tokens,
                     const QDateTime& now);

  [[nodiscard]] QString visibility() const;
  [[nodiscard]] std::optional<QString> quote() const;
  [[nodiscard]] std::optional<QString> note() const;
  [[nodiscard]] std::optional<QString> reply() const { return mark.reply(); }
  [[nodiscard]] bool queued() const { return mark.queued(); }
  [[nodiscard]] QString meta() const;
  // "Reply" on another member's mark; "Edit note" or "Add note" on one's own.
  [[nodiscard]] QString actionLabel() const;
  // "Pen drawing on page 4".
  [[nodiscard]] QString spokenLabel() const;
};

// The icon of a visibility: people for "project", a lock otherwise.
Icon visibilityIcon(const QString& visibility);

// The filter row: all, mine, notes, drawings and shared, with their counts.
class MarkFilterChips : public QWidget {
  Q_OBJECT
 public:
  explicit MarkFilterChips(ReaderController& reader, QWidget* parent = nullptr);
  [[nodiscard]] QList<QWidget*> chips() const { return _chips; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;
  QList<QWidget*> _chips;
};

class AnnotationCard;

// The composer of one draft. A later draft of the same kind, mark and page
// does not reach it, so what was typed stays.
class InlineCompose : public KitWidget {
  Q_OBJECT
 public:
  InlineCompose(ReaderController& reader, ComposeDraft draft, std::function<void(QString toast)> done,
                std::function<void()> cancelled, QWidget* parent = nullptr);

  [[nodiscard]] const ComposeDraft& draft() const { return _draft; }
  [[nodiscard]] QPlainTextEdit* editor() const { return _edit; }
  [[nodiscard]] TButton* saveButton() const { return _save; }
  [[nodiscard]] TButton* cancelButton() const { return _cancel; }
  [[nodiscard]] std::optional<QString> error() const { return _error; }
  [[nodiscard]] QString header() const;
  [[nodiscard]] QList<QWidget*> colourDots() const { return _dots; }
  [[nodiscard]] QWidget* visibilityChip() const { return _visibilityChip; }
  void save();
  void cancel();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> saveRun();
  void refresh();
  void rebuildOptions();

  ReaderController& _reader;
  ComposeDraft _draft;
  std::function<void(QString)> _done;
  std::function<void()> _cancelled;
  bool _busy = false;
  std::optional<QString> _error;
  TextLabel* _header = nullptr;
  QPlainTextEdit* _edit = nullptr;
  QWidget* _options = nullptr;
  QList<QWidget*> _dots;
  QWidget* _visibilityChip = nullptr;
  TextLabel* _errorLabel = nullptr;
  TButton* _save = nullptr;
  TButton* _cancel = nullptr;
};

struct AnnotationPanelActions {
  std::function<void()> newNote;
  std::function<void(const AnnotationMark&)> select;
  // How the screen shows an error and a confirmation.
  std::function<void(const QString& text)> showError;
  std::function<void(const QString& text)> toast;
  // Why a write is refused: the project lets this member read only.
  std::function<void(const QString& text)> notice;
};

class AnnotationPanel : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;
  static inline const QString kNoMarks =
      QStringLiteral("No annotations yet. Long-press text to mark it, or turn on Markup.");
  static inline const QString kNothingMatches = QStringLiteral("Nothing matches this filter.");

  AnnotationPanel(ReaderController& reader, ComposeDraftSlot& slot, const Clock& clock,
                  AnnotationPanelActions actions, QWidget* parent = nullptr);

  [[nodiscard]] InlineCompose* composer() const { return _composer; }
  [[nodiscard]] MarkFilterChips* chips() const { return _chips; }
  [[nodiscard]] QList<AnnotationCard*> cards() const;
  [[nodiscard]] AnnotationCard* cardFor(const QString& markId) const;
  [[nodiscard]] QScrollArea* list() const { return _scroll; }
  [[nodiscard]] QString emptyText() const;
  [[nodiscard]] QString countText() const;
  [[nodiscard]] QWidget* noteButton() const { return _noteButton; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void fitContent();
  void reveal();
  void revealNow(const QString& id);
  // False, with the reason given, when the project lets this member read only.
  bool mayWrite();
  void toggleVisibility(const AnnotationMark& mark);
  QCoro::Task<> toggleVisibilityRun(AnnotationMark mark);

  ReaderController& _reader;
  ComposeDraftSlot& _slot;
  const Clock& _clock;
  AnnotationPanelActions _actions;
  TextLabel* _count = nullptr;
  QWidget* _noteButton = nullptr;
  QVBoxLayout* _chipsHolder = nullptr;
  MarkFilterChips* _chips = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  QVBoxLayout* _column = nullptr;
  InlineCompose* _composer = nullptr;
  TextLabel* _empty = nullptr;
  std::optional<QString> _revealed;
  bool _rebuildScheduled = false;
};

class AnnotationCard : public TPressable {
  Q_OBJECT
 public:
  AnnotationCard(MarkView view, bool selected, std::function<void()> onTap, QWidget* actions,
                 QWidget* parent = nullptr);
  [[nodiscard]] const MarkView& view() const { return _view; }
  [[nodiscard]] bool cardSelected() const { return _selected; }
  [[nodiscard]] QWidget* actions() const { return _actions; }
  [[nodiscard]] QStringList shownTexts() const;

 protected:
  bool event(QEvent* event) override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  MarkView _view;
  bool _selected;
  QWidget* _actions;
  QWidget* _dotRow = nullptr;
  QList<TextLabel*> _texts;
};

}  // namespace quorvel
