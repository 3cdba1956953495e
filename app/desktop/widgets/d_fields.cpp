#include "desktop/widgets/d_fields.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "design/paint.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
constexpr double kPadding = 10;
constexpr double kIconSize = 15;
constexpr double kFieldGap = 8;
}  // namespace

DTextField::DTextField(const Options& options, QWidget* parent) : KitWidget(parent), _options(options) {
  if (editsOneLine()) {
    _line = new QLineEdit(this);
    _line->setFrame(false);
    _line->setPlaceholderText(options.hint);
    if (options.obscure) _line->setEchoMode(QLineEdit::Password);
    if (options.maxLength > 0) _line->setMaxLength(options.maxLength);
    connect(_line, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(_line, &QLineEdit::returnPressed, this, [this] {
      if (_onSubmitted) {
        const TextAction action = _onSubmitted;
        action(_line->text());
      }
    });
  } else {
    _plain = new QTextEdit(this);
    _plain->setAcceptRichText(false);
    _plain->setFrameShape(QFrame::NoFrame);
    _plain->setPlaceholderText(options.hint);
    _plain->setTabChangesFocus(true);
    _plain->document()->setDocumentMargin(0);
    _plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _plain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _plain->viewport()->setAutoFillBackground(false);
    connect(_plain->document(), &QTextDocument::contentsChange, this, &DTextField::followEdit);
    connect(_plain->document(), &QTextDocument::contentsChanged, this, [this] { _heights.clear(); });
    connect(_plain, &QTextEdit::textChanged, this, [this] {
      if (_options.maxLength > 0 && text().size() > _options.maxLength) {
        QSignalBlocker block(_plain);
        QTextCursor cursor = _plain->textCursor();
        _plain->setPlainText(text().left(_options.maxLength));
        applyLineHeight();
        cursor.movePosition(QTextCursor::End);
        _plain->setTextCursor(cursor);
      }
      updateGeometry();
      changed();
    });
  }
  QWidget* edit = editor();
  edit->installEventFilter(this);
  edit->setAccessibleName(options.semanticLabel.isEmpty() ? options.hint : options.semanticLabel);
  // The frame is no stop of its own: it hands the focus to the editor. Its
  // policy is set before the proxy, as a proxy takes the policy set after it
  // (the editor would then take the focus neither by click nor by Tab).
  setFocusPolicy(Qt::NoFocus);
  setFocusProxy(edit);
  setCursor(Qt::IBeamCursor);
  QSizePolicy policy(QSizePolicy::Expanding, isMultiLine() ? QSizePolicy::Minimum : QSizePolicy::Fixed);
  // A multi-line frame is as tall as its text wraps at the width it gets.
  policy.setHeightForWidth(hasHeightForWidth());
  setSizePolicy(policy);
  if (!options.bare) setFocusRingShape(8, 3, 0.12);
  restyleEditor();
  refresh();
}

DTextField::~DTextField() = default;

bool DTextField::isMultiLine() const { return !_options.maxLines || *_options.maxLines > 1; }
bool DTextField::editsOneLine() const { return _options.obscure || _options.maxLines == 1; }
QWidget* DTextField::editor() const {
  return _line ? static_cast<QWidget*>(_line) : static_cast<QWidget*>(_plain);
}
bool DTextField::editorHasFocus() const { return editor()->hasFocus(); }

QString DTextField::text() const {
  if (_line) return _line->text();
  if (!_textKept) {
    _text = _plain->toPlainText();
    _textKept = true;
  }
  return _text;
}

// The document's plain text as toPlainText gives it: paragraph and line
// separators as line feeds, no-break spaces as spaces.
static QString fieldPlainText(QString text) {
  for (QChar& c : text) {
    switch (c.unicode()) {
      case QChar::ParagraphSeparator:
      case QChar::LineSeparator:
      case 0xfdd0:  // a frame's start
      case 0xfdd1:  // a frame's end
        c = u'\n';
        break;
      case QChar::Nbsp:
        c = u' ';
        break;
      default:
        break;
    }
  }
  return text;
}

void DTextField::followEdit(int position, int removed, int added) {
  if (!_textKept) return;
  QTextDocument* document = _plain->document();
  const qsizetype size = document->characterCount() - 1;
  // A change that reaches the document's last separator counts it in; the
  // text is then read whole again rather than patched.
  if (position < 0 || removed < 0 || added < 0 || position + removed > _text.size() ||
      position + added > size || _text.size() - removed + added != size) {
    _textKept = false;
    _text.clear();
    return;
  }
  QTextCursor cursor(document);
  cursor.setPosition(position);
  cursor.setPosition(position + added, QTextCursor::KeepAnchor);
  _text.replace(position, removed, fieldPlainText(cursor.selectedText()));
}

void DTextField::setText(const QString& text) {
  if (_line) {
    _line->setText(text);
  } else {
    QSignalBlocker block(_plain);
    _plain->setPlainText(text);
    applyLineHeight();
    updateGeometry();
  }
}

double DTextField::lineHeight() const {
  const QuorvelTextStyle style = textStyle();
  return style.height ? *style.height * style.size : QFontMetricsF(style.font()).lineSpacing();
}

void DTextField::applyLineHeight() {
  if (!_plain) return;
  QTextBlockFormat format;
  format.setLineHeight(lineHeight(), QTextBlockFormat::FixedHeight);
  QSignalBlocker block(_plain);
  QTextCursor all(_plain->document());
  all.select(QTextCursor::Document);
  all.mergeBlockFormat(format);
  // New paragraphs take the format of the one the cursor is in.
  QTextCursor cursor = _plain->textCursor();
  cursor.mergeBlockFormat(format);
  _plain->setTextCursor(cursor);
}

void DTextField::setTrailing(DIconButton* trailing) {
  delete _trailing;
  _trailing = trailing;
  if (_trailing) {
    _trailing->setParent(this);
    _trailing->show();
  }
  resizeEvent(nullptr);
  update();
}

void DTextField::setFieldEnabled(bool enabled) {
  _enabled = enabled;
  editor()->setEnabled(enabled);
  refresh();
}

void DTextField::setHint(const QString& hint) {
  _options.hint = hint;
  if (_line)
    _line->setPlaceholderText(hint);
  else
    _plain->setPlaceholderText(hint);
  if (_options.semanticLabel.isEmpty()) editor()->setAccessibleName(hint);
  updateGeometry();
}

void DTextField::setValidator(QValidator* validator) {
  if (_line) _line->setValidator(validator);
}

QuorvelTextStyle DTextField::textStyle() const {
  const auto t = type();
  if (_options.mono) return t.mono(_options.fontSize, {.colour = t.tokens().ink, .weight = 400});
  return t.sans(_options.fontSize, {.colour = t.tokens().ink, .height = 1.5});
}

void DTextField::restyleEditor() {
  const auto& t = tokens();
  const auto style = textStyle();
  QWidget* edit = editor();
  edit->setFont(style.font());
  _heights.clear();
  QPalette palette = edit->palette();
  palette.setColor(QPalette::All, QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::All, QPalette::Text, t.ink);
  palette.setColor(QPalette::Disabled, QPalette::Text, t.ink);
  palette.setColor(QPalette::All, QPalette::PlaceholderText, t.inkTertiary);
  palette.setColor(QPalette::All, QPalette::Highlight, withAlpha(t.focusRing, 0.22));
  palette.setColor(QPalette::All, QPalette::HighlightedText, t.ink);
  edit->setPalette(palette);
  if (_plain) {
    _plain->viewport()->setPalette(palette);
    applyLineHeight();
  }
}

void DTextField::themeChanged() {
  restyleEditor();
  refresh();
}

double DTextField::editorWidthFor(double fieldWidth) const {
  const double pad = _options.bare ? 0 : kPadding;
  double w = fieldWidth - 2 * pad;
  if (!_options.icon.isNull()) w -= kIconSize + kFieldGap;
  if (_trailing) w -= _trailing->width() + kFieldGap;
  return std::max(1.0, w);
}

double DTextField::contentHeight(double editorWidth) const {
  if (_line) return _line->sizeHint().height();
  const QTextDocument* own = _plain->document();
  double height = 0;
  if (own->textWidth() == editorWidth) {
    // The editor's own layout at that width, which an edit brings up to
    // date around itself: a copy laid out whole for every edit made a key in
    // a long note cost a third of a second.
    height = own->size().height();
  } else {
    const auto known = std::find_if(_heights.begin(), _heights.end(),
                                    [editorWidth](const auto& entry) { return entry.first == editorWidth; });
    if (known != _heights.end()) {
      height = known->second;
    } else {
      // Measured on a copy, so asking for another width leaves the editor
      // alone; the heights hold until the text or its formats change.
      std::unique_ptr<QTextDocument> copy(own->clone());
      copy->setTextWidth(editorWidth);
      height = copy->size().height();
      if (_heights.size() >= 4) _heights.erase(_heights.begin());
      _heights.emplace_back(editorWidth, height);
    }
  }
  // An empty field shows its hint, wrapped the way the editor paints it;
  // a field sized for fewer lines cuts the hint's last line in half.
  if (_plain->document()->isEmpty() && !_options.hint.isEmpty()) {
    const QRect hint = QFontMetrics(_plain->viewport()->font())
                           .boundingRect(QRect(0, 0, std::max(1, int(editorWidth)), 1 << 20),
                                         Qt::AlignTop | Qt::TextWordWrap, _options.hint);
    height = std::max(height, double(hint.height()));
  }
  return std::max(lineHeight(), height);
}

double DTextField::frameHeight(double fieldWidth) const {
  const double pad = _options.bare ? 0 : kPadding;
  double content = contentHeight(editorWidthFor(fieldWidth));
  if (_options.minLines) content = std::max(content, *_options.minLines * lineHeight());
  if (_options.maxLines) content = std::min(content, *_options.maxLines * lineHeight());
  const double natural = content + 2 * pad;
  return _options.bare ? natural : std::max(natural, _options.height);
}

QSize DTextField::sizeHint() const {
  if (!isMultiLine() || !_plain) return {220, int(std::ceil(_options.height))};
  // A placed field hints the width it has with the height its text takes
  // there, which its editor's own layout keeps: a layout asks a hint's
  // height for the hint's width, and any other width costs laying a copy of
  // the text out whole.
  const int w = width() > 1 && testAttribute(Qt::WA_WState_Visible) ? std::max(220, width()) : 220;
  return {w, int(std::ceil(frameHeight(width() > 1 ? width() : 220)))};
}

int DTextField::heightForWidth(int width) const { return int(std::ceil(frameHeight(width))); }

QSize DTextField::minimumSizeHint() const { return {60, sizeHint().height()}; }

QRectF DTextField::editorRect() const {
  const double pad = _options.bare ? 0 : kPadding;
  double left = pad;
  double right = width() - pad;
  if (!_options.icon.isNull()) left += kIconSize + kFieldGap;
  if (_trailing) right -= _trailing->width() + kFieldGap;
  if (!isMultiLine()) {
    const double h = std::min<double>(height(), _line ? _line->sizeHint().height() : height());
    return {left, (height() - h) / 2, std::max(0.0, right - left), h};
  }
  return {left, pad, std::max(0.0, right - left), std::max(0.0, height() - 2 * pad)};
}

void DTextField::resizeEvent(QResizeEvent* event) {
  if (event) KitWidget::resizeEvent(event);
  // A chrome may borrow the editor (a page's search shown in the bar's pill):
  // it is placed there, not here, until it comes back.
  if (editor()->parentWidget() == this) editor()->setGeometry(editorRect().toAlignedRect());
  if (_plain) {
    // Scroll only once the text passes its line limit.
    _plain->setVerticalScrollBarPolicy(_options.maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  }
  if (_trailing) {
    const double pad = _options.bare ? 0 : kPadding;
    const QSize s = _trailing->size();
    const int y = isMultiLine() ? int(pad) : (height() - s.height()) / 2;
    _trailing->move(int(width() - pad - s.width()), y);
  }
}

void DTextField::childEvent(QChildEvent* event) {
  KitWidget::childEvent(event);
  // A borrowed editor that comes back takes its place in the frame again.
  if (event->added() && event->child() == editor()) resizeEvent(nullptr);
}

void DTextField::refresh() {
  const auto& t = tokens();
  const bool focused = editorHasFocus();
  QColor border = focused ? t.focusRing : (_options.strongBorder ? t.borderStrong : t.border);
  QColor fill = _enabled ? _options.background.resolve(t, &QuorvelTokens::surface) : t.canvas;
  if (_options.bare) {
    border = Qt::transparent;
    fill = Qt::transparent;
  }
  animate(_border, border);
  animate(_fill, fill);
  update();
}

void DTextField::changed() {
  if (_onChanged) {
    const TextAction action = _onChanged;
    action(text());
  }
}

void DTextField::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (_options.autofocus && !_autofocused) {
    _autofocused = true;
    editor()->setFocus(Qt::OtherFocusReason);
  }
}

bool DTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    refresh();
    refreshFocusRing();
  }
  return KitWidget::eventFilter(watched, event);
}

