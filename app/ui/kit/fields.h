#pragma once

// The kit's text inputs: a one-line field in a box or pill outline, the
// search field built on it, and the multi-line note area. The input widgets
// stay reachable (lineEdit(), editor()) so a screen can hold their text.

#include <QString>

#include <functional>

#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"

class QLineEdit;
class QPlainTextEdit;

namespace quorvel {

enum class TFieldShape { box, pill };

struct TTextFieldOptions {
  Icon icon;
  std::function<void(const QString&)> onChanged;    // after every edit, with the whole text
  std::function<void(const QString&)> onSubmitted;  // on Enter
  double height = 46;
  TFieldShape shape = TFieldShape::box;
  bool enabled = true;
  bool autocorrect = true;
  // Read by assistive technology with the field.
  QString accessibilityNote;
};

class TTextField : public KitWidget {
  Q_OBJECT
 public:
  static constexpr Millis kFocusFade{120};
  explicit TTextField(const QString& hint, TTextFieldOptions options = {}, QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* lineEdit() const { return _edit; }
  [[nodiscard]] QString text() const;
  void setText(const QString& text);
  [[nodiscard]] bool focused() const { return _focused; }
  // Half the height for a pill, 12 for a box.
  [[nodiscard]] double radius() const;
  // The border colour drawn now.
  [[nodiscard]] QColor borderColour() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void themeChanged() override;

 private:
  void focusMoved();
  void restyle();
  [[nodiscard]] QColor restingBorder() const;

  QLineEdit* _edit;
  TTextFieldOptions _options;
  bool _focused = false;
  Tween<double> _focus{kFocusFade};
};

// A box field with the search icon, the search action and autocorrection.
class TSearchField : public TTextField {
  Q_OBJECT
 public:
  TSearchField(const QString& hint, std::function<void(const QString&)> onChanged, double height = 40,
               QWidget* parent = nullptr);
};

// A multi-line input that fills its space, takes focus when first shown and
// aligns its text to the top: IBM Plex Serif 17, no border.
class TTextArea : public KitWidget {
  Q_OBJECT
 public:
  explicit TTextArea(const QString& hint, QWidget* parent = nullptr);
  [[nodiscard]] QPlainTextEdit* editor() const { return _edit; }

 protected:
  void showEvent(QShowEvent* event) override;
  void themeChanged() override;

 private:
  void restyle();
  QPlainTextEdit* _edit;
  bool _focusedOnce = false;
};

}  // namespace quorvel
