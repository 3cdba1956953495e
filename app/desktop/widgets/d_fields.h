#pragma once

// Text entry of the desktop pages: DTextField (the framed single- or
// multi-line field of every dialog, form, filter box and inline editor),
// DFormField (caption, field, and a help or error line) and DSearchField (the
// fixed search box of list pages). The field holds its editor (a QLineEdit for
// one line, a plain-text QTextEdit for several, which keeps the style's line
// height); callers read and set the text through it and hear edits through
// the actions. A multi-line field grows with its wrapped text.

#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "design/colour_ref.h"
#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"

class QLineEdit;
class QTextEdit;
class QValidator;

namespace quorvel {

class DIconButton;
class TextLabel;

using TextAction = std::function<void(const QString&)>;

class DTextField : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    QString hint;
    double height = 36;
    Icon icon;
    double fontSize = 13;
    bool mono = false;
    bool strongBorder = true;
    std::optional<int> maxLines = 1;  // absent or above 1: several lines
    std::optional<int> minLines;
    bool obscure = false;
    bool bare = false;
    bool autofocus = false;
    int maxLength = 0;  // 0: no limit
    ColourRef background;
    QString semanticLabel;
  };

  explicit DTextField(const Options& options, QWidget* parent = nullptr);
  DTextField() : DTextField(Options{}) {}
  ~DTextField() override;

  [[nodiscard]] QString text() const;
  void setText(const QString& text);
  void setOnChanged(TextAction action) { _onChanged = std::move(action); }
  void setOnSubmitted(TextAction action) { _onSubmitted = std::move(action); }
  // An icon button at the right end; the field owns it.
  void setTrailing(DIconButton* trailing);
  void setFieldEnabled(bool enabled);
  [[nodiscard]] bool isFieldEnabled() const { return _enabled; }
  void setHint(const QString& hint);
  void setValidator(QValidator* validator);

  // Several lines: maxLines absent or above 1 (obscure does not change it).
  [[nodiscard]] bool isMultiLine() const;
  // The editor holds one line when obscured or when maxLines is 1.
  [[nodiscard]] bool editsOneLine() const;
  [[nodiscard]] QWidget* editor() const;
  [[nodiscard]] QLineEdit* lineEdit() const { return _line; }
  [[nodiscard]] QTextEdit* textEdit() const { return _plain; }
  [[nodiscard]] bool editorHasFocus() const;
  [[nodiscard]] const Options& options() const { return _options; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return isMultiLine() && _plain; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void themeChanged() override;
  // The ring of a text field shows whenever it has focus, by mouse or keyboard.
  [[nodiscard]] bool ringShown() const override { return !_options.bare && editorHasFocus(); }

 private:
  [[nodiscard]] QuorvelTextStyle textStyle() const;
  [[nodiscard]] QRectF editorRect() const;
  // The text's height when the editor is that wide (wrapped lines).
  [[nodiscard]] double contentHeight(double editorWidth) const;
  // The frame's height for a width of the field.
  [[nodiscard]] double frameHeight(double fieldWidth) const;
  [[nodiscard]] double editorWidthFor(double fieldWidth) const;
  [[nodiscard]] double lineHeight() const;
  // Every paragraph, and those typed later, at the style's line height.
  void applyLineHeight();
  void restyleEditor();
  void refresh();
  void changed();
  // Brings the kept text up to date with one change of the document.
  void followEdit(int position, int removed, int added);

  Options _options;
  bool _enabled = true;
  QLineEdit* _line = nullptr;
  QTextEdit* _plain = nullptr;
  QPointer<DIconButton> _trailing;
  TextAction _onChanged, _onSubmitted;
  Tween<QColor> _border{Millis(100)};
  Tween<QColor> _fill{Millis(100)};
  bool _autofocused = false;
  // The text's height at widths other than the editor's own, measured on a
  // copy of the document, until the document changes.
  mutable std::vector<std::pair<double, double>> _heights;
  // The editor's text, patched edit by edit: a long text read out of the
  // document whole at every key cost a third of the key.
  mutable QString _text;
  mutable bool _textKept = false;
};

// A caption, any field, and its help or error line.
class DFormField : public KitWidget {
  Q_OBJECT
 public:
  DFormField(const QString& label, QWidget* field, bool required = false, const QString& help = {},
             QWidget* parent = nullptr);
  void setError(const QString& error);
  void setHelp(const QString& help);
  [[nodiscard]] QString error() const { return _error; }
  [[nodiscard]] QWidget* field() const { return _field; }
  // The line under the field: the error while there is one, else the help.
  [[nodiscard]] QString shownNote() const;

 private:
  void refresh();
  QWidget* _field;
  QString _help, _error;
  TextLabel* _note;
};

// The search and filter box of list pages: 36 high, a magnifier, one line.
class DSearchField : public DTextField {
  Q_OBJECT
 public:
  explicit DSearchField(const QString& hint, TextAction onChanged = {}, QWidget* parent = nullptr);
};

}  // namespace quorvel
