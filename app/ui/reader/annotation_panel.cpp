/*
 * Shows the reader's annotations as a side panel: filter chips, an optional inline composer, and
 * cards grouped by page. A change in the reader schedules one rebuild for the next turn, while a
 * change of the draft slot rebuilds at once; both remake the chips and cards from fresh MarkView
 * snapshots but keep a composer whose draft is still the same one. A chip on the selected card
 * puts a draft into the slot, which brings up the composer, and saving or cancelling empties the
 * slot, which takes it away. Widgets are deleted late and callbacks hold guarded pointers, because
 * a tap can remove the widget it came from.
 */
#include "ui/reader/annotation_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/clock.h"
#include "design/paint.h"
#include "design/quorvel_appearance.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reader_texts.h"
#include "models/json_helpers.h"
#include "ui/kit/controls.h"
#include "ui/kit/tones.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The quote ink on the palette's light tints.
const QColor kPanelQuoteInk(0x21, 0x25, 0x29);

// Reads a text field from the mark's raw JSON. No raw data, a missing key and a value that is not
// a string all give nullopt, so callers can chain value_or(). An empty string counts as present.
std::optional<QString> panelJsonText(const AnnotationMark& mark, const char* key) {
  if (!mark.raw()) return std::nullopt;
  const Json& raw = *mark.raw();
  const auto it = raw.find(key);
  if (it == raw.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// Finds the user's own name in the first of their marks that carries a usable one. "You" is passed
// over because it is a label, and its initial would be wrong on the avatar. Without a name the
// card falls back to the person icon.
std::optional<QString> panelMyName(const ReaderController& reader) {
  for (const AnnotationMark& mark : reader.marks()) {
    if (!reader.isMine(mark)) continue;
    const std::optional<QString> name = panelJsonText(mark, "author_name");
    if (name && !name->trimmed().isEmpty() && *name != u"You") return name;
  }
  return std::nullopt;
}

// A kind that is not listed gets the sticky note, so an unknown kind still shows an icon.
Icon panelKindIcon(const QString& kind) {
  if (kind == u"highlight") return icons::highlighter;
  if (kind == u"underline") return icons::underline;
  if (kind == u"strike") return icons::strikethrough;
  if (kind == u"ink") return icons::penLine;
  if (kind == u"area") return icons::squareDashed;
  return icons::stickyNote;
}

QString panelComposeKindLabel(ComposeKind kind) {
  switch (kind) {
    case ComposeKind::selection:
      return QStringLiteral("New note");
    case ComposeKind::page:
      return QStringLiteral("Page note");
    case ComposeKind::edit:
      return QStringLiteral("Edit note");
    case ComposeKind::reply:
      return QStringLiteral("Reply");
  }
  return {};
}

// Speaks the present state and then what a tap does. As in visibilityIcon(), a value other than
// "project" counts as private.
QString panelVisibilitySpoken(const QString& visibility) {
  return visibility == u"project" ? QStringLiteral("Shared with the project. Make private")
                                  : QStringLiteral("Private. Share with the project");
}

// Labels let the mouse through, so a press on a text reaches the card or chip beneath it.
TextLabel* panelText(const QString& text, StyleFn style, QWidget* parent = nullptr) {
  auto* label = new TextLabel(text, std::move(style), parent);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// A 28-high chip: label, then the count in mono at 70 %.
QWidget* panelDenseChip(const QString& label, qsizetype count, bool selected, std::function<void()> onTap) {
  const QString number = QString::number(count);
  // The styles are functions of type and colour so that measuring here and painting below use the
  // same font settings; if they differed, the text would not fit the chip.
  auto labelStyle = [](const QuorvelType& type, const QColor& colour) {
    return type.sans(12, {.colour = colour, .weight = 600});
  };
  auto countStyle = [](const QuorvelType& type, const QColor& colour) {
    return type.mono(10, {.colour = colour});
  };
  // Used for measuring alone: the colours of the light tokens do not affect the width.
  const QuorvelType probe(QuorvelTokens::light(), true);
  // Inset, label, gap, count, inset. A label 30 wide with a count 7 wide gives 12 + 30 + 5 + 7 +
  // 12 = 66.
  const double width = 12 + textWidth(label, labelStyle(probe, Qt::black)) + 5 +
                       textWidth(number, countStyle(probe, Qt::black)) + 12;
  // The painter runs long after this function has returned, hence the capture by value.
  auto* chip = new TPainted(
      QSizeF(std::ceil(width), 28),
      [=](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
        const QColor ink = selected ? t.onAccent : t.ink;
        const QuorvelType type(t, true);
        QRectF text = box.adjusted(12, 0, -12, 0);
        const QuorvelTextStyle ls = labelStyle(type, ink);
        const double lw = textWidth(label, ls);
        // The extra unit keeps rounding from clipping the label's last letter; the count starts 5
        // after the label, so the two do not meet.
        paintText(painter, QRectF(text.left(), text.top(), lw + 1, text.height()), label, ls,
                  {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
        QColor faded = ink;
        faded.setAlphaF(0.7);
        paintText(painter, QRectF(text.left() + lw + 5, text.top(), text.width() - lw - 5, text.height()),
                  number, countStyle(type, faded),
                  {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
      },
      std::move(onTap));
  chip->setLook({.fill = selected ? ColourRef(&QuorvelTokens::accent) : ColourRef(&QuorvelTokens::surface),
                 .radii = Radii::all(10),
                 .border = selected ? ColourRef(&QuorvelTokens::accent) : ColourRef(&QuorvelTokens::border)});
  // The spoken form is the label and the count, such as "Mine, 3".
  chip->setSemanticLabel(label + QStringLiteral(", ") + number);
  chip->setSelected(selected);
  return chip;
}

// A 30-high action chip of a selected card, or the composer's visibility chip.
QWidget* panelActionChip(const Icon& icon, const QString& label, bool accent, double height,
                         std::function<void()> onTap) {
  const QuorvelType probe(QuorvelTokens::light(), true);
  // The height chooses the text and icon size: a 30-high card chip gets 12.5 and 13, the 28-high
  // composer chip gets 12 and 12.
  const double fontSize = height >= 30 ? 12.5 : 12;
  const double iconSize = height >= 30 ? 13 : 12;
  // For a text 50 wide at height 30 this is 10 + 13 + 5 + 50 + 12 = 90. The painter below uses the
  // same 10 and 5, so a change here has to be made there too.
  const double width = 10 + iconSize + 5 + textWidth(label, probe.sans(fontSize, {.weight = 600})) + 12;
  auto* chip = new TPainted(
      QSizeF(std::ceil(width), height),
      [=](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
        const QColor ink = accent ? t.onAccent : t.ink;
        const QuorvelType type(t, true);
        const QRectF iconBox(box.left() + 10, box.top(), iconSize, box.height());
        paintIcon(painter, iconBox, icon, iconSize, ink);
        paintText(painter, box.adjusted(10 + iconSize + 5, 0, 0, 0), label,
                  type.sans(fontSize, {.colour = ink, .weight = 600}),
                  {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
      },
      std::move(onTap));
  QColor pressed;
  chip->setLook(
      {.fill = accent ? ColourRef(&QuorvelTokens::accent) : ColourRef(&QuorvelTokens::fill),
       .pressedFill = accent ? ColourRef(&QuorvelTokens::accentHover) : ColourRef(&QuorvelTokens::fillStrong),
       .radii = Radii::all(10),
       .border = accent ? ColourRef() : ColourRef(&QuorvelTokens::border)});
  // Callers cast the result to TPressable to set its spoken label, so what is returned here has to
  // remain one.
  return chip;
}

// A palette dot with the optional ring that stands off it.
void panelPaintDot(QPainter& painter, const QRectF& box, const QColor& colour, double size, bool ringed,
                   const QColor& gap, const QColor& ring, double gapWidth, double ringWidth) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = box.center();
  if (ringed) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring);
    // Ring and gap are full discs painted from the largest to the smallest, each covering the
    // middle of the one before. With size 18, gap 2 and ring 2 the radii are 13, 11 and 9, so the
    // whole is 26 across and fits the composer's 30-wide button.
    const double outer = size / 2 + gapWidth + ringWidth;
    painter.drawEllipse(centre, outer, outer);
    painter.setBrush(gap);
    const double inner = size / 2 + gapWidth;
    painter.drawEllipse(centre, inner, inner);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(centre, size / 2, size / 2);
}

// The quote a composer is about: a tinted box with its colour's bar down the
// left, as wide as the composer and as tall as its wrapped text. A plain
// widget, so the layout inside it gives its size (a pressable would take its
// own content size and squeeze the text into a target's width).
class PanelQuoteBox final : public QWidget {
 public:
  PanelQuoteBox(QColor border, QColor fill) : _border(border), _fill(fill) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(_fill);
    painter.drawPath(roundedPath(box, {0, 4, 4, 0}));
    // Painted after the tint so the bar lies over it. The composer's left margin of 11 is this 3
    // plus the 8 it also keeps on the right.
    painter.fillRect(QRectF(box.left(), box.top(), 3, box.height()), _border);
  }

 private:
  QColor _border;
  QColor _fill;
};

}  // namespace

// ---- The slot

void ComposeDraftSlot::set(std::optional<ComposeDraft> draft) {
  // An equal draft is not announced, which spares the panel a rebuild. The new draft is stored
  // before the signal, because the panel reads it back from the slot while handling it.
  if (draft == _draft) return;
  _draft = std::move(draft);
  emit changed();
}

// ---- One mark as a card shows it

Icon visibilityIcon(const QString& visibility) {
  return visibility == u"project" ? icons::users : icons::lock;
}

// Works out what a card needs from one mark, for the given theme and time. The colours and the
// time text are fixed in the result, so a later theme or clock needs a new view.
MarkView MarkView::of(const ReaderController& reader, const AnnotationMark& mark, const QuorvelTokens& tokens,
                      const QDateTime& now) {
  MarkView view{.mark = mark};
  view.mine = reader.isMine(mark);
  const HighlightLabel& colour = reader.palettePart().colour(mark.colourKey());
  const bool drawing = mark.kind() == u"ink";
  view.kindLabel = markKind(mark.kind());
  view.kindIcon = panelKindIcon(mark.kind());
  const QString author = view.mine ? QStringLiteral("You")
                                   : panelJsonText(mark, "author_name").value_or(QStringLiteral("Someone"));
  if (view.mine) {
    view.avatarFill = tokens.fill;
    view.avatarInk = tokens.accent;
    // Without a known name the initials stay unset and the avatar shows an icon.
    if (const std::optional<QString> name = panelMyName(reader)) view.initials = initialsOf(*name);
  } else {
    // The colours are seeded by the author's id, so they do not depend on how the name is written;
    // the name serves when there is no id.
    const AvatarColours pair = AvatarColours::forSeed(panelJsonText(mark, "author_id").value_or(author));
    view.avatarFill = pair.background;
    view.avatarInk = pair.ink;
    view.initials = initialsOf(author);
  }
  view.dot = QColor::fromRgba(colour.dot);
  // A drawing takes its dot from its first stroke. The JSON is tested at each level, and where
  // something is missing or the colour does not parse, the palette's dot set above stays.
  if (drawing && mark.raw()) {
    const Json& raw = *mark.raw();
    const auto ink = raw.find("ink");
    if (ink != raw.end() && ink->is_object()) {
      const auto strokes = ink->find("strokes");
      if (strokes != ink->end() && strokes->is_array() && !strokes->empty() && strokes->front().is_object()) {
        const Json& first = strokes->front();
        const auto hex = first.find("colour");
        if (hex != first.end() && hex->is_string()) {
          if (const auto parsed = parseHexColour(QString::fromStdString(hex->get<std::string>())))
            view.dot = *parsed;
        }
      }
    }
  }
  // The palette's tints are light, made for the page. A dark card takes a
  // dark shade of the mark's colour in their place, with the theme's ink on
  // it: a light block would glare out of the dark panel.
  const bool dark = tokens.brightness == Brightness::dark;
  // Drawings are tested before the theme, so they get the neutral fill in light and dark alike.
  if (drawing) {
    view.tint = tokens.fill;
  } else if (dark) {
    view.tint = mixOklch(QColor::fromRgba(colour.dot), tokens.surface, 0.22);
  } else {
    view.tint = QColor::fromRgba(colour.tint);
  }
  view.quoteInk = dark ? tokens.ink : kPanelQuoteInk;
  view.colourName = drawing ? QStringLiteral("Pen") : colour.name;
  std::optional<QDateTime> time;
  if (mark.raw()) {
    const Json& raw = *mark.raw();
    // The creation time is preferred, and the update time stands in when it is absent. The first
    // key that holds a string ends the search; with neither, whenLabel() gets no time.
    for (const char* key : {"created_at", "updated_at"}) {
      const auto it = raw.find(key);
      if (it != raw.end() && it->is_string()) {
        time = parseTime(*it);
        break;
      }
    }
  }
  view.when = whenLabel(time, now);
  return view;
}

// A mark that does not say is treated as private, so the card does not claim that it is shared.
QString MarkView::visibility() const {
  return panelJsonText(mark, "visibility").value_or(QStringLiteral("private"));
}

std::optional<QString> MarkView::quote() const { return panelJsonText(mark, "quote"); }

// A body of nothing but spaces counts as no note: the card then has no note row and the action
// reads "Add note".
std::optional<QString> MarkView::note() const {
  if (!mark.body()) return std::nullopt;
  const QString trimmed = mark.body()->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

QString MarkView::meta() const { return metaLine(mark.page(), visibility(), when); }

// The same text is shown on the selected card's main chip and spoken for it.
QString MarkView::actionLabel() const {
  if (!mine) return QStringLiteral("Reply");
  return note() ? QStringLiteral("Edit note") : QStringLiteral("Add note");
}

// A colour named Yellow with the kind label Highlight on page 4 reads "Yellow highlight on page
// 4".
QString MarkView::spokenLabel() const {
  return colourName + u' ' + kindLabel.toLower() + QStringLiteral(" on page ") + QString::number(mark.page());
}

// ---- Filters

MarkFilterChips::MarkFilterChips(ReaderController& reader, QWidget* parent) : QWidget(parent) {
  const QList<qsizetype> counts = reader.filtersPart().filterCounts();
  const std::pair<MarkFilter, const char*> shown[] = {{MarkFilter::all, "All"},
                                                      {MarkFilter::mine, "Mine"},
                                                      {MarkFilter::notes, "Notes"},
                                                      {MarkFilter::drawings, "Drawings"},
                                                      {MarkFilter::shared, "Shared"}};
  // The handlers hold a guarded pointer, so a tap after the reader is gone does nothing.
  QPointer<ReaderController> target(&reader);
  for (const auto& entry : shown) {
    const MarkFilter filter = entry.first;
    const auto index = qsizetype(filter);
    // The counts are indexed by the enum's value, not by the order of the table above, so the
    // chips can be reordered freely. A list that is too short gives 0.
    const qsizetype count = index < counts.size() ? counts[index] : 0;
    QWidget* chip = panelDenseChip(QString::fromLatin1(entry.second), count,
                                   reader.filtersPart().filter() == filter, [target, filter] {
                                     // Tapping the chip already in force is ignored, which avoids
                                     // setting the filter again.
                                     if (target && target->filtersPart().filter() != filter)
                                       target->filtersPart().setFilter(filter);
                                   });
    chip->setParent(this);
    _chips.append(chip);
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a parent layout would not ask heightForWidth(), and a second row of chips
  // would be cut off.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The chips flow in rows, 6 apart both ways; answers the height used.
int MarkFilterChips::place(int width, bool apply) const {
  // Measuring and placing share this one walk, so the height that is promised matches the rows
  // that are laid out. At width 200, chips 90, 80 and 70 wide and 28 high put two in the first
  // row; the third would end at 252, so it drops to y = 34 and the answer is 62.
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  for (QWidget* chip : _chips) {
    const QSize size = chip->sizeHint();
    // The test on x keeps a chip wider than the whole row where it is instead of leaving an empty
    // row above it.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += rowHeight + 6;
      rowHeight = 0;
    }
    if (apply) chip->setGeometry(x, y, size.width(), size.height());
    x += size.width() + 6;
    rowHeight = std::max(rowHeight, size.height());
  }
  return y + rowHeight;
}

int MarkFilterChips::heightForWidth(int width) const { return place(width, false); }

QSize MarkFilterChips::sizeHint() const {
  // The 28 is the panel's left and right margin of 14 each.
  return {AnnotationPanel::kWidth - 28, place(AnnotationPanel::kWidth - 28, false)};
}

void MarkFilterChips::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // There is no layout here; the chips get their places from this call.
  place(width(), true);
}

// ---- Cards

AnnotationCard::AnnotationCard(MarkView view, bool selected, std::function<void()> onTap, QWidget* actions,
                               QWidget* parent)
    : TPressable(nullptr, std::move(onTap), parent),
      _view(std::move(view)),
      _selected(selected),
      _actions(actions) {
  setLook({.fill = &QuorvelTokens::surface,
           .radii = Radii::all(12),
           .border = selected ? ColourRef(&QuorvelTokens::accent) : ColourRef(&QuorvelTokens::border)});
  // The width fills the list and the height starts at nothing: event() sets the real minimum once
  // the width is known.
  setMinimumBox(QSizeF(kFullWidth, 0));
  setSemanticLabel(_view.spokenLabel());
  setSelected(selected);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);
  // Header: the dot, the colour name, the kind icon; the avatar at the end.
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  // The paint functions take their own copy of the view, so they do not depend on the card's
  // members.
  const MarkView shown = _view;
  _dotRow = new TPainted(QSizeF(8, 8),
                         [shown](QPainter& painter, const QRectF& box, const QuorvelTokens&) {
                           panelPaintDot(painter, box, shown.dot, 8, false, {}, {}, 0, 0);
                         },
                         {});
  // The box is as high as the avatar, 22, so the header's items share a centre line; the dot
  // itself stays 8 across because it is painted around the box's centre.
  _dotRow->setFixedSize(8, 22);
  _dotRow->setAttribute(Qt::WA_TransparentForMouseEvents);
  header->addWidget(_dotRow);
  auto* name = panelText(_view.colourName.toUpper(), [](const QuorvelType& type) {
    return type.mono(10, {.colour = type.tokens().inkSecondary, .letterSpacing = 0.06, .weight = 600});
  });
  name->setWrap(false);
  // Labels are added to this list from top to bottom as they are built, and shownTexts() reads it
  // back in that order.
  _texts << name;
  header->addWidget(name, 0);
  auto* kindIcon =
      new TPainted(QSizeF(12, 12),
                   [icon = _view.kindIcon](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
                     paintIcon(painter, box, icon, 12, t.inkTertiary);
                   },
                   {});
  kindIcon->setFixedSize(12, 22);
  kindIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  header->addWidget(kindIcon);
  header->addStretch(1);
  auto* avatar =
      new TPainted(QSizeF(22, 22),
                   [shown](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
                     painter.setRenderHint(QPainter::Antialiasing);
                     painter.setPen(Qt::NoPen);
                     painter.setBrush(shown.avatarFill);
                     painter.drawEllipse(box);
                     if (shown.initials) {
                       paintText(painter, box, *shown.initials,
                                 QuorvelType(t, true).mono(9, {.colour = shown.avatarInk, .weight = 600}),
                                 {.alignment = Qt::AlignCenter, .wrap = false});
                     } else {
                       paintIcon(painter, box, icons::user, 22 * 0.55, shown.avatarInk);
                     }
                   },
                   {});
  avatar->setFixedSize(22, 22);
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  header->addWidget(avatar);
  column->addLayout(header);

  // The gap above an optional row is added inside its condition, so a card without a quote, note
  // or reply has no empty band.
  if (const std::optional<QString> quote = _view.quote()) {
    column->addSpacing(8);
    const QColor tint = _view.tint;
    const QColor quoteInk = _view.quoteInk;
    auto* text = panelText(*quote, [quoteInk](const QuorvelType& type) {
      return type.serif(13, {.colour = quoteInk, .height = 1.45});
    });
    text->setMaxLines(2);
    // The tint is painted by the label's own background, which needs both the fill flag and the
    // Window colour of its palette.
    text->setAutoFillBackground(true);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Window, tint);
    text->setPalette(palette);
    text->setContentsMargins(4, 2, 4, 2);
    _texts << text;
    column->addWidget(text);
  }
  if (const std::optional<QString> note = _view.note()) {
    column->addSpacing(6);
    auto* text = panelText(*note, [](const QuorvelType& type) {
      return type.sans(13, {.colour = type.tokens().ink, .height = 1.45});
    });
    _texts << text;
    column->addWidget(text);
  }
  if (const std::optional<QString> reply = _view.reply()) {
    column->addSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new TPainted(QSizeF(12, 12),
                              [](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
                                paintIcon(painter, box, icons::messageSquare, 12, t.inkTertiary);
                              },
                              {});
    icon->setFixedSize(12, 18);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = panelText(*reply, [](const QuorvelType& type) {
      return type.sans(12.5, {.colour = type.tokens().inkSecondary});
    });
    _texts << text;
    // The stretch gives the reply the rest of the row, so it wraps beside its icon.
    row->addWidget(text, 1);
    column->addLayout(row);
  }
  column->addSpacing(8);
  auto* footer = new QHBoxLayout;
  footer->setSpacing(6);
  auto* meta = panelText(_view.meta(), [](const QuorvelType& type) {
    return type.mono(10, {.colour = type.tokens().inkTertiary});
  });
  meta->setWrap(false);
  _texts << meta;
  footer->addWidget(meta, 0);
  if (_view.queued()) {
    auto* badge = panelText(QStringLiteral("QUEUED"), [](const QuorvelType& type) {
      return type.mono(10, {.colour = type.tokens().warningInk, .weight = 600});
    });
    badge->setAutoFillBackground(true);
    QPalette palette = badge->palette();
    palette.setColor(QPalette::Window, QuorvelTokens::of(this).warningTint);
    badge->setPalette(palette);
    badge->setContentsMargins(6, 2, 6, 2);
    badge->setFixedHeight(18);
    _texts << badge;
    footer->addWidget(badge);
  }
  footer->addStretch(1);
  column->addLayout(footer);
  // The action row is there for a selected card and null otherwise. Adding it to the layout hands
  // it to the body, which then owns it.
  if (_actions) column->addWidget(_actions);
  // The base was constructed without content, so the finished body is handed over here.
  setChild(body);
}

QStringList AnnotationCard::shownTexts() const {
  QStringList out;
  for (const TextLabel* label : _texts) out << label->text();
  return out;
}

bool AnnotationCard::event(QEvent* event) {
  // The card's texts count only once shown, and the card has no layout to
  // tell the list so: it holds the height its width needs as its minimum.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize ||
      event->type() == QEvent::Show) {
    const int wanted = heightForWidth(width());
    // Setting the minimum height asks for layout again, which comes back to this function. Leaving
    // an unchanged height alone is what ends that round.
    if (minimumHeight() != wanted) setMinimumHeight(wanted);
    if (child()) child()->setGeometry(boxRect().toAlignedRect());
  }
  return TPressable::event(event);
}

// The child widgets draw the content, so there is nothing to add here.
void AnnotationCard::paintContent(QPainter&, const QRectF&) {}

// ---- The composer

InlineCompose::InlineCompose(ReaderController& reader, ComposeDraft draft, std::function<void(QString)> done,
                             std::function<void()> cancelled, QWidget* parent)
    : KitWidget(parent),
      _reader(reader),
      _draft(std::move(draft)),
      _done(std::move(done)),
      _cancelled(std::move(cancelled)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(0);
  // Left empty here; refresh() fills in the text.
  _header = panelText(QString(), [](const QuorvelType& type) {
    return type.mono(10, {.colour = type.tokens().inkSecondary, .letterSpacing = 0.06, .weight = 600});
  });
  _header->setWrap(false);
  column->addWidget(_header);
  if (_draft.quote) {
    column->addSpacing(10);
    const HighlightLabel& colour = _reader.palettePart().colour(_draft.colourKey);
    const QColor border = QColor::fromRgba(colour.dot);
    const QColor fill = QColor::fromRgba(colour.tint);
    auto* quote = new PanelQuoteBox(border, fill);
    quote->setObjectName(QStringLiteral("compose-quote"));
    auto* quoteLayout = new QVBoxLayout(quote);
    quoteLayout->setContentsMargins(11, 6, 8, 6);
    auto* text = panelText(
        QStringLiteral("“") + *_draft.quote + QStringLiteral("”"),
        [](const QuorvelType& type) { return type.serif(12, {.colour = kPanelQuoteInk, .height = 1.45}); });
    text->setMaxLines(4);
    quoteLayout->addWidget(text);
    column->addWidget(quote);
  }
  column->addSpacing(10);
  _edit = new QPlainTextEdit;
  _edit->setPlainText(_draft.text);
  _edit->setPlaceholderText(_draft.placeholder());
  _edit->setFixedHeight(84);
  _edit->setFrameShape(QFrame::NoFrame);
  QFont font = _edit->font();
  font.setPixelSize(14);
  _edit->setFont(font);
  _edit->setStyleSheet(
      QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 10px; padding: 6px; }")
          .arg(tokens().border.name()));
  // Connected after the starting text is set: refresh() touches the save button and the error
  // label, which do not exist yet at this point.
  connect(_edit, &QPlainTextEdit::textChanged, this, &InlineCompose::refresh);
  column->addWidget(_edit);
  // A reply has no colour or visibility of its own to choose, so it gets no options row, and
  // rebuildOptions() returns early for it.
  if (_draft.kind != ComposeKind::reply) {
    column->addSpacing(8);
    _options = new QWidget;
    new QHBoxLayout(_options);
    _options->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_options);
    rebuildOptions();
  }
  _errorLabel = panelText(QString(), [](const QuorvelType& type) {
    return type.sans(12.5, {.colour = type.tokens().dangerInk});
  });
  _errorLabel->hide();
  column->addSpacing(10);
  column->addWidget(_errorLabel);
  column->addSpacing(10);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->addStretch(1);
  _cancel = new TButton(QStringLiteral("Cancel"), [this] { cancel(); },
                        {.variant = TButtonVariant::outline, .height = 32, .fontSize = 12.5, .inset = 14});
  // Made without a handler; refresh() gives it one when there is something to save.
  _save = new TButton(QStringLiteral("Save"), {}, {.height = 32, .fontSize = 12.5, .inset = 14});
  buttons->addWidget(_cancel);
  buttons->addWidget(_save);
  column->addLayout(buttons);
  // Has to come after the widgets above are made, since it updates the header, the save button and
  // the error label.
  refresh();
  // The composer is not in the panel yet while it is being constructed, so the focus is asked for
  // on the next turn. The timer belongs to the editor and goes with it.
  QTimer::singleShot(0, _edit, [edit = QPointer(_edit)] {
    if (edit) edit->setFocus(Qt::OtherFocusReason);
  });
}

// A reply on page 4 reads "REPLY · PAGE 4"; the other kinds add their visibility after it, because
// it can be changed in this composer.
QString InlineCompose::header() const {
  QString text = panelComposeKindLabel(_draft.kind).toUpper() + QStringLiteral(" · PAGE ") +
                 QString::number(_draft.page);
  if (_draft.kind != ComposeKind::reply)
    text += QStringLiteral("   ") + visibilityLabel(_draft.visibility).toUpper();
  return text;
}

// Makes the colour dots and the visibility chip anew from the draft, so the ring and the chip's
// text match it.
void InlineCompose::rebuildOptions() {
  if (!_options) return;
  QLayout* row = _options->layout();
  while (QLayoutItem* item = row->takeAt(0)) {
    // This runs from the tap handler of one of these very buttons, so they are deleted after the
    // event has returned. The layout item does not own its widget and is deleted separately.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  _dots.clear();
  // The constructor installs a QHBoxLayout on this widget, which is what makes the cast valid.
  auto* line = static_cast<QHBoxLayout*>(row);
  line->setSpacing(0);
  for (const HighlightLabel& colour : _reader.palettePart().palette()) {
    const bool chosen = colour.key == _draft.colourKey;
    const QColor dot = QColor::fromRgba(colour.dot);
    const QColor ring = TTones::of(this).accentTint;
    // The button's handler outlives the loop, so it takes its own copy of the key.
    const QString key = colour.key;
    auto* button = new TPainted(
        QSizeF(30, 32),
        [dot, chosen, ring](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
          panelPaintDot(painter, box, dot, 18, chosen, t.surface, ring, 2, 2);
        },
        [this, key] {
          // The choice stays in the composer's own draft and is not written to the slot. The panel
          // compares kind, mark and page alone, so it keeps this composer although the two drafts
          // now differ.
          _draft = _draft.copyWith(key);
          refresh();
          rebuildOptions();
        });
    button->setSemanticLabel(colour.name);
    button->setSelected(chosen);
    button->setMaximumWidth(30);
    _dots << button;
    line->addWidget(button);
  }
  line->addStretch(1);
  const QString visibility = _draft.visibility;
  auto* chip = panelActionChip(visibilityIcon(visibility), visibilityLabel(visibility), false, 28, [this] {
    // The first two arguments are left out to keep the colour and the text. The text typed so far
    // lives in the editor, so rebuilding the options cannot lose it.
    _draft = _draft.copyWith(
        std::nullopt, std::nullopt,
        _draft.visibility == u"project" ? QStringLiteral("private") : QStringLiteral("project"));
    refresh();
    rebuildOptions();
  });
  static_cast<TPressable*>(chip)->setSemanticLabel(panelVisibilitySpoken(visibility));
  _visibilityChip = chip;
  line->addWidget(chip);
}

// Brings the header, save button, error text and border in line with the draft, _busy and _error.
// Code that changes one of these calls it afterwards; typing does so through textChanged.
void InlineCompose::refresh() {
  _header->setText(header());
  const bool canSave = !_edit->toPlainText().trimmed().isEmpty() && !_busy;
  // Blank text or a running save leaves the button with an empty handler.
  _save->setOnPressed(canSave ? std::function<void()>([this] { save(); }) : std::function<void()>());
  _save->setBusy(_busy);
  _errorLabel->setVisible(_error.has_value());
  _errorLabel->setText(_error.value_or(QString()));
  update();
}

void InlineCompose::save() {
  // The same condition is tested again here, so that a second run cannot start while one is under
  // way.
  if (_busy || _edit->toPlainText().trimmed().isEmpty()) return;
  startDetached(saveRun());
}

QCoro::Task<> InlineCompose::saveRun() {
  // The composer can be removed while the save is awaited. The guard tells whether it still
  // exists, and members may be touched after the wait only when it does.
  const OwnerGuard guard(this);
  _busy = true;
  _error.reset();
  refresh();
  QPointer<ReaderController> reader(&_reader);
  std::optional<QString> confirmation;
  std::optional<QString> failure;
  try {
    // The typed text joins the draft here, in a copy. After a failure the editor still holds it,
    // so the user can try again.
    confirmation = co_await saveComposeDraft(_reader, _draft.copyWith(std::nullopt, _edit->toPlainText()));
  } catch (const ComposeException& error) {
    failure = error.message();
  } catch (...) {
    // Other failures are turned into text here, so no exception leaves this detached task.
    failure = apiErrorMessage(std::current_exception());
  }
  // Both outcomes are held in locals until this test, because neither may be written to a composer
  // that is gone.
  if (!guard.alive()) co_return;
  _busy = false;
  if (confirmation) {
    // The done callback takes the composer away.
    if (_done) _done(*confirmation);
    // A failed save takes the path below instead: the composer stays open, shows the message and
    // can be saved again.
    co_return;
  }
  _error = failure;
  refresh();
}

void InlineCompose::cancel() {
  // A new note began from a selection or a page, so the reader is still waiting for it and has to
  // be told. Editing and replying have no such pending state.
  if (_draft.kind == ComposeKind::selection || _draft.kind == ComposeKind::page) {
    _reader.selectionPart().cancelNote();
    _reader.selectionPart().clearSelection();
  }
  // Comes last, because it empties the slot and so takes this composer out of the panel.
  if (_cancelled) _cancelled();
}

void InlineCompose::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor border = QColor::fromRgba(_reader.palettePart().colour(_draft.colourKey).dot);
  painter.setPen(QPen(border, 2));
  painter.setBrush(tokens().surface);
  // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the whole border inside
  // the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

// ---- The panel

AnnotationPanel::AnnotationPanel(ReaderController& reader, ComposeDraftSlot& slot, const Clock& clock,
                                 AnnotationPanelActions actions, QWidget* parent)
    : KitWidget(parent), _reader(reader), _slot(slot), _clock(clock), _actions(std::move(actions)) {
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  // No margin at the bottom: the list scrolls to the panel's edge and carries its own space of 24
  // at the end.
  column->setContentsMargins(14, 14, 14, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* title = panelText(QStringLiteral("Annotations"), [](const QuorvelType& type) {
    return type.sans(15, {.colour = type.tokens().ink, .weight = 600});
  });
  title->setWrap(false);
  header->addWidget(title, 0, Qt::AlignVCenter);
  _count = panelText(QString(), [](const QuorvelType& type) {
    return type.mono(11, {.colour = type.tokens().inkTertiary});
  });
  _count->setWrap(false);
  header->addWidget(_count, 0, Qt::AlignVCenter);
  header->addStretch(1);
  auto* note = new TPainted(
      QSizeF(72, 32),
      [](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
        const QRectF iconBox(box.left() + 12, box.top(), 14, box.height());
        paintIcon(painter, iconBox, icons::plus, 14, kPanelQuoteInk);
        paintText(painter, box.adjusted(12 + 14 + 6, 0, 0, 0), QStringLiteral("Note"),
                  QuorvelType(t, true).sans(12.5, {.colour = kPanelQuoteInk, .weight = 600}),
                  {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
      },
      [this] {
        // Checked on the tap, so a reader without the right still sees the button and is told why
        // it does nothing.
        if (!mayWrite()) return;
        if (_actions.newNote) _actions.newNote();
      });
  // The yellow is the same in both themes, which is why the label and icon use the fixed dark ink
  // instead of a theme colour.
  note->setLook(
      {.fill = QColor(0xFF, 0xD9, 0x66), .pressedFill = QColor(0xF2, 0xC9, 0x4C), .radii = Radii::all(10)});
  note->setSemanticLabel(QStringLiteral("New note"));
  _noteButton = note;
  header->addWidget(note);
  column->addLayout(header);
  column->addSpacing(10);
  // A layout of its own keeps the chips' place between header and list while the row is replaced
  // at each rebuild.
  _chipsHolder = new QVBoxLayout;
  _chipsHolder->setContentsMargins(0, 0, 0, 10);
  column->addLayout(_chipsHolder);

  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  // The list's height follows its width (the cards wrap), which the scroll
  // area's own resizing does not ask for: the panel sizes it.
  _scroll->setWidgetResizable(false);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Two filters feed fitContent(): the viewport reports a new size, and the content reports that
  // its cards want a new layout.
  _scroll->viewport()->installEventFilter(this);
  enableTouchScrolling(_scroll);
  _content = new QWidget;
  _content->installEventFilter(this);
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(0, 12, 0, 24);
  _column->setSpacing(0);
  _scroll->setWidget(_content);
  column->addWidget(_scroll, 1);

  connect(&reader, &ChangeNotifier::changed, this, [this] {
    // Many reader changes come in one turn; the list is made once for them.
    if (_rebuildScheduled) return;
    _rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared before the rebuild, so a change that arrives during it schedules another one.
      _rebuildScheduled = false;
      rebuild();
    });
  });
  // Not put off like the reader's changes: by the time the slot's set() returns, the composer has
  // been added or removed.
  connect(&slot, &ComposeDraftSlot::changed, this, &AnnotationPanel::rebuild);
  rebuild();
}

// Cards dropped by a rebuild lose their parent at once, so they are not found here even before
// they are deleted.
QList<AnnotationCard*> AnnotationPanel::cards() const { return _content->findChildren<AnnotationCard*>(); }

// Gives null when the mark has no card, for instance because the filter hides it.
AnnotationCard* AnnotationPanel::cardFor(const QString& markId) const {
  for (AnnotationCard* card : cards()) {
    if (card->view().mark.id() == markId) return card;
  }
  return nullptr;
}

QString AnnotationPanel::emptyText() const { return _empty ? _empty->text() : QString(); }
QString AnnotationPanel::countText() const { return _count->text(); }

void AnnotationPanel::rebuild() {
  // The slot can still signal after the reader was disposed; the list then stays as it was.
  if (_reader.disposed()) return;
  // This only schedules the scroll, so it can stand before the new cards are made.
  reveal();
  // The header counts the reader's marks as a whole, while the page headings below count those
  // that pass the filter.
  _count->setText(QString::number(_reader.marks().size()));
  if (_chips) {
    _chips->hide();
    // Losing its parent takes the old row out of the holder's layout now, so the new one does not
    // share the space with it until the deletion.
    _chips->setParent(nullptr);
    _chips->deleteLater();
  }
  _chips = new MarkFilterChips(_reader);
  _chipsHolder->addWidget(_chips);

  // The composer stays while the draft keeps its kind, mark and page, so
  // what was typed survives the panel's rebuilds.
  const std::optional<ComposeDraft>& draft = _slot.draft();
  const auto sameComposer = [&](const ComposeDraft& a, const ComposeDraft& b) {
    // Text, colour and visibility are left out on purpose, since the user changes them inside the
    // composer. Going from mark a to mark b, or from editing to replying, makes a new one.
    return a.kind == b.kind && a.markId == b.markId && a.page == b.page;
  };
  if (_composer && (!draft || !sameComposer(*draft, _composer->draft()))) {
    _composer->hide();
    _composer->setParent(nullptr);
    _composer->deleteLater();
    _composer = nullptr;
  }
  while (QLayoutItem* item = _column->takeAt(0)) {
    // The card whose chip was tapped may be the one going: it is taken out
    // of the panel now and deleted once its event has returned.
    if (QWidget* widget = item->widget(); widget && widget != _composer) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  // The old label went with the rest of the column, so the pointer must not be kept.
  _empty = nullptr;
  if (draft && !_composer) {
    QPointer<AnnotationPanel> self(this);
    _composer = new InlineCompose(
        _reader, *draft,
        [self](const QString& toast) {
          if (!self) return;
          // The toast is passed on before the slot is emptied, because emptying it rebuilds the
          // panel and removes the composer that is calling.
          if (self->_actions.toast) self->_actions.toast(toast);
          self->_slot.set(std::nullopt);
        },
        [self] {
          if (self) self->_slot.set(std::nullopt);
        });
  }
  // Taken out with the other items above, the surviving composer goes back in first, so it stands
  // at the head of the list.
  if (_composer) {
    _column->addWidget(_composer);
    _column->addSpacing(12);
  }

  const QuorvelTokens& t = tokens();
  // One time for the whole list, so that the ages on the cards agree with each other.
  const QDateTime now = _clock.now();
  const QMap<qint64, QList<AnnotationMark>> groups = _reader.filtersPart().marksByPage();
  const std::optional<QString>& focused = _reader.selectionPart().focusId();
  // A QMap runs in the order of its keys, so the pages come out ascending.
  for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
    auto* label = panelText(
        QStringLiteral("PAGE ") + QString::number(group.key()) + QStringLiteral(" · ") +
            QString::number(group.value().size()),
        [](const QuorvelType& type) {
          return type.mono(10, {.colour = type.tokens().inkTertiary, .letterSpacing = 0.1, .weight = 600});
        });
    label->setContentsMargins(0, 14, 0, 8);
    _column->addWidget(label);
    bool first = true;
    for (const AnnotationMark& mark : group.value()) {
      // The gap goes between cards; the first one has the heading's own bottom margin above it.
      if (!first) _column->addSpacing(8);
      first = false;
      MarkView view = MarkView::of(_reader, mark, t, now);
      const bool selected = focused && *focused == mark.id();
      QWidget* actions = nullptr;
      if (selected) {
        actions = new QWidget;
        auto* actionColumn = new QVBoxLayout(actions);
        actionColumn->setContentsMargins(0, 10, 0, 0);
        actionColumn->setSpacing(0);
        auto* rule = new QWidget;
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, t.divider);
        rule->setPalette(palette);
        actionColumn->addWidget(rule);
        actionColumn->addSpacing(10);
        auto* chipsRow = new QHBoxLayout;
        chipsRow->setSpacing(6);
        QPointer<AnnotationPanel> self(this);
        QWidget* primary = panelActionChip(view.mine ? icons::stickyNote : icons::messageSquare,
                                           view.actionLabel(), true, 30, [self, mark] {
                                             // The handler holds its own copy of the mark, since
                                             // setting the slot rebuilds the list at once and
                                             // takes away the card that was tapped.
                                             if (self && self->mayWrite())
                                               self->_slot.set(ComposeDraft::forMark(self->_reader, mark));
                                           });
        static_cast<TPressable*>(primary)->setSemanticLabel(view.actionLabel());
        chipsRow->addWidget(primary);
        // Stays empty for someone else's mark: the chip then just shows the visibility and is
        // spoken without the offer to change it.
        std::function<void()> toggle;
        if (view.mine) {
          toggle = [self, mark] {
            if (self && self->mayWrite()) self->toggleVisibility(mark);
          };
        }
        // Read before the function is moved into the chip below; after the move its state can no
        // longer be relied on.
        const bool canToggle = bool(toggle);
        auto* visibility = static_cast<TPressable*>(panelActionChip(visibilityIcon(view.visibility()),
                                                                    visibilityLabel(view.visibility()), false,
                                                                    30, std::move(toggle)));
        visibility->setSemanticLabel(canToggle ? panelVisibilitySpoken(view.visibility())
                                               : visibilityLabel(view.visibility()));
        chipsRow->addWidget(visibility);
        chipsRow->addStretch(1);
        actionColumn->addLayout(chipsRow);
      }
      QPointer<AnnotationPanel> self(this);
      // The view is moved into the card last, after the action chips have taken their texts and
      // icons from it.
      auto* card = new AnnotationCard(
          std::move(view), selected,
          [self, mark] {
            if (self && self->_actions.select) self->_actions.select(mark);
          },
          actions);
      _column->addWidget(card);
    }
  }
  if (groups.isEmpty()) {
    // An empty list has two reasons, told apart here: there are no marks, or the filter lets none
    // through.
    _empty = panelText(_reader.marks().isEmpty() ? kNoMarks : kNothingMatches, [](const QuorvelType& type) {
      return type.sans(13, {.colour = type.tokens().inkTertiary});
    });
    _empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _empty->setContentsMargins(8, 24, 8, 0);
    _column->addWidget(_empty);
  }
  // The content is at least as high as the viewport, and the stretch takes the spare height so
  // that a few cards stay at the top.
  _column->addStretch(1);
  // Shown at once rather than on the next turn, so the list is measured with
  // its new cards before anything scrolls to one of them.
  for (int i = 0; i < _column->count(); ++i) {
    if (QWidget* widget = _column->itemAt(i)->widget()) widget->show();
  }
  fitContent();
}

void AnnotationPanel::fitContent() {
  const int width = _scroll->viewport()->width();
  // Drops the layout's cached sizes; otherwise the height could still be that of the cards before
  // the change.
  _column->invalidate();
  // With a viewport 600 high, cards of 900 give 900 and scroll, while cards of 200 give 600 and
  // fill the view.
  const int height = std::max(_column->totalHeightForWidth(width), _scroll->viewport()->height());
  _content->resize(width, height);
}

bool AnnotationPanel::eventFilter(QObject* watched, QEvent* event) {
  // A scroll bar that takes up width narrows the viewport, which comes back here, so the cards are
  // measured again for the narrower list.
  if (watched == _scroll->viewport() && event->type() == QEvent::Resize) fitContent();
  // Cards made in a rebuild count once they are shown: the list is measured again.
  if (watched == _content && event->type() == QEvent::LayoutRequest) fitContent();
  return KitWidget::eventFilter(watched, event);
}

void AnnotationPanel::reveal() {
  const std::optional<QString>& focused = _reader.selectionPart().focusId();
  // Remembering the last revealed mark lets the list scroll once when the focus moves, and not
  // again at each later rebuild.
  if (!focused || focused == _revealed) return;
  _revealed = focused;
  // By the next turn the rebuild that called this has made and measured the new cards. The id is
  // copied because the focus may have changed by then.
  QTimer::singleShot(0, this, [this, id = *focused] { revealNow(id); });
}

void AnnotationPanel::revealNow(const QString& id) {
  AnnotationCard* card = cardFor(id);
  if (!card) return;
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int viewBottom = bar->value() + _scroll->viewport()->height();
  // Measured in the content's coordinates, the same scale as the scroll bar's value. With the bar
  // at 100 and a viewport of 600 the view ends at 700; a card ending at 850 moves the bar to 250.
  const int cardBottom = card->mapTo(_content, QPoint(0, card->height())).y();
  // Only a card below the visible part is brought up; one above stays put,
  // so the list never jumps back past what the user scrolled to.
  if (cardBottom <= viewBottom) return;
  auto* animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(200);
  animation->setStartValue(bar->value());
  animation->setEndValue(std::min(bar->maximum(), bar->value() + cardBottom - viewBottom));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Answers whether the user may annotate, and when not, gives the reason as a notice. Call it in
// response to a tap, not while building, or the notice would appear unasked.
bool AnnotationPanel::mayWrite() {
  if (_reader.rights().canAnnotate) return true;
  if (_actions.notice) _actions.notice(readOnlyReason());
  return false;
}

void AnnotationPanel::toggleVisibility(const AnnotationMark& mark) {
  startDetached(toggleVisibilityRun(mark));
}

// The mark is taken by value: the card whose handler started this may be deleted while the task
// waits, and a reference would then dangle.
QCoro::Task<> AnnotationPanel::toggleVisibilityRun(AnnotationMark mark) {
  const OwnerGuard guard(this);
  // A bare view is made just to apply its rule that a missing visibility means private, so such a
  // mark is switched to "project".
  const QString next = MarkView{.mark = mark}.visibility() == u"project" ? QStringLiteral("private")
                                                                         : QStringLiteral("project");
  try {
    // Nothing is redrawn from here on success; the list follows the reader's own change signal.
    co_await _reader.setVisibility(mark, next);
  } catch (...) {
    const QString message = apiErrorMessage(std::current_exception());
    // The panel may have closed during the wait, and its actions may be used only while it exists.
    if (guard.alive() && _actions.showError) _actions.showError(message);
  }
}

void AnnotationPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
  // A line one unit wide down the left edge, painted over the background, sets the panel off from
  // what is beside it.
  painter.fillRect(QRectF(0, 0, 1, height()), tokens().border);
}

}  // namespace quorvel

#include "moc_annotation_panel.cpp"
