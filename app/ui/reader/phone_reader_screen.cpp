#include "ui/reader/phone_reader_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_appearance.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "features/reader/compose_draft.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reader_texts.h"
#include "features/reader/reflow_document_slot.h"
#include "models/paper.h"
#include "models/pdf/mark_shapes.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "ui/kit/tones.h"
#include "ui/reader/markup_layer.h"
#include "ui/reader/reader_document_view.h"
#include "widgets/display.h"
#include "widgets/pdf/page_marks_painter.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

const QColor kPhoneReaderPaperInk(0x24, 0x23, 0x22);
const QColor kPhoneReaderRingTint(0xB9, 0xD9, 0xEE);
const QColor kPhoneReaderNoteColour(0x00, 0x64, 0x86);

// The word joiner keeps the glyph on its sentence's last line.
const QString& phoneReaderNoteText() {
  static const QString text = QString(QChar(0x2060)) + QChar(char16_t(icons::messageSquare.codePoint));
  return text;
}

// A pressable drawn by a function.
class PhoneReaderPainted : public TPressable {
 public:
  using Painter = std::function<void(QPainter&, const QRectF&, const QuorvelTokens&)>;
  PhoneReaderPainted(QSizeF size, Painter paint, std::function<void()> onTap, QWidget* parent = nullptr)
      : TPressable(nullptr, std::move(onTap), parent), _size(size), _paint(std::move(paint)) {}

 protected:
  [[nodiscard]] QSizeF contentSize() const override { return _size; }
  void paintContent(QPainter& painter, const QRectF& box) override {
    if (_paint) _paint(painter, box, tokens());
  }

 private:
  QSizeF _size;
  Painter _paint;
};

// Paper-coloured card in both themes.
class PhoneReaderCard : public KitWidget {
 public:
  explicit PhoneReaderCard(QWidget* parent = nullptr) : KitWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().border);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, 0), 4, 4);
    painter.setBrush(QColor(0xFF, 0xFE, 0xFD));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -1), 4, 4);
  }
};

// A page without text: its image, drawn once its width is known.
class PhoneReaderScanCard : public PhoneReaderCard {
 public:
  PhoneReaderScanCard(std::shared_ptr<ReflowDocument> document, int page, ReaderController& reader,
                      QWidget* parent = nullptr)
      : PhoneReaderCard(parent), _document(std::move(document)), _page(page), _reader(&reader) {
    // The marks are drawn over the image and take no touches.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSizeF size = _document->pageSize(page);
    _aspect = size.height() > 0 ? size.width() / size.height() : 0.75;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return int(std::ceil(width / _aspect)); }
  [[nodiscard]] QSize sizeHint() const override { return {300, heightForWidth(300)}; }
  [[nodiscard]] const QImage& image() const { return _image; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    PhoneReaderCard::resizeEvent(event);
    if (width() > 0 && width() != _asked) {
      _asked = width();
      startDetached(draw(int(width() * devicePixelRatioF())));
    }
  }
  void paintEvent(QPaintEvent* event) override {
    PhoneReaderCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_image.isNull()) painter.drawImage(QRectF(rect()), _image);
    if (!_reader || _reader->disposed()) return;
    PageMarksPainter marks;
    marks.marks = std::make_shared<const QList<AnnotationMark>>(_reader->filtersPart().marksOnPage(_page));
    marks.frame = PageFrame(_page, QSizeF(size()), _document->pageRotation(_page));
    marks.colour = touchColourLookup(*_reader);
    marks.colourSource = _reader.data();
    marks.paint(painter, QSizeF(size()));
  }

 private:
  QCoro::Task<> draw(int width) {
    const QPointer<QWidget> self(this);
    std::shared_ptr<ReflowDocument> document = _document;
    QImage image = co_await document->pageImage(_page, width);
    if (!self) co_return;
    _image = std::move(image);
    update();
  }

  std::shared_ptr<ReflowDocument> _document;
  int _page;
  double _aspect = 0.75;
  int _asked = -1;
  QImage _image;
  QPointer<ReaderController> _reader;
};

QWidget* phoneReaderCentred(QWidget* child) {
  auto* holder = new QWidget;
  auto* centre = new QVBoxLayout(holder);
  centre->setContentsMargins(20, 20, 20, 20);
  centre->addWidget(child, 0, Qt::AlignCenter);
  return holder;
}

ReflowTextStyle phoneReaderStyle(const QuorvelType& type, double size, double height, int weight) {
  QuorvelTextStyle style =
      type.serif(size, {.colour = kPhoneReaderPaperInk, .height = height, .weight = weight});
  return ReflowTextStyle{style.font(), kPhoneReaderPaperInk, height};
}

}  // namespace

// ---- Pure helpers

QString phoneShortTitle(const QString& title) {
  const qsizetype colon = title.indexOf(u':');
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
    if (mark.body().value_or(QString()).trimmed().isEmpty()) continue;
    count += 1 + int(mark.replies().size());
  }
  return count;
}

QString trayLabelFor(const std::optional<HighlightLabel>& colour) {
  if (!colour) return QStringLiteral("HIGHLIGHT OR COMMENT");
  return colour->name.toUpper() + QStringLiteral(" HIGHLIGHT");
}

// ---- Tool bar

