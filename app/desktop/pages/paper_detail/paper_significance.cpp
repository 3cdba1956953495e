/*
 * Shows a paper's score as a small painted button and explains it in a popover. Activating the
 * button toggles the popover, which starts a load on the controller when it opens and builds a
 * breakdown with a head, a scrolling body and a foot. The answer comes back through
 * changesFlushed: the breakdown rebuilds its content, and the button measures and paints itself
 * again. Both pass the loaded value and the stored score through shownSignificance, so they agree
 * on the figure. The controller is held by reference throughout and has to outlive these objects.
 */
#include "desktop/pages/paper_detail/paper_significance.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <utility>

#include "design/focus_highlight.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_significance_format.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The body of the breakdown: as tall as its content asks for, so the popover
// measures its natural height, yet willing to shrink and scroll when the
// popover has less room than that under its trigger.
class BreakdownScroll final : public QScrollArea {
 public:
  explicit BreakdownScroll(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("significance-scroll"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The body is resized to the viewport's width, so its labels wrap there. With the horizontal
    // bar off, a body wider than the viewport would be cut at the right with no way to reach the
    // rest.
    setWidgetResizable(true);
    setAutoFillBackground(false);
    // The viewport is a widget of its own and covers the area, so both have to leave their
    // background unpainted for the popover's surface to show through.
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Score breakdown"));
    // A tab stop only while there is something to scroll: then the arrows,
    // Page Up and Page Down, Home and End move the body.
    setFocusPolicy(Qt::NoFocus);
    // A range whose maximum is 0 means the body fits, and the area drops out of the tab order. The
    // range changes with every relayout that alters the height, so the policy is set from the
    // signal rather than once.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { setFocusPolicy(maximum > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    // A scroll area is no kit control: it shows its keyboard focus through a
    // ring of its own, as they do.
    _ring = new FocusRing(this);
    // The highlight mode can change while the focus stays where it is. No focus event arrives
    // then, so the ring has to be refreshed from here.
    connect(&FocusHighlightNotifier::instance(), &FocusHighlightNotifier::modeChanged, this,
            [this] { refreshRing(); });
  }
  // Layouts ask this before they call heightForWidth(). Without it they would go by sizeHint()
  // alone and miss that wrapped text grows taller as the width shrinks.
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  // Gives the height of the whole body at this width, not of the visible part. There is no frame
  // to add to it, and before setWidget() the answer is 0.
  [[nodiscard]] int heightForWidth(int width) const override {
    const QWidget* body = widget();
    if (!body) return 0;
    return body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
  }
  [[nodiscard]] QSize sizeHint() const override {
    const int w = widget() ? widget()->sizeHint().width() : 0;
    return {w, heightForWidth(width() > 0 ? width() : w)};
  }
  // This is what lets the popover squeeze the body: one 400 tall may shrink to 48, while one 30
  // tall keeps its 30 and needs no scrolling.
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, std::min(heightForWidth(width()), 48)}; }

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QScrollArea::focusInEvent(event);
    refreshRing();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QScrollArea::focusOutEvent(event);
    refreshRing();
  }

 private:
  void refreshRing() {
    // Shape and colour are set again at every refresh, so the ring takes the tokens in force at
    // that moment.
    _ring->setShape(6, 2, withAlpha(QuorvelTokens::of(this).focusRing, 0.5));
    _ring->setVisible(showsFocusRing(this));
  }

  FocusRing* _ring = nullptr;
};

// Shared by the breakdown's dot and the button's, so a tier has one colour in both. A missing
// score (none) looks like the lowest tier. The switch has no default, which lets the compiler warn
// here when a tier is added.
QColor tierColour(const QuorvelTokens& t, SignificanceTier tier) {
  switch (tier) {
    case SignificanceTier::core:
      return t.success;
    case SignificanceTier::strong:
      return t.inkSecondary;
    case SignificanceTier::supporting:
      return t.inkTertiary;
    case SignificanceTier::peripheral:
    case SignificanceTier::none:
      break;
  }
  return t.inkFaint;
}

