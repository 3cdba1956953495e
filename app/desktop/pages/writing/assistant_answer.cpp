#include "desktop/pages/writing/assistant_answer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "models/wire/ask_wire.h"
#include "widgets/display.h"

namespace quorvel {
namespace {

// One cited source: its marker, title and meta line; opens the paper when it can.
class SourceRow : public KitWidget {
 public:
  SourceRow(const AskCitation& citation, const std::optional<CiteCandidate>& candidate,
            std::function<void()> onTap, QWidget* parent)
      : KitWidget(parent),
        _marker(citation.marker()),
        _title(citation.paperTitle()),
        _onTap(std::move(onTap)) {
    QStringList parts;
    if (candidate && candidate->key() && !candidate->key()->isEmpty()) parts << *candidate->key();
    if (citation.isAbstract()) {
      parts << QStringLiteral("abstract");
    } else if (const auto page = citation.page()) {
      parts << QStringLiteral("p. ") + QString::number(*page);
    }
    QStringList venueYear;
    if (candidate && candidate->venue() && !candidate->venue()->isEmpty()) venueYear << *candidate->venue();
    if (const auto year = citation.year()) venueYear << QString::number(*year);
    if (!venueYear.isEmpty()) parts << venueYear.join(QLatin1Char(' '));
    _meta = parts.join(QStringLiteral(" \u00B7 "));
    setFixedHeight(_meta.isEmpty() ? 36 : 50);
    setAccessibleName(_title);
    if (_onTap) {
      setCursor(Qt::PointingHandCursor);
      setFocusPolicy(Qt::TabFocus);
      setToolTip(plainToolTip(QStringLiteral("Open the paper at this passage")));
    }
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return _onTap ? QAccessible::Button : QAccessible::StaticText;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onTap)); }
  void doAccessibleAction(const QString&) override {
    if (_onTap) _onTap();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QuorvelType scale = type();
    const bool lit = _onTap && isHovered();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, lit ? t.surface : t.canvas,
             lit ? t.borderStrong : t.border);
    const QRectF circle(11, (height() - 18) / 2.0, 18, 18);
    paintBox(painter, circle, 9, t.fill);
    paintText(painter, circle, QString::number(_marker), scale.mono(10, {.colour = t.inkSecondary}),
              {Qt::AlignCenter, 1, false});
    const double left = circle.right() + 10;
    const QRectF titleRect(left, _meta.isEmpty() ? 0 : 8, width() - left - 11,
                           _meta.isEmpty() ? height() : 18);
    paintText(painter, titleRect, _title, scale.sans(12, {.weight = 500}),
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    if (!_meta.isEmpty()) {
      paintText(painter, QRectF(left, 28, width() - left - 11, 14), _meta,
                scale.mono(10, {.colour = t.inkTertiary}), {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
  }
  void interactionChanged() override { update(); }

 private:
  qint64 _marker;
  QString _title;
  QString _meta;
  std::function<void()> _onTap;
};

// The offer under a complete answer, tinted with the accent.
class DraftOffer : public QWidget {
 public:
  explicit DraftOffer(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    QColor fill = t.surface;
    const QColor accent = t.accent;
    fill = QColor::fromRgbF(fill.redF() * 0.92 + accent.redF() * 0.08,
                            fill.greenF() * 0.92 + accent.greenF() * 0.08,
                            fill.blueF() * 0.92 + accent.blueF() * 0.08);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, fill, withAlpha(accent, 0.18));
  }
};

QFont textFont(const QuorvelType& scale) { return scale.sans(13, {.height = 1.55}).font(); }

}  // namespace

QLabel* assistantLabel(const QString& text, const QuorvelTextStyle& style, QWidget* parent, bool wrap) {
  QLabel* label = plainLabel(text, parent);
  label->setWordWrap(wrap);
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.colour);
  label->setPalette(palette);
  return label;
}

AssistantRule::AssistantRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

void AssistantRule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QuorvelTokens::of(this).divider);
}

AssistantFlow::AssistantFlow(double gap, QWidget* parent) : QWidget(parent), _gap(gap) {}

void AssistantFlow::add(QWidget* child) {
  child->setParent(this);
  _children.append(child);
  updateGeometry();
}