void DTextField::mousePressEvent(QMouseEvent* event) {
  // A click anywhere on the frame moves focus into the editor.
  if (!_options.bare && _enabled) editor()->setFocus(Qt::MouseFocusReason);
  event->accept();
}

void DTextField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  if (!_options.bare) paintBox(painter, QRectF(rect()), 8, _fill.value(), _border.value());
  if (!_options.icon.isNull()) {
    const double pad = _options.bare ? 0 : kPadding;
    const double y = isMultiLine() ? pad + 2 : (height() - kIconSize) / 2;
    paintIcon(painter, QRectF(pad, y, kIconSize, kIconSize), _options.icon, kIconSize, t.inkTertiary);
  }
}

// --- DFormField -------------------------------------------------------------------------

DFormField::DFormField(const QString& label, QWidget* field, bool required, const QString& help,
                       QWidget* parent)
    : KitWidget(parent), _field(field), _help(help) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* caption = new QHBoxLayout;
  caption->setSpacing(0);
  auto* name = new TextLabel(
      label, [](const QuorvelType& t) { return t.sans(13, {.weight = 600}); }, this);
  name->setOptions({.maxLines = 1, .wrap = false});
  name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  caption->addWidget(name);
  if (required) {
    auto* mark = new TextLabel(
        QStringLiteral(" *"),
        [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().danger, .weight = 600}); }, this);
    mark->setOptions({.maxLines = 1, .wrap = false});
    mark->setObjectName(QStringLiteral("required"));
    caption->addWidget(mark);
  }
  caption->addStretch(1);
  column->addLayout(caption);
  column->addSpacing(6);
  field->setParent(this);
  column->addWidget(field);
  column->addSpacing(6);
  _note = new TextLabel(QString(), {}, this);
  column->addWidget(_note);
  setAccessibleName(label);
  refresh();
}