// A dot 6 across in the colour of the score's tier.
class TierDot : public QWidget {
 public:
  TierDot(SignificanceTier tier, QWidget* parent) : QWidget(parent), _tier(tier) { setFixedSize(6, 6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is looked up while painting, so a repaint after a change of theme needs no new
    // widget.
    painter.setBrush(tierColour(QuorvelTokens::of(this), _tier));
    painter.drawEllipse(rect());
  }

 private:
  SignificanceTier _tier;
};

// A track across the width, filled from the left over the factor's share.
class FactorBar : public QWidget {
 public:
  // The fill is a share of the width and is not clamped here: 0.4 on a bar 300 wide paints 120.
  // The range is up to the caller, which passes the result of factorFill().
  FactorBar(double fill, QWidget* parent) : QWidget(parent), _fill(fill) { setFixedHeight(4); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QuorvelTokens& t = QuorvelTokens::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.fill);
    painter.drawRoundedRect(QRectF(rect()), 2, 2);
    // At zero or below only the empty track remains; a negative share would otherwise give a
    // rectangle of negative width.
    if (_fill <= 0) return;
    painter.setBrush(t.inkFaint);
    painter.drawRoundedRect(QRectF(0, 0, width() * _fill, height()), 2, 2);
  }

 private:
  double _fill;
};

}  // namespace

// The row has no fields and does not follow the factor after construction. A changed breakdown
// gets new rows from rebuild(). The label alone stretches in the head line, which keeps weight and
// points at the right edge.
SignificanceFactorRow::SignificanceFactorRow(const SignificanceFactor& factor, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setSpacing(9);
  head->addWidget(
      new TextLabel(
          factor.label(), [](const QuorvelType& t) { return t.sans(12, {.weight = QFont::Medium}); }, this),
      1);
  head->addWidget(new TextLabel(
      factorWeight(factor.weight()),
      [](const QuorvelType& t) { return t.mono(10.5, {.colour = t.tokens().inkTertiary}); }, this));
  head->addWidget(new TextLabel(
      QString::number(factor.points()),
      [](const QuorvelType& t) { return t.mono(10.5, {.weight = QFont::DemiBold}); }, this));
  column->addLayout(head);
  column->addSpacing(6);
  column->addWidget(new FactorBar(factorFill(factor.value()), this));
  column->addSpacing(5);
  column->addWidget(wrappingLabel(
      factor.detail(),
      [](const QuorvelType& t) { return t.sans(11, {.colour = t.tokens().inkTertiary, .height = 1.45}); },
      this));
}