PhoneReaderToolBar::PhoneReaderToolBar(int highlights, int comments, std::function<void()> onHighlights,
                                       std::function<void()> onComments, std::function<void()> onSearch,
                                       QWidget* parent)
    : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 1, 0, 0);
  row->setSpacing(0);
  const auto add = [&](const QString& label, const Icon& icon, std::function<void()> onTap) {
    auto* button = new PhoneReaderPainted(
        QSizeF(100, 58),
        [label, icon](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
          paintIcon(painter, QRectF(box.left(), box.top() + 8, box.width(), 21), icon, 21, t.inkSecondary);
          paintText(painter, QRectF(box.left() + 4, box.top() + 8 + 21 + 3, box.width() - 8, 18), label,
                    QuorvelType(t, true).sans(12, {.colour = t.inkSecondary, .height = 1.2, .weight = 500}),
                    {.alignment = Qt::AlignHCenter | Qt::AlignTop, .wrap = false});
        },
        std::move(onTap));
    button->setSemanticLabel(label);
    button->setFixedHeight(58);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _buttons.append(button);
    row->addWidget(button, 1);
  };
  add(QStringLiteral("Highlights · %1").arg(highlights), icons::highlighter, std::move(onHighlights));
  add(QStringLiteral("Comments · %1").arg(comments), icons::messageSquare, std::move(onComments));
  add(QStringLiteral("Search"), icons::search, std::move(onSearch));
}

void PhoneReaderToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRectF(0, 0, width(), 1), tokens().border);
}

// ---- Sentence tray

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
    const bool selected = current && current->key == colour.key;
    const QString key = colour.key;
    const auto pick = actions.pick;
    auto* swatch = new PhoneReaderPainted(
        QSizeF(44, 44),
        [colour, selected](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
          painter.setRenderHint(QPainter::Antialiasing);
          const QPointF centre = box.center();
          const QColor dot = QColor::fromRgba(colour.dot);
          painter.setPen(Qt::NoPen);
          if (selected) {
            painter.setBrush(dot);
            painter.drawEllipse(centre, 16 + 4, 16 + 4);
            painter.setBrush(t.surface);
            painter.drawEllipse(centre, 16 + 2, 16 + 2);
          } else {
            painter.setPen(QPen(dot, 1));
          }
          painter.setBrush(QColor::fromRgba(colour.tint));
          painter.drawEllipse(centre, selected ? 16.0 : 15.5, selected ? 16.0 : 15.5);
          if (selected) paintIcon(painter, box, icons::check, 16, kPhoneReaderPaperInk);
        },
        [pick, key] {
          if (pick) pick(key);
        });
    swatch->setSemanticLabel(colour.name);
    swatch->setSelected(selected);
    swatch->setFixedSize(44, 44);
    swatches->addWidget(swatch);
  }
  swatches->addStretch(1);
  auto* comment = new PhoneReaderPainted(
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
  if (actions.remove) {
    column->addSpacing(10);
    auto* remove = new PhoneReaderPainted(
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

// ---- Sheets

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
  palette.setColor(QPalette::Window,
                   tint.value_or(TTones::forTokens(QuorvelType::of(host).tokens()).infoTint));
  quoteBox->setPalette(palette);
  auto* quoteLayout = new QVBoxLayout(quoteBox);
  quoteLayout->setContentsMargins(12, 10, 12, 10);
  const bool onTint = tint.has_value();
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
                                   if (layer && fieldRef) layer->finish(fieldRef->toPlainText().trimmed());
                                 },
                                 {.height = 48, .expand = true});
  buttons->addWidget(cancel, 1);
  buttons->addWidget(postButton, 1);
  column->addLayout(buttons);
  TSheetLayer* layer = showTSheet(host, body, true, [answer](std::optional<QVariant> value) {
    // Cancel answers an empty variant, a post a string (possibly empty).
    if (value && value->typeId() == QMetaType::QString) {
      answer(value->toString());
    } else {
      answer(std::nullopt);
    }
  });
  field->setFocus();
  return layer;
}

TSheetLayer* showHighlightsSheet(QWidget* host, const ReaderController& reader,
                                 std::function<void(std::optional<AnnotationMark>)> answer) {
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
      auto* card = new PhoneReaderPainted(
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
            paintText(painter, QRectF(text.left(), text.top() + 18, text.width(), 42), quote,
                      type.serif(14, {.height = 1.5}), {.maxLines = 2});
            if (!note.isEmpty())
              paintText(painter, QRectF(text.left(), text.top() + 56, text.width(), 20), note,
                        type.sans(13, {.colour = t.inkSecondary, .height = 1.45}), {.wrap = false});
          },
          [holder, i] {
            if (TSheetLayer* layer = holder ? TSheetLayer::of(holder) : nullptr) layer->finish(int(i));
          });
      card->setSemanticLabel(meta + QStringLiteral(" ") + quote);
      card->setFixedHeight(note.isEmpty() ? 72 : 96);
      rows->addWidget(card);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
  }
  return showTSheet(host, body, true, [answer, entries](std::optional<QVariant> value) {
    if (value && value->typeId() == QMetaType::Int) {
      const int index = value->toInt();
      if (index >= 0 && index < entries.size()) {
        answer(entries[index]);
        return;
      }
    }
    answer(std::nullopt);
  });
}

// ---- Screen