QSize AssistantFlow::sizeHint() const { return {240, arrange(std::max(width(), 240), false)}; }

void AssistantFlow::resizeEvent(QResizeEvent*) {
  // A new width may wrap the children onto more or fewer lines; the layout
  // above keeps the height it asked for until it hears so.
  if (arrange(width(), true) != height()) updateGeometry();
}

int AssistantFlow::arrange(int width, bool place) const {
  double x = 0;
  double y = 0;
  double line = 0;
  for (QWidget* child : _children) {
    const QSize size = child->sizeHint().expandedTo(child->minimumSize());
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += line + _gap;
      line = 0;
    }
    if (place) child->setGeometry(int(x), int(y), size.width(), size.height());
    x += size.width() + _gap;
    line = std::max<double>(line, size.height());
  }
  return int(y + line);
}

AssistantGlyph::AssistantGlyph(const Icon& icon, double size, ColourRef colour, QWidget* parent)
    : KitWidget(parent), _icon(icon), _size(size), _colour(colour) {
  setFixedSize(int(size + 4), int(size + 4));
}

void AssistantGlyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintIcon(painter, QRectF(rect()), _icon, _size, _colour.resolve(tokens()));
}

QString raisedMarkers(const QString& text, const QString& accent) {
  static const QRegularExpression marker(QStringLiteral("\\[(\\d+)\\]"));
  QString out;
  qsizetype from = 0;
  QRegularExpressionMatchIterator it = marker.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += text.mid(from, match.capturedStart() - from).toHtmlEscaped();
    out +=
        QStringLiteral("<sup style=\"font-family:'IBM Plex Mono'; font-size:10pt; font-weight:600; color:") +
        accent + QStringLiteral("\">") + match.captured(1) + QStringLiteral("</sup>");
    from = match.capturedEnd();
  }
  out += text.mid(from).toHtmlEscaped();
  out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return out;
}

AssistantAnswer::AssistantAnswer(AssistantAnswerInputs inputs, QWidget* parent)
    : KitWidget(parent), _inputs(std::move(inputs)) {
  rebuild();
}

QString AssistantAnswer::displayedText() const {
  if (_inputs.answer) return _inputs.answer->text();
  return _inputs.streamingText.value_or(QString());
}

AssistantAnswer::Shape AssistantAnswer::shape() const {
  if (!_inputs.answer && displayedText().isEmpty()) return Shape::waiting;
  if (_inputs.answer && _inputs.answer->isFailed()) return Shape::failed;
  return Shape::shown;
}

void AssistantAnswer::setInputs(AssistantAnswerInputs inputs) {
  const bool streaming = !inputs.answer && !_inputs.answer;
  _inputs = std::move(inputs);
  // A streamed text that grew keeps everything but the text as it is.
  if (streaming && _text && shape() == Shape::shown && _built == Shape::shown && !_builtComplete) {
    showParagraphs();
    return;
  }
  rebuild();
}