// The view follows the controller for as long as it lives: `this` is the context of the
// connection, so Qt drops the connection when the widget is destroyed.
SignificanceBreakdown::SignificanceBreakdown(PaperDetailController& controller, std::optional<double> stored,
                                             std::function<void()> close, std::function<void()> editBrief,
                                             QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _stored(stored),
      _close(std::move(close)),
      _editBrief(std::move(editBrief)) {
  setObjectName(QStringLiteral("significance-breakdown"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  connect(&_controller, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    // The flags are a bit mask that may carry several changes at once, hence the test of one bit
    // instead of a comparison.
    if (flags & PaperDetailController::significanceChanged) rebuild();
  });
  // The first content is built directly, without waiting for a notice, since the breakdown may
  // already be loaded.
  rebuild();
}

// Throws the old content away and builds head, rule, body and foot anew, unless what they show is
// unchanged. On the first call _shown is empty and so equals nothing, which means the first build
// is not skipped.
void SignificanceBreakdown::rebuild() {
  const auto& part = _controller.significance();
  // The value is compared by its address, not by its content, and the pointer is not dereferenced.
  // An equal answer held in another object therefore still redraws.
  const Shown shown{part.loading, part.error != nullptr, part.value ? part.value->raw().get() : nullptr};
  if (_shown == shown) return;
  _shown = shown;
  // This has to come first: head(), foot(), the rule and the scroll area take _content as their
  // parent and must land in the new view.
  auto* column = replaceView(_content, this);
  // The loaded score goes before the stored one, which fills in when the answer has none. With 62
  // stored and an answer without a score the head shows 62; with nothing stored and 81 loaded it
  // shows 81.
  column->addWidget(head(shownSignificance(part.value, _stored)));
  column->addWidget(paperRule(_content));
  // The body is the one part that scrolls when the popover is short of room.
  auto* scroll = new BreakdownScroll(_content);
  scroll->setWidget(body());
  // The stretch gives the body the height that is left, while head and foot have a fixed vertical
  // policy and keep theirs.
  column->addWidget(scroll, 1);
  column->addWidget(foot());
}

// The figure, "/ 100" and the band, with the close button.
QWidget* SignificanceBreakdown::head(std::optional<double> score) {
  // The part is read again for the band's text. Its value may be null here, when the head has just
  // the stored score to show.
  const auto& part = _controller.significance();
  auto* head = new QWidget(_content);
  head->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(16, 14, 10, 12);
  auto* headText = new QVBoxLayout;
  headText->setSpacing(4);
  headText->addWidget(new TextLabel(QStringLiteral("Significance in this project"), microLabel, head));
  auto* figureRow = new QHBoxLayout;
  figureRow->setSpacing(6);
  auto* figure = new TextLabel(
      significanceFigure(score), [](const QuorvelType& t) { return t.sans(28, {.weight = QFont::DemiBold}); },
      head);
  figure->setObjectName(QStringLiteral("significance-figure"));
  figureRow->addWidget(figure, 0, Qt::AlignBottom);
  figureRow->addWidget(
      new TextLabel(
          QStringLiteral("/ 100"),
          [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().inkTertiary}); }, head),
      0, Qt::AlignBottom);
  figureRow->addStretch(1);
  headText->addLayout(figureRow);
  // This asks whether there is a score, not whether it is above zero: 0 still gets a dot and a
  // band. Without a score the figure stands alone as a dash.
  if (score) {
    auto* bandRow = new QHBoxLayout;
    bandRow->setSpacing(6);
    // The tier is taken from the unrounded score, so 75.6 reads "76" above while its dot and band
    // are those of 75.6.
    bandRow->addWidget(new TierDot(significanceTier(score), head), 0, Qt::AlignVCenter);
    auto* band = new TextLabel(
        significanceBand(part.value, score),
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkSecondary}); }, head);
    band->setObjectName(QStringLiteral("significance-band"));
    bandRow->addWidget(band, 1);
    headText->addLayout(bandRow);
  }
  headRow->addLayout(headText, 1);
  auto* closeButton = new DIconButton(icons::x, QStringLiteral("Close"), _close, head);
  closeButton->setAccessibleName(QStringLiteral("Close"));
  headRow->addWidget(closeButton, 0, Qt::AlignTop);
  return head;
}

QWidget* SignificanceBreakdown::body() {
  const auto& part = _controller.significance();
  // Created without a parent, because setWidget() in rebuild() hands it to the scroll area, which
  // then owns it. The layout has to be in place before that call, or Qt would not show the
  // contents.
  auto* body = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(16, 14, 16, 14);
  bodyColumn->setSpacing(13);
  const auto muted = [](const QuorvelType& t) {
    return t.sans(12, {.colour = t.tokens().inkTertiary, .height = 1.45});
  };
  // A loaded value wins over loading and error. While the breakdown loads again, or when that load
  // fails, the factors already there stay; spinner and error text appear only when there is no
  // value.
  if (part.loading && !part.value) {
    auto* row = new QHBoxLayout;
    row->addWidget(new DSpinner(14, 2, {}, {}, body));
    row->addWidget(wrappingLabel(QStringLiteral("Working out the breakdown\u2026"), muted, body), 1);
    bodyColumn->addLayout(row);
  } else if (part.error && !part.value) {
    bodyColumn->addWidget(wrappingLabel(QStringLiteral("The breakdown could not be loaded."), muted, body));
  } else if (part.value) {
    for (const SignificanceFactor& factor : part.value->factors()) {
      bodyColumn->addWidget(new SignificanceFactorRow(factor, body));
    }
    // This looks at the answer's own score, so the note can stand under a head that shows the
    // stored one. At most one note appears: a missing score hides the remark about relevance.
    if (!part.value->score()) {
      bodyColumn->addWidget(
          wrappingLabel(QStringLiteral("Not scored yet. The score is worked out shortly after a paper is "
                                       "added or the brief changes."),
                        muted, body));
    } else if (!part.value->relevanceKnown()) {
      bodyColumn->addWidget(
          wrappingLabel(QStringLiteral("Relevance counts as 50 until this paper and the brief have both "
                                       "been read."),
                        muted, body));
    }
  }
  return body;
}