PhoneReaderScreen::PhoneReaderScreen(ReaderScreenHost host, mobile::ReaderRoute route, Extras extras,
                                     QWidget* parent)
    : KitWidget(parent),
      _host(std::move(host)),
      _extras(std::move(extras)),
      _route(std::move(route)),
      _slot(new ReflowDocumentSlot(&ReflowSource::open, this)) {
  if (_host.makeReader) _reader = _host.makeReader();
  if (_host.session) {
    // The session cuts its connections when disposed: a small object of its
    // own tells when it goes, and the reader goes first.
    _sessionWatch = new QObject(_host.session.data());
    connect(_sessionWatch.data(), &QObject::destroyed, this, [this] {
      dropReader();
      QTimer::singleShot(0, this, [this] { build(); });
    });
  }
  build();
}

PhoneReaderScreen::~PhoneReaderScreen() {
  delete _sessionWatch.data();
  delete _document;
  _document = nullptr;
  _surface.dispose();
  _slot->release();
  if (_reader) _reader->dispose();
}

void PhoneReaderScreen::dropReader() {
  delete _document;
  _document = nullptr;
  _target.reset();
  _slot->release();
  if (_reader) {
    _reader->dispose();
    _reader.reset();
  }
}

void PhoneReaderScreen::build() {
  if (QLayout* old = layout()) {
    while (QLayoutItem* item = old->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    delete old;
  }
  _topBar = nullptr;
  _body = nullptr;
  _bodyContent = nullptr;
  _bottom = nullptr;
  _toolBar = nullptr;
  _tray = nullptr;
  _bodyShown.clear();
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  if (!_reader) {
    _column->addWidget(new TNoProject, 1);
    return;
  }
  _sizeButton = new PhoneReaderPainted(
      QSizeF(44, 44),
      [this](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
        paintIcon(painter, box, icons::type, 20, _pageMode ? t.inkFaint : t.ink);
      },
      [this] { toggleLargeText(); });
  _sizeButton->setSemanticLabel(QStringLiteral("Text size"));
  _modeButton = new PhoneReaderPainted(
      QSizeF(44, 44),
      [this](QPainter& painter, const QRectF& box, const QuorvelTokens& t) {
        const TTones& tones = TTones::forTokens(t);
        if (_pageMode) {
          painter.setRenderHint(QPainter::Antialiasing);
          painter.setPen(Qt::NoPen);
          painter.setBrush(tones.accentTint);
          painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 12, 12);
        }
        paintIcon(painter, box, _pageMode ? icons::bookOpen : icons::fileText, 20,
                  _pageMode ? tones.accentInk : t.ink);
      },
      [this] { togglePage(); });
  _modeButton->setSemanticLabel(QStringLiteral("Show the page"));
  _topBar = new TTopBar(QStringLiteral("Paper"),
                        [this] {
                          if (_host.back) _host.back();
                        },
                        QString(), {_sizeButton, _modeButton});
  _title = _topBar->findChild<TextLabel*>(QString(), Qt::FindDirectChildrenOnly);
  _column->addWidget(_topBar);
  _body = new QWidget;
  _body->setAutoFillBackground(true);
  QPalette palette = _body->palette();
  palette.setColor(QPalette::Window, tokens().readerBackdrop);
  _body->setPalette(palette);
  _bodyLayout = new QVBoxLayout(_body);
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  _column->addWidget(_body, 1);
  _bottom = new QWidget;
  auto* bottomLayout = new QVBoxLayout(_bottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  _column->addWidget(_bottom);

  connect(_reader.get(), &ChangeNotifier::changed, this, &PhoneReaderScreen::onReader, Qt::UniqueConnection);
  connect(_reader.get(), &ReaderController::partsChanged, this, &PhoneReaderScreen::onParts,
          Qt::UniqueConnection);
  refreshBody();
  refreshBottom();
  ensureLoaded();
}

void PhoneReaderScreen::ensureLoaded() {
  if (_loadRequested || !_reader) return;
  _loadRequested = true;
  QPointer<PhoneReaderScreen> self(this);
  ReaderController* reader = _reader.get();
  QTimer::singleShot(0, this, [self, reader] {
    if (!self || self->_reader.get() != reader) return;
    startDetached(reader->load());
  });
}

void PhoneReaderScreen::onReader() {
  if (!_reader) return;
  const std::optional<QString>& path = _reader->documentPath();
  if (path && path != _openPath && !_error) {
    _openPath = path;
    startDetached(openRun(*path));
  }
  refreshBody();
  refreshBottom();
  place();
}

void PhoneReaderScreen::onParts(quint32 flags) {
  if (flags & (ReaderController::marksChanged | ReaderController::documentChanged)) {
    // Rebuilt after this turn: a write notifies several times in a row.
    QPointer<PhoneReaderScreen> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self || !self->_reader) return;
      self->refreshRuns();
      self->refreshBottom();
    });
  }
}

QCoro::Task<> PhoneReaderScreen::openRun(QString path) {
  const OwnerGuard guard(this);
  if (!_reader || !_reader->pdfBytes()) co_return;
  std::shared_ptr<ReflowDocument> document;
  std::optional<QString> failure;
  try {
    document = co_await _slot->open(*_reader->pdfBytes());
  } catch (...) {
    failure = apiErrorMessage(std::current_exception());
  }
  if (!guard) co_return;
  if (_openPath != path) co_return;
  if (failure) {
    _error = failure;
    refreshBody();
    co_return;
  }
  // Overtaken by a newer open: the slot has closed this one.
  if (!document) co_return;
  _pageCount = document->pageCount();
  refreshBody();
  for (int page = 1; page <= _pageCount; ++page) {
    std::optional<PageGlyphs> glyphs = co_await document->glyphs(page);
    if (!guard || _slot->document() != document) co_return;
    std::optional<ReflowPage> reflowed;
    if (glyphs) reflowed = reflowPage(*glyphs);
    if (reflowed && !reflowed->blocks().isEmpty()) {
      if (page == 1) {
        const QString title = _reader && _reader->paper() ? _reader->paper()->title() : QString();
        reflowed = reflowed->withoutTitle(title);
      }
      _pages.insert_or_assign(page, *reflowed);
    } else {
      _noText.insert(page);
    }
    addPageCard(page);
    place();
  }
}