StreamedParagraph::StreamedParagraph(const QFont& font, QString accent, QWidget* parent)
    : KitWidget(parent), _doc(new QTextDocument(this)), _accent(std::move(accent)) {
  // As a label sets up its document.
  _doc->setUndoRedoEnabled(false);
  _doc->setDocumentMargin(0);
  _doc->setDefaultFont(font);
  setFont(font);
  QSizePolicy sizing(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sizing.setHeightForWidth(true);
  setSizePolicy(sizing);
}

void StreamedParagraph::setText(const QString& text) {
  if (text == _text) return;
  if (!text.startsWith(QStringView(_text).left(_kept))) {
    _kept = 0;
    _keptAt = 0;
  }
  _text = text;
  // The text is kept up to the start of its last word: a marker holds no
  // blank, so none is cut, and the rich text of pieces cut there is that of
  // the whole (blanks collapse within a piece as they would in the whole).
  qsizetype cut = _kept;
  for (qsizetype k = text.size() - 1; k > _kept; --k) {
    if (!text[k].isSpace() && text[k - 1].isSpace()) {
      cut = k;
      break;
    }
  }
  QTextCursor cursor(_doc);
  cursor.beginEditBlock();
  cursor.setPosition(_keptAt);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  if (cut > _kept) {
    cursor.insertFragment(
        QTextDocumentFragment::fromHtml(raisedMarkers(text.mid(_kept, cut - _kept), _accent)));
    _kept = cut;
    _keptAt = cursor.position();
  }
  if (text.size() > _kept)
    cursor.insertFragment(QTextDocumentFragment::fromHtml(raisedMarkers(text.mid(_kept), _accent)));
  cursor.endEditBlock();
  updateGeometry();
  update();
}

int StreamedParagraph::heightForWidth(int width) const {
  if (_doc->textWidth() != width) _doc->setTextWidth(width);
  return int(std::ceil(_doc->size().height()));
}

QSize StreamedParagraph::sizeHint() const {
  const int width = this->width() > 0 ? this->width() : 240;
  return {width, heightForWidth(width)};
}

QString StreamedParagraph::accessibleFallbackName() const { return _doc->toPlainText(); }

void StreamedParagraph::paintEvent(QPaintEvent* event) {
  if (_doc->textWidth() != width()) _doc->setTextWidth(width());
  QPainter painter(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
  context.clip = event->rect();
  _doc->documentLayout()->draw(&painter, context);
}

void AssistantAnswer::showParagraphs() {
  const QStringList& pieces = _split.read(displayedText());
  const QString accent = tokens().accent.name();
  while (_paragraphs.size() > pieces.size()) {
    delete _paragraphs.takeLast();
    _shown.removeLast();
  }
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i == _paragraphs.size()) {
      QWidget* view = nullptr;
      if (_streamed) {
        view = new StreamedParagraph(textFont(type()), accent, _text);
      } else {
        QLabel* label = plainLabel({}, _text);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFont(textFont(type()));
        view = label;
      }
      _text->layout()->addWidget(view);
      _paragraphs << view;
      _shown << QString();
    }
    // The paragraphs the split kept are the text they show; the rest are
    // compared (a new view shows nothing, and no paragraph is empty).
    if (i < _split.kept() || _shown[i] == pieces[i]) continue;
    _shown[i] = pieces[i];
    if (auto* streamed = dynamic_cast<StreamedParagraph*>(_paragraphs[i])) {
      streamed->setText(pieces[i]);
    } else {
      static_cast<QLabel*>(_paragraphs[i])->setText(raisedMarkers(pieces[i], accent));
    }
    ++_paragraphSets;
  }
}