QWidget* SignificanceBreakdown::foot() {
  auto* foot = new QWidget(_content);
  foot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A plain child widget paints no background by itself. The flag makes Qt fill it with the
  // palette's Window colour, which is set to the canvas tone just below.
  foot->setAutoFillBackground(true);
  QPalette footPalette = foot->palette();
  footPalette.setColor(QPalette::Window, QuorvelTokens::of(this).canvas);
  foot->setPalette(footPalette);
  auto* footRow = new QHBoxLayout(foot);
  footRow->setContentsMargins(16, 10, 12, 10);
  footRow->addWidget(
      wrappingLabel(
          QStringLiteral("Relevance is scored against the project brief."),
          [](const QuorvelType& t) { return t.sans(11.5, {.colour = t.tokens().inkTertiary}); }, foot),
      1);
  auto* edit = new DButton(
      QStringLiteral("Edit brief"),
      [this] {
        // Closing may destroy this breakdown together with _editBrief and the button whose handler
        // is running. The local copy survives that, and nothing after _close() may touch `this`.
        // Both functions are tested first because calling an empty std::function throws.
        const auto editBrief = _editBrief;
        if (_close) _close();
        if (editBrief) editBrief();
      },
      foot);
  edit->setAccessibleName(QStringLiteral("Edit brief"));
  edit->setVariant(DButtonVariant::secondary);
  edit->setHeight(28);
  edit->setIcon(icons::pencil);
  footRow->addWidget(edit);
  return foot;
}

// Without a parent the popover belongs to its anchor and goes away with it. The inner
// ChromePopover is in turn a child of this object.
PaperSignificancePopover::PaperSignificancePopover(QWidget* anchor, PaperDetailController& controller,
                                                   std::optional<double> stored,
                                                   std::function<void()> editBrief, QObject* parent)
    : QObject(parent ? parent : anchor), _controller(controller) {
  ChromePopoverOptions options;
  options.width = 360;
  options.alignEnd = true;
  options.gap = 6;
  // No padding around the content: head, body and foot bring their own margins, so the rule and
  // the foot's fill can run to the panel's edges.
  options.padding = QMargins();
  options.semanticLabel = QStringLiteral("Significance in this project");
  _popover = new ChromePopover(
      anchor,
      [this, stored, editBrief = std::move(editBrief)](QWidget* panel,
                                                       std::function<void()> close) -> QWidget* {
        // editBrief is copied, not moved, because the builder can run again at a later opening and
        // would then find it empty. `close` belongs to this one call and may be moved.
        return new SignificanceBreakdown(_controller, stored, std::move(close), editBrief, panel);
      },
      options, nullptr, this);
}

void PaperSignificancePopover::toggle() {
  // Each opening asks again: the score follows the brief and the paper.
  if (!_popover->isOpen()) startDetached(_controller.loadSignificance());
  // The load above is not awaited, so the panel opens at once and the answer reaches it through
  // changesFlushed. Open, close and open again makes two requests, as closing asks for nothing.
  _popover->toggle();
  emit toggled();
}

// Does nothing on a closed popover, so listeners get no toggled() without a change.
void PaperSignificancePopover::close() {
  if (!_popover->isOpen()) return;
  _popover->close();
  emit toggled();
}

bool PaperSignificancePopover::isOpen() const { return _popover->isOpen(); }

QWidget* PaperSignificancePopover::panel() const { return _popover->panel(); }