void PhoneReaderScreen::retry() {
  if (!_reader) return;
  startDetached(retryRun());
}

QCoro::Task<> PhoneReaderScreen::retryRun() {
  const OwnerGuard guard(this);
  _error.reset();
  _openPath.reset();
  _pages.clear();
  _noText.clear();
  _tints.clear();
  _pageCount = 0;
  _placed = false;
  _target.reset();
  // The old document goes now; any open still running is stale.
  _slot->release();
  _bodyShown.clear();
  refreshBody();
  refreshBottom();
  ReaderController* reader = _reader.get();
  co_await reader->load();
  if (!guard) co_return;
  onReader();
}

// ---- Body

QWidget* PhoneReaderScreen::makeUnavailable() {
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new TButton(QStringLiteral("Read the summary"),
                             [this] {
                               if (_host.back) _host.back();
                             },
                             {.variant = TButtonVariant::outline, .height = 44}));
  row->addWidget(new TButton(QStringLiteral("Retry"), [this] { retry(); }, {.height = 44}));
  auto* card =
      new TEmpty(icons::fileX, kLoadFailed, _reader->online() ? kSummaryOnline : kSummaryOffline, buttons);
  card->setMaximumWidth(420);
  card->setAutoFillBackground(true);
  QPalette palette = card->palette();
  palette.setColor(QPalette::Window, tokens().surface);
  card->setPalette(palette);
  return card;
}

void PhoneReaderScreen::refreshBody() {
  if (!_body || !_reader) return;
  if (_topBar) {
    // The title and the mode button follow the paper and the mode.
    if (_title) _title->setText(_reader->paper() ? phoneShortTitle(_reader->paper()->title()) : QString());
    const QString modeLabel = _pageMode ? QStringLiteral("Show the text") : QStringLiteral("Show the page");
    _modeButton->setSemanticLabel(modeLabel);
    _modeButton->setToolTip(plainToolTip(modeLabel));
    _modeButton->setSelected(_pageMode);
    _modeButton->update();
    _sizeButton->setOnTap(_pageMode ? std::function<void()>()
                                    : std::function<void()>([this] { toggleLargeText(); }));
    _sizeButton->update();
  }
  const bool failed = _error || (!_reader->loading() && _loadRequested && !_reader->documentPath());
  QString shown;
  if (failed) {
    shown = QStringLiteral("failed");
  } else if (_pageMode) {
    shown =
        _reader->documentPath() ? QStringLiteral("page:") + *_reader->documentPath() : QStringLiteral("wait");
  } else if (_reader->loading() || !_slot->document()) {
    shown = QStringLiteral("wait");
  } else {
    shown = QStringLiteral("text:%1").arg(_slot->generation());
  }
  if (shown == _bodyShown) {
    refreshHeaderLine();
    return;
  }
  _bodyShown = shown;
  delete _bodyContent;
  _bodyContent = nullptr;
  _unavailable = nullptr;
  _scroll = nullptr;
  _cardsColumn = nullptr;
  _tailSpinner = nullptr;
  _pageLabel = nullptr;
  _document = nullptr;
  _cards.clear();
  _paragraphs.clear();
  if (shown == u"failed") {
    _unavailable = makeUnavailable();
    _bodyContent = phoneReaderCentred(_unavailable);
  } else if (shown == u"wait") {
    _bodyContent = phoneReaderCentred(new DSpinner(22, 2));
  } else if (shown.startsWith(u"page:")) {
    ReaderDocumentOptions options;
    options.form = mobile::FormFactor::phone;
    options.onOpenMark = [this](const AnnotationMark& mark) { openMarkOnPage(mark); };
    options.onFail = [this](const QString& message) {
      _error = message;
      QTimer::singleShot(0, this, [this] { refreshBody(); });
    };
    options.onComment = [this](const TextMark& anchor) { commentOnSelection(anchor); };
    options.showMessage = _host.showMessage;
    options.copyText = _host.copyText;
    options.initialPage = _currentPage;
    _document = new ReaderDocumentView(*_reader, _surface, _ink, std::move(options));
    _bodyContent = _document;
  } else {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(4);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->setSpacing(8);
    auto* hint = new TextLabel(kTapHint, [](const QuorvelType& type) {
      return type.mono(10, {.height = 1.0, .letterSpacing = 0.06});
    });
    hint->setWrap(false);
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(hint, 1);
    _pageLabel = new TextLabel(QString(), [](const QuorvelType& type) {
      return type.mono(10, {.height = 1.0, .letterSpacing = 0.06});
    });
    _pageLabel->setWrap(false);
    headerRow->addWidget(_pageLabel);
    column->addLayout(headerRow);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clearScrollBackground(_scroll);
    enableTouchScrolling(_scroll);
    auto* cards = new QWidget;
    _cardsColumn = new QVBoxLayout(cards);
    _cardsColumn->setContentsMargins(12, 8, 12, 16);
    _cardsColumn->setSpacing(12);
    _tailSpinner = new DSpinner(18, 2);
    _cardsColumn->addWidget(_tailSpinner, 0, Qt::AlignHCenter);
    _cardsColumn->addStretch(1);
    _scroll->setWidget(cards);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateInView(); });
    column->addWidget(_scroll, 1);
    _bodyContent = holder;
    for (int page = 1; page <= _pageCount; ++page) {
      if (ready(page)) addPageCard(page);
    }
  }
  _bodyLayout->addWidget(_bodyContent);
  refreshHeaderLine();
}