void AssistantAnswer::rebuild() {
  delete _content;
  delete layout();
  _text = nullptr;
  _paragraphs.clear();
  _shown.clear();
  _split = {};
  _streamed = !_inputs.answer;
  _draft = nullptr;
  _sourceRows = 0;
  const QuorvelTokens& t = tokens();
  const QuorvelType scale = type();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _content = new QWidget(this);
  outer->addWidget(_content);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _built = shape();
  _builtComplete = _inputs.answer && !_inputs.answer->isWriting();

  if (_built == Shape::waiting) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(new DSpinner(14, 2, t.accent, {}, _content));
    row->addWidget(assistantLabel(QStringLiteral("Reading the papers\u2026"),
                                  scale.sans(13, {.colour = t.inkTertiary}), _content),
                   1);
    column->addLayout(row);
    _content->show();
    return;
  }
  if (_built == Shape::failed) {
    const QString error = _inputs.answer->error().value_or(QString());
    QLabel* failed =
        assistantLabel(error.isEmpty() ? QStringLiteral("This answer could not be written.") : error,
                       scale.sans(13, {.colour = t.danger}), _content);
    failed->setAccessibleName(failed->text());
    column->addWidget(failed);
    _content->show();
    return;
  }

  QString header = QStringLiteral("Answer \u00B7 ") + _inputs.scopeName;
  const qint64 papers = _inputs.answer ? _inputs.answer->scopePaperCount() : 0;
  if (papers >= 1) {
    header += QStringLiteral(", ") + QString::number(papers) +
              (papers == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
  }
  auto* head = new QHBoxLayout();
  head->setSpacing(6);
  head->addWidget(new AssistantGlyph(icons::sparkles, 13, &QuorvelTokens::accent, _content));
  head->addWidget(assistantLabel(header, scale.sans(12, {.weight = 600}), _content, false), 1);
  if (_builtComplete) {
    auto* copy = new DIconButton(
        icons::copy, QStringLiteral("Copy answer"),
        [this] {
          if (_inputs.onCopy) _inputs.onCopy(displayedText());
        },
        _content);
    copy->setButtonSize(24);
    copy->setIconSize(13);
    head->addWidget(copy);
  }
  column->addLayout(head);
  column->addSpacing(14);

  // The paragraphs one label each, a blank line apart, so that a delta lays
  // out only the paragraph it grows.
  _text = new QWidget(_content);
  auto* paragraphs = new QVBoxLayout(_text);
  paragraphs->setContentsMargins(0, 0, 0, 0);
  paragraphs->setSpacing(QFontMetrics(textFont(scale)).lineSpacing());
  showParagraphs();
  column->addWidget(_text);

  const QList<AskCitation> citations = _inputs.answer ? _inputs.answer->citations() : QList<AskCitation>();
  if (!citations.isEmpty()) {
    column->addSpacing(14);
    QSet<qint64> shown;
    for (const AskCitation& citation : citations) {
      if (shown.contains(citation.marker())) continue;
      shown.insert(citation.marker());
      const CitationWire wire(citation.raw());
      const std::optional<qint64> paperId = wire.paperId();
      std::optional<CiteCandidate> candidate;
      if (paperId) {
        if (const auto found = _inputs.sources.constFind(*paperId); found != _inputs.sources.cend())
          candidate = *found;
      }
      std::function<void()> onTap;
      if (paperId && wire.openable().value_or(true)) {
        const qint64 id = *paperId;
        const std::optional<qint64> page = citation.page();
        onTap = [this, id, page] {
          if (_inputs.onOpenPaper) _inputs.onOpenPaper(id, page);
        };
      }
      if (_sourceRows > 0) column->addSpacing(6);
      column->addWidget(new SourceRow(citation, candidate, onTap, _content));
      ++_sourceRows;
    }
  }

  if (_builtComplete) {
    column->addSpacing(14);
    auto* offer = new DraftOffer(_content);
    auto* inOffer = new QVBoxLayout(offer);
    inOffer->setContentsMargins(12, 10, 12, 10);
    inOffer->setSpacing(8);
    QLabel* line = plainLabel({}, offer);
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    line->setFont(scale.sans(12).font());
    QString sentence = QStringLiteral("Turn this answer into cited prose");
    if (_inputs.sectionName) {
      sentence += QStringLiteral(" for <b>") + _inputs.sectionName->toHtmlEscaped() + QStringLiteral("</b>.");
    } else {
      sentence += QStringLiteral(" at the cursor.");
    }
    line->setText(sentence);
    inOffer->addWidget(line);
    // In a narrow pane the second button goes under the first rather than
    // both being cut.
    auto* buttons = new AssistantFlow(6, offer);
    _draft = new DButton(QStringLiteral("Draft a paragraph"),
                         _inputs.spendBlock ? Action() : Action(_inputs.onDraft), buttons);
    _draft->setVariant(DButtonVariant::primary);
    _draft->setIcon(icons::sparkles);
    _draft->setHeight(28);
    if (_inputs.draftCost) {
      QLabel* badge =
          assistantLabel(QStringLiteral("~") + QString::number(*_inputs.draftCost) + QStringLiteral(" CR"),
                         scale.mono(10, {.colour = t.onAccent}), _draft, false);
      _draft->setTrailing(badge);
    }
    _draft->setTooltip(_inputs.spendBlock.value_or(
        QStringLiteral("Draft a cited paragraph from this answer\u2019s papers")));
    buttons->add(_draft);
    if (_inputs.onInsert) {
      auto* insert = new DButton(QStringLiteral("Insert answer"), _inputs.onInsert, buttons);
      insert->setVariant(DButtonVariant::secondary);
      insert->setIcon(icons::textCursor);
      insert->setHeight(28);
      buttons->add(insert);
    }
    inOffer->addWidget(buttons);
    column->addWidget(offer);
  }
  _content->show();
}

}  // namespace quorvel
