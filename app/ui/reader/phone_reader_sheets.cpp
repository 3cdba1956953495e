/*
 * Builds the two sheets as plain widget trees and hands them to showTSheet(), which returns the
 * layer that holds them. Buttons and cards end a sheet by calling finish() on that layer with a
 * QVariant, and the type of the variant carries the meaning: a string is a comment, an int is a
 * row, an empty one is a cancel. The callback given to showTSheet() turns this into the optional
 * that the caller's answer receives. Nothing is saved here; what follows from an answer is up to
 * the caller.
 */
#include "ui/reader/phone_reader_sheets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "features/reader/reader_controller.h"
#include "ui/kit/controls.h"
#include "ui/kit/sheets.h"
#include "ui/kit/tones.h"
#include "ui/reader/phone_reader_bars.h"
#include "widgets/text_label.h"

namespace quorvel {

// current is the highlight colour the passage already has, if it has one, and only affects the
// look of the quote box. initial fills the field, so an existing comment can be edited.
TSheetLayer* showCommentSheet(QWidget* host, const QString& quote, std::optional<HighlightLabel> current,
                              const QString& initial, std::function<void(std::optional<QString>)> answer) {
  auto* body = new KitWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 0, 20, 20);
  column->setSpacing(0);
  column->addWidget(new TSheetHandle);
  column->addSpacing(8);
  auto* title = new TextLabel(QStringLiteral("Comment on this passage"),
                              [](const QuorvelType& type) { return type.sans(16, {.weight = 600}); });
  column->addWidget(title);
  column->addSpacing(12);
  const std::optional<QColor> tint =
      current ? std::optional<QColor>(QColor::fromRgba(current->tint)) : std::nullopt;
  auto* quoteBox = new KitWidget;
  quoteBox->setAutoFillBackground(true);
  QPalette palette = quoteBox->palette();
  // Without a highlight the box takes the theme's infoTint, looked up through host, since the new
  // box has no parent yet.
  palette.setColor(QPalette::Window,
                   tint.value_or(TTones::forTokens(QuorvelType::of(host).tokens()).infoTint));
  quoteBox->setPalette(palette);
  auto* quoteLayout = new QVBoxLayout(quoteBox);
  quoteLayout->setContentsMargins(12, 10, 12, 10);
  const bool onTint = tint.has_value();
  // A highlight tint comes from the label and not from the theme, so the text on it uses a fixed
  // ink. Over infoTint it follows the theme's own ink.
  auto* quoteLabel = new TextLabel(quote, [onTint](const QuorvelType& type) {
    return type.serif(14, {.colour = onTint ? kPhoneReaderPaperInk : type.tokens().ink, .height = 1.5});
  });
  quoteLabel->setMaxLines(3);
  quoteLayout->addWidget(quoteLabel);
  column->addWidget(quoteBox);
  column->addSpacing(12);
  auto* field = new QPlainTextEdit(initial);
  field->setPlaceholderText(QStringLiteral("What stands out? Collaborators see this in Comments."));
  field->setAccessibleName(QStringLiteral("Comment"));
  field->setFixedHeight(5 * 22 + 16);
  column->addWidget(field);
  column->addSpacing(12);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  // The button callbacks look the layer up at the time of the click, because it does not exist
  // until showTSheet() below. The QPointer turns null if the body is destroyed, and then a click
  // does nothing.
  QPointer<QWidget> holder(body);
  auto* cancel = new TButton(QStringLiteral("Cancel"),
                             [holder] {
                               if (TSheetLayer* layer = holder ? TSheetLayer::of(holder) : nullptr)
                                 layer->finish(QVariant());
                             },
                             {.variant = TButtonVariant::outline, .height = 48, .expand = true});
  QPointer<QPlainTextEdit> fieldRef(field);
  auto* postButton = new TButton(QStringLiteral("Post comment"),
                                 [holder, fieldRef] {
                                   TSheetLayer* layer = holder ? TSheetLayer::of(holder) : nullptr;
                                   // finish() gets a string even when the field is empty or holds
                                   // only spaces, so posting nothing is still told apart from
                                   // cancelling.
                                   if (layer && fieldRef) layer->finish(fieldRef->toPlainText().trimmed());
                                 },
                                 {.height = 48, .expand = true});
  buttons->addWidget(cancel, 1);
  buttons->addWidget(postButton, 1);
  column->addLayout(buttons);
  // The type is tested and not whether the text is empty: "" reaches the caller as an empty
  // comment, while an empty variant or no value at all becomes none.
  TSheetLayer* layer = showTSheet(host, body, true, [answer](std::optional<QVariant> value) {
    // Cancel answers an empty variant, a post a string (possibly empty).
    if (value && value->typeId() == QMetaType::QString) {
      answer(value->toString());
    } else {
      answer(std::nullopt);
    }
  });
  // Comes after showTSheet(), when the field is part of the shown sheet and can take the focus.
  field->setFocus();
  return layer;
}

