/*
 * Builds and paints the two panels that can stand under the phone reader's text, and works out the
 * counts and labels they show. Both panels take their data and callbacks in the constructor and
 * offer no way to change them later, so the reader screen replaces a panel to show new counts or
 * another sentence. They paint their own background and top line, while their buttons are child
 * widgets that draw themselves from values captured by copy.
 */
#include "ui/reader/phone_reader_bars.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "features/reader/reader_controller.h"
#include "ui/kit/controls.h"
#include "widgets/text_label.h"

namespace quorvel {

QString phoneShortTitle(const QString& title) {
  const qsizetype colon = title.indexOf(u':');
  // The first colon decides: "Maps: Part 2: Roads" gives "Maps". A title that starts with a colon
  // is kept whole, as cutting there would leave nothing.
  if (colon > 0) return title.left(colon).trimmed();
  return title.trimmed();
}

QList<AnnotationMark> highlightsOf(const ReaderController& reader) {
  QList<AnnotationMark> out;
  for (const AnnotationMark& mark : reader.marks()) {
    if (mark.kind() == u"highlight" || mark.kind() == u"underline" || mark.kind() == u"strike")
      out.append(mark);
  }
  return out;
}

int commentCountOf(const ReaderController& reader) {
  int count = 0;
  for (const AnnotationMark& mark : reader.marks()) {
    if (mark.visibility() != u"project") continue;
    // A mark without comment text is skipped together with its replies. With one shared mark that
    // has text and two replies, and another that is blank with four replies, the count is 1 + 2 =
    // 3.
    if (mark.body().value_or(QString()).trimmed().isEmpty()) continue;
    count += 1 + int(mark.replies().size());
  }
  return count;
}

QString trayLabelFor(const std::optional<HighlightLabel>& colour) {
  if (!colour) return QStringLiteral("HIGHLIGHT OR COMMENT");
  return colour->name.toUpper() + QStringLiteral(" HIGHLIGHT");
}

PhoneReaderToolBar::PhoneReaderToolBar(int highlights, int comments, std::function<void()> onHighlights,
                                       std::function<void()> onComments, std::function<void()> onSearch,
                                       QWidget* parent)
    : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  // The one pixel at the top keeps the buttons off the border line drawn in paintEvent.
  row->setContentsMargins(0, 1, 0, 0);
  row->setSpacing(0);
  // Label and icon are captured by copy in the painter, because it runs long after the
  // constructor's arguments are gone.
  const auto add = [&](const QString& label, const Icon& icon, std::function<void()> onTap) {
    auto* button = new TPainted(
        QSizeF(100, 58),
        [label, icon](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
          paintIcon(painter, QRectF(box.left(), box.top() + 8, box.width(), 21), icon, 21, t.inkSecondary);
          // The label starts 32 pixels down (8 of margin, 21 of icon, 3 of gap) and its box ends
          // at 50 of the button's 58.
          paintText(painter, QRectF(box.left() + 4, box.top() + 8 + 21 + 3, box.width() - 8, 18), label,
                    QuorvelType(t, true).sans(12, {.colour = t.inkSecondary, .height = 1.2, .weight = 500}),
                    {.alignment = Qt::AlignHCenter | Qt::AlignTop, .wrap = false});
        },
        std::move(onTap));
    button->setSemanticLabel(label);
    button->setFixedHeight(58);
    // Ignoring the width hint, with equal stretch, gives the three buttons equal shares of the row
    // however long a label grows.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _buttons.append(button);
    row->addWidget(button, 1);
  };
  // The order of these calls is the order in buttons(): highlights, comments, search.
  add(QStringLiteral("Highlights · %1").arg(highlights), icons::highlighter, std::move(onHighlights));
  add(QStringLiteral("Comments · %1").arg(comments), icons::messageSquare, std::move(onComments));
  add(QStringLiteral("Search"), icons::search, std::move(onSearch));
}

void PhoneReaderToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRectF(0, 0, width(), 1), tokens().border);
}