void PhoneReaderScreen::refreshHeaderLine() {
  if (_pageLabel) _pageLabel->setText(QStringLiteral("P. %1 / %2").arg(_currentPage).arg(_pageCount));
  if (_tailSpinner) _tailSpinner->setVisible(_pageCount >= 1 && !ready(_pageCount));
}

void PhoneReaderScreen::addPageCard(int page) {
  if (!_cardsColumn || _cards.contains(page) || !ready(page)) return;
  QWidget* card = nullptr;
  if (const auto found = _pages.find(page); found != _pages.end()) {
    card = makeTextCard(found->second);
  } else {
    card = makeScanCard(page);
  }
  if (!card) return;
  _cards.insert(page, card);
  // Cards keep page order: before the first card of a later page, else
  // before the trailing spinner.
  int at = _cardsColumn->indexOf(_tailSpinner);
  for (auto it = _cards.cbegin(); it != _cards.cend(); ++it) {
    if (it.key() > page) at = std::min(at, _cardsColumn->indexOf(it.value()));
  }
  _cardsColumn->insertWidget(at, card);
  refreshHeaderLine();
}

QWidget* PhoneReaderScreen::makeTextCard(const ReflowPage& page) {
  auto* card = new PhoneReaderCard;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 22, 20, 24);
  column->setSpacing(0);
  const qint64 number = page.glyphs().page;
  const QuorvelType type = QuorvelType::of(this);
  bool anything = false;
  if (number == 1 && _reader->paper()) {
    const Paper& paper = *_reader->paper();
    auto* title = new TextLabel(paper.title(), [](const QuorvelType& t) {
      return t.serif(18, {.colour = kPhoneReaderPaperInk, .height = 1.3, .weight = 600});
    });
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    if (!paper.authors().isEmpty()) {
      column->addSpacing(8);
      auto* authors = new TextLabel(paper.authors().join(QStringLiteral(", ")), [](const QuorvelType& t) {
        return t.sans(12, {.colour = t.tokens().brightness == Brightness::dark ? QColor(0x46, 0x45, 0x44)
                                                                               : t.tokens().inkSecondary,
                           .height = 1.4});
      });
      authors->setAlignment(Qt::AlignHCenter);
      column->addWidget(authors);
    }
    anything = true;
  }
  const PageTints& tints = tintsFor(page);
  const QList<ReflowBlock>& blocks = page.blocks();
  for (qsizetype b = 0; b < blocks.size(); ++b) {
    const ReflowBlock& block = blocks[b];
    if (anything) column->addSpacing(b > 0 && blocks[b - 1].heading ? 6 : 20);
    anything = true;
    const ReflowTextStyle style = block.heading ? phoneReaderStyle(type, 13, 1.3, 600)
                                                : phoneReaderStyle(type, _largeText ? 18 : 15, 1.7, 400);
    auto* paragraph = new ReflowParagraph(
        runsOf(block, tints, block.heading), style, tokens().accent,
        block.heading && block.align == ReflowAlign::centre ? Qt::AlignHCenter : Qt::AlignLeft);
    if (!block.heading) {
      const int pageNumber = int(number);
      paragraph->setOnSentence([this, pageNumber](int index) {
        const auto found = _pages.find(pageNumber);
        if (found == _pages.end()) return;
        for (const ReflowSentence& sentence : found->second.sentences()) {
          if (sentence.index == index) {
            selectSentence(sentence);
            return;
          }
        }
      });
    }
    _paragraphs.insert({int(number), int(b)}, paragraph);
    column->addWidget(paragraph);
  }
  return card;
}

QWidget* PhoneReaderScreen::makeScanCard(int page) {
  const std::shared_ptr<ReflowDocument>& document = _slot->document();
  if (!document) return nullptr;
  return new PhoneReaderScanCard(document, page, *_reader);
}

ReflowParagraph* PhoneReaderScreen::paragraph(int page, int block) const {
  return _paragraphs.value({page, block});
}

const PageTints& PhoneReaderScreen::tintsFor(const ReflowPage& page) {
  const QList<AnnotationMark>& marks = _reader->marks();
  // One cache for each marks list: the reader replaces the list on every change.
  if (!_tintMarksSet || !_tintMarks.isSharedWith(marks)) {
    _tints.clear();
    _tintMarks = marks;
    _tintMarksSet = true;
  }
  const int number = int(page.glyphs().page);
  if (const auto found = _tints.find(number); found != _tints.end()) return found->second;
  QList<ReflowMark> onPage;
  for (const AnnotationMark& mark : marks) {
    if (mark.page() == number) onPage.append(ReflowMark::of(mark, _reader->isMine(mark)));
  }
  return _tints.insert_or_assign(number, PageTints::of(page.glyphs(), onPage)).first->second;
}

