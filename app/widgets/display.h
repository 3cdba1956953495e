#pragma once

// The kit's passive building blocks, shared by the desktop and phone pages:
// caps labels, status chips, the offline pill, avatars, progress bars, the
// spinner, the empty state, the statistic card, the warning banner, list boxes
// and cards, the product mark, wordmark and lockup, and a dashed-border
// painter. None holds data of its own: each draws its inputs with the token
// set in force.

#include <QImage>
#include <QMargins>
#include <QPointer>

#include <memory>

#include "design/colour_ref.h"
#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "widgets/text_label.h"

class QVBoxLayout;
class QHBoxLayout;

namespace quorvel {

// A short caps caption: upper case, one line with an ellipsis, Mono 10 / 600.
class MonoLabel : public TextLabel {
  Q_OBJECT
 public:
  explicit MonoLabel(const QString& text = {}, ColourRef colour = {}, double letterSpacingEm = 0.08,
                     QWidget* parent = nullptr);
  void setColour(ColourRef colour);
  [[nodiscard]] QString shownText() const override { return text().toUpper(); }

 private:
  ColourRef _colour;
  double _spacing;
};

class StatusChip : public KitWidget {
  Q_OBJECT
 public:
  StatusChip(const QString& label, ColourRef background, ColourRef foreground, QWidget* parent = nullptr);
  static StatusChip* danger(const QString& label, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  ColourRef _background, _foreground;
};

class OfflinePill : public KitWidget {
  Q_OBJECT
 public:
  explicit OfflinePill(QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  static const QString kLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class DAvatar : public KitWidget {
  Q_OBJECT
 public:
  DAvatar(const QString& initials, double size, ColourRef background = {}, ColourRef ink = {},
          ColourRef ring = {}, const QImage& image = {}, QWidget* parent = nullptr);
  // Colours from the hex colour when it is one, else from the name; initials from the name.
  static DAvatar* forName(const QString& name, double size, const std::optional<QString>& colour = {},
                          const QImage& image = {}, ColourRef ring = {}, QWidget* parent = nullptr);

  void setImage(const QImage& image);
  [[nodiscard]] QString initials() const { return _initials; }
  // 9 up to 26, 10 up to 32, 0.29 × size above.
  static double initialsFontSize(double size);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _initials;
  double _size;
  ColourRef _background, _ink, _ring;
  QImage _image;
};

class DProgressBar : public KitWidget {
  Q_OBJECT
 public:
  explicit DProgressBar(double value = 0, double height = 4, ColourRef colour = {}, ColourRef track = {},
                        std::optional<double> width = {}, bool rounded = false, QWidget* parent = nullptr);
  void setValue(double value);
  [[nodiscard]] double value() const { return _value; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _value;
  double _height;
  ColourRef _colour, _track;
  std::optional<double> _width;
  bool _rounded;
};

// Progress without a value: a segment crossing the track every 1.4 s.
class DIndeterminateBar : public KitWidget {
  Q_OBJECT
 public:
  explicit DIndeterminateBar(double width, ColourRef track = {}, QWidget* parent = nullptr);
  // The segment's left edge at cycle position t (0 to 1, eased inside).
  static double segmentLeft(double t, double width);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool animating() const { return _pulse.running(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double _width;
  ColourRef _track;
  Pulse _pulse{Millis(1400)};
};

// Paints one frame of the indeterminate circular indicator in the square.
void paintSpinner(QPainter& painter, const QRectF& square, double stroke, const QColor& colour,
                  const QColor& track, Millis now);

class DSpinner : public KitWidget {
  Q_OBJECT
 public:
  explicit DSpinner(double size = 18, double stroke = 2, ColourRef colour = {}, ColourRef track = {},
                    QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Animation; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double _size, _stroke;
  ColourRef _colour, _track;
  Pulse _pulse{Millis(1000)};
};

class EmptyState : public KitWidget {
  Q_OBJECT
 public:
  explicit EmptyState(const QString& title, const QString& message = {}, QWidget* action = nullptr,
                      const Icon& icon = {}, QMargins padding = QMargins(28, 48, 28, 48),
                      QWidget* parent = nullptr);
  [[nodiscard]] TextLabel* titleLabel() const { return _title; }
  [[nodiscard]] TextLabel* messageLabel() const { return _message; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon _icon;
  TextLabel* _title;
  TextLabel* _message = nullptr;
};

class StatCard : public KitWidget {
  Q_OBJECT
 public:
  StatCard(const QString& label, const QString& value, const QString& caption, QWidget* parent = nullptr);
  // What a tooltip over the card shows: the value and caption in full when
  // either is cut short, else nothing.
  [[nodiscard]] QString cutText() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TextLabel* _value;
  TextLabel* _caption;
};

// A warning or danger message in a tinted box.
class DBanner : public KitWidget {
  Q_OBJECT
 public:
  // The message as text in the banner's text style.
  DBanner(const QString& message, bool danger, const Icon& icon = icons::triangleAlert,
          QWidget* trailing = nullptr, QWidget* parent = nullptr);
  // Any component as the message.
  DBanner(QWidget* message, bool danger, const Icon& icon = icons::triangleAlert, QWidget* trailing = nullptr,
          QWidget* parent = nullptr);
  [[nodiscard]] bool isDanger() const { return _danger; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build(QWidget* message, QWidget* trailing);
  bool _danger;
  Icon _icon;
};

// A bordered box of rows separated by dividers.
class DListBox : public KitWidget {
  Q_OBJECT
 public:
  explicit DListBox(QWidget* parent = nullptr);
  void addRow(QWidget* row);
  [[nodiscard]] int rowCount() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QVBoxLayout* _column;
  QList<QPointer<QWidget>> _rows;
};

class DCard : public KitWidget {
  Q_OBJECT
 public:
  explicit DCard(QWidget* child, QMargins padding = QMargins(16, 16, 16, 16), bool raised = false,
                 QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _raised;
};

// The product mark: two rings and a dot.
class QuorvelMark : public KitWidget {
  Q_OBJECT
 public:
  explicit QuorvelMark(double size = 36, QWidget* parent = nullptr);
  // The ring stroke in logical pixels: 3u above 18, else 4.5u (u = size / 64).
  static double strokeWidth(double size);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Quorvel"); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _size;
};

// The wordmark asset tinted with the `wordmark` role.
class QuorvelWordmark : public KitWidget {
  Q_OBJECT
 public:
  explicit QuorvelWordmark(double height = 16, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  static const QString kAsset;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _height;
};

class QuorvelLockup : public KitWidget {
  Q_OBJECT
 public:
  QuorvelLockup(double markSize = 36, double gap = 9, double wordmarkHeight = 16, QWidget* parent = nullptr);
};

// Strokes dashes along a rounded rectangle.
struct DashedBorderPainter {
  ColourRef colour = &QuorvelTokens::borderHeavy;
  double radius = 8;
  double strokeWidth = 1;
  double dash = 3;
  double gap = 2;

  void paint(QPainter& painter, const QSizeF& size, const QuorvelTokens& tokens) const;
  // True when the colour or the radius differs from the previous painter's.
  [[nodiscard]] bool shouldRepaint(const DashedBorderPainter& previous) const;
};

}  // namespace quorvel