PaperSignificanceButton::PaperSignificanceButton(PaperDetailController& controller,
                                                 std::optional<double> stored,
                                                 std::function<void()> editBrief, QWidget* parent)
    : KitWidget(parent), _controller(controller), _stored(stored) {
  setObjectName(QStringLiteral("significance-button"));
  setToolTip(QStringLiteral("How this score is built"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  _popover = new PaperSignificancePopover(this, _controller, stored, std::move(editBrief), this);
  // The border is drawn stronger while the popover is open, so each toggle needs a repaint.
  // qOverload picks the update() without arguments from its overloads.
  connect(_popover, &PaperSignificancePopover::toggled, this, qOverload<>(&QWidget::update));
  connect(&_controller, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    if (!(flags & PaperDetailController::significanceChanged)) return;
    // A new score can change the width, say from "–" to "100". The layout asks for sizeHint()
    // again only after updateGeometry(); update() alone would paint the longer text into the old
    // width.
    updateGeometry();
    update();
  });
}

// Worked out at each call rather than kept, so painting, measuring and the accessible name cannot
// drift apart.
std::optional<double> PaperSignificanceButton::score() const {
  return shownSignificance(_controller.significance().value, _stored);
}

QString PaperSignificanceButton::accessibleFallbackName() const {
  const auto shown = score();
  return shown ? QStringLiteral("Significance ") + significanceFigure(shown)
               : QStringLiteral("Significance not scored");
}

namespace {
// The two styles serve both sizeHint() and paintEvent(). Measuring with one font and drawing with
// another would cut the text or leave a gap.
QuorvelTextStyle capsStyle(const QuorvelType& ty) {
  return ty.mono(10, {.colour = ty.tokens().inkTertiary, .weight = QFont::DemiBold});
}
QuorvelTextStyle figureStyle(const QuorvelType& ty) { return ty.mono(12.5); }
constexpr double kSignificanceInset = 11;
// The dot's own 6 plus a gap of 6 before "SIG".
constexpr double kDotRoom = 12;
constexpr double kSignificanceGap = 6;
constexpr double kIconSize = 13;
}  // namespace

QSize PaperSignificanceButton::sizeHint() const {
  // Measured from what it shows, so "100" fits as well as "–".
  const QuorvelType ty = type();
  // The fixed parts add up to 11 + 12 + 6 + 6 + 13 + 11 = 59. With texts 18.4 and 21.2 wide the
  // sum is 98.6, rounded up to 99 so that the icon keeps its inset. A part added to paintEvent()
  // has to be added here too.
  const double width = kSignificanceInset + kDotRoom + textWidth(QStringLiteral("SIG"), capsStyle(ty)) +
                       kSignificanceGap + textWidth(significanceFigure(score()), figureStyle(ty)) +
                       kSignificanceGap + kIconSize + kSignificanceInset;
  return {static_cast<int>(std::ceil(width)), 32};
}

// Mouse, keyboard and the accessible press action all end here, so they behave alike.
void PaperSignificanceButton::activate() { _popover->toggle(); }

void PaperSignificanceButton::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) activate();
}

void PaperSignificanceButton::mouseReleaseEvent(QMouseEvent* event) {
  // The release counts only inside the button, so dragging off before letting go cancels the
  // click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void PaperSignificanceButton::keyPressEvent(QKeyEvent* event) {
  // Return is the main key and Enter the one on the keypad. A handled key stops here; the rest go
  // on to KitWidget.
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    activate();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void PaperSignificanceButton::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  const auto shown = score();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool open = _popover->isOpen();
  painter.setPen(QPen(open ? t.borderStrong : t.border, 1));
  painter.setBrush(isHovered() ? t.rowHover : t.surface);
  // A pen 1 wide is centred on its path. Moving the path in by half a pixel keeps the whole stroke
  // inside the widget and on full pixels.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

  // x is the left edge of the next part and moves on as each one is drawn, so the order of the
  // calls below is the order on screen.
  double x = kSignificanceInset;
  const double mid = height() / 2.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(tierColour(t, significanceTier(shown)));
  // Centred on the middle line: at a height of 32 the dot runs from 13 to 19.
  painter.drawEllipse(QRectF(x, mid - 3, 6, 6));
  x += kDotRoom;
  const auto draw = [&](const QString& value, const QuorvelTextStyle& style) {
    const QFont font = style.font();
    painter.setFont(font);
    painter.setPen(style.colour);
    const double w = QFontMetricsF(font).horizontalAdvance(value);
    // One extra pixel of room keeps rounding from clipping the last glyph. It is not added to x,
    // so the spacing still matches sizeHint().
    painter.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, value);
    x += w + kSignificanceGap;
  };
  draw(QStringLiteral("SIG"), capsStyle(ty));
  draw(significanceFigure(shown), figureStyle(ty));
  // The last draw() has already added the gap after the figure, so the icon starts at x as it
  // stands.
  paintIcon(painter, QRectF(x, mid - kIconSize / 2, kIconSize, kIconSize), icons::info, kIconSize,
            t.inkFaint);
}

}  // namespace quorvel

#include "moc_paper_significance.cpp"
