#pragma once

// The mode bar's search: a capsule holding a search icon, a frameless
// one-line field and the find shortcut's caption, and beside it the round
// advanced-search button. The pill shows the page's claimed field when the
// page gives one, else the chrome's own; a press anywhere on the capsule
// focuses the field.

#include <QLineEdit>
#include <QPointer>

#include <functional>

#include "design/kit_widget.h"
#include "desktop/widgets/d_pressable.h"

namespace quorvel {

class SearchPill : public KitWidget {
  Q_OBJECT
 public:
  using TextAction = std::function<void(const QString& text)>;
  explicit SearchPill(QWidget* parent = nullptr);

  // Shows `field` in the pill (the pill takes it as its child); handlers are
  // used as given, even when empty.
  void setField(QLineEdit* field, const QString& placeholder, TextAction onChanged, TextAction onSubmitted);
  [[nodiscard]] QLineEdit* field() const { return _field; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeField();

  QPointer<QLineEdit> _field;
  // The field the pill watches, as the object its events come from: a field
  // being destroyed still sends some (its focus leaving), and reading the
  // pointer above as a QLineEdit then would be reading a half-destroyed one.
  const QObject* _watched = nullptr;
  // Where a page's field came from; none for the chrome's own.
  QPointer<QWidget> _fieldHome;
  bool _fieldOwned = true;
  TextAction _onChanged;
  TextAction _onSubmitted;
  QMetaObject::Connection _edited;
  QMetaObject::Connection _returned;
};

class AdvancedSearchButton : public DPressable {
  Q_OBJECT
 public:
  static constexpr int size = 34;
  explicit AdvancedSearchButton(std::function<void()> onPressed, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {size, size}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Advanced search"); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void pressed() override;
  [[nodiscard]] bool pressable() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> _onPressed;
};

}  // namespace quorvel
