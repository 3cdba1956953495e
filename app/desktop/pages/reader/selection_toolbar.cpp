/*
 * Builds the bar's buttons once, in the constructor, from the rights it is given and the reader's
 * current palette and colour. A later change of rights, connection or colour needs a new bar. Each
 * press is passed to one of the caller's callbacks, except that quoting first opens a picker
 * anchored to its button. The picker and that button refer to each other through guarded pointers,
 * so either may go first.
 */
#include "desktop/pages/reader/selection_toolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

#include <memory>

#include "design/quorvel_tokens.h"
#include "desktop/chrome/draft_picker.h"
#include "desktop/pages/reader/reader_buttons.h"
#include "features/reader/reader_controller.h"

namespace quorvel {

namespace {

QWidget* barDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(QStringLiteral("divider"));
  line->setFixedSize(1, 20);
  // The palette's window colour is painted only when the widget fills its own background.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QuorvelTokens::of(parent).divider);
  line->setPalette(palette);
  return line;
}

}  // namespace

SelectionToolbar::SelectionToolbar(const ReaderController& reader, SelectionToolbarRights rights,
                                   SelectionToolbarActions actions, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("reader-selection-toolbar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(4);
  // Buttons appear in the order of these calls. The button is returned so the caller can name it
  // or anchor something to it.
  const auto add = [&](ReaderButton::Options options, const QString& tooltip, std::function<void()> action) {
    auto* button = new ReaderButton(std::move(options), tooltip, std::move(action), this);
    row->addWidget(button);
    return button;
  };
  if (rights.annotate) {
    for (const HighlightLabel& label : reader.palettePart().palette()) {
      const QString key = label.key;
      // Each dot keeps its own copy of the callback and the key, since the actions and the loop's
      // label are gone by the time it is pressed.
      auto onColour = actions.onColour;
      ReaderButton::Options dot{.dot = QColor::fromRgba(label.dot),
                                .ringed = key == reader.toolsPart().colourKey()};
      add(dot, label.name + QStringLiteral(" \u00B7 press ") + key, [onColour, key] {
        if (onColour) onColour(key);
      })->setObjectName(QStringLiteral("reader-selection-colour-") + key);
    }
    row->addWidget(barDivider(this));
    add({.icon = icons::stickyNote}, QStringLiteral("Add a note"), actions.onNote);
    add({.icon = icons::underline}, QStringLiteral("Underline"), actions.onUnderline);
    add({.icon = icons::strikethrough}, QStringLiteral("Strike out"), actions.onStrike);
  }
  // Copying depends on no right and no connection, so this button is there in every bar.
  add({.icon = icons::copy}, QStringLiteral("Copy the passage"), actions.onCopy);
  if (rights.comment && rights.online) {
    auto* label = add({.icon = icons::fileText, .label = QStringLiteral("Add to note")},
                      QStringLiteral("Append this passage and page to a paper note"), actions.onAddToNote);
    label->setAccessibleName(QStringLiteral("Add to note"));
  }
  if (rights.editWriting && rights.online) {
    row->addWidget(barDivider(this));
    // The button toggles the picker that is made over it just below.
    auto picker = std::make_shared<QPointer<DraftPicker>>();
    // The button needs the picker for its action and the picker needs the button as its anchor.
    // The shared holder breaks the circle: it is empty while the button is made and filled once
    // the picker exists, and a press does nothing while it is empty.
    auto* quote = add({.icon = icons::quote, .label = QStringLiteral("Quote in draft")},
                      QStringLiteral("Quote into a draft"), [picker] {
                        if (*picker) (*picker)->toggle();
                      });
    quote->setObjectName(QStringLiteral("reader-quote-in-draft"));
    quote->setAccessibleName(QStringLiteral("Quote in draft"));
    DraftPickerOptions options;
    options.title = QStringLiteral("Quote into");
    options.openAbove = true;
    options.loadDrafts = actions.loadDrafts;
    options.onPick = actions.onQuote;
    options.onStartDraft = actions.onNewDraft;
    // The trigger reads as on while its list is open.
    options.onOpenChanged = [trigger = QPointer<ReaderButton>(quote)](bool open) {
      // The picker holds this callback and the button may be destroyed before it, so the pointer
      // is tested.
      if (trigger) trigger->setOn(open);
    };
    _draftPicker = new DraftPicker(quote, std::move(options), this);
    *picker = _draftPicker;
  }
  adjustSize();
}

QStringList SelectionToolbar::shownButtons() const {
  QStringList tips;
  // Buttons are direct children made in row order, so this search gives them left to right.
  // Limiting it to direct children keeps out any button nested deeper, such as inside the picker.
  for (const auto* button : findChildren<ReaderButton*>(QString(), Qt::FindDirectChildrenOnly))
    tips << button->toolTip();
  return tips;
}

void SelectionToolbar::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = QuorvelTokens::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The shadow goes first and the box covers most of it. In a bar 40 pixels high the shadow spans
  // 3 to 40 and the box 0.5 to 37.5, which leaves a soft edge below. The half pixels centre the
  // border's one-pixel line on the pixel grid.
  painter.setBrush(QColor(0, 0, 0, 30));
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, 0), 10, 10);
  painter.setPen(QPen(t.border, 1));
  painter.setBrush(t.surface);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5), 10, 10);
}

}  // namespace quorvel

#include "moc_selection_toolbar.cpp"