QList<ReflowRun> PhoneReaderScreen::runsOf(const ReflowBlock& block, const PageTints& tints, bool heading) {
  QList<ReflowRun> runs;
  qsizetype cursor = 0;
  const auto& palette = _reader->palettePart();
  const QuorvelType type = QuorvelType::of(this);
  for (const ReflowSentence& sentence : block.sentences) {
    if (cursor < sentence.textStart) runs.append({block.text.mid(cursor, sentence.textStart - cursor), -1});
    const bool ringed = _target && _target->sentence && _target->sentence->page == sentence.page &&
                        _target->sentence->index == sentence.index;
    bool note = false;
    for (const ReflowSpan& span : spansOf(block, sentence, tints)) {
      ReflowRun run{span.text, int(sentence.index)};
      if (span.fill) {
        run.tint = QColor::fromRgba(palette.colour(span.fill->colourKey).tint);
      } else if (ringed) {
        run.tint = kPhoneReaderRingTint;
      }
      run.ring = ringed;
      if (span.line) {
        ReflowRunStyle style;
        style.colour = QColor::fromRgba(palette.colour(span.line->colourKey).dot);
        style.strike = span.line->kind == u"strike";
        style.underline = !style.strike;
        run.style = style;
      }
      if ((span.fill && span.fill->hasNote) || (span.line && span.line->hasNote)) note = true;
      runs.append(run);
    }
    if (note && !heading) {
      ReflowRunStyle glyph;
      QFont font = type.sans(14).font();
      font.setFamilies({QStringLiteral("lucide"), font.family()});
      font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
      glyph.font = font;
      glyph.colour = kPhoneReaderNoteColour;
      runs.append({phoneReaderNoteText(), int(sentence.index), std::nullopt, false, glyph});
    }
    cursor = sentence.textEnd;
  }
  if (cursor < block.text.size()) runs.append({block.text.mid(cursor), -1});
  return runs;
}

void PhoneReaderScreen::refreshRuns() {
  if (!_reader) return;
  for (const int page : std::as_const(_noText)) {
    if (QWidget* card = _cards.value(page)) card->update();
  }
  const QuorvelType type = QuorvelType::of(this);
  for (auto it = _paragraphs.cbegin(); it != _paragraphs.cend(); ++it) {
    const auto page = _pages.find(it.key().first);
    if (page == _pages.end()) continue;
    const ReflowBlock& block = page->second.blocks()[it.key().second];
    const ReflowTextStyle style = block.heading ? phoneReaderStyle(type, 13, 1.3, 600)
                                                : phoneReaderStyle(type, _largeText ? 18 : 15, 1.7, 400);
    it.value()->update(
        runsOf(block, tintsFor(page->second), block.heading), style, tokens().accent,
        block.heading && block.align == ReflowAlign::centre ? Qt::AlignHCenter : Qt::AlignLeft);
  }
}

// ---- Bottom

void PhoneReaderScreen::refreshBottom() {
  if (!_bottom || !_reader) return;
  QLayout* layout = _bottom->layout();
  // Bars are replaced from the event loop or from a tap's end: the old one
  // goes later, so a tap that cleared the target does not delete its own
  // button under it.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  _toolBar = nullptr;
  _tray = nullptr;
  if (_target) {
    const std::optional<AnnotationMark> own = ownHighlight();
    std::optional<HighlightLabel> current;
    if (own) current = _reader->palettePart().colour(own->colourKey());
    SentenceTrayActions actions;
    actions.pick = [this](const QString& key) { pick(key); };
    actions.close = [this] { clearTarget(); };
    actions.comment = [this] { comment(); };
    if (own) actions.remove = [this] { remove(); };
    _tray = new SentenceTray(_reader->palettePart().palette(), current, std::move(actions));
    layout->addWidget(_tray);
  } else {
    _toolBar = new PhoneReaderToolBar(
        int(highlightsOf(*_reader).size()), commentCountOf(*_reader), [this] { openHighlights(); },
        [this] {
          if (_extras.toComments) _extras.toComments();
        },
        [this] {
          if (_extras.toSearch) _extras.toSearch();
        });
    layout->addWidget(_toolBar);
  }
}

// ---- Targets

bool PhoneReaderScreen::mayAnnotate() {
  if (_reader && _reader->rights().canAnnotate) return true;
  if (_host.showMessage) _host.showMessage(readOnlyReason(), false);
  return false;
}

void PhoneReaderScreen::selectSentence(const ReflowSentence& sentence) {
  if (_target && _target->sentence && _target->sentence->page == sentence.page &&
      _target->sentence->index == sentence.index) {
    setTarget(std::nullopt);
    return;
  }
  // A member who may only read is told why instead of being offered colours.
  if (!mayAnnotate()) return;
  setTarget(Target{sentence, std::nullopt});
}

void PhoneReaderScreen::openMarkOnPage(const AnnotationMark& mark) {
  if (!_reader || !_reader->isMine(mark) || mark.kind() != u"highlight") return;
  if (!mayAnnotate()) return;
  setTarget(Target{std::nullopt, mark.id()});
}

void PhoneReaderScreen::setTarget(std::optional<Target> target) {
  _target = std::move(target);
  refreshRuns();
  refreshBottom();
  if (!_reader) return;
  const std::optional<QString> focus =
      _pageMode && _target && _target->markId ? _target->markId : std::optional<QString>();
  if (focus != _reader->selectionPart().focusId()) _reader->selectionPart().focusMark(focus);
}

