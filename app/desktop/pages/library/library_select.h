#pragma once

// The small drop-down select of the library's dialogs: a bordered field that
// shows the current option's label and opens a menu of the options, with the
// current one checked. It keeps no value: its host passes the current value
// on every rebuild and is told of a choice.

#include <QList>
#include <QPair>
#include <QVariant>

#include <functional>
#include <memory>

#include "design/kit_widget.h"

namespace quorvel {

class DMenu;

class LibrarySelect : public KitWidget {
  Q_OBJECT
 public:
  using Options = QList<QPair<QVariant, QString>>;
  LibrarySelect(Options options, QVariant current, std::function<void(const QVariant&)> onChanged,
                QString label, double menuWidth = 240, QWidget* parent = nullptr);
  ~LibrarySelect() override;

  // The label of the first option whose value equals the current one, or empty.
  [[nodiscard]] QString currentLabel() const;
  [[nodiscard]] DMenu& menu() const { return *_menu; }
  void open();

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return _label + QStringLiteral(": ") + currentLabel();
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Options _options;
  QVariant _current;
  std::function<void(const QVariant&)> _onChanged;
  QString _label;
  double _menuWidth;
  std::unique_ptr<DMenu> _menu;
};

}  // namespace quorvel