SentenceTray::SentenceTray(QList<HighlightLabel> palette, std::optional<HighlightLabel> current,
                           SentenceTrayActions actions, QWidget* parent)
    : KitWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 6, 16, 14);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  _label = new TextLabel(trayLabelFor(current), [](const QuorvelType& type) {
    return type.mono(10, {.height = 1.0, .letterSpacing = 0.08, .weight = 600});
  });
  _label->setWrap(false);
  _label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _label->setFixedHeight(36);
  top->addWidget(_label, 1, Qt::AlignVCenter);
  auto* close =
      new TIconButton(icons::x, QStringLiteral("Close"), actions.close, {.size = 36, .iconSize = 18});
  close->setSemanticLabel(QStringLiteral("Close"));
  top->addWidget(close);
  column->addLayout(top);
  column->addSpacing(4);
  auto* swatches = new QHBoxLayout;
  swatches->setSpacing(8);
  for (const HighlightLabel& colour : palette) {
    // Compared by key, not by name or colour value. Without a current colour no swatch is
    // selected.
    const bool selected = current && current->key == colour.key;
    const QString key = colour.key;
    // Copied for the tap handler, since the actions are a constructor argument and end with it.
    const auto pick = actions.pick;
    auto* swatch = new TPainted(
        QSizeF(44, 44),
        [colour, selected](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
          painter.setRenderHint(QPainter::Antialiasing);
          const QPointF centre = box.center();
          const QColor dot = QColor::fromRgba(colour.dot);
          painter.setPen(Qt::NoPen);
          if (selected) {
            // Drawn from the outside in, each disc covering the last: dot colour at radius 20,
            // surface at 18, tint at 16. That leaves a 2 pixel ring and a 2 pixel gap around the
            // swatch.
            painter.setBrush(dot);
            painter.drawEllipse(centre, 16 + 4, 16 + 4);
            painter.setBrush(t.surface);
            painter.drawEllipse(centre, 16 + 2, 16 + 2);
          } else {
            painter.setPen(QPen(dot, 1));
          }
          painter.setBrush(QColor::fromRgba(colour.tint));
          // The unselected circle has a 1 pixel outline centred on its edge, so radius 15.5 plus
          // half the pen also reaches 16.
          painter.drawEllipse(centre, selected ? 16.0 : 15.5, selected ? 16.0 : 15.5);
          if (selected) paintIcon(painter, box, icons::check, 16, kPhoneReaderPaperInk);
        },
        [pick, key] {
          // Calling an empty std::function throws, so a tray made without a pick action ignores
          // the tap.
          if (pick) pick(key);
        });
    swatch->setSemanticLabel(colour.name);
    swatch->setSelected(selected);
    swatch->setFixedSize(44, 44);
    swatches->addWidget(swatch);
  }
  // Takes up the free width, so the comment button stays at the right edge whatever the number of
  // swatches.
  swatches->addStretch(1);
  auto* comment = new TPainted(
      QSizeF(44, 44),
      [](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(t.border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        paintIcon(painter, box, icons::messageSquare, 20, t.ink);
      },
      actions.comment);
  comment->setSemanticLabel(QStringLiteral("Comment"));
  comment->setFixedSize(44, 44);
  swatches->addWidget(comment);
  column->addLayout(swatches);
  // The callback's presence decides whether the row exists at all; the tray is shorter without it.
  if (actions.remove) {
    column->addSpacing(10);
    auto* remove = new TPainted(
        QSizeF(140, 36),
        [](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
          paintText(painter, box, QStringLiteral("Remove highlight"),
                    QuorvelType(t, true).sans(14, {.colour = t.danger, .weight = 500}),
                    {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
        },
        actions.remove);
    remove->setSemanticLabel(QStringLiteral("Remove highlight"));
    remove->setFixedHeight(36);
    column->addWidget(remove, 0, Qt::AlignLeft);
  }
}

// Searches the child widgets for an exact, case-sensitive label and returns the first match. The
// result is null for a button the tray did not build, such as "Remove highlight" without a remove
// action.
TPressable* SentenceTray::button(const QString& label) const {
  for (TPressable* pressable : findChildren<TPressable*>()) {
    if (pressable->semanticLabel() == label) return pressable;
  }
  return nullptr;
}

void SentenceTray::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRectF(0, 0, width(), 1), tokens().border);
}

}  // namespace quorvel

#include "moc_phone_reader_bars.cpp"
