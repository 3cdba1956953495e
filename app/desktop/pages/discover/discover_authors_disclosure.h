#pragma once

// The author line of a candidate: the first few names and "+N", opening to
// all of them on a click, Enter or Space.

#include <QList>
#include <QString>

#include "design/kit_widget.h"

namespace quorvel {

// What assistive technology hears of an author line that hides names beyond
// `limit`: what pressing it does, then every name; the names alone (or the
// fallback) when none is hidden.
[[nodiscard]] QString discoverAuthorsAccessibleName(const QList<QString>& authors, const QString& fallback,
                                                    int limit, bool expanded);

// The first authors, expanding to all of them; a plain line when nothing is hidden.
class DiscoverAuthorsDisclosure : public KitWidget {
  Q_OBJECT
 public:
  DiscoverAuthorsDisclosure(QList<QString> authors, QString fallback, int collapsedLimit, double size,
                            QWidget* parent = nullptr);
  [[nodiscard]] bool expanded() const { return _expanded; }
  [[nodiscard]] int hidden() const { return int(_authors.size()) - _limit; }
  [[nodiscard]] QString shownText() const;
  void toggle();

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(hidden() > 0); }
  void doAccessibleAction(const QString&) override { toggle(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  [[nodiscard]] QString allNames() const;
  QList<QString> _authors;
  QString _fallback;
  int _limit;
  double _size;
  bool _expanded = false;
};

}  // namespace quorvel
