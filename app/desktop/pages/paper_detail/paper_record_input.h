#pragma once

// The inline editor of one text value of a paper's record. At rest it looks
// like the value; nothing is stored until an explicit save (the "Save" link,
// Enter, or Ctrl+Enter in a multi-line editor); Escape or "Cancel" put the
// stored value back. It hands the edited text to its save function and shows
// the outcome below the box: "Saving…", "Saved", "Couldn’t save. Try again.".
// A redraw with a new stored value keeps text the user has not saved.
//
// Also the copy button of a record field and the tints of the author cards
// and keyword chips.

#include <QColor>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "design/kit_widget.h"

class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;

namespace quorvel {

class DIconButton;
class DLink;
class TextLabel;

enum class RecordInputStyle { field, bare };

class RecordInput : public KitWidget {
  Q_OBJECT
 public:
  enum class Status { idle, saving, saved, error };
  using SaveFn = std::function<QCoro::Task<>(QString text)>;
  // Told the typed text whenever the box holds a draft, and none once it
  // holds none again (a successful save, Cancel, typing back to the stored
  // value), so that a caller can keep the draft past this editor.
  using DraftFn = std::function<void(const std::optional<QString>& draft)>;

  struct Options {
    QString label;
    std::function<void()> onCancel;
    QString hint;
    bool mono = false;
    bool multiline = false;
    double fontSize = 13;
    int fontWeight = 400;
    double minHeight = 34;
    RecordInputStyle style = RecordInputStyle::field;
    bool autofocus = false;
    double trailingInset = 0;  // 0 or less: 10
    QColor colour;             // invalid: the main text colour
  };

  RecordInput(QString value, SaveFn onSave, Options options, QWidget* parent = nullptr);
  ~RecordInput() override;

  // A redraw of the caller with the stored value now: an unedited editor
  // shows it; an edit is kept and compared against it.
  void setValue(const QString& value);
  void setOnSave(SaveFn onSave) { _onSave = std::move(onSave); }
  void setOnDraft(DraftFn onDraft) { _onDraft = std::move(onDraft); }
  void setTrailingInset(double inset);

  [[nodiscard]] const QString& value() const { return _value; }
  [[nodiscard]] QString text() const;
  void setText(const QString& text);  // as if typed
  [[nodiscard]] Status status() const { return _status; }
  [[nodiscard]] bool changed() const { return text() != _value; }
  // What the status row shows now: "", "Saving…", "Saved", or the links
  // (with the error line first after a failure).
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] QWidget* editor() const;

  QCoro::Task<> save();
  void cancel();

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _options.label; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void interactionChanged() override { update(); }

 private:
  [[nodiscard]] bool hasText() const { return !_value.isEmpty() || !text().isEmpty(); }
  [[nodiscard]] bool editorFocused() const;
  [[nodiscard]] QRect boxRect() const;
  void userEdited();
  // Puts the value into the box without counting as an edit.
  void showValue();
  void tellDraft();
  void setStatus(Status status);
  void refreshRow();
  void restyle();

  QString _value;
  SaveFn _onSave;
  DraftFn _onDraft;
  Options _options;
  Status _status = Status::idle;
  // The text handed to the last save: its stored form (trimmed by the
  // record) is adopted when it comes back, so the save reads "Saved".
  bool _settingText = false;
  // The box holds text the user typed that no save has taken yet: a redraw
  // with a new stored value leaves it as typed.
  bool _drafted = false;
  bool _autofocused = false;

  QWidget* _box = nullptr;
  QLineEdit* _line = nullptr;
  QPlainTextEdit* _plain = nullptr;
  QWidget* _row = nullptr;
  TextLabel* _state = nullptr;
  TextLabel* _error = nullptr;
  DLink* _cancel = nullptr;
  DLink* _save = nullptr;
};

// The copy button in the corner of a record field.
class RecordCopyButton : public QWidget {
  Q_OBJECT
 public:
  RecordCopyButton(const QString& label, bool copied, std::function<void()> onCopy,
                   QWidget* parent = nullptr);
  void setCopied(bool copied);
  [[nodiscard]] bool copied() const { return _copied; }
  [[nodiscard]] DIconButton* button() const { return _button; }

 private:
  bool _copied = false;
  DIconButton* _button;
};

struct RecordTint {
  QColor fill, wash, border, ink;
};
// The tints of the index-th author card (index) or keyword chip (position + 3).
RecordTint recordTint(const class QuorvelTokens& tokens, int index);

}  // namespace quorvel
