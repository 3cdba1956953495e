/*
 * Lays out a row of fixed-size buttons on a dark rounded bar and ties each click to a callback of
 * the caller. All of it happens in the constructor: the palette is read once and the callbacks are
 * copied into the click handlers, so a later change to either needs a new menu. The buttons are
 * found again as child widgets, by the label they carry as accessible name.
 */
#include "ui/reader/selection_menu.h"

#include <QHBoxLayout>
#include <QPainter>

#include "design/plain_text.h"
#include "features/reader/reader_controller.h"

namespace quorvel {

namespace {

const QColor selectionMenuFill(0x21, 0x25, 0x29);
const QColor selectionMenuDivider(0x4A, 0x55, 0x68);
const QColor selectionMenuInk(0xF1, 0xF3, 0xF5);
const QColor selectionMenuNoteInk(0xF2, 0xC9, 0x4C);

// A 32 by 38 target with a swatch or an icon centred in it.
class SelectionMenuButton : public QAbstractButton {
 public:
  // Callers pass either a swatch or an icon and leave the other empty; the ink colours only the
  // icon. The label is also the key that SelectionMenu::button() compares.
  SelectionMenuButton(const QString& label, std::optional<QColor> swatch, std::optional<Icon> icon,
                      QColor ink, QWidget* parent)
      : QAbstractButton(parent), _swatch(swatch), _icon(icon), _ink(ink) {
    setFixedSize(32, 38);
    setAccessibleName(label);
    setToolTip(plainToolTip(label));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.fillRect(rect(), QColor(255, 255, 255, 0x20));
    if (_swatch) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(*_swatch);
      // Centred by its numbers: 6 + 20 + 6 = 32 across and 9 + 20 + 9 = 38 down. A new button size
      // needs new ones.
      painter.drawEllipse(QRectF(6, 9, 20, 20));
    }
    if (_icon) paintIcon(painter, rect(), *_icon, 17, _ink);
  }

 private:
  std::optional<QColor> _swatch;
  std::optional<Icon> _icon;
  QColor _ink;
};

}  // namespace

// The 15 is the row's margins, 4 + 4, and the divider with its gaps, 3 + 1 + 3. Five swatches and
// three actions take 32 * 8 + 15 = 271. It must change together with the constructor.
int SelectionMenu::widthFor(int swatches, int actions) { return 32 * (swatches + actions) + 15; }

SelectionMenu::SelectionMenu(const ReaderController& reader, bool copyAllowed, SelectionMenuActions actions,
                             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("selection-menu"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(0);
  for (const HighlightLabel& label : reader.palettePart().palette()) {
    auto* swatch = new SelectionMenuButton(label.name, QColor::fromRgba(label.dot), std::nullopt, {}, this);
    const QString key = label.key;
    // Copied because the handler outlives both the parameter and the loop's label.
    const auto onColour = actions.onColour;
    connect(swatch, &QAbstractButton::clicked, this, [onColour, key] {
      if (onColour) onColour(key);
    });
    row->addWidget(swatch);
  }
  row->addSpacing(3);
  auto* divider = new QWidget(this);
  divider->setFixedSize(1, 22);
  // A plain child widget doesn't fill its background unless told to, and the palette colour below
  // would not show.
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, selectionMenuDivider);
  divider->setPalette(palette);
  row->addWidget(divider);
  row->addSpacing(3);
  // The references captured here are used only while the constructor runs; the click handler takes
  // its own copy of the callback.
  const auto action = [&](const QString& label, Icon icon, QColor ink, const std::function<void()>& run) {
    auto* button = new SelectionMenuButton(label, std::nullopt, icon, ink, this);
    connect(button, &QAbstractButton::clicked, this, [run] {
      if (run) run();
    });
    row->addWidget(button);
  };
  if (actions.onUnderline)
    action(QStringLiteral("Underline"), icons::underline, selectionMenuInk, actions.onUnderline);
  if (actions.onStrike)
    action(QStringLiteral("Strike out"), icons::strikethrough, selectionMenuInk, actions.onStrike);
  // The main action always gets a button, even without a callback; a click then does nothing. The
  // optional ones around it are left out instead.
  action(actions.mainLabel, actions.mainIcon, actions.mainIsNote ? selectionMenuNoteInk : selectionMenuInk,
         actions.onMain);
  if (copyAllowed && actions.onCopy)
    action(QStringLiteral("Copy with page reference"), icons::copy, selectionMenuInk, actions.onCopy);
  // The 38 of a button and the margins of 4 above and below.
  setFixedHeight(46);
  adjustSize();
}

// No list is kept beside the children. The divider is a plain widget and so isn't among them.
QList<QAbstractButton*> SelectionMenu::buttons() const { return findChildren<QAbstractButton*>(); }

// Null also when the action was left out, such as copying where it isn't allowed. Of two equal
// labels the first wins.
QAbstractButton* SelectionMenu::button(const QString& label) const {
  for (QAbstractButton* button : buttons()) {
    if (button->accessibleName() == label) return button;
  }
  return nullptr;
}

void SelectionMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(selectionMenuFill);
  painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace quorvel

#include "moc_selection_menu.cpp"