std::optional<AnnotationMark> PhoneReaderScreen::ownHighlight() const {
  if (!_target || !_reader) return std::nullopt;
  if (_target->markId) return markById(*_reader, _target->markId);
  const auto page = _pages.find(int(_target->sentence->page));
  if (page == _pages.end()) return std::nullopt;
  const auto tints = _tints.find(page->first);
  const PageTints built = tints == _tints.end() ? PageTints::of(page->second.glyphs(), {}) : tints->second;
  const std::optional<ReflowMark> own = quorvel::ownHighlight(*_target->sentence, built);
  if (!own) return std::nullopt;
  return markById(*_reader, own->id);
}

std::optional<TextMark> PhoneReaderScreen::targetText() const {
  if (!_target || !_target->sentence) return std::nullopt;
  const auto page = _pages.find(int(_target->sentence->page));
  if (page == _pages.end()) return std::nullopt;
  return page->second.markFor(*_target->sentence);
}

QString PhoneReaderScreen::targetQuote() const {
  if (!_target) return {};
  if (_target->sentence) return _target->sentence->text;
  const std::optional<AnnotationMark> mark = ownHighlight();
  return mark ? mark->quote().value_or(QString()) : QString();
}

namespace {

QList<Json> phoneReaderRects(const TextMark& anchor) {
  QList<Json> rects;
  for (const PageRect& rect : anchor.rects) rects.append(rect.toJson());
  return rects;
}

}  // namespace

void PhoneReaderScreen::pick(const QString& colourKey) {
  if (!_reader) return;
  const std::optional<AnnotationMark> own = ownHighlight();
  const std::optional<TextMark> anchor = targetText();
  setTarget(std::nullopt);
  if (!mayAnnotate()) return;
  if (own) {
    startDetached(writeRun(_reader->updateNote(*own, std::nullopt, colourKey), false));
  } else if (anchor && !anchor->isEmpty()) {
    startDetached(writeRun(
        _reader->addTextMark(QStringLiteral("highlight"), anchor->page, anchor->quote(), anchor->prefix,
                             anchor->suffix, phoneReaderRects(*anchor), std::nullopt, colourKey),
        false));
  }
}

void PhoneReaderScreen::remove() {
  if (!_reader) return;
  const std::optional<AnnotationMark> own = ownHighlight();
  setTarget(std::nullopt);
  if (!own || !mayAnnotate()) return;
  startDetached(writeRun(_reader->erase(*own), false));
}

void PhoneReaderScreen::comment() {
  if (!_reader || !_target) return;
  const std::optional<AnnotationMark> own = ownHighlight();
  const std::optional<TextMark> anchor = targetText();
  const QString quote = targetQuote();
  std::optional<HighlightLabel> current;
  if (own) current = _reader->palettePart().colour(own->colourKey());
  QPointer<PhoneReaderScreen> self(this);
  showCommentSheet(this, quote, current, own ? own->body().value_or(QString()) : QString(),
                   [self, anchor, own](std::optional<QString> text) {
                     if (!text || !self) return;
                     self->setTarget(std::nullopt);
                     self->post(*text, anchor, own);
                   });
}

void PhoneReaderScreen::commentOnSelection(const TextMark& anchor) {
  QPointer<PhoneReaderScreen> self(this);
  showCommentSheet(this, quoteOf(anchor.quote()), std::nullopt, QString(),
                   [self, anchor](std::optional<QString> text) {
                     if (!text || !self) return;
                     self->post(*text, anchor, std::nullopt);
                   });
}

void PhoneReaderScreen::post(const QString& body, const std::optional<TextMark>& anchor,
                             const std::optional<AnnotationMark>& own) {
  if (!_reader) return;
  if (!mayAnnotate()) return;
  const bool shared = !body.isEmpty();
  if (shared && !_reader->rights().canComment) {
    if (_host.showMessage) _host.showMessage(readOnlyReason(), false);
    return;
  }
  if (!own) {
    if (!anchor || anchor->isEmpty()) return;
    const QList<HighlightLabel>& palette = _reader->palettePart().palette();
    const QString key = palette.isEmpty() ? QString() : palette.first().key;
    startDetached(
        writeRun(_reader->addTextMark(QStringLiteral("highlight"), anchor->page, anchor->quote(),
                                      anchor->prefix, anchor->suffix, phoneReaderRects(*anchor), body, key,
                                      shared ? QStringLiteral("project") : QStringLiteral("private")),
                 shared));
  } else {
    startDetached(writeRun(
        _reader->updateNote(*own, body, std::nullopt, std::nullopt,
                            shared ? std::optional<QString>(QStringLiteral("project")) : std::nullopt),
        shared));
  }
}

QCoro::Task<> PhoneReaderScreen::writeRun(QCoro::Task<> write, bool noticePosted) {
  // The messages go through copies of the host's functions, so a write that
  // fails after the screen has gone still says so.
  const auto showMessage = _host.showMessage;
  const auto notify = _extras.notify;
  const QPointer<PhoneReaderScreen> self(this);
  std::optional<QString> failure;
  try {
    co_await std::move(write);
  } catch (...) {
    failure = apiErrorMessage(std::current_exception());
  }
  if (failure) {
    if (showMessage) showMessage(*failure, true);
    co_return;
  }
  if (noticePosted && self && notify) notify(kCommentPosted, kCommentPostedMessage);
}