void DFormField::setError(const QString& error) {
  _error = error;
  refresh();
}

void DFormField::setHelp(const QString& help) {
  _help = help;
  refresh();
}

QString DFormField::shownNote() const { return _error.isEmpty() ? _help : _error; }

void DFormField::refresh() {
  const bool error = !_error.isEmpty();
  _note->setText(shownNote());
  _note->setStyle(error ? StyleFn([](const QuorvelType& t) {
    return t.sans(12, {.colour = t.tokens().danger, .height = 1.45});
  })
                        : StyleFn([](const QuorvelType& t) { return t.small(); }));
  // The 6-pixel gap above the note goes with it.
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (auto* gap = column->itemAt(column->count() - 2)->spacerItem()) {
    gap->changeSize(0, shownNote().isEmpty() ? 0 : 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
  }
  _note->setVisible(!shownNote().isEmpty());
  column->invalidate();
}

// --- DSearchField ---------------------------------------------------------------------------

namespace {
DTextField::Options searchOptions(const QString& hint) {
  DTextField::Options options;
  options.hint = hint;
  options.height = 36;
  options.icon = icons::search;
  options.fontSize = 13;
  options.strongBorder = false;
  options.maxLines = 1;
  return options;
}
}  // namespace

DSearchField::DSearchField(const QString& hint, TextAction onChanged, QWidget* parent)
    : DTextField(searchOptions(hint), parent) {
  setOnChanged(std::move(onChanged));
}

}  // namespace quorvel

#include "moc_d_fields.cpp"
