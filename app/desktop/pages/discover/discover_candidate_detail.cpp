#include "desktop/pages/discover/discover_candidate_detail.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/discover/discover_chips.h"
#include "desktop/pages/discover/discover_layout.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_overlays.h"
#include "features/discover/discover_filters.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

StyleFn sans(double size, ColourRole colour = &QuorvelTokens::ink, int weight = 400,
             std::optional<double> height = {}) {
  return [=](const QuorvelType& t) {
    return t.sans(size, {.colour = t.tokens().*colour, .height = height, .weight = weight});
  };
}

DButton* footerButton(const QString& label, Action action,
                      DButtonVariant variant = DButtonVariant::secondary) {
  auto* button = new DButton(label, std::move(action));
  button->setVariant(variant);
  button->setHeight(36);
  button->setFontSize(13);
  return button;
}

// One factor of the score: label, weight and points, a bar and the detail.
class FactorRow final : public KitWidget {
 public:
  explicit FactorRow(const DiscoverFactor& factor) : _factor(factor) {
    setAccessibleName(QStringLiteral("%1, weight %2, %3 points")
                          .arg(factor.label())
                          .arg(factor.weight(), 0, 'f', 2)
                          .arg(factor.points()));
  }
  [[nodiscard]] QSize sizeHint() const override { return {300, heightForWidth(300)}; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override {
    const double detail =
        _factor.detail().isEmpty() ? 0 : measureText(_factor.detail(), detailStyle(), width).height() + 4;
    return int(std::ceil(20 + 6 + 4 + 4 + detail));
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QuorvelType ty = type();
    const QString points = QString::number(_factor.points());
    const QString weight = QStringLiteral("w ") + QString::number(_factor.weight(), 'f', 2);
    const auto pointsStyle = ty.mono(11, {.colour = t.ink, .weight = 600});
    const auto weightStyle = ty.mono(11);
    const double pw = textWidth(points, pointsStyle) + 2;
    const double ww = textWidth(weight, weightStyle) + 2;
    paintText(painter, QRectF(0, 0, width() - pw - ww - 16, 20), _factor.label(),
              ty.sans(13, {.weight = 500}), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    paintText(painter, QRectF(width() - pw - ww - 10, 0, ww, 20), weight, weightStyle,
              {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
    paintText(painter, QRectF(width() - pw, 0, pw, 20), points, pointsStyle,
              {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
    const QRectF track(0, 26, width(), 4);
    paintBox(painter, track, 2, t.fill);
    const double share = std::clamp(double(_factor.points()), 0.0, 100.0) / 100.0;
    if (share > 0) paintBox(painter, QRectF(0, 26, width() * share, 4), 2, t.accent);
    if (!_factor.detail().isEmpty()) {
      paintText(painter, QRectF(0, 34, width(), height() - 34), _factor.detail(), detailStyle());
    }
  }

 private:
  [[nodiscard]] QuorvelTextStyle detailStyle() const {
    return type().sans(12, {.colour = tokens().inkTertiary});
  }
  DiscoverFactor _factor;
};

// One citation link into the library; a click opens that paper.
class LinkRow final : public KitWidget {
 public:
  LinkRow(const DiscoverLinkRow& link, std::function<void()> onTap) : _link(link), _onTap(std::move(onTap)) {
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(discoverLinkVerb(link) + QStringLiteral(": ") + link.title());
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Link; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString&) override { runAction(_onTap); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QuorvelType ty = type();
    const bool hot = isHovered() || focusShown();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, hot ? t.surface : t.canvas,
             focusShown() ? t.focusRing
             : hot        ? t.inkFaint
                          : t.fillStrong);
    const Icon icon = _link.kind() == u"co_cited" ? icons::gitCompare : icons::link;
    paintIcon(painter, QRectF(12, 18, 16, 16), icon, 16, t.inkTertiary);
    paintText(painter, QRectF(38, 8, width() - 72, 20), _link.title(), ty.sans(13, {.weight = 500}),
              {.wrap = false});
    paintText(painter, QRectF(38, 28, width() - 72, 16), discoverLinkVerb(_link).toUpper(), ty.mono(10),
              {.wrap = false});
    paintIcon(painter, QRectF(width() - 28, 18, 16, 16), icons::arrowRight, 16, t.inkTertiary);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) runAction(_onTap);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      runAction(_onTap);
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  DiscoverLinkRow _link;
  std::function<void()> _onTap;
};

// The add split button: the main part adds, the folder part opens the folder menu.
class AddSplitPart final : public KitWidget {
 public:
  AddSplitPart(bool main, QString text, QString tooltip, bool enabled, bool busy, qint64 cost,
               std::function<void()> onTap)
      : _main(main),
        _text(std::move(text)),
        _enabled(enabled),
        _busy(busy),
        _cost(cost),
        _onTap(std::move(onTap)) {
    setFixedHeight(36);
    setFocusPolicy(_enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(plainToolTip(tooltip));
    setAccessibleName(main ? QStringLiteral("Add") : QStringLiteral("Choose a folder"));
    setAccessibleDescription(tooltip);
    if (busy) _spinner = new DSpinner(15, 2, &QuorvelTokens::onAccent, {}, this);
    if (_spinner) _spinner->move(12, 10);
  }
  [[nodiscard]] QSize sizeHint() const override {
    const QuorvelType ty = type();
    if (_main) {
      return {int(std::ceil(12 + 15 + 6 + textWidth(QStringLiteral("Add"), ty.sans(13, {.weight = 500})) + 8 +
                            textWidth(QString::number(_cost) + QStringLiteral(" CR"), ty.mono(11)) + 12)),
              36};
    }
    return {int(std::min(190.0, std::ceil(12 + textWidth(_text, ty.mono(11)) + 6 + 12 + 10))), 36};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.disabled = !_enabled;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(_enabled); }
  void doAccessibleAction(const QString&) override { tap(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QuorvelType ty = type();
    if (_main && !_enabled) painter.setOpacity(0.6);
    const QColor fill = _enabled && isHovered() ? t.accentHover : t.accent;
    const Radii radii = _main ? Radii{8, 0, 0, 8} : Radii{0, 8, 8, 0};
    paintBox(painter, QRectF(rect()), radii, fill);
    if (focusShown()) {
      paintBox(painter, QRectF(rect()).adjusted(1, 1, -1, -1), radii, Qt::transparent, t.focusRing, 2);
    }
    if (_main) {
      if (!_busy) paintIcon(painter, QRectF(12, 10.5, 15, 15), icons::plus, 15, t.onAccent);
      const auto label = ty.sans(13, {.colour = t.onAccent, .weight = 500});
      const double labelWidth = textWidth(QStringLiteral("Add"), label) + 1;
      paintText(painter, QRectF(33, 0, labelWidth, height()), QStringLiteral("Add"), label,
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
      paintText(painter, QRectF(33 + labelWidth + 8, 0, width() - labelWidth - 41, height()),
                QString::number(_cost) + QStringLiteral(" CR"),
                ty.mono(11, {.colour = withAlpha(t.onAccent, 0.7)}),
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    } else {
      painter.fillRect(QRectF(0, 6, 1, height() - 12), withAlpha(t.onAccent, 0.2));
      paintText(painter, QRectF(12, 0, width() - 36, height()), _text,
                ty.mono(11, {.colour = withAlpha(t.onAccent, 0.8)}),
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
      paintIcon(painter, QRectF(width() - 22, 12, 12, 12), icons::chevronDown, 12, t.onAccent);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      tap();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  void tap() {
    if (_enabled) runAction(_onTap);
  }
  bool _main;
  QString _text;
  bool _enabled, _busy;
  qint64 _cost;
  std::function<void()> _onTap;
  DSpinner* _spinner = nullptr;
};

QString heldFolderName(const Candidate& candidate) {
  if (const auto triage = candidate.triage(); triage && triage->folder()) return triage->folder()->name;
  if (const auto folder = candidate.inLibraryFolder()) return folder->name;
  return QStringLiteral("the library");
}

// The green badge of a held candidate.
class HeldBadge final : public KitWidget {
 public:
  explicit HeldBadge(QString text) : _text(std::move(text)) {
    setFixedHeight(34);
    setAccessibleName(_text);
  }
  [[nodiscard]] QSize sizeHint() const override {
    return {int(std::ceil(12 + 14 + 6 + textWidth(_text, type().sans(13, {.weight = 500})) + 12)), 34};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.successTint, t.successBorder);
    paintIcon(painter, QRectF(12, 10, 14, 14), icons::circleCheck, 14, t.success);
    paintText(painter, QRectF(32, 0, width() - 40, height()), _text,
              type().sans(13, {.colour = t.success, .weight = 500}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }

 private:
  QString _text;
};

// The band colour's dot of the match box.
class BandDot final : public KitWidget {
 public:
  explicit BandDot(QColor colour) : _colour(colour) { setFixedSize(6, 6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_colour);
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  QColor _colour;
};

// A sunken card at most 460 wide.
class RankingCard final : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
    paintShadows(painter, box, Radii::all(12), tokens().shadows.resting);
    paintBox(painter, box, 12, tokens().surface, tokens().fillStrong);
  }
};

}  // namespace

QString discoverRankingText(qint64 libraryCount) {
  const QString papers =
      libraryCount == 1 ? QStringLiteral("paper") : QString::number(libraryCount) + QStringLiteral(" papers");
  return QStringLiteral("Discover reads the brief, the ") + papers +
         QStringLiteral(
             " already here and the citations around them, then scores everything it can reach. Every "
             "result carries its reasoning, so you can judge the match instead of trusting a number.");
}

QString discoverTargetFolderName(const QList<DiscoverPickOption>& folders, std::optional<qint64> folderId) {
  if (!folderId) return QStringLiteral("the library");
  for (const DiscoverPickOption& folder : folders) {
    bool ok = false;
    if (folder.id().toLongLong(&ok) == *folderId && ok) return folder.name();
  }
  return QStringLiteral("the library");
}

// ---- Authors

DiscoverAuthorsDisclosure::DiscoverAuthorsDisclosure(QList<QString> authors, QString fallback,
                                                     int collapsedLimit, double size, QWidget* parent)
    : KitWidget(parent),
      _authors(std::move(authors)),
      _fallback(std::move(fallback)),
      _limit(collapsedLimit),
      _size(size) {
  if (hidden() > 0) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }
  setToolTip(plainToolTip(_authors.isEmpty() ? _fallback : allNames()));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString DiscoverAuthorsDisclosure::allNames() const {
  return QStringList(_authors).join(QStringLiteral(", "));
}

QString DiscoverAuthorsDisclosure::shownText() const {
  if (hidden() <= 0) return _authors.isEmpty() ? _fallback : allNames();
  if (_expanded) return allNames();
  return QStringList(_authors.mid(0, _limit)).join(QStringLiteral(", ")) + QStringLiteral(" +") +
         QString::number(hidden());
}

void DiscoverAuthorsDisclosure::toggle() {
  if (hidden() <= 0) return;
  _expanded = !_expanded;
  updateGeometry();
  update();
}

QSize DiscoverAuthorsDisclosure::sizeHint() const {
  const auto style = type().sans(_size, {.colour = tokens().inkSecondary});
  return {int(std::ceil(textWidth(shownText(), style) + 8)), heightForWidth(10000)};
}

int DiscoverAuthorsDisclosure::heightForWidth(int width) const {
  const auto style = type().sans(_size);
  TextOptions options;
  options.wrap = _expanded;
  return int(std::ceil(measureText(shownText(), style, std::max(40, width - 8), options).height() + 4));
}

QAccessible::Role DiscoverAuthorsDisclosure::accessibleRole() const {
  return hidden() > 0 ? QAccessible::Button : QAccessible::StaticText;
}

QAccessible::State DiscoverAuthorsDisclosure::accessibleState() const {
  QAccessible::State state;
  if (hidden() > 0) state.expanded = _expanded, state.collapsed = !_expanded, state.expandable = true;
  return state;
}

QString DiscoverAuthorsDisclosure::accessibleFallbackName() const {
  if (hidden() <= 0) return shownText();
  if (_expanded) return QStringLiteral("Show fewer authors: ") + allNames();
  return QStringLiteral("Show all %1 authors: ").arg(_authors.size()) + allNames();
}

void DiscoverAuthorsDisclosure::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QColor ink = hidden() > 0 && isHovered() ? t.accent : t.inkSecondary;
  const auto style = type().sans(_size, {.colour = ink});
  const QRectF area = QRectF(rect()).adjusted(4, 2, -4, -2);
  if (focusShown())
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, Qt::transparent, t.accent);
  if (hidden() > 0 && !_expanded) {
    const QString more = QStringLiteral(" +") + QString::number(hidden());
    const auto moreStyle = type().sans(_size, {.colour = t.accent, .weight = 500});
    const double moreWidth = textWidth(more, moreStyle) + 1;
    const QString first = QStringList(_authors.mid(0, _limit)).join(QStringLiteral(", "));
    const double firstWidth = std::min(area.width() - moreWidth, textWidth(first, style) + 1);
    paintText(painter, QRectF(area.left(), area.top(), firstWidth, area.height()), first, style,
              {.wrap = false});
    paintText(painter, QRectF(area.left() + firstWidth, area.top(), moreWidth, area.height()), more,
              moreStyle, {.wrap = false});
    return;
  }
  paintText(painter, area, shownText(), style, {.wrap = _expanded});
}

void DiscoverAuthorsDisclosure::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

void DiscoverAuthorsDisclosure::keyPressEvent(QKeyEvent* event) {
  if (hidden() > 0 &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    toggle();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// ---- The pane

DiscoverCandidateDetailPane::DiscoverCandidateDetailPane(DiscoverDetailInputs inputs,
                                                         DiscoverDetailHandlers handlers, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _handlers(std::move(handlers)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!_inputs.candidate) {
    column->addWidget(buildHowItRanks(), 1);
    return;
  }
  const Candidate& candidate = *_inputs.candidate;
  setAccessibleName(candidate.title());
  column->addWidget(buildHeader(candidate));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(buildBody(candidate));
  column->addWidget(scroll, 1);
  column->addWidget(buildFooter(candidate));
}

DiscoverCandidateDetailPane::~DiscoverCandidateDetailPane() = default;

void DiscoverCandidateDetailPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  painter.fillRect(rect(), _inputs.candidate ? t.surface : t.canvas);
}

QWidget* DiscoverCandidateDetailPane::buildHowItRanks() {
  auto* outer = new QWidget;
  auto* centre = new QVBoxLayout(outer);
  centre->setContentsMargins(24, 24, 24, 24);
  centre->addStretch(1);
  auto* card = new RankingCard;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(32, 30, 32, 30);
  column->setSpacing(12);
  column->addWidget(discoverCaps(QStringLiteral("How Discover ranks")));
  auto* title = new TextLabel(QStringLiteral("Papers this project should probably cite, and why"),
                              [](const QuorvelType& t) { return t.serif(17, {.weight = 600}); });
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  column->addWidget(new TextLabel(discoverRankingText(_inputs.libraryCount),
                                  sans(13, &QuorvelTokens::inkSecondary, 400, 1.5)));
  const QList<std::pair<QString, QString>> weights = {
      {QStringLiteral("0.50"),
       QStringLiteral(
           "How closely it matches the brief, paper, folder, reading history, citation pattern, trend or "
           "question")},
      {QStringLiteral("0.20"),
       QStringLiteral("How many citation links it has into the papers you already hold")},
      {QStringLiteral("0.20"), QStringLiteral("Citation impact, discounted for venue inflation")},
      {QStringLiteral("0.10"), QStringLiteral("Recency, softened so foundational work still surfaces")},
  };
  for (const auto& [weight, text] : weights) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(
        new TextLabel(weight, [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().ink}); }), 0,
        Qt::AlignTop);
    row->addWidget(new TextLabel(text, sans(12.5, &QuorvelTokens::inkSecondary)), 1);
    column->addLayout(row);
  }
  column->addWidget(new TextLabel(
      QStringLiteral(
          "A factor with nothing to measure yet, like links before the library has papers or impact from a "
          "source that reports no citations, is left out and the others are scaled up."),
      sans(12, &QuorvelTokens::inkTertiary)));
  column->addWidget(new TextLabel(
      QStringLiteral(
          "Pick a result on the left to see its evidence. Adding a paper costs %1 credits — processing "
          "extracts the full text so Ask and the reader can use it.")
          .arg(_inputs.addCost),
      sans(12.5, &QuorvelTokens::inkSecondary)));
  // Aligned items lose their height for width in a box layout: the card
  // takes the height its column needs at its width.
  card->setFixedWidth(460);
  card->setFixedHeight(column->totalHeightForWidth(460));
  centre->addWidget(card, 0, Qt::AlignHCenter);
  centre->addStretch(2);
  return outer;
}

QWidget* DiscoverCandidateDetailPane::buildHeader(const Candidate& candidate) {
  auto* header = new DiscoverBox(&QuorvelTokens::surface, {}, 0);
  auto* rule = new DiscoverBox(&QuorvelTokens::fillStrong, {}, 0);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(28, 22, 28, 16);
  column->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  auto* title =
      new TextLabel(candidate.title(), [](const QuorvelType& t) { return t.serif(20, {.weight = 600}); });
  title->setAccessibleRole(QAccessible::Heading);
  left->addWidget(title);
  auto* meta = new ChipFlow(14);
  auto metaItem = [&](const Icon& icon, QWidget* view) {
    auto* item = new QWidget(meta);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new DiscoverIcon(icon, 13, &QuorvelTokens::inkTertiary));
    row->addWidget(view);
  };
  auto metaText = [&](const Icon& icon, const QString& text) {
    auto* label = new TextLabel(text, sans(13, &QuorvelTokens::inkSecondary));
    label->setMaxLines(1);
    label->setWrap(false);
    metaItem(icon, label);
  };
  metaItem(icons::users, new DiscoverAuthorsDisclosure(candidate.authors(), candidate.authorLine(), 3, 13));
  if (const auto year = candidate.year()) metaText(icons::calendar, QString::number(*year));
  if (const QString venue = candidate.venue().value_or(QString()); !venue.isEmpty())
    metaText(icons::bookOpen, venue);
  metaText(icons::quote, discoverFmt(candidate.citedBy()) + QStringLiteral(" citations"));
  left->addWidget(meta);
  top->addLayout(left, 1);

  auto* right = new QHBoxLayout;
  right->setSpacing(8);
  auto* match = new DiscoverBox(&QuorvelTokens::canvas, &QuorvelTokens::borderStrong, 8);
  match->setFixedHeight(32);
  auto* matchRow = new QHBoxLayout(match);
  matchRow->setContentsMargins(10, 0, 12, 0);
  matchRow->setSpacing(6);
  const QColor band = discoverHexColor(candidate.bandColor(), QuorvelTokens::of(this));
  matchRow->addWidget(new BandDot(band), 0, Qt::AlignVCenter);
  matchRow->addWidget(new TextLabel(QStringLiteral("MATCH"),
                                    [](const QuorvelType& t) {
                                      return t.mono(11, {.colour = t.tokens().inkTertiary, .weight = 600});
                                    }),
                      0, Qt::AlignVCenter);
  matchRow->addWidget(new TextLabel(QString::number(candidate.score()),
                                    [](const QuorvelType& t) {
                                      return t.mono(13, {.colour = t.tokens().ink, .weight = 600});
                                    }),
                      0, Qt::AlignVCenter);
  match->setAccessibleName(QStringLiteral("Match %1").arg(candidate.score()));
  right->addWidget(match, 0, Qt::AlignTop);
  if (const QString url = candidate.sourceUrl().value_or(QString()); !url.isEmpty()) {
    const QString name = candidate.sourceName();
    const auto open = _handlers.onOpenSource;
    auto* source = new DButton(name.isEmpty() ? QStringLiteral("Source") : name, [open, url] {
      if (open) open(url);
    });
    source->setHeight(32);
    source->setTrailingIcon(icons::externalLink);
    source->setTooltip(QStringLiteral("Open the record at ") + name);
    right->addWidget(source, 0, Qt::AlignTop);
  }
  top->addLayout(right);
  column->addLayout(top);

  QList<DiscoverChip> chips = discoverChipsFor(candidate);
  if (const auto open = candidate.openAccess()) {
    chips.append(*open ? DiscoverChip{QStringLiteral("Open access"), icons::lock, DiscoverChipTone::teal}
                       : DiscoverChip{QStringLiteral("Paywalled"), icons::lock, DiscoverChipTone::yellow});
  }
  column->addWidget(new DiscoverChipsRow(chips));
  // The divider under the header.
  rule->setParent(header);
  rule->setFixedHeight(1);
  column->addSpacing(4);
  column->addWidget(rule);
  column->setContentsMargins(28, 22, 28, 0);
  return header;
}

QWidget* DiscoverCandidateDetailPane::buildBody(const Candidate& candidate) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(28, 20, 28, 28);
  column->setSpacing(10);
  const bool held = discoverIsHeld(candidate);
  if (const QString warning = candidate.warning().value_or(QString()); !warning.isEmpty() && !held) {
    auto* text = new QWidget;
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(
        new TextLabel(QStringLiteral("Sits outside the brief"), sans(13, &QuorvelTokens::warningInk, 500)));
    lines->addWidget(new TextLabel(warning, sans(12.5, &QuorvelTokens::inkSecondary)));
    column->addWidget(new DBanner(text, false, icons::triangleAlert));
    column->addSpacing(6);
  }

  column->addWidget(discoverCaps(QStringLiteral("Why this surfaced")));
  auto* factors = new DiscoverBox;
  auto* factorColumn = new QVBoxLayout(factors);
  factorColumn->setContentsMargins(16, 14, 16, 14);
  factorColumn->setSpacing(16);
  for (const DiscoverFactor& factor : candidate.factors()) factorColumn->addWidget(new FactorRow(factor));
  if (candidate.factors().isEmpty()) {
    factorColumn->addWidget(new TextLabel(QStringLiteral("The service sent no factors for this match."),
                                          sans(12, &QuorvelTokens::inkTertiary)));
  }
  column->addWidget(factors);

  if (const QString passage = candidate.passage().value_or(QString()); !passage.isEmpty()) {
    column->addSpacing(8);
    column->addWidget(discoverCaps(QStringLiteral("Passage that matched")));
    auto* box = new DiscoverBox;
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(8);
    auto* where = new QHBoxLayout;
    where->setSpacing(6);
    where->addWidget(new DiscoverIcon(icons::fileText, 13, &QuorvelTokens::inkTertiary));
    where->addWidget(new TextLabel(candidate.passageWhere().value_or(QStringLiteral("ABSTRACT")),
                                   sans(12, &QuorvelTokens::inkTertiary)),
                     1);
    inner->addLayout(where);
    inner->addWidget(
        new TextLabel(passage, [](const QuorvelType& t) { return t.serif(15, {.height = 1.55}); }));
    if (const QList<QString> terms = candidate.terms(); !terms.isEmpty()) {
      auto* rule = new DiscoverBox(&QuorvelTokens::fillStrong, {}, 0);
      rule->setFixedHeight(1);
      inner->addWidget(rule);
      auto* flow = new ChipFlow(5);
      auto* label = new TextLabel(QStringLiteral("Matched on"), sans(12, &QuorvelTokens::ink, 500));
      label->setParent(flow);
      for (const QString& term : terms) new DiscoverChipView({term, {}, DiscoverChipTone::yellow}, flow);
      inner->addWidget(flow);
    }
    column->addWidget(box);
  }

  column->addSpacing(8);
  const QList<DiscoverLinkRow> links = candidate.links();
  auto* linksTitle = new QHBoxLayout;
  linksTitle->setSpacing(8);
  linksTitle->addWidget(discoverCaps(QStringLiteral("How it touches your library")));
  linksTitle->addWidget(
      new CountPill(QString::number(links.size()) +
                    (links.size() == 1 ? QStringLiteral(" link") : QStringLiteral(" links"))));
  linksTitle->addStretch(1);
  column->addLayout(linksTitle);
  if (links.isEmpty()) {
    column->addWidget(new TextLabel(QStringLiteral("No citation links into this library yet."),
                                    sans(12, &QuorvelTokens::inkTertiary)));
  }
  const auto openPaper = _handlers.onOpenPaper;
  for (const DiscoverLinkRow& link : links) {
    const qint64 paperId = link.paperId().value_or(0);
    column->addWidget(new LinkRow(link, [openPaper, paperId] {
      if (openPaper) openPaper(paperId);
    }));
  }

  if (const QString abstract = candidate.abstract().value_or(QString()); !abstract.isEmpty()) {
    column->addSpacing(8);
    column->addWidget(discoverCaps(QStringLiteral("Abstract")));
    column->addWidget(new TextLabel(abstract, sans(13.5, &QuorvelTokens::inkSecondary, 400, 1.55)));
  }
  column->addStretch(1);
  return body;
}

QWidget* DiscoverCandidateDetailPane::buildFooter(const Candidate& candidate) {
  auto* footer = new DiscoverBulkBar;
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(28, 12, 28, 12);
  row->setSpacing(8);
  const bool held = discoverIsHeld(candidate);
  const bool dismissed = discoverIsDismissed(candidate);
  const bool shortlisted = discoverIsShortlisted(candidate);
  const auto paperId = candidate.paperId();
  auto* group = new ChipFlow(8);
  if (held) {
    auto* badge = new HeldBadge(QStringLiteral("In ") + heldFolderName(candidate));
    badge->setParent(group);
    if (paperId) {
      const auto open = _handlers.onOpenReader;
      const qint64 id = *paperId;
      footerButton(QStringLiteral("Open in reader"), [open, id] {
        if (open) open(id);
      })->setParent(group);
    }
    footerButton(QStringLiteral("Cite in draft"), _handlers.onCiteInDraft)->setParent(group);
  } else if (_inputs.canAdd || _inputs.canEdit) {
    if (_inputs.canAdd && !dismissed) {
      const bool enabled = _inputs.canSpend && !_inputs.adding;
      const QString target = discoverTargetFolderName(_inputs.folders, _inputs.targetFolderId);
      const QString tooltip =
          _inputs.canSpend
              ? QStringLiteral("Add to %1 · %2 credits").arg(target).arg(_inputs.addCost)
              : QStringLiteral(
                    "Adding processes the paper on the owner’s credits, which your role cannot spend");
      auto* split = new QWidget(group);
      auto* splitRow = new QHBoxLayout(split);
      splitRow->setContentsMargins(0, 0, 0, 0);
      splitRow->setSpacing(0);
      splitRow->addWidget(
          new AddSplitPart(true, {}, tooltip, enabled, _inputs.adding, _inputs.addCost, _handlers.onAdd));
      QList<DMenuItem> items;
      const auto suggested = candidate.suggestedFolder();
      const auto pick = _handlers.onPickFolder;
      for (const DiscoverPickOption& folder : _inputs.folders) {
        bool ok = false;
        const qint64 id = folder.id().toLongLong(&ok);
        DMenuItem item;
        item.label = folder.name();
        item.trailing = ok && suggested && suggested->id == id ? QStringLiteral("SUGGESTED") : QString();
        item.checked = ok && _inputs.targetFolderId == id;
        if (ok) {
          item.onSelected = [pick, id] {
            if (pick) pick(id);
          };
        }
        items.append(item);
      }
      if (items.isEmpty()) {
        DMenuItem none;
        none.label = QStringLiteral("No folders yet — it lands at Home.");
        none.enabled = false;
        items.append(none);
      }
      DMenuOptions options;
      options.title = QStringLiteral("Add to folder");
      options.width = 268;
      options.checkable = true;
      options.alignmentOffset = QPoint(0, 6);
      _folderMenu = new DMenu(items, options, this);
      QPointer<DMenu> menu(_folderMenu);
      QPointer<QWidget> anchor(split);
      splitRow->addWidget(
          new AddSplitPart(false, target, QStringLiteral("Choose a folder"), true, false, 0, [menu, anchor] {
            if (menu && anchor) menu->toggle(anchor);
          }));
      auto* reference = footerButton(QStringLiteral("Reference only"),
                                     _inputs.adding ? Action() : _handlers.onAddReference);
      reference->setTooltip(QStringLiteral("Save the reference now and process the full text later"));
      reference->setParent(group);
    }
    if (_inputs.canEdit && !dismissed) {
      auto* shortlist = footerButton(
          shortlisted ? QStringLiteral("Shortlisted") : QStringLiteral("Shortlist"), _handlers.onShortlist,
          shortlisted ? DButtonVariant::primary : DButtonVariant::secondary);
      shortlist->setIcon(icons::bookmark);
      shortlist->setTooltip(shortlisted
                                ? QStringLiteral("Remove from shortlist")
                                : QStringLiteral("Keep it on the shortlist without spending credits"));
      shortlist->setParent(group);
    }
  }
  row->addWidget(group, 1);
  if (!held && _inputs.canEdit && !dismissed) {
    auto* dismiss = footerButton(QStringLiteral("Not relevant"), _handlers.onDismiss, DButtonVariant::ghost);
    dismiss->setForeground(&QuorvelTokens::inkSecondary);
    dismiss->setTooltip(QStringLiteral("Not relevant — hide it from this project"));
    row->addWidget(dismiss, 0, Qt::AlignTop);
  } else if (_inputs.canEdit && dismissed) {
    auto* putBack = footerButton(QStringLiteral("Put it back"), _handlers.onPutBack);
    putBack->setIcon(icons::refreshCw);
    row->addWidget(putBack, 0, Qt::AlignTop);
  }
  return footer;
}

}  // namespace quorvel
