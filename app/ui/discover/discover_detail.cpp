/*
 * Builds the pane that shows one candidate in full: a top bar with triage, a scrolling body that
 * explains the match, and a bottom bar with the actions its state and rights allow. The
 * constructor and update() both end in rebuild(), which makes the bars and body anew from the
 * stored candidate and keeps just the column and the scroll area. The small painted widgets
 * measure and paint with the same styles, so a change to one side must be made to the other. Most
 * buttons start their work with copies of the actions and the candidate; only "Not relevant" goes
 * through the pane itself.
 */
#include "ui/discover/discover_detail.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "features/discover/discover_list_plan.h"
#include "ui/discover/discover_paint.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "widgets/text_label.h"

namespace quorvel::mobile {

namespace {

struct DiscoverDetailStyle {
  QMargins body{20, 16, 20, 24};
  int headerGap = 10;
  int sectionGap = 20;
  int factorGap = 14;
  double titleSize = 22;
  double bandScore = 20;
  double bandDot = 8;
  double bottomGap = 8;
  int bottomInset = 12;
  double bottomButton = 48;
  double addRow = 44;
};
constexpr DiscoverDetailStyle kDetail;

// The colour is a reference to a token and is resolved when the returned function runs, against
// the tokens of the type passed in, so one style serves both themes. The arguments are captured by
// value and outlive this call.
StyleFn discoverDetailText(double size, ColourRef colour, int weight = 400,
                           std::optional<double> height = {}) {
  return [=](const QuorvelType& type) {
    return type.sans(size, {.colour = colour.resolve(type.tokens()), .height = height, .weight = weight});
  };
}

// A maxLines of 0 leaves the label's own line limit untouched. The label is returned without a
// parent; the layout it is added to gives it one.
TextLabel* discoverDetailLabel(const QString& text, StyleFn style, int maxLines = 0) {
  auto* label = new TextLabel(text, std::move(style));
  if (maxLines > 0) label->setMaxLines(maxLines);
  return label;
}

// The band's dot and label, "MATCH" and the score.
class DiscoverBandRow final : public KitWidget {
 public:
  // The score is already set when the body runs, which the name needs. The virtual call is
  // resolved within this class, and the class is final, so no override is passed over.
  explicit DiscoverBandRow(qint64 score) : _score(score) { setAccessibleName(accessibleFallbackName()); }
  [[nodiscard]] QSize sizeHint() const override { return {240, 28}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return discoverBand(_score).label + QStringLiteral(", Match ") + QString::number(_score);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& tokens = QuorvelTokens::of(this);
    const QuorvelType type = QuorvelType::of(this);
    const DiscoverBand band = discoverBand(_score);
    // The dot is centred on this line, while the texts take the full height and centre themselves
    // vertically.
    const double mid = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(discoverBandColour(tokens, band.tone));
    painter.drawEllipse(QRectF(0, mid - kDetail.bandDot / 2, kDetail.bandDot, kDetail.bandDot));
    // From here x is a cursor that moves past each piece: 8 for the dot and 8 of gap start the
    // label at 16, then each text adds its measured width and the gap after it.
    double x = kDetail.bandDot + 8;
    const QuorvelTextStyle label = discoverLabelStyle(type, tokens.inkSecondary);
    const double labelW = textWidth(band.label.toUpper(), label);
    // The rectangle is one pixel wider than the measured text, so that rounding does not cut its
    // last letter; the cursor below moves on by the measured width alone.
    paintDiscoverLabel(painter, QRectF(x, 0, labelW + 1, height()), band.label, type, tokens.inkSecondary);
    x += labelW + 10;
    const QuorvelTextStyle caps = discoverLabelStyle(type, tokens.inkMeta);
    const double capsW = textWidth(QStringLiteral("MATCH"), caps);
    paintDiscoverLabel(painter, QRectF(x, 0, capsW + 1, height()), QStringLiteral("MATCH"), type,
                       tokens.inkMeta);
    x += capsW + 6;
    // The score takes whatever width is left and stays on one line.
    paintText(painter, QRectF(x, 0, width() - x, height()), QString::number(_score),
              type.mono(kDetail.bandScore, {.colour = tokens.ink, .height = 1.0, .weight = 600}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }

 private:
  qint64 _score;
};

// The chips, wrapped.
class DiscoverChipsView final : public KitWidget {
 public:
  explicit DiscoverChipsView(QList<DiscoverChip> chips) : _chips(std::move(chips)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Chips wrap, so the height depends on the width the layout gives. With this flag the layout
    // asks heightForWidth() instead of using the size hint's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override {
    const QList<QRectF> rects = discoverChipRects(_chips, width, QuorvelType::of(this));
    // Taking the last rectangle's bottom as the full height relies on the chips being placed row
    // by row. Rounding up keeps a fractional edge inside the widget, so 51.2 becomes 52, and no
    // chips take no height.
    return rects.isEmpty() ? 0 : int(std::ceil(rects.last().bottom()));
  }
  [[nodiscard]] QSize sizeHint() const override { return {320, heightForWidth(320)}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    QStringList labels;
    for (const DiscoverChip& chip : _chips) labels << chip.label;
    return labels.join(QStringLiteral(", "));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelType type = QuorvelType::of(this);
    // These are the same rectangles heightForWidth() measured, so the chips fit the height it
    // asked for. They are matched to the chips by index, which relies on one rectangle per chip in
    // the same order.
    const QList<QRectF> rects = discoverChipRects(_chips, width(), type);
    for (qsizetype i = 0; i < rects.size(); ++i)
      paintDiscoverChip(painter, rects[i], _chips[i], QuorvelTokens::of(this), type);
  }

 private:
  QList<DiscoverChip> _chips;
};

// One factor of the score: label, weight and points, the bar, the detail.
class DiscoverFactorView final : public KitWidget {
 public:
  DiscoverFactorView(QString label, double weight, qint64 points, QString detail)
      : _label(std::move(label)), _weight(weight), _points(points), _detail(std::move(detail)) {
    // The name is built from the members, since the label parameter has been moved from by now.
    // Points of 45 end it with "45 points".
    setAccessibleName(_label + QStringLiteral(", ") + discoverWeightLabel(_weight) + QStringLiteral(", ") +
                      QString::number(_points) + QStringLiteral(" points"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Points count out of 100, so 45 fills 0.45 of the bar. A value outside 0 to 100 is passed on as
  // it is, and the bar clamps it.
  [[nodiscard]] double fraction() const { return double(_points) / 100.0; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override {
    const QuorvelType type = QuorvelType::of(this);
    // This sum mirrors paintEvent(): a line, a gap of 6 and the bar, then for a detail another 6
    // and its wrapped text. Changing a gap or font in one place only would cut the detail off or
    // leave a blank strip.
    double h = type.sans(14, {.weight = 500}).lineHeight() + 6 + kDiscoverParts.barHeight;
    if (!_detail.isEmpty()) h += 6 + measureText(_detail, type.sans(13, {.height = 1.4}), width).height();
    return int(std::ceil(h));
  }
  [[nodiscard]] QSize sizeHint() const override { return {320, heightForWidth(320)}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QuorvelTokens& tokens = QuorvelTokens::of(this);
    const QuorvelType type = QuorvelType::of(this);
    const QuorvelTextStyle label = type.sans(14, {.colour = tokens.ink, .weight = 500});
    const QuorvelTextStyle mono = type.mono(12, {.colour = tokens.ink, .weight = 600});
    const double line = label.lineHeight();
    const QString points = QString::number(_points);
    // The minimum of 24 keeps the weight text from shifting with the number of digits, as long as
    // the points are narrower than that.
    const double pointsW = std::max(24.0, textWidth(points, mono));
    const QString weight = discoverWeightLabel(_weight);
    const double weightW = textWidth(weight, type.mono(11, {.colour = tokens.inkMeta}));
    const double right = width();
    paintText(painter, QRectF(right - pointsW, 0, pointsW, line), points, mono,
              {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    paintText(painter, QRectF(right - pointsW - 8 - weightW, 0, weightW + 1, line), weight,
              type.mono(11, {.colour = tokens.inkMeta}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    // The row is filled from the right and the label gets the rest. With a width of 320, points 24
    // wide and a weight 40 wide, the points start at 296, the weight at 248 and the label ends at
    // 236: the 20 taken off is 8 between the numbers and 12 before them. In a very narrow pane the
    // width stops at 0 instead of turning negative.
    paintText(painter, QRectF(0, 0, std::max(0.0, right - pointsW - weightW - 20), line), _label, label,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    paintDiscoverBar(painter, QRectF(0, line + 6, right, kDiscoverParts.barHeight), fraction(), tokens);
    if (!_detail.isEmpty()) {
      paintText(painter, QRectF(0, line + 12 + kDiscoverParts.barHeight, right, height()), _detail,
                type.sans(13, {.colour = tokens.inkMeta, .height = 1.4}));
    }
  }

 private:
  QString _label;
  double _weight;
  qint64 _points;
  QString _detail;
};

// A square button holding the bookmark, filled while shortlisted.
class DiscoverBookmarkButton final : public TPressable {
 public:
  // The filled state is fixed for the button's life. A candidate that changes sides gets a new
  // button when the top bar is built again.
  DiscoverBookmarkButton(bool filled, std::function<void()> onTap)
      : TPressable(nullptr, std::move(onTap)), _filled(filled) {
    // The label names what a tap will do and not the present state, so a filled bookmark reads
    // "Remove from shortlist".
    const QString label = filled ? QStringLiteral("Remove from shortlist") : QStringLiteral("Shortlist");
    setSemanticLabel(label);
    setToolTip(plainToolTip(label));
    setLook({{}, &QuorvelTokens::fillStrong, Radii::all(10), {}, {}});
    setMinimumBox({44, 44});
  }

 protected:
  [[nodiscard]] QSizeF contentSize() const override { return {44, 44}; }
  void paintContent(QPainter& painter, const QRectF& box) override {
    const QuorvelTokens& tokens = QuorvelTokens::of(this);
    const double size = 20;
    // The bookmark is placed by its top left corner, hence the step back of half its size: in a 44
    // box the 20 wide icon starts at 12.
    paintDiscoverBookmark(painter, box.center() - QPointF(size / 2, size / 2), size,
                          _filled ? tokens.accent : tokens.inkMeta, _filled);
  }

 private:
  bool _filled;
};

// A primary button with a monospaced trailing text (the cost badge).
class DiscoverCostButton final : public TPressable {
 public:
  DiscoverCostButton(QString label, QString trailing, std::function<void()> onTap)
      : TPressable(nullptr, std::move(onTap)), _label(std::move(label)), _trailing(std::move(trailing)) {
    // Both texts are read from the members because the parameters were moved into them. The cost
    // is part of the spoken name, as it is otherwise only painted.
    setSemanticLabel(_label + QStringLiteral(", ") + _trailing);
    setMinimumBox({TPressable::kFullWidth, kDetail.bottomButton});
  }

 protected:
  [[nodiscard]] QSizeF contentSize() const override { return {120, kDetail.bottomButton}; }
  void paintContent(QPainter& painter, const QRectF& box) override {
    const QuorvelTokens& tokens = QuorvelTokens::of(this);
    const QuorvelType type = QuorvelType::of(this);
    // Read once, so the button's face and the cost text over it are drawn in the same state.
    const bool enabled = tapEnabled();
    painter.setRenderHint(QPainter::Antialiasing);
    // The face goes first because the cost is drawn over it; in the other order the button's fill
    // would cover the text.
    paintDiscoverButton(painter, box,
                        {DiscoverButtonFace::primary, _label, icons::plus, enabled, pressed(), 18, 15},
                        tokens, type);
    const QuorvelTextStyle mono =
        type.mono(10, {.colour = withAlpha(enabled ? tokens.onAccent : tokens.inkMeta, 0.84),
                       .height = 1.0,
                       .weight = 600});
    // The text is set from the right edge: it ends 14 inside the button, and a longer cost grows
    // to the left, toward the label.
    const double w = textWidth(_trailing, mono);
    paintText(painter, QRectF(box.right() - 14 - w, box.top(), w + 1, box.height()), _trailing, mono,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }

 private:
  QString _label;
  QString _trailing;
};

// Puts a capitalised caption 8 above the content. The layout makes both children of the returned
// box, which has no parent until the caller adds it to a layout.
QWidget* discoverDetailSection(const QString& label, QWidget* content) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* caption = new TextLabel(label.toUpper(), [](const QuorvelType& type) {
    return discoverLabelStyle(type, type.tokens().inkMeta);
  });
  column->addWidget(caption);
  column->addWidget(content);
  return box;
}

}  // namespace

DiscoverDetail::DiscoverDetail(DiscoverController& controller, DiscoverActions actions,
                               const Candidate& candidate, Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      _controller(&controller),
      _actions(std::move(actions)),
      _candidate(candidate),
      _callbacks(std::move(callbacks)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  // The scroll area has no parent yet; the first rebuild() adds it to the column, which makes it a
  // child of this pane.
  _scroll = new QScrollArea;
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The body shows what the detail sits on: the page on a phone, the
  // tablet's surface beside the list.
  _scroll->viewport()->setAutoFillBackground(false);
  enableTouchScrolling(_scroll);
  // Comes last, since rebuild() uses both the column and the scroll area.
  rebuild();
}

// The candidate is replaced before the rebuild because the bars and the body all read the stored
// one.
void DiscoverDetail::update(const Candidate& candidate) {
  _candidate = candidate;
  rebuild();
}

void DiscoverDetail::rebuild() {
  // The position is read before the content is replaced, so that triaging a candidate does not
  // throw the reader back to the top.
  const int scrolled = _scroll->verticalScrollBar()->value();
  // Deleting a widget also removes it from its layout, so after these two lines the column holds
  // at most the scroll area. Both pointers must be null before the first run.
  if (_top) delete _top;
  if (_bottom) delete _bottom;
  _top = topBar();
  // Inserted at index 0, because on later runs the scroll area is still in the column; the new
  // bottom bar is appended after it.
  _column->insertWidget(0, _top);
  // The index is negative on the first run only, so the scroll area is added once. Its stretch of
  // 1 gives it the height the two bars leave.
  if (_column->indexOf(_scroll) < 0) _column->addWidget(_scroll, 1);
  // QScrollArea takes ownership of the new content and deletes the one it held, so the old body
  // needs no delete here.
  _scroll->setWidget(bodyContent());
  // Must follow setWidget(), which turns the content's background filling on; set any earlier, it
  // would be undone and hide what the pane sits on.
  _scroll->widget()->setAutoFillBackground(false);
  _bottom = bottomBar();
  _column->addWidget(_bottom);
  // A scroll bar limits the value to its range, so a shorter body ends up at its furthest
  // position.
  _scroll->verticalScrollBar()->setValue(scrolled);
}

void DiscoverDetail::dismiss() {
  // The detail goes only when the write went through; offline or failed, the
  // actions have said so and it stays.
  const QPointer<DiscoverDetail> self(this);
  // The lambda captures nothing and takes all it needs by value. Parameters are copied into the
  // coroutine and survive its suspension, whereas captures would live in the lambda object, which
  // is gone once dismiss() returns.
  auto run = [](QPointer<DiscoverDetail> detail, DiscoverActions actions,
                Candidate candidate) -> QCoro::Task<> {
    const bool done = co_await actions.toggleDismiss(candidate);
    // The pane may have been destroyed during the wait, so the guarded pointer is tested before a
    // member is read through it. A write that did not go through leaves the pane as it is.
    if (!detail || !done) co_return;
    if (detail->_callbacks.onDismissed) detail->_callbacks.onDismissed();
  };
  discoverFire(run(self, _actions, _candidate));
}

QWidget* DiscoverDetail::topBar() {
  const DiscoverCardState state = discoverCardState(_candidate);
  QList<QWidget*> buttons;
  // Triage needs both an open state and the right to edit; otherwise the bar holds the source
  // button alone.
  if (state.open() && _actions.rights().canEdit) {
    const Candidate candidate = _candidate;
    const DiscoverActions actions = _actions;
    buttons << new DiscoverBookmarkButton(
        state.shortlisted, [actions, candidate] { discoverFire(actions.toggleShortlist(candidate)); });
    // Capturing this is enough here because the button sits in the pane's own top bar and cannot
    // outlive it.
    buttons << new TIconButton(icons::x, QStringLiteral("Not relevant"), [this] { dismiss(); });
  }
  // Stays empty when the candidate has no source address; the button is added all the same, so the
  // bar keeps its layout.
  std::function<void()> openSource;
  if (discoverSourceUri(_candidate)) {
    const Candidate candidate = _candidate;
    const DiscoverActions actions = _actions;
    openSource = [actions, candidate] { actions.openSource(candidate); };
  }
  buttons << new TIconButton(icons::externalLink, QStringLiteral("Open the source record"), openSource);
  // Without an onBack callback the label is empty as well, so the bar never names a way back that
  // leads nowhere.
  const bool back = bool(_callbacks.onBack);
  return new TTopBar(back ? QStringLiteral("Back") : QString(), _callbacks.onBack, QStringLiteral("Discover"),
                     buttons);
}

// Builds the sections from top to bottom. One without data is not added at all, so it leaves no
// caption and no gap; the header and the library links are always there.
QWidget* DiscoverDetail::bodyContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kDetail.body);
  column->setSpacing(kDetail.sectionGap);
  const Candidate& c = _candidate;
  const DiscoverCardState state = discoverCardState(c);

  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(kDetail.headerGap);
  headerColumn->addWidget(new DiscoverBandRow(c.score()));
  headerColumn->addWidget(discoverDetailLabel(c.title(), [](const QuorvelType& type) {
    return type.serif(kDetail.titleSize,
                      {.colour = type.tokens().ink, .height = 1.25, .letterSpacing = -0.22, .weight = 600});
  }));
  if (!c.authorLine().isEmpty())
    headerColumn->addWidget(
        discoverDetailLabel(c.authorLine(), discoverDetailText(15, &QuorvelTokens::inkSecondary)));
  headerColumn->addWidget(discoverDetailLabel(discoverMeta(c), [](const QuorvelType& type) {
    return type.mono(11, {.colour = type.tokens().inkMeta});
  }));
  headerColumn->addWidget(new DiscoverChipsView(discoverChips(c, true)));
  column->addWidget(header);

  // A warning of blanks alone counts as none, and a candidate already held in the library shows
  // none either. The trimming serves the test only: the text is shown as it came.
  if (const auto warning = c.warning(); warning && !warning->trimmed().isEmpty() && !state.held) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("discoverWarning"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 14, 12);
    boxColumn->addWidget(discoverDetailLabel(QStringLiteral("Sits outside the brief"),
                                             discoverDetailText(14, &QuorvelTokens::warningInk, 600)));
    boxColumn->addWidget(discoverDetailLabel(*warning, discoverDetailText(14, &QuorvelTokens::warningInk)));
    // A plain QWidget paints its palette's window colour only with this flag on. The tint is asked
    // of the pane, since the box has no parent yet.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, QuorvelTokens::of(this).warningTint);
    box->setPalette(palette);
    column->addWidget(box);
  }

  const QList<DiscoverFactor> factors = c.factors();
  if (!factors.isEmpty()) {
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(kDetail.factorGap);
    // The name of the seed item can be looked up only once the controller has a view. Without one
    // the factor labels are made with no item name, and without a controller with an empty kind
    // too.
    const std::optional<QString> item = _controller && _controller->view()
                                            ? discoverSeedItemName(*_controller->view(), _controller->seed())
                                            : std::nullopt;
    const QString kind = _controller ? _controller->seed().seed : QString();
    for (const DiscoverFactor& factor : factors) {
      listColumn->addWidget(new DiscoverFactorView(discoverFactorLabel(factor, kind, item), factor.weight(),
                                                   factor.points(), discoverFactorDetail(factor, c)));
    }
    column->addWidget(discoverDetailSection(QStringLiteral("Why this surfaced"), list));
  }

  if (const auto passage = c.passage(); passage && !passage->isEmpty()) {
    auto* box = new QWidget;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(8);
    auto* where = discoverDetailLabel(
        c.passageWhere().value_or(QStringLiteral("Abstract")).toUpper(),
        [](const QuorvelType& type) { return discoverLabelStyle(type, type.tokens().inkMeta); }, 1);
    boxColumn->addWidget(where);
    boxColumn->addWidget(discoverDetailLabel(*passage, [](const QuorvelType& type) {
      return type.serif(15, {.colour = type.tokens().ink, .height = 1.55});
    }));
    // The matched terms hang on the passage: without a passage they are not shown, even if the
    // candidate has some. They reuse the chips view as plain chips with no sign.
    if (const QList<QString> terms = c.terms(); !terms.isEmpty()) {
      QList<DiscoverChip> pills;
      for (const QString& term : terms) pills.append({term, DiscoverChipTone::plain, DiscoverSign::none});
      boxColumn->addWidget(
          discoverDetailLabel(QStringLiteral("Matched on"), discoverDetailText(12, &QuorvelTokens::inkMeta)));
      boxColumn->addWidget(new DiscoverChipsView(pills));
    }
    column->addWidget(discoverDetailSection(QStringLiteral("Passage that matched"), box));
  }

  const QList<DiscoverLinkRow> links = c.links();
  auto* linksBox = new QWidget;
  auto* linksColumn = new QVBoxLayout(linksBox);
  linksColumn->setContentsMargins(0, 0, 0, 0);
  linksColumn->setSpacing(8);
  // Put together here rather than with discoverDetailSection(), because the caption shares its
  // line with the link count, which the stretch pushes to the right edge.
  auto* linksHeader = new QHBoxLayout;
  linksHeader->addWidget(
      new TextLabel(QStringLiteral("HOW IT TOUCHES YOUR LIBRARY"),
                    [](const QuorvelType& type) { return discoverLabelStyle(type, type.tokens().inkMeta); }));
  linksHeader->addStretch(1);
  linksHeader->addWidget(new TextLabel(discoverLinkCount(links.size()), [](const QuorvelType& type) {
    return discoverLabelStyle(type, type.tokens().inkMeta);
  }));
  linksColumn->addLayout(linksHeader);
  if (links.isEmpty()) {
    linksColumn->addWidget(discoverDetailLabel(QStringLiteral("No citation links into this library yet."),
                                               discoverDetailText(14, &QuorvelTokens::inkMeta)));
  } else {
    QList<QWidget*> rows;
    for (qsizetype i = 0; i < links.size(); ++i) {
      const DiscoverLinkRow& link = links[i];
      std::function<void()> open;
      // Only a link with a paper id of 1 or more can be opened. With no id, or an id of 0, the
      // handler stays empty and the row is there just to read.
      if (const auto paper = link.paperId(); paper && *paper >= 1) {
        const DiscoverActions actions = _actions;
        // The id is copied because the optional ends with this block, while the handler runs at a
        // later tap.
        const qint64 id = *paper;
        open = [actions, id] { actions.openPaper(id); };
      }
      TListRowOptions options;
      options.subtitle = discoverLinkKind(link);
      options.icon = link.kind() == u"co_cited" ? icons::link : icons::fileText;
      options.minHeight = 56;
      options.maxLines = 1;
      options.titleWeight = 500;
      // Each row but the last has a divider: with three links, rows 0 and 1 get one and row 2 does
      // not.
      options.divider = i + 1 < links.size();
      rows << new TListRow(link.title(), open, options);
    }
    linksColumn->addWidget(new TGroup(rows));
  }
  column->addWidget(linksBox);

  if (const auto abstract = c.abstract(); abstract && !abstract->isEmpty()) {
    column->addWidget(discoverDetailSection(
        QStringLiteral("Abstract"),
        discoverDetailLabel(*abstract, discoverDetailText(15, &QuorvelTokens::inkSecondary, 400, 1.6))));
  }
  // The scroll area stretches a short body to its own height. This takes up the spare space, so
  // the sections stay together at the top.
  column->addStretch(1);
  return content;
}

// An open candidate gets the add controls if the rights allow it, and one that is held or
// dismissed gets the ways onward or back. An open candidate without the right to add matches
// neither branch, which leaves just the bar's margins.
QWidget* DiscoverDetail::bottomBar() {
  auto* bar = new QWidget;
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(16, 10, 16, kDetail.bottomInset);
  column->setSpacing(int(kDetail.bottomGap));
  const DiscoverCardState state = discoverCardState(_candidate);
  const Candidate candidate = _candidate;
  const DiscoverActions actions = _actions;
  // Read while the bar is built, so the start or end of an add shows in these buttons after the
  // next rebuild().
  const bool adding = _controller && _controller->adding();
  const DiscoverRights rights = _actions.rights();
  if (state.open() && rights.canAdd) {
    const QString destination =
        _controller ? _controller->folderNameFor(candidate) : QStringLiteral("the library");
    std::function<void()> pick;
    // The callback is copied into the handler, which then needs nothing from the pane. With no
    // callback the row still names the destination but has no handler.
    if (_callbacks.onPickFolder) {
      auto onPick = _callbacks.onPickFolder;
      pick = [onPick, candidate] { onPick(candidate); };
    }
    TListRowOptions options;
    options.icon = icons::folder;
    options.chevron = true;
    options.minHeight = kDetail.addRow;
    options.maxLines = 1;
    column->addWidget(new TListRow(QStringLiteral("Add to ") + destination, pick, options));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    std::function<void()> add;
    std::function<void()> referenceOnly;
    if (!adding) {
      // The full text costs credits; a reference alone does not.
      if (rights.canSpend) add = [actions, candidate] { discoverFire(actions.add(candidate)); };
      referenceOnly = [actions, candidate] { discoverFire(actions.add(candidate, true)); };
    }
    buttons->addWidget(
        new DiscoverCostButton(QStringLiteral("Add"), discoverCostBadge(_actions.addCost()), add), 13);
    TButtonOptions outline;
    outline.variant = TButtonVariant::outline;
    outline.height = kDetail.bottomButton;
    outline.expand = true;
    buttons->addWidget(new TButton(QStringLiteral("Reference only"), referenceOnly, outline), 10);
    column->addLayout(buttons);
  } else if (!state.open()) {
    // Held and dismissed are tested apart because both can be true: such a candidate gets the
    // reader row and, below it, "Put it back". Opening the held copy needs no right, restoring
    // needs the right to edit.
    if (state.held) {
      auto* row = new QHBoxLayout;
      row->addWidget(discoverDetailLabel(QStringLiteral("In ") + discoverHeldFolder(candidate),
                                         discoverDetailText(14, &QuorvelTokens::inkSecondary, 500), 1),
                     1);
      TButtonOptions primary;
      primary.height = kDetail.bottomButton;
      row->addWidget(new TButton(
          QStringLiteral("Open in reader"), [actions, candidate] { actions.openInLibrary(candidate); },
          primary));
      column->addLayout(row);
    }
    if (state.dismissed && rights.canEdit) {
      TButtonOptions outline;
      outline.variant = TButtonVariant::outline;
      outline.height = kDetail.bottomButton;
      outline.expand = true;
      outline.icon = icons::undo2;
      // Calls toggleDismiss directly and not dismiss(), so onDismissed does not run and a restored
      // candidate stays on show.
      column->addWidget(new TButton(
          QStringLiteral("Put it back"),
          [actions, candidate] { discoverFire(actions.toggleDismiss(candidate)); }, outline));
    }
  }
  return bar;
}

}  // namespace quorvel::mobile

#include "moc_discover_detail.cpp"