void PhoneReaderScreen::openHighlights() {
  if (!_reader) return;
  setTarget(std::nullopt);
  QPointer<PhoneReaderScreen> self(this);
  showHighlightsSheet(this, *_reader, [self](std::optional<AnnotationMark> mark) {
    if (mark && self) self->jumpTo(*mark, true);
  });
}

// ---- Modes

void PhoneReaderScreen::togglePage() {
  setTarget(std::nullopt);
  _pageMode = !_pageMode;
  if (!_pageMode && _reader) {
    _currentPage = int(_reader->viewPart().page());
    QPointer<PhoneReaderScreen> self(this);
    const int page = _currentPage;
    refreshBody();
    QTimer::singleShot(0, this, [self, page] {
      if (self) self->scrollToPage(page);
    });
    return;
  }
  refreshBody();
}

void PhoneReaderScreen::toggleLargeText() {
  if (_pageMode) return;
  _largeText = !_largeText;
  refreshRuns();
}

// ---- Placing

void PhoneReaderScreen::place() {
  if (_placed || _pageMode || !_reader || _reader->loading()) return;
  if (_route.anchor) {
    if (const std::optional<AnnotationMark> mark = markById(*_reader, _route.anchor)) {
      if (ready(int(mark->page()))) {
        _placed = true;
        jumpTo(*mark, false);
      }
      return;
    }
  }
  if (_route.page && *_route.page > 1) {
    const int page = int(*_route.page);
    if (!ready(page)) return;
    _placed = true;
    QPointer<PhoneReaderScreen> self(this);
    QTimer::singleShot(0, this, [self, page] {
      if (self) self->scrollToPage(page);
    });
    return;
  }
  _placed = true;
}

void PhoneReaderScreen::jumpTo(const AnnotationMark& mark, bool select) {
  if (_pageMode) {
    _surface.goToPage(int(mark.page()));
    if (select) openMarkOnPage(mark);
    return;
  }
  const int number = int(mark.page());
  std::optional<ReflowSentence> sentence;
  if (const auto page = _pages.find(number); page != _pages.end()) {
    sentence = sentenceWithMark(page->second, tintsFor(page->second), mark.id());
    if (!sentence && mark.clientId())
      sentence = sentenceWithMark(page->second, tintsFor(page->second), *mark.clientId());
  }
  if (select && sentence && _reader && _reader->rights().canAnnotate)
    setTarget(Target{sentence, std::nullopt});
  QPointer<PhoneReaderScreen> self(this);
  QTimer::singleShot(0, this, [self, number, sentence] {
    if (!self) return;
    const auto page = self->_pages.find(number);
    if (!sentence || page == self->_pages.end()) {
      self->scrollToPage(number);
    } else {
      self->scrollToSentence(page->second, *sentence);
    }
  });
}

void PhoneReaderScreen::scrollToPage(int page) {
  QWidget* card = _cards.value(page);
  if (!_scroll || !card || !card->isVisible()) return;
  _scroll->widget()->adjustSize();
  QScrollBar* bar = _scroll->verticalScrollBar();
  bar->setValue(std::clamp(card->y(), bar->minimum(), bar->maximum()));
}

void PhoneReaderScreen::scrollToSentence(const ReflowPage& page, const ReflowSentence& sentence) {
  const int number = int(page.glyphs().page);
  int blockIndex = -1;
  for (qsizetype b = 0; b < page.blocks().size() && blockIndex < 0; ++b) {
    for (const ReflowSentence& s : page.blocks()[b].sentences)
      if (s.index == sentence.index) blockIndex = int(b);
  }
  ReflowParagraph* paragraph = blockIndex >= 0 ? _paragraphs.value({number, blockIndex}) : nullptr;
  if (!_scroll || !paragraph) {
    scrollToPage(number);
    return;
  }
  const QList<QRectF> rects = paragraph->paragraph().sentenceRects(int(sentence.index));
  if (rects.isEmpty()) return;
  QWidget* content = _scroll->widget();
  const int top = paragraph->mapTo(content, rects.first().topLeft().toPoint()).y();
  QScrollBar* bar = _scroll->verticalScrollBar();
  bar->setValue(std::clamp(top - _scroll->viewport()->height() / 4, bar->minimum(), bar->maximum()));
}

void PhoneReaderScreen::updateInView() {
  if (!_scroll || !_reader) return;
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int viewHeight = _scroll->viewport()->height();
  // A third of the way down, or the bottom once scrolled to the end, so a
  // short last page can become the current one.
  double probe = bar->value() + viewHeight / 3.0;
  if (bar->value() > 0 && bar->value() >= bar->maximum() - 1) probe = bar->value() + viewHeight;
  int candidate = 1;
  for (int page = 1; page <= _pageCount; ++page) {
    QWidget* card = _cards.value(page);
    if (!card) break;
    if (card->y() >= probe) break;
    candidate = page;
  }
  if (candidate == _currentPage) return;
  _currentPage = candidate;
  refreshHeaderLine();
  _reader->viewPart().setPage(candidate);
}

void PhoneReaderScreen::showError(const std::exception_ptr& error) {
  if (_host.showMessage) _host.showMessage(apiErrorMessage(error), true);
}

}  // namespace quorvel

#include "moc_phone_reader_screen.cpp"
