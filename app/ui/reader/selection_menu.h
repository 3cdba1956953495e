#pragma once

// The floating bar over selected PDF text: one swatch per colour label, a
// divider, then the actions the document view gives (underline, strike out,
// the main action, copy with page reference).

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "design/icons.h"

namespace quorvel {

class ReaderController;

struct SelectionMenuActions {
  std::function<void(const QString& key)> onColour;
  QString mainLabel;
  Icon mainIcon = icons::stickyNote;
  bool mainIsNote = false;
  std::function<void()> onMain;
  std::function<void()> onUnderline;
  std::function<void()> onStrike;
  // Shown only when copying is allowed.
  std::function<void()> onCopy;
};

class SelectionMenu : public QWidget {
  Q_OBJECT

 public:
  SelectionMenu(const ReaderController& reader, bool copyAllowed, SelectionMenuActions actions,
                QWidget* parent = nullptr);
  // The width the view reserves: 32 a swatch and an action, and 15 more.
  [[nodiscard]] static int widthFor(int swatches, int actions);
  [[nodiscard]] QList<QAbstractButton*> buttons() const;
  [[nodiscard]] QAbstractButton* button(const QString& label) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel
