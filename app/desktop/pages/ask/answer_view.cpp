#include "desktop/pages/ask/answer_view.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/chrome/draft_picker.h"
#include "desktop/pages/reader/toolbar_wrap_layout.h"
#include "desktop/widgets/d_button.h"
#include "features/ask/ask_controller.h"
#include "features/ask/ask_labels.h"
#include "models/wire/ask_wire.h"
#include "services/local_error_log.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr double kTextSize = 14;
constexpr double kLineHeight = 1.6;
constexpr double kChipHeight = 16;
constexpr double kChipMargin = 2;  // either side of a chip in a line
constexpr double kCaretGap = 2;
constexpr double kCaretWidth = 7;
constexpr double kCaretHeight = 14;
constexpr int kGap = 16;

QuorvelTextStyle paragraphStyle(const QuorvelType& type) {
  return type.sans(kTextSize, {.height = kLineHeight});
}

QuorvelTextStyle chipStyle(const QuorvelType& type, const QColor& colour) {
  return type.mono(10, {.colour = colour, .height = 1.0, .weight = 600});
}

// The "NO SOURCE" chip: shown, never tapped.
class NoSourceChip : public KitWidget {
 public:
  explicit NoSourceChip(QWidget* parent) : KitWidget(parent) {
    setToolTip(plainToolTip(QStringLiteral(
        "This claim could not be traced to a passage in the papers, so it is not shown as sourced.")));
  }
  [[nodiscard]] QSize sizeHint() const override {
    return {int(std::ceil(textWidth(QStringLiteral("NO SOURCE"), chipStyle(type(), QColor())) + 10)),
            int(kChipHeight)};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("No source"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    paintBox(painter, QRectF(rect()), 4, t.warningTint, t.warningBorder);
    paintText(painter, QRectF(rect()), QStringLiteral("NO SOURCE"), chipStyle(type(), t.warningInk),
              {Qt::AlignCenter, 1, false});
  }
};

// "Ada · 2019 · p. 4", with "removed from the library" for a removed paper.
QString sourceMeta(const AskCitation& citation) {
  QStringList parts;
  if (const auto author = citation.firstAuthor()) parts << *author;
  if (const auto year = citation.year()) parts << QString::number(*year);
  if (citation.isAbstract()) {
    parts << QStringLiteral("abstract only");
  } else if (const auto page = citation.page()) {
    parts << QStringLiteral("p. ") + QString::number(*page);
  } else {
    parts << QStringLiteral("page unknown");
  }
  if (CitationWire(citation.raw()).openable() == std::optional<bool>(false))
    parts << QStringLiteral("removed from the library");
  return parts.join(QStringLiteral(" · "));
}

QString sourceMatch(const std::optional<double>& score) {
  return QStringLiteral("MATCH ") + formatScore(score);
}

// A status box: an icon, one line of text and what follows it.
QWidget* statusBox(const Icon& icon, const QString& text, StyleFn style, QWidget* trailing, bool tinted) {
  class Box : public KitWidget {
   public:
    explicit Box(bool tinted) : _tinted(tinted) {}

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      const QuorvelTokens& t = tokens();
      const AskColours colours = AskColours::of(t);
      paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8,
               _tinted ? colours.noticeFill : t.fill, _tinted ? colours.noticeBorder : t.border);
    }

   private:
    bool _tinted;
  };
  auto* box = new Box(tinted);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(9);
  class Glyph : public KitWidget {
   public:
    explicit Glyph(const Icon& icon) : _icon(icon) { setFixedSize(14, 14); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      paintIcon(painter, QRectF(rect()), _icon, 14, tokens().inkTertiary);
    }

   private:
    Icon _icon;
  };
  row->addWidget(new Glyph(icon), 0, Qt::AlignTop);
  auto* label = new TextLabel(text, std::move(style));
  label->setObjectName(QStringLiteral("answer-status-text"));
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(label, 1);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
  return box;
}

// Not a capturing coroutine lambda: the picker may drop its copy of the
// function while the load runs.
QCoro::Task<QList<WritingSummary>> writingsOf(QPointer<AskController> controller) {
  if (!controller) co_return {};
  co_return co_await controller->writings();
}

}  // namespace

QString sourcesCount(qsizetype cited, qint64 retrieved) {
  const qint64 count = qint64(cited);
  if (retrieved < count)
    return plural(count, QStringLiteral("PASSAGE"), QStringLiteral("PASSAGES")) + QStringLiteral(" CITED");
  return QString::number(count) + QStringLiteral(" OF ") +
         plural(retrieved, QStringLiteral("PASSAGE"), QStringLiteral("PASSAGES")) + QStringLiteral(" CITED");
}

// ---- CitationSourceList --------------------------------------------------------------------

CitationSourceList::CitationSourceList(QList<Row> rows, std::function<void(qint64)> onOpen, QWidget* parent)
    : KitWidget(parent), _rows(std::move(rows)), _onOpen(std::move(onOpen)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRect CitationSourceList::rowRect(int index) const {
  return {0, index * (kRowHeight + kRowGap), width(), kRowHeight};
}

int CitationSourceList::rowAt(const QPoint& point) const {
  if (point.x() < 0 || point.x() >= width() || point.y() < 0) return -1;
  const int index = point.y() / (kRowHeight + kRowGap);
  return index < rowCount() && rowRect(index).contains(point) ? index : -1;
}

int CitationSourceList::heightForWidth(int) const {
  return _rows.isEmpty() ? 0 : rowCount() * (kRowHeight + kRowGap) - kRowGap;
}

QSize CitationSourceList::sizeHint() const { return {300, heightForWidth(300)}; }

QString CitationSourceList::rowName(int index) const {
  // A passage whose paper has no title yet is still named by its number.
  const AskCitation& citation = _rows.at(index).citation;
  return citation.paperTitle().trimmed().isEmpty()
             ? QStringLiteral("Source ") + QString::number(citation.marker())
             : citation.paperTitle();
}

QString CitationSourceList::rowDescription(int index) const {
  const Row& row = _rows.at(index);
  return sourceMeta(row.citation) + QStringLiteral(" · ") + sourceMatch(row.score);
}

void CitationSourceList::setSelected(std::optional<qint64> marker) {
  if (marker == _selected) return;
  const auto rowOf = [this](std::optional<qint64> m) {
    for (int i = 0; m && i < rowCount(); ++i) {
      if (markerAt(i) == *m) return i;
    }
    return -1;
  };
  const int before = rowOf(_selected);
  const int after = rowOf(marker);
  _selected = after >= 0 ? marker : std::nullopt;
  if (before >= 0) update(rowRect(before));
  if (after >= 0) update(rowRect(after));
}

AccessibleItem CitationSourceList::accessibleItem(int index) const {
  AccessibleItem item;
  item.name = rowName(index);
  item.description = rowDescription(index);
  item.role = QAccessible::Button;
  item.state.selected = _selected == markerAt(index);
  item.state.selectable = true;
  item.state.focusable = true;
  item.state.focused = hasFocus() && index == _current;
  item.rect = rowRect(index);
  return item;
}

void CitationSourceList::activateAccessibleItem(int index) { open(index); }

void CitationSourceList::open(int index) {
  if (index < 0 || index >= rowCount() || !_onOpen) return;
  const auto copy = _onOpen;  // opening may rebuild the view that holds the list
  copy(markerAt(index));
}

void CitationSourceList::setCurrent(int index) {
  if (_rows.isEmpty()) return;
  index = std::clamp(index, 0, rowCount() - 1);
  if (index == _current) return;
  update(rowRect(_current));
  _current = index;
  update(rowRect(_current));
  // The list sits in the thread's scroll area: the row the keyboard is on stays in view.
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      const QRect row = rowRect(_current);
      const QPoint centre = mapTo(scroll->widget(), row.center());
      scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 12);
      break;
    }
  }
  if (hasFocus()) notifyAccessibleItemFocus(_current);
}

void CitationSourceList::setHovered(int index) {
  if (index == _hovered) return;
  if (_hovered >= 0) update(rowRect(_hovered));
  _hovered = index;
  if (_hovered >= 0) update(rowRect(_hovered));
  if (index >= 0) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();  // the gaps between rows take no click
  }
}

void CitationSourceList::mouseMoveEvent(QMouseEvent* event) {
  setHovered(rowAt(event->position().toPoint()));
  KitWidget::mouseMoveEvent(event);
}

void CitationSourceList::mouseReleaseEvent(QMouseEvent* event) {
  const int index = rowAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || index < 0) return KitWidget::mouseReleaseEvent(event);
  _current = index;
  open(index);
}

void CitationSourceList::keyPressEvent(QKeyEvent* event) {
  if (_rows.isEmpty()) return KitWidget::keyPressEvent(event);
  if (isActivationKey(event)) return open(_current);
  switch (event->key()) {
    case Qt::Key_Up:
      return setCurrent(_current - 1);
    case Qt::Key_Down:
      return setCurrent(_current + 1);
    case Qt::Key_Home:
      return setCurrent(0);
    case Qt::Key_End:
      return setCurrent(rowCount() - 1);
    default:
      KitWidget::keyPressEvent(event);
  }
}

void CitationSourceList::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  setHovered(-1);
}

void CitationSourceList::focusInEvent(QFocusEvent* event) {
  // Coming to the list, the keyboard starts on the chosen source.
  for (int i = 0; _selected && i < rowCount(); ++i) {
    if (markerAt(i) == *_selected && event->reason() != Qt::MouseFocusReason) _current = i;
  }
  KitWidget::focusInEvent(event);
  if (!_rows.isEmpty()) {
    update(rowRect(_current));
    notifyAccessibleItemFocus(_current);
  }
}

void CitationSourceList::focusOutEvent(QFocusEvent* event) {
  KitWidget::focusOutEvent(event);
  if (!_rows.isEmpty()) update(rowRect(_current));
}

bool CitationSourceList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = rowAt(help->pos());
    if (index >= 0) {
      QToolTip::showText(help->globalPos(), plainToolTip(_rows.at(index).citation.paperTitle()), this,
                         rowRect(index));
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return KitWidget::event(event);
}

void CitationSourceList::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Only the rows the exposed area meets: a long list is mostly out of view.
  const QRect exposed = event->rect();
  const int first = std::max(0, exposed.top() / (kRowHeight + kRowGap));
  const int last = std::min(rowCount() - 1, exposed.bottom() / (kRowHeight + kRowGap));
  for (int i = first; i <= last; ++i) {
    if (rowRect(i).intersects(exposed)) paintRow(painter, i);
  }
}

void CitationSourceList::paintRow(QPainter& painter, int index) const {
  const Row& row = _rows.at(index);
  const QuorvelTokens& t = tokens();
  const QuorvelType type = this->type();
  const QRectF rect = rowRect(index);
  const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  if (_selected == row.citation.marker()) {
    paintBox(painter, box, 8, t.fill, t.borderHeavy);
  } else if (index == _hovered && _onOpen) {
    paintBox(painter, box, 8, t.rowHover, t.borderStrong);
  } else {
    paintBox(painter, box, 8, t.surface, t.border);
  }
  // The row the keyboard is on: a two-pixel ring on its border.
  if (index == _current && hasFocus() && focusShown()) {
    paintBox(painter, box, 8, QColor(Qt::transparent), t.focusRing);
    paintBox(painter, box.adjusted(1, 1, -1, -1), 7, QColor(Qt::transparent), t.focusRing);
  }
  const double top = rect.top();
  const double width = rect.width();
  MarkerDot::paint(painter, QRectF(12, top + (kRowHeight - 20) / 2.0, 20, 20), row.citation.marker(), t,
                   type);
  const QString match = sourceMatch(row.score);
  const QuorvelTextStyle meta = ThreadsType::monoMeta(type, std::nullopt, 0.04);
  const double matchWidth = textWidth(match, meta) + 1;
  const double chevron = 14;
  const double right = width - 12 - chevron - 10 - matchWidth;
  const double left = 12 + 20 + 11;
  paintText(painter, QRectF(left, top + 9, right - left - 10, 18), row.citation.paperTitle(),
            type.sans(13, {.weight = 500}), {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  paintText(painter, QRectF(left, top + 28, right - left - 10, 16), sourceMeta(row.citation), meta,
            {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  paintText(painter, QRectF(right, top, matchWidth, kRowHeight), match, meta, {Qt::AlignVCenter, 1, false});
  paintIcon(painter, QRectF(width - 12 - chevron, top + (kRowHeight - chevron) / 2.0, chevron, chevron),
            icons::chevronRight, chevron, t.inkTertiary);
}

// ---- InlineCitation ------------------------------------------------------------------------

InlineCitation::InlineCitation(qint64 marker, QWidget* parent) : HoverTap(parent), _marker(marker) {
  setObjectName(keyFor(marker));
  setSemanticLabel(QStringLiteral("Citation ") + QString::number(marker));
}

QString InlineCitation::keyFor(qint64 marker) {
  return QStringLiteral("citation-chip-") + QString::number(marker);
}

void InlineCitation::set(bool selected, const std::optional<QString>& title, std::function<void()> onTap) {
  // An answer that settles hands every chip its title at once: a chip whose
  // look and action stay as they were is left alone (a new tool tip or action
  // is an event and a repaint per chip).
  setSelected(selected);
  const QString named = title.value_or(QStringLiteral("Source"));
  if (!_named || named != *_named) {
    _named = named;
    setToolTip(plainToolTip(named));
  }
  if (bool(onTap) != enabledTap() || !_tapSet) {
    _tapSet = true;
    setOnTap(std::move(onTap));
  }
}

QSize InlineCitation::sizeHint() const {
  const double width = textWidth(QString::number(_marker), chipStyle(type(), QColor())) + 10;
  return {int(std::ceil(std::max(width, kChipHeight + 2))), int(kChipHeight)};
}

void InlineCitation::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  const AskColours colours = AskColours::of(t);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (selected()) {
    paintBox(painter, box, 4, t.accent, t.accent);
  } else if (hovered) {
    paintBox(painter, box, 4, withAlpha(t.accent, 0.18), t.accent);
  } else {
    paintBox(painter, box, 4, colours.markerFill, colours.markerBorder);
  }
  paintText(painter, QRectF(rect()), QString::number(_marker),
            chipStyle(type(), selected() ? t.onAccent : colours.markerText), {Qt::AlignCenter, 1, false});
}

// ---- AnswerParagraphView -------------------------------------------------------------------

AnswerParagraphView::AnswerParagraphView(QWidget* parent) : KitWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

bool AnswerParagraphView::setContent(Content content, std::function<void(qint64)> pick) {
  _pick = std::move(pick);
  if (content == _content && !_items.isEmpty()) return false;
  const bool chipsChanged = content.titles != _content.titles || content.selected != _content.selected;
  const bool sameText = content.segments == _content.segments && content.caret == _content.caret;
  if (sameText && !_items.isEmpty()) {
    _content = std::move(content);
    // Same text: the chips only take their titles and the selection, and
    // repaint themselves where either changed; the words stay as drawn.
    for (const Item& item : _items) {
      if (auto* chip = qobject_cast<InlineCitation*>(item.chip)) setChip(chip);
    }
    return false;
  }
  // What the new text keeps of the old: the segments before the first that
  // differs and, when that one only grew at its end, the words it had ended.
  const AnswerParagraph& before = _content.segments;
  const AnswerParagraph& after = content.segments;
  int segment = 0;
  while (segment < before.size() && segment < after.size() && before[segment] == after[segment]) ++segment;
  int keep = 0;
  while (keep < _items.size() && !_items[keep].caret && _items[keep].segment < segment) ++keep;
  qsizetype from = 0;
  if (segment < before.size() && segment < after.size() &&
      before[segment].kind == AnswerSegment::Kind::text && after[segment].kind == AnswerSegment::Kind::text &&
      after[segment].text.startsWith(before[segment].text)) {
    // A word followed by a blank is final; the last one may still grow.
    while (keep < _items.size() && _items[keep].segment == segment && _items[keep].text.endsWith(u' ')) {
      from += _items[keep].text.size();
      ++keep;
    }
  }
  _content = std::move(content);
  if (chipsChanged) {
    for (int i = 0; i < keep; ++i) {
      if (auto* chip = qobject_cast<InlineCitation*>(_items[i].chip)) setChip(chip);
    }
  }
  rebuildItems(keep, segment, from);
  return true;
}

QString AnswerParagraphView::plainText() const {
  QString text;
  for (const AnswerSegment& segment : _content.segments) {
    switch (segment.kind) {
      case AnswerSegment::Kind::text:
        text += segment.text;
        break;
      case AnswerSegment::Kind::citation:
        text += QStringLiteral("[") + QString::number(segment.number) + QStringLiteral("]");
        break;
      case AnswerSegment::Kind::noSource:
        text += QStringLiteral("[No source]");
        break;
    }
  }
  return text;
}

QList<AnswerParagraphView::Piece> AnswerParagraphView::pieces() const {
  QList<Piece> out;
  out.reserve(_items.size());
  for (int i = 0; i < _items.size(); ++i) {
    const Item& item = _items[i];
    Piece piece{item.text, -1, item.caret, _placed.value(i)};
    if (auto* chip = qobject_cast<InlineCitation*>(item.chip)) {
      piece.marker = chip->marker();
    } else if (item.chip) {
      piece.marker = 0;
    }
    out << piece;
  }
  return out;
}

void AnswerParagraphView::setChip(InlineCitation* chip) {
  const qint64 marker = chip->marker();
  const bool known = _content.titles.contains(marker);
  chip->set(_content.selected == marker, known ? std::optional(_content.titles.value(marker)) : std::nullopt,
            known ? std::function<void()>([this, marker] {
              if (_pick) _pick(marker);
            })
                  : std::function<void()>());
}

void AnswerParagraphView::appendItems(int index, qsizetype from) {
  const AnswerSegment& segment = _content.segments[index];
  if (segment.kind == AnswerSegment::Kind::text) {
    // Words keep their trailing blanks; a line break inside a paragraph
    // stays a blank, as the paragraph flows as one run.
    QString word;
    for (const QChar c : QStringView(segment.text).mid(from)) {
      word += c.isSpace() ? QChar(u' ') : c;
      if (c.isSpace()) {
        _items << Item{word, nullptr, false, 0, index};
        word.clear();
      }
    }
    if (!word.isEmpty()) _items << Item{word, nullptr, false, 0, index};
    return;
  }
  Item item;
  item.segment = index;
  if (segment.kind == AnswerSegment::Kind::noSource) {
    item.chip = new NoSourceChip(this);
  } else {
    auto* chip = new InlineCitation(segment.number, this);
    setChip(chip);
    item.chip = chip;
  }
  item.chip->show();
  _items << item;
}

void AnswerParagraphView::rebuildItems(int keep, int segment, qsizetype from) {
  const bool placed = _placedWidth == width();
  const int heightBefore = placed ? placedHeight() : -1;
  double top = placed && keep < _placed.size() ? _placed[keep].top() : -1;
  for (int i = keep; i < _items.size(); ++i) delete _items[i].chip;
  _items.resize(keep);
  for (int i = segment; i < _content.segments.size(); ++i) appendItems(i, i == segment ? from : 0);
  if (_content.caret) _items << Item{QString(), nullptr, true, 0, -1};
  measure(keep);
  _cachedWidth = -1;
  place(keep);
  // The layout around is asked again only when the height moved, which a
  // streamed word does only when it starts a line.
  if (placedHeight() != heightBefore) updateGeometry();
  // The lines before the first new word are drawn as they were.
  if (keep < _placed.size()) top = top < 0 ? _placed[keep].top() : std::min(top, _placed[keep].top());
  if (!placed || top < 0) {
    update();
  } else {
    const int y = int(std::floor(top));
    // Down to the end of the text, not of the widget: a paragraph given more
    // height than its lines has nothing below them to draw again.
    update(QRect(0, y, width(), std::max(placedHeight(), heightBefore) - y));
  }
}

void AnswerParagraphView::measure(int from) {
  const QFontMetricsF metrics(paragraphStyle(type()).font());
  for (int i = from; i < _items.size(); ++i) {
    Item& item = _items[i];
    item.shaped = QStaticText();
    if (item.chip) {
      item.width = item.chip->sizeHint().width() + 2 * kChipMargin;
    } else if (item.caret) {
      item.width = kCaretGap + kCaretWidth;
      continue;
    } else {
      item.width = metrics.horizontalAdvance(item.text);
    }
    ++_measured;
  }
}

double AnswerParagraphView::flow(double width, QList<QRectF>& placed, int from) const {
  const double line = paragraphStyle(type()).lineHeight();
  double x = 0;
  double y = 0;
  bool lineUsed = false;
  if (from > 0) {
    // Flowing is left to right: the items before `from` stay where they were.
    const QRectF& last = placed[from - 1];
    x = last.right();
    y = last.top();
    lineUsed = true;
  }
  const auto hanging = [this](int i) {
    // A trailing blank may hang past the edge.
    const Item& item = _items[i];
    return item.chip || item.caret ? item.width : item.width - (item.text.endsWith(u' ') ? 4 : 0);
  };
  for (int i = from; i < _items.size(); ++i) {
    const Item& item = _items[i];
    // A chip takes the word written against it ("[1]." or "[1],") along:
    // the full stop never starts a line of its own.
    const bool carries = item.chip && gluedToChip(i + 1);
    // Against its word the chip keeps no margin on its right.
    const double advance = carries ? item.width - kChipMargin : item.width;
    const double fits = carries ? advance + hanging(i + 1) : hanging(i);
    if (lineUsed && x + fits > width && !gluedToChip(i)) {
      x = 0;
      y += line;
    }
    placed.append(QRectF(x, y, item.width, line));
    x += advance;
    lineUsed = true;
  }
  return lineUsed ? y + line : 0;
}

int AnswerParagraphView::placedHeight() const {
  // The caret is an item too: no items is no line.
  return _placed.isEmpty() ? 0 : int(std::ceil(_placed.last().bottom()));
}

int AnswerParagraphView::heightForWidth(int width) const {
  if (width == _placedWidth && _placed.size() == _items.size()) return placedHeight();
  if (width != _cachedWidth) {
    _cachedWidth = width;
    QList<QRectF> scratch;
    scratch.reserve(_items.size());
    _cachedHeight = int(std::ceil(flow(width, scratch, 0)));
  }
  return _cachedHeight;
}

QSize AnswerParagraphView::sizeHint() const { return {400, heightForWidth(400)}; }

bool AnswerParagraphView::gluedToChip(int i) const {
  return i > 0 && i < _items.size() && _items[i - 1].chip && !_items[i].chip && !_items[i].caret &&
         !_items[i].text.isEmpty() && !_items[i].text.front().isSpace();
}

void AnswerParagraphView::place(int from) {
  if (_placedWidth != width()) from = 0;
  from = std::min(from, int(_placed.size()));
  // A word streamed against a chip may take the chip to the next line.
  if (gluedToChip(from)) --from;
  _placed.resize(from);
  _placedWidth = width();
  flow(width(), _placed, from);
  for (int i = from; i < _items.size(); ++i) {
    const Item& item = _items[i];
    if (!item.chip) continue;
    const QRectF& rect = _placed[i];
    const QSize size = item.chip->sizeHint();
    item.chip->setGeometry(int(rect.x() + kChipMargin), int(rect.center().y() - size.height() / 2.0),
                           size.width(), size.height());
  }
}

void AnswerParagraphView::resizeEvent(QResizeEvent*) {
  if (width() != _placedWidth) place(0);
}

void AnswerParagraphView::themeChanged() {
  measure(0);
  _cachedWidth = -1;
  _placedWidth = -1;
  updateGeometry();
  place(0);
}

void AnswerParagraphView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QuorvelTextStyle style = paragraphStyle(type());
  painter.setFont(style.font());
  painter.setPen(style.colour);
  const QFontMetricsF metrics(style.font());
  const double line = style.lineHeight();
  const double baseline = (line - metrics.height()) / 2.0 + metrics.ascent();
  const QRect dirty = event->rect();
  const double top = baseline - metrics.ascent();
  for (int i = 0; i < _placed.size() && i < _items.size(); ++i) {
    const QRectF& rect = _placed[i];
    // Lines run top to bottom: nothing below the dirty area is drawn.
    if (rect.top() > dirty.bottom()) break;
    if (rect.bottom() < dirty.top()) continue;
    Item& item = _items[i];
    if (item.caret) {
      painter.fillRect(
          QRectF(rect.x() + kCaretGap, rect.center().y() - kCaretHeight / 2.0, kCaretWidth, kCaretHeight),
          tokens().ink);
    } else if (!item.chip) {
      if (item.shaped.text().isEmpty()) {
        item.shaped.setText(item.text);
        // Text from the service: never read as markup.
        item.shaped.setTextFormat(Qt::PlainText);
        item.shaped.prepare(QTransform(), style.font());
      }
      painter.drawStaticText(QPointF(rect.x(), rect.y() + top), item.shaped);
    }
  }
}

// ---- AnswerView ----------------------------------------------------------------------------

struct AnswerView::Shown {
  std::optional<Answer> current;
  bool streamedHere = false;
  bool writing = false;
  std::optional<Answer> shown;
  QString text;
  QList<AskCitation> citations;
  bool settled = false;
  std::optional<qint64> selected;
  std::optional<QString> gapNote;
};

AnswerView::AnswerView(AskController& controller, AskQuestion question, bool isLast, Callbacks callbacks,
                       AnswerPolicy policy, QWidget* parent)
    : QWidget(parent),
      _controller(&controller),
      _question(std::move(question)),
      _isLast(isLast),
      _callbacks(std::move(callbacks)),
      _policy(std::move(policy)) {
  setObjectName(QStringLiteral("answer-view"));
  // As the text grows at its end, what is above it keeps its paint: the view
  // draws nothing itself and paints only what a resize uncovers (its parts
  // repaint themselves where they move).
  setAttribute(Qt::WA_StaticContents);
  QSizePolicy sizing(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sizing.setHeightForWidth(true);
  setSizePolicy(sizing);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(kGap);
  connect(&controller, &ChangeNotifier::changed, this, [this] { schedule(); });
  rebuild();
}

void AnswerView::setQuestion(AskQuestion question, bool isLast) {
  _question = std::move(question);
  _isLast = isLast;
  schedule();
}

void AnswerView::setPolicy(AnswerPolicy policy) {
  if (policy == _policy) return;
  _policy = std::move(policy);
  schedule();
}

int AnswerView::heightForWidth(int width) const { return _column->heightForWidth(width); }

void AnswerView::schedule() {
  // A burst of notifications (each delta of a stream) is one rebuild.
  if (_scheduled) return;
  _scheduled = true;
  QTimer::singleShot(0, this, [this] { rebuild(); });
}

AnswerView::Shown AnswerView::decide() const {
  Shown s;
  const AskState& state = _controller->state();
  s.current = _question.answer();
  s.streamedHere = state.streamingQuestionId == _question.id() ||
                   (state.streamingAnswerId && s.current && *state.streamingAnswerId == s.current->id());
  s.writing = s.streamedHere || (s.current && s.current->isWriting());
  s.shown = s.writing ? s.current : _controller->shownAnswer(_question);
  s.text = s.streamedHere ? state.streamingText : (s.shown ? s.shown->text() : QString());
  if (!s.writing && s.shown) s.citations = s.shown->citations();
  s.settled = !s.writing && s.shown.has_value();
  if (s.shown && _controller->isChosenIn(*s.shown) && state.selection &&
      std::holds_alternative<MarkerSelection>(*state.selection)) {
    s.selected = std::get<MarkerSelection>(*state.selection).marker;
  }
  if (s.settled) {
    if (const auto note = s.shown->gapNote()) {
      s.gapNote = note;
    } else if (s.shown->isComplete() && AnswerWire(s.shown->raw()).grounded() == std::optional<bool>(false)) {
      s.gapNote = QStringLiteral("No passage in scope supports an answer to this, so it was not charged.");
    }
  }
  return s;
}

void AnswerView::rebuild() {
  _scheduled = false;
  if (!_controller) return;
  const Shown shown = decide();
  rebuildParagraphs(shown);
  rebuildTail(shown);
  if (const int needed = heightForWidth(width()); needed != _needed) {
    _needed = needed;
    emit heightChanged();
  }
}

QList<AnswerParagraph> AnswerView::paragraphsOf(const QString& text) {
  // A streamed text grows at its end: the paragraphs that were final stay as
  // they were parsed, and only the rest is parsed again.
  const QStringList& pieces = _split.read(text);
  _parsed.resize(std::min(_parsed.size(), _split.kept()));
  // A piece is one paragraph: it holds no blank line and is not empty.
  for (qsizetype i = _parsed.size(); i < pieces.size(); ++i) _parsed << answerParagraphs(pieces[i]).value(0);
  return _parsed;
}

void AnswerView::rebuildParagraphs(const Shown& shown) {
  const QList<AnswerParagraph> paragraphs = paragraphsOf(shown.text);
  QHash<qint64, QString> titles;
  for (const AskCitation& citation : shown.citations) titles.insert(citation.marker(), citation.paperTitle());
  // A lone caret while nothing is written yet.
  const int count = paragraphs.isEmpty() && shown.writing ? 1 : int(paragraphs.size());
  const auto caretAt = [&](int i) { return shown.writing && i == count - 1; };
  // A text sent again in full may differ from the one shown anywhere, not
  // only at its end: the paragraphs it ends with that are shown as they are
  // keep their views, and the views of the changed stretch before them are
  // reused in order, so only that stretch is laid out again.
  const int shownCount = int(_paragraphs.size());
  int head = 0;
  while (head < shownCount && head < count && _paragraphs[head]->content().caret == caretAt(head) &&
         _paragraphs[head]->content().segments == paragraphs.value(head))
    ++head;
  int tail = 0;
  while (tail < shownCount - head && tail < count - head) {
    const AnswerParagraphView::Content& had = _paragraphs[shownCount - 1 - tail]->content();
    const int i = count - 1 - tail;
    if (had.caret != caretAt(i) || had.segments != paragraphs.value(i)) break;
    ++tail;
  }
  // The changed stretch gains or loses views at its start when paragraphs
  // after it are kept, at its end otherwise (a text that grew or was cut).
  const int at = tail > 0 ? head : shownCount;
  for (int extra = shownCount - count; extra > 0; --extra)
    delete _paragraphs.takeAt(tail > 0 ? head : int(_paragraphs.size()) - 1);
  for (int missing = count - shownCount; missing > 0; --missing) {
    auto* view = new AnswerParagraphView(this);
    view->setObjectName(QStringLiteral("answer-paragraph"));
    _column->insertWidget(at, view);
    _paragraphs.insert(at, view);
  }
  const std::optional<Answer> answer = shown.shown;
  const auto pick = [this, answer](qint64 marker) {
    if (answer && _callbacks.onPick) _callbacks.onPick(*answer, marker);
  };
  for (int i = 0; i < count; ++i) {
    AnswerParagraphView::Content content;
    if (i < paragraphs.size()) content.segments = paragraphs[i];
    content.titles = titles;
    content.selected = shown.selected;
    content.caret = caretAt(i);
    if (_paragraphs[i]->setContent(std::move(content), pick)) ++_paragraphRebuilds;
  }
}

void AnswerView::rebuildTail(const Shown& shown) {
  const AskState& state = _controller->state();
  _shownAnswer = shown.shown;
  // Each part below the text is made again only when what it shows moved:
  // an answer that settles adds its sources and actions and drops the
  // writing status, and a chosen marker only moves the selection.
  const auto number = [](qint64 n) { return QString::number(n); };
  const QString answerKey =
      shown.shown ? shown.shown->id() + shown.shown->status() + number(shown.shown->version()) : QString();
  std::array<QString, kTailParts> keys;
  if (shown.shown && (shown.shown->isStopped() || shown.shown->isFailed()))
    keys[0] = answerKey + shown.shown->error().value_or(QString());
  if (shown.gapNote) keys[1] = *shown.gapNote;
  if (shown.settled && !shown.citations.isEmpty()) {
    QStringList key{answerKey, number(AnswerWire(shown.shown->raw()).retrievedCount().value_or(0))};
    // By what the sources read: an answer placed again is decoded anew.
    for (const AskCitation& citation : shown.citations)
      key << (citation.raw() ? QString::fromStdString(citation.raw()->dump()) : QString());
    keys[2] = key.join(u'|');
  }
  if (shown.settled && !shown.text.trimmed().isEmpty()) {
    keys[3] = QStringList{answerKey,
                          number(shown.citations.isEmpty()),
                          number(shown.current ? shown.current->versions() : shown.shown->versions()),
                          number(state.inserting),
                          state.streamingAnswerId.value_or(QString()),
                          number(state.quote ? state.quote->credits() : -1),
                          number(_isLast),
                          number(_policy.canInsert),
                          number(_policy.canSaveNote),
                          number(_policy.canAskAgain),
                          _policy.askAgainBlocked.value_or(QStringLiteral("-"))}
                  .join(u'|');
  }
  if (shown.writing) {
    keys[4] = QStringList{number(shown.streamedHere), state.streamError.value_or(QStringLiteral("-")),
                          number(state.retrievedCount), shown.current ? shown.current->id() : QString()}
                  .join(u'|');
  }
  if (!_tail) {
    _tail = new QWidget(this);
    _tailColumn = new QVBoxLayout(_tail);
    _tailColumn->setContentsMargins(0, 0, 0, 0);
    _tailColumn->setSpacing(kGap);
    _column->addWidget(_tail);
  }
  int shownParts = 0;
  for (int i = 0; i < kTailParts; ++i) {
    TailPart& part = _tailParts[i];
    if (part.widget && part.key == keys[i]) {
      ++shownParts;
      continue;
    }
    part.key = keys[i];
    delete part.widget;
    part.widget = nullptr;
    if (keys[i].isEmpty()) continue;
    part.widget = makeTailPart(i, shown);
    // In order: the parts before it that show.
    int at = 0;
    for (int j = 0; j < i; ++j) at += _tailParts[j].widget ? 1 : 0;
    _tailColumn->insertWidget(at, part.widget);
    // Shown now rather than on the layout's next pass, so the height the view
    // tells its host counts it.
    part.widget->show();
    ++shownParts;
  }
  if (_sourceList) _sourceList->setSelected(shown.selected);
  _tail->setVisible(shownParts > 0);
}

QWidget* AnswerView::makeTailPart(int part, const Shown& shown) {
  switch (part) {
    case 0:
      return makeEndNote(shown);
    case 1:
      return makeGapNote(*shown.gapNote);
    case 2:
      return makeSources(shown);
    case 3:
      return makeActions(shown);
    default:
      return makeWritingStatus(shown);
  }
}

QWidget* AnswerView::makeEndNote(const Shown& shown) {
  if (shown.shown->isStopped()) {
    auto* note = new TextLabel(QStringLiteral("STOPPED · NOT CHARGED"), [](const QuorvelType& type) {
      return ThreadsType::monoMeta(type, std::nullopt, 0.04);
    });
    note->setObjectName(QStringLiteral("answer-stopped"));
    return note;
  }
  QString text = QStringLiteral("This answer could not be written, and nothing was charged.");
  if (const auto error = shown.shown->error()) text += QStringLiteral(" (") + *error + QStringLiteral(")");
  auto* note = new TextLabel(text, [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().danger, .height = 1.5});
  });
  note->setObjectName(QStringLiteral("answer-failed"));
  return note;
}

QWidget* AnswerView::makeGapNote(const QString& text) {
  auto* button = new DButton(QStringLiteral("Search outside library"), [this] {
    if (_callbacks.onSearchOutside) _callbacks.onSearchOutside();
  });
  button->setVariant(DButtonVariant::secondary);
  button->setHeight(28);
  button->setFontSize(12);
  QWidget* box = statusBox(
      icons::info, text, [](const QuorvelType& type) { return type.sans(12, {.height = 1.5}); }, button,
      true);
  box->setObjectName(QStringLiteral("answer-gap-note"));
  return box;
}

QWidget* AnswerView::makeSources(const Shown& shown) {
  auto* sources = new QWidget;
  sources->setObjectName(QStringLiteral("answer-sources"));
  auto* rows = new QVBoxLayout(sources);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(9);
  const qint64 retrieved = AnswerWire(shown.shown->raw()).retrievedCount().value_or(0);
  rows->addWidget(new MicroRule(QStringLiteral("Sources"), sourcesCount(shown.citations.size(), retrieved)));
  QList<CitationSourceList::Row> list;
  list.reserve(shown.citations.size());
  for (const AskCitation& citation : shown.citations) list.append({citation, citation.score()});
  // The answer as shown when a row is opened: the list outlives a record
  // fetched again with the same sources.
  _sourceList = new CitationSourceList(
      std::move(list),
      [this](qint64 marker) {
        if (_shownAnswer && _callbacks.onPick) _callbacks.onPick(*_shownAnswer, marker);
      },
      sources);
  _sourceList->setObjectName(QStringLiteral("answer-source-list"));
  _sourceList->setSelected(shown.selected);
  rows->addWidget(_sourceList);
  return sources;
}

QWidget* AnswerView::makeActions(const Shown& shown) {
  auto* actions = new QWidget;
  actions->setObjectName(QStringLiteral("answer-actions"));
  // Two groups on one line, the second kept to the right; on a narrow line
  // the second wraps below rather than squeezing the buttons' labels.
  auto* wrap = new ToolbarWrapLayout(actions);
  auto* leading = new QWidget;
  auto* row = new QHBoxLayout(leading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* trailing = new QWidget;
  auto* end = new QHBoxLayout(trailing);
  end->setContentsMargins(0, 0, 0, 0);
  end->setSpacing(8);
  const Answer answer = *shown.shown;
  if (_policy.canInsert && !shown.citations.isEmpty()) row->addWidget(makeInsertButton(answer));
  if (_policy.canSaveNote) {
    auto* save = new DButton(QStringLiteral("Save as note"), [controller = _controller, answer] {
      if (controller) startDetached(controller->saveAsNote(answer));
    });
    save->setObjectName(QStringLiteral("answer-save-note"));
    save->setVariant(DButtonVariant::secondary);
    save->setIcon(icons::stickyNote);
    row->addWidget(save);
  }
  const qint64 versions = shown.current ? shown.current->versions() : answer.versions();
  if (versions > 1) addVersionSteps(*end, answer.version(), versions);
  auto* copy =
      new DIconButton(icons::copy, QStringLiteral("Copy answer"), [controller = _controller, answer] {
        if (controller) controller->copyAnswer(answer);
      });
  copy->setObjectName(QStringLiteral("answer-copy"));
  end->addWidget(copy);
  if (_policy.canAskAgain && _isLast && !_controller->state().streamingAnswerId)
    end->addWidget(makeAskAgain());
  if (row->count() > 0) {
    wrap->addLeading(leading);
  } else {
    delete leading;
  }
  wrap->setTrailing(trailing);
  return actions;
}

QWidget* AnswerView::makeInsertButton(const Answer& answer) {
  auto* insert = new DButton(QStringLiteral("Insert with citations"));
  insert->setObjectName(QStringLiteral("answer-insert"));
  insert->setVariant(DButtonVariant::primary);
  insert->setIcon(icons::fileText);
  insert->setBusy(_controller->state().inserting);
  DraftPickerOptions options;
  options.title = QStringLiteral("Insert into");
  options.loadDrafts = [controller = _controller] { return writingsOf(controller); };
  options.onPick = [controller = _controller, answer](const WritingSummary& writing) {
    if (controller) startDetached(controller->insertWithCitations(answer, writing.id(), writing.title()));
  };
  options.onStartDraft = [this] {
    if (_callbacks.onStartDraft) _callbacks.onStartDraft();
  };
  options.onOpenChanged = [trigger = QPointer<DButton>(insert)](bool open) {
    if (trigger) trigger->setSelected(open);
  };
  auto* picker = new DraftPicker(insert, options, insert);
  insert->setOnPressed([picker] { picker->toggle(); });
  return insert;
}

void AnswerView::addVersionSteps(QHBoxLayout& end, qint64 version, qint64 versions) {
  const AskQuestion question = _question;
  auto* earlier = new DIconButton(icons::chevronLeft, QStringLiteral("Earlier version"));
  earlier->setObjectName(QStringLiteral("answer-version-earlier"));
  if (version > 1) {
    earlier->setOnPressed([controller = _controller, question] {
      if (controller) startDetached(controller->stepAnswerVersion(question, -1));
    });
  }
  auto* counter =
      new TextLabel(QString::number(version) + QStringLiteral(" OF ") + QString::number(versions),
                    [](const QuorvelType& type) { return ThreadsType::monoMeta(type, std::nullopt, 0.04); });
  counter->setObjectName(QStringLiteral("answer-version-counter"));
  counter->setWrap(false);
  counter->setAlignment(Qt::AlignVCenter);
  counter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  counter->setMinimumWidth(counter->sizeHint().width());
  auto* later = new DIconButton(icons::chevronRight, QStringLiteral("Later version"));
  later->setObjectName(QStringLiteral("answer-version-later"));
  if (version < versions) {
    later->setOnPressed([controller = _controller, question] {
      if (controller) startDetached(controller->stepAnswerVersion(question, +1));
    });
  }
  end.addWidget(earlier);
  end.addWidget(counter, 0, Qt::AlignVCenter);
  end.addWidget(later);
}

QWidget* AnswerView::makeAskAgain() {
  const AskState& state = _controller->state();
  QString tooltip;
  Action action;
  if (_policy.askAgainBlocked) {
    tooltip = *_policy.askAgainBlocked;
  } else {
    tooltip = state.quote ? QStringLiteral("Ask again · ") + QString::number(state.quote->credits()) +
                                QStringLiteral(" CR")
                          : QStringLiteral("Ask again");
    action = [controller = _controller, question = _question] {
      if (controller) startDetached(controller->regenerateAnswer(question));
    };
  }
  auto* again = new DIconButton(icons::refreshCw, tooltip, action);
  again->setObjectName(QStringLiteral("answer-ask-again"));
  return again;
}

QWidget* AnswerView::makeWritingStatus(const Shown& shown) {
  const AskState& state = _controller->state();
  QString text;
  if (shown.streamedHere && state.streamError) {
    text = *state.streamError;
  } else {
    const qint64 n = shown.streamedHere ? state.retrievedCount : 0;
    text = n <= 0 ? QStringLiteral("Searching the papers · citing as it writes")
                  : QStringLiteral("Reading ") + QString::number(n) +
                        QStringLiteral(" passages · citing as it writes");
  }
  const bool streamedHere = shown.streamedHere;
  const std::optional<Answer> answer = shown.current;
  auto* stop = new DButton(QStringLiteral("Stop"), [controller = _controller, streamedHere, answer] {
    if (!controller) return;
    if (streamedHere) {
      startDetached(controller->stopStreaming());
    } else if (answer) {
      startDetached(controller->stopAnswer(*answer));
    }
  });
  stop->setObjectName(QStringLiteral("answer-stop"));
  stop->setVariant(DButtonVariant::secondary);
  stop->setHeight(26);
  stop->setFontSize(12);
  QWidget* box = statusBox(
      icons::loaderCircle, text, [](const QuorvelType& type) { return ThreadsType::micro(type); }, stop,
      false);
  if (auto* label = box->findChild<TextLabel*>()) {
    label->setMaxLines(1);
    label->setWrap(false);
  }
  box->setObjectName(QStringLiteral("answer-writing-status"));
  return box;
}

}  // namespace quorvel