TSheetLayer* showHighlightsSheet(QWidget* host, const ReaderController& reader,
                                 std::function<void(std::optional<AnnotationMark>)> answer) {
  // One copy of the list serves the count, the rows and the answer, so a row number keeps its
  // meaning even if the reader's marks change while the sheet is open.
  const QList<AnnotationMark> entries = highlightsOf(reader);
  auto* body = new KitWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 0, 16, 18);
  column->setSpacing(0);
  column->addWidget(new TSheetHandle);
  auto* header = new QHBoxLayout;
  header->addWidget(new TextLabel(QStringLiteral("Highlights · %1").arg(entries.size()),
                                  [](const QuorvelType& type) { return type.sans(16, {.weight = 600}); }),
                    1);
  QPointer<QWidget> holder(body);
  auto* done = new TButton(QStringLiteral("Done"),
                           [holder] {
                             if (TSheetLayer* layer = holder ? TSheetLayer::of(holder) : nullptr)
                               layer->finish(QVariant());
                           },
                           {.variant = TButtonVariant::ghost, .height = 40});
  header->addWidget(done);
  column->addLayout(header);
  column->addSpacing(8);
  if (entries.isEmpty()) {
    column->addWidget(new TextLabel(QStringLiteral("No highlights yet."),
                                    [](const QuorvelType& type) {
                                      return type.sans(15, {.colour = type.tokens().inkTertiary});
                                    }),
                      0, Qt::AlignHCenter);
  } else {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    enableTouchScrolling(scroll);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (qsizetype i = 0; i < entries.size(); ++i) {
      const AnnotationMark mark = entries[i];
      const HighlightLabel colour = reader.palettePart().colour(mark.colourKey());
      const QString meta = colour.name.toUpper() + QStringLiteral(" · P. ") + QString::number(mark.page());
      const QString quote = mark.quote().value_or(QString());
      const QString note = mark.body().value_or(QString()).trimmed();
      // A card with a note is 24 pixels taller. The painter captures copies of all it draws, so
      // painting does not go back to the reader or the mark.
      auto* card = new TPainted(
          QSizeF(300, note.isEmpty() ? 72 : 96),
          [colour, meta, quote, note](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(t.border, 1));
            painter.setBrush(t.surface);
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            const QRectF inner = box.adjusted(12, 10, -12, -10);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(colour.dot));
            painter.drawRoundedRect(QRectF(inner.left(), inner.top(), 4, inner.height()), 2, 2);
            const QuorvelType type(t, true);
            const QRectF text = inner.adjusted(16, 0, 0, 0);
            paintText(painter, QRectF(text.left(), text.top(), text.width(), 12), meta,
                      type.mono(10, {.height = 1.0, .letterSpacing = 0.06, .weight = 600}), {.wrap = false});
            // Two lines of 14 at 1.5 make 42. With the inset of 10 and the offset of 18 the quote
            // ends at 70, inside the 72 of a card without a note. In the taller card the note
            // starts at 66 and ends at 86, just where the inner box does.
            paintText(painter, QRectF(text.left(), text.top() + 18, text.width(), 42), quote,
                      type.serif(14, {.height = 1.5}), {.maxLines = 2});
            if (!note.isEmpty())
              paintText(painter, QRectF(text.left(), text.top() + 56, text.width(), 20), note,
                        type.sans(13, {.colour = t.inkSecondary, .height = 1.45}), {.wrap = false});
          },
          [holder, i] {
            // The row number is cast to int so that the variant has the type the callback tests
            // for; a qsizetype would fail that test and count as no choice.
            if (TSheetLayer* layer = holder ? TSheetLayer::of(holder) : nullptr) layer->finish(int(i));
          });
      card->setSemanticLabel(meta + QStringLiteral(" ") + quote);
      card->setFixedHeight(note.isEmpty() ? 72 : 96);
      rows->addWidget(card);
    }
    // Takes up the spare height, so that a short list stays at the top.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
  }
  return showTSheet(host, body, true, [answer, entries](std::optional<QVariant> value) {
    if (value && value->typeId() == QMetaType::Int) {
      const int index = value->toInt();
      // The index is checked against the captured list before use, and anything else falls through
      // to the single answer of none below.
      if (index >= 0 && index < entries.size()) {
        answer(entries[index]);
        return;
      }
    }
    answer(std::nullopt);
  });
}

}  // namespace quorvel
