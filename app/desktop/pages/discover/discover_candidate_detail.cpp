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

// The detail's painted parts: each has its own block.
struct DetailPartsStyle {
  int regularWeight = 400;
  int mediumWeight = 500;
  int strongWeight = 600;
  double textSize = 13;
  double smallSize = 12;
  double monoSize = 11;
  double microSize = 10;
  double focusPen = 2;
  double radius = 8;
  // The footer's buttons.
  int footerButtonHeight = 36;
  double footerButtonText = 13;
  // A factor of the score: the label row, the bar under it, its detail.
  int factorHintWidth = 300;
  double factorLine = 20;
  double factorTrackGap = 6;
  double factorTrack = 4;
  double factorTrackRadius = 2;
  double factorDetailGap = 4;
  double factorDetailBottom = 4;
  double factorTextSlack = 2;
  double factorLabelGap = 16;
  double factorWeightGap = 10;
  // A citation link into the library.
  int linkHeight = 52;
  double linkIconLeft = 12;
  double linkIconTop = 18;
  double linkIcon = 16;
  double linkTextLeft = 38;
  double linkTextRight = 34;
  double linkTitleTop = 8;
  double linkTitleHeight = 20;
  double linkVerbTop = 28;
  double linkVerbHeight = 16;
  double linkArrowRight = 28;
  // The split Add button: the main half and the folder half.
  int splitHeight = 36;
  double splitPad = 12;
  double splitIcon = 15;
  double splitIconTop = 10.5;
  double splitIconGap = 6;
  double splitCostGap = 8;
  double splitSpinnerStroke = 2;
  QPoint splitSpinnerAt{12, 10};
  double splitDisabledOpacity = 0.6;
  double splitCostAlpha = 0.7;
  double splitRuleInset = 6;
  double splitRuleAlpha = 0.2;
  double splitFolderAlpha = 0.8;
  double splitFolderMaxWidth = 190;
  double splitFolderTextRight = 36;
  double splitChevron = 12;
  double splitChevronPad = 10;
  // The held candidate's badge.
  int badgeHeight = 34;
  double badgePad = 12;
  double badgeIconTop = 10;
  double badgeIcon = 14;
  double badgeIconGap = 6;
  double badgeTextRight = 8;
  // The band's dot and the ranking card.
  int bandDot = 6;
  double rankingInset = 8;
  double rankingRadius = 12;
  // The author line that opens to all names.
  int authorsPadX = 4;
  int authorsPadY = 2;
  int authorsMinWidth = 40;
  int authorsMeasureWidth = 10000;
};
constexpr DetailPartsStyle kPartsStyle;

// The detail pane's page: the ranking card, the header, the body, the footer.
struct DetailPageStyle {
  double readingHeight = 1.5;
  double abstractHeight = 1.55;
  double secondarySize = 12.5;
  double smallSize = 12;
  double textSize = 13;
  double monoSize = 11;
  int regularWeight = 400;
  int mediumWeight = 500;
  int strongWeight = 600;
  // How Discover ranks: a card centred in the pane.
  QMargins rankingMargins{24, 24, 24, 24};
  QMargins rankingCardMargins{32, 30, 32, 30};
  int rankingSpacing = 12;
  double rankingTitleSize = 17;
  int weightSpacing = 12;
  int rankingCardWidth = 460;
  int belowRankingStretch = 2;
  // The header: the title, the meta items, the match box and the source.
  QMargins headerMargins{28, 22, 28, 16};
  int headerSpacing = 10;
  int headerTopSpacing = 16;
  int titleSpacing = 8;
  double titleSize = 20;
  int metaGap = 14;
  int metaItemSpacing = 5;
  double metaIcon = 13;
  int authorsShown = 3;
  int rightSpacing = 8;
  double matchRadius = 8;
  int matchHeight = 32;
  QMargins matchMargins{10, 0, 12, 0};
  int matchSpacing = 6;
  double scoreSize = 13;
  int sourceHeight = 32;
  int aboveRule = 4;
  int headerBottom = 0;
  // The body: the warning, the factors, the passage, the links and the abstract.
  QMargins bodyMargins{28, 20, 28, 28};
  int bodySpacing = 10;
  int warningSpacing = 2;
  int afterWarning = 6;
  QMargins boxMargins{16, 14, 16, 14};
  int factorSpacing = 16;
  int sectionGap = 8;
  int passageSpacing = 8;
  int whereSpacing = 6;
  double passageSize = 15;
  int termsGap = 5;
  int linksTitleSpacing = 8;
  double abstractSize = 13.5;
  // The footer and its folder menu.
  QMargins footerMargins{28, 12, 28, 12};
  int footerSpacing = 8;
  double folderMenuWidth = 268;
  QPoint folderMenuOffset{0, 6};
};
constexpr DetailPageStyle kPageStyle;

StyleFn sans(double size, ColourRole colour = &QuorvelTokens::ink, int weight = kPartsStyle.regularWeight,
             std::optional<double> height = {}) {
  return [=](const QuorvelType& t) {
    return t.sans(size, {.colour = t.tokens().*colour, .height = height, .weight = weight});
  };
}

DButton* footerButton(const QString& label, Action action,
                      DButtonVariant variant = DButtonVariant::secondary) {
  auto* button = new DButton(label, std::move(action));
  button->setVariant(variant);
  button->setHeight(kPartsStyle.footerButtonHeight);
  button->setFontSize(kPartsStyle.footerButtonText);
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
  [[nodiscard]] QSize sizeHint() const override {
    return {kPartsStyle.factorHintWidth, heightForWidth(kPartsStyle.factorHintWidth)};
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override {
    const DetailPartsStyle& s = kPartsStyle;
    const double detail =
        _factor.detail().isEmpty()
            ? 0
            : measureText(_factor.detail(), detailStyle(), width).height() + s.factorDetailBottom;
    return int(std::ceil(s.factorLine + s.factorTrackGap + s.factorTrack + s.factorDetailGap + detail));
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
    const DetailPartsStyle& s = kPartsStyle;
    const auto pointsStyle = ty.mono(s.monoSize, {.colour = t.ink, .weight = s.strongWeight});
    const auto weightStyle = ty.mono(s.monoSize);
    const double pw = textWidth(points, pointsStyle) + s.factorTextSlack;
    const double ww = textWidth(weight, weightStyle) + s.factorTextSlack;
    paintText(painter, QRectF(0, 0, width() - pw - ww - s.factorLabelGap, s.factorLine), _factor.label(),
              ty.sans(s.textSize, {.weight = s.mediumWeight}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    paintText(painter, QRectF(width() - pw - ww - s.factorWeightGap, 0, ww, s.factorLine), weight,
              weightStyle, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
    paintText(painter, QRectF(width() - pw, 0, pw, s.factorLine), points, pointsStyle,
              {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
    const double trackTop = s.factorLine + s.factorTrackGap;
    const QRectF track(0, trackTop, width(), s.factorTrack);
    paintBox(painter, track, s.factorTrackRadius, t.fill);
    const double share = std::clamp(double(_factor.points()), 0.0, 100.0) / 100.0;
    if (share > 0)
      paintBox(painter, QRectF(0, trackTop, width() * share, s.factorTrack), s.factorTrackRadius, t.accent);
    if (!_factor.detail().isEmpty()) {
      const double detailTop = trackTop + s.factorTrack + s.factorDetailGap;
      paintText(painter, QRectF(0, detailTop, width(), height() - detailTop), _factor.detail(),
                detailStyle());
    }
  }

 private:
  [[nodiscard]] QuorvelTextStyle detailStyle() const {
    return type().sans(kPartsStyle.smallSize, {.colour = tokens().inkTertiary});
  }
  DiscoverFactor _factor;
};

// One citation link into the library; a click opens that paper.
class LinkRow final : public KitWidget {
 public:
  LinkRow(const DiscoverLinkRow& link, std::function<void()> onTap) : _link(link), _onTap(std::move(onTap)) {
    setFixedHeight(kPartsStyle.linkHeight);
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
    const DetailPartsStyle& s = kPartsStyle;
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, hot ? t.surface : t.canvas,
             focusShown() ? t.focusRing
             : hot        ? t.inkFaint
                          : t.fillStrong);
    const Icon icon = _link.kind() == u"co_cited" ? icons::gitCompare : icons::link;
    paintIcon(painter, QRectF(s.linkIconLeft, s.linkIconTop, s.linkIcon, s.linkIcon), icon, s.linkIcon,
              t.inkTertiary);
    const double textWidth = width() - (s.linkTextLeft + s.linkTextRight);
    paintText(painter, QRectF(s.linkTextLeft, s.linkTitleTop, textWidth, s.linkTitleHeight), _link.title(),
              ty.sans(s.textSize, {.weight = s.mediumWeight}), {.wrap = false});
    paintText(painter, QRectF(s.linkTextLeft, s.linkVerbTop, textWidth, s.linkVerbHeight),
              discoverLinkVerb(_link).toUpper(), ty.mono(s.microSize), {.wrap = false});
    paintIcon(painter, QRectF(width() - s.linkArrowRight, s.linkIconTop, s.linkIcon, s.linkIcon),
              icons::arrowRight, s.linkIcon, t.inkTertiary);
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
    setFixedHeight(kPartsStyle.splitHeight);
    setFocusPolicy(_enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(plainToolTip(tooltip));
    setAccessibleName(main ? QStringLiteral("Add") : QStringLiteral("Choose a folder"));
    setAccessibleDescription(tooltip);
    if (busy)
      _spinner = new DSpinner(kPartsStyle.splitIcon, kPartsStyle.splitSpinnerStroke, &QuorvelTokens::onAccent,
                              {}, this);
    if (_spinner) _spinner->move(kPartsStyle.splitSpinnerAt);
  }
  [[nodiscard]] QSize sizeHint() const override {
    const QuorvelType ty = type();
    const DetailPartsStyle& s = kPartsStyle;
    if (_main) {
      return {
          int(std::ceil(s.splitPad + s.splitIcon + s.splitIconGap +
                        textWidth(QStringLiteral("Add"), ty.sans(s.textSize, {.weight = s.mediumWeight})) +
                        s.splitCostGap +
                        textWidth(QString::number(_cost) + QStringLiteral(" CR"), ty.mono(s.monoSize)) +
                        s.splitPad)),
          s.splitHeight};
    }
    return {
        int(std::min(s.splitFolderMaxWidth, std::ceil(s.splitPad + textWidth(_text, ty.mono(s.monoSize)) +
                                                      s.splitIconGap + s.splitChevron + s.splitChevronPad))),
        s.splitHeight};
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
    const DetailPartsStyle& s = kPartsStyle;
    if (_main && !_enabled) painter.setOpacity(s.splitDisabledOpacity);
    const QColor fill = _enabled && isHovered() ? t.accentHover : t.accent;
    const Radii radii = _main ? Radii{s.radius, 0, 0, s.radius} : Radii{0, s.radius, s.radius, 0};
    paintBox(painter, QRectF(rect()), radii, fill);
    if (focusShown()) {
      paintBox(painter, QRectF(rect()).adjusted(1, 1, -1, -1), radii, Qt::transparent, t.focusRing,
               s.focusPen);
    }
    if (_main) {
      if (!_busy)
        paintIcon(painter, QRectF(s.splitPad, s.splitIconTop, s.splitIcon, s.splitIcon), icons::plus,
                  s.splitIcon, t.onAccent);
      const auto label = ty.sans(s.textSize, {.colour = t.onAccent, .weight = s.mediumWeight});
      const double labelWidth = textWidth(QStringLiteral("Add"), label) + 1;
      const double labelLeft = s.splitPad + s.splitIcon + s.splitIconGap;
      paintText(painter, QRectF(labelLeft, 0, labelWidth, height()), QStringLiteral("Add"), label,
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
      paintText(painter,
                QRectF(labelLeft + labelWidth + s.splitCostGap, 0,
                       width() - labelWidth - (labelLeft + s.splitCostGap), height()),
                QString::number(_cost) + QStringLiteral(" CR"),
                ty.mono(s.monoSize, {.colour = withAlpha(t.onAccent, s.splitCostAlpha)}),
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    } else {
      painter.fillRect(QRectF(0, s.splitRuleInset, 1, height() - 2 * s.splitRuleInset),
                       withAlpha(t.onAccent, s.splitRuleAlpha));
      paintText(painter, QRectF(s.splitPad, 0, width() - s.splitFolderTextRight, height()), _text,
                ty.mono(s.monoSize, {.colour = withAlpha(t.onAccent, s.splitFolderAlpha)}),
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
      paintIcon(painter,
                QRectF(width() - (s.splitChevron + s.splitChevronPad), (height() - s.splitChevron) / 2,
                       s.splitChevron, s.splitChevron),

                icons::chevronDown, s.splitChevron, t.onAccent);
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

// The folders a candidate can be added to, the target ticked and the
// service's suggestion marked; a note when the project has none.
QList<DMenuItem> folderMenuItems(const QList<DiscoverPickOption>& folders, std::optional<qint64> target,
                                 const std::optional<DiscoverFolderRef>& suggested,
                                 const std::function<void(qint64)>& pick) {
  QList<DMenuItem> items;
  for (const DiscoverPickOption& folder : folders) {
    bool ok = false;
    const qint64 id = folder.id().toLongLong(&ok);
    DMenuItem item;
    item.label = folder.name();
    item.trailing = ok && suggested && suggested->id == id ? QStringLiteral("SUGGESTED") : QString();
    item.checked = ok && target == id;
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
  return items;
}

QString heldFolderName(const Candidate& candidate) {
  if (const auto triage = candidate.triage(); triage && triage->folder()) return triage->folder()->name;
  if (const auto folder = candidate.inLibraryFolder()) return folder->name;
  return QStringLiteral("the library");
}

// The green badge of a held candidate.
class HeldBadge final : public KitWidget {
 public:
  explicit HeldBadge(QString text) : _text(std::move(text)) {
    setFixedHeight(kPartsStyle.badgeHeight);
    setAccessibleName(_text);
  }
  [[nodiscard]] QSize sizeHint() const override {
    const DetailPartsStyle& s = kPartsStyle;
    return {int(std::ceil(s.badgePad + s.badgeIcon + s.badgeIconGap + textWidth(_text, textStyle()) +
                          s.badgePad)),
            s.badgeHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const DetailPartsStyle& s = kPartsStyle;
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, t.successTint,
             t.successBorder);
    paintIcon(painter, QRectF(s.badgePad, s.badgeIconTop, s.badgeIcon, s.badgeIcon), icons::circleCheck,
              s.badgeIcon, t.success);
    const double textLeft = s.badgePad + s.badgeIcon + s.badgeIconGap;
    paintText(painter, QRectF(textLeft, 0, width() - (textLeft + s.badgeTextRight), height()), _text,
              textStyle().withColour(t.success),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }

 private:
  [[nodiscard]] QuorvelTextStyle textStyle() const {
    return type().sans(kPartsStyle.textSize, {.weight = kPartsStyle.mediumWeight});
  }
  QString _text;
};

// The band colour's dot of the match box.
class BandDot final : public KitWidget {
 public:
  explicit BandDot(QColor colour) : _colour(colour) {
    setFixedSize(kPartsStyle.bandDot, kPartsStyle.bandDot);
  }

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
    const double inset = kPartsStyle.rankingInset;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    paintShadows(painter, box, Radii::all(kPartsStyle.rankingRadius), tokens().shadows.resting);
    paintBox(painter, box, kPartsStyle.rankingRadius, tokens().surface, tokens().fillStrong);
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
  return {int(std::ceil(textWidth(shownText(), style) + 2 * kPartsStyle.authorsPadX)),
          heightForWidth(kPartsStyle.authorsMeasureWidth)};
}

int DiscoverAuthorsDisclosure::heightForWidth(int width) const {
  const auto style = type().sans(_size);
  TextOptions options;
  options.wrap = _expanded;
  const DetailPartsStyle& s = kPartsStyle;
  return int(std::ceil(
      measureText(shownText(), style, std::max(s.authorsMinWidth, width - 2 * s.authorsPadX), options)
          .height() +
      2 * s.authorsPadY));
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
  const DetailPartsStyle& s = kPartsStyle;
  const QRectF area = QRectF(rect()).adjusted(s.authorsPadX, s.authorsPadY, -s.authorsPadX, -s.authorsPadY);
  if (focusShown())
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, Qt::transparent, t.accent);
  if (hidden() > 0 && !_expanded) {
    const QString more = QStringLiteral(" +") + QString::number(hidden());
    const auto moreStyle = type().sans(_size, {.colour = t.accent, .weight = kPartsStyle.mediumWeight});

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
  const DetailPageStyle& s = kPageStyle;
  centre->setContentsMargins(s.rankingMargins);
  centre->addStretch(1);
  auto* card = new RankingCard;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(s.rankingCardMargins);
  column->setSpacing(s.rankingSpacing);
  column->addWidget(discoverCaps(QStringLiteral("How Discover ranks")));
  auto* title = new TextLabel(
      QStringLiteral("Papers this project should probably cite, and why"), [](const QuorvelType& t) {
        return t.serif(kPageStyle.rankingTitleSize, {.weight = kPageStyle.strongWeight});
      });
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  column->addWidget(
      new TextLabel(discoverRankingText(_inputs.libraryCount),
                    sans(s.textSize, &QuorvelTokens::inkSecondary, s.regularWeight, s.readingHeight)));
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
    row->setSpacing(s.weightSpacing);
    row->addWidget(new TextLabel(weight,
                                 [](const QuorvelType& t) {
                                   return t.mono(kPageStyle.monoSize, {.colour = t.tokens().ink});
                                 }),
                   0, Qt::AlignTop);
    row->addWidget(new TextLabel(text, sans(s.secondarySize, &QuorvelTokens::inkSecondary)), 1);
    column->addLayout(row);
  }
  column->addWidget(new TextLabel(
      QStringLiteral(
          "A factor with nothing to measure yet, like links before the library has papers or impact from a "
          "source that reports no citations, is left out and the others are scaled up."),
      sans(s.smallSize, &QuorvelTokens::inkTertiary)));
  column->addWidget(new TextLabel(
      QStringLiteral(
          "Pick a result on the left to see its evidence. Adding a paper costs %1 credits — processing "
          "extracts the full text so Ask and the reader can use it.")
          .arg(_inputs.addCost),
      sans(s.secondarySize, &QuorvelTokens::inkSecondary)));
  // Aligned items lose their height for width in a box layout: the card
  // takes the height its column needs at its width.
  card->setFixedWidth(s.rankingCardWidth);
  card->setFixedHeight(column->totalHeightForWidth(s.rankingCardWidth));
  centre->addWidget(card, 0, Qt::AlignHCenter);
  centre->addStretch(s.belowRankingStretch);
  return outer;
}

QWidget* DiscoverCandidateDetailPane::buildHeader(const Candidate& candidate) {
  auto* header = new DiscoverBox(&QuorvelTokens::surface, {}, 0);
  auto* rule = new DiscoverBox(&QuorvelTokens::fillStrong, {}, 0);
  auto* column = new QVBoxLayout(header);
  const DetailPageStyle& s = kPageStyle;
  column->setContentsMargins(s.headerMargins);
  column->setSpacing(s.headerSpacing);
  auto* top = new QHBoxLayout;
  top->setSpacing(s.headerTopSpacing);
  auto* left = new QVBoxLayout;
  left->setSpacing(s.titleSpacing);
  auto* title = new TextLabel(candidate.title(), [](const QuorvelType& t) {
    return t.serif(kPageStyle.titleSize, {.weight = kPageStyle.strongWeight});
  });
  title->setAccessibleRole(QAccessible::Heading);
  left->addWidget(title);
  auto* meta = new ChipFlow(s.metaGap);
  auto metaItem = [&](const Icon& icon, QWidget* view) {
    auto* item = new QWidget(meta);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(s.metaItemSpacing);
    row->addWidget(new DiscoverIcon(icon, s.metaIcon, &QuorvelTokens::inkTertiary));
    row->addWidget(view);
  };
  auto metaText = [&](const Icon& icon, const QString& text) {
    auto* label = new TextLabel(text, sans(s.textSize, &QuorvelTokens::inkSecondary));
    label->setMaxLines(1);
    label->setWrap(false);
    metaItem(icon, label);
  };
  metaItem(icons::users, new DiscoverAuthorsDisclosure(candidate.authors(), candidate.authorLine(),
                                                       s.authorsShown, s.textSize));
  if (const auto year = candidate.year()) metaText(icons::calendar, QString::number(*year));
  if (const QString venue = candidate.venue().value_or(QString()); !venue.isEmpty())
    metaText(icons::bookOpen, venue);
  metaText(icons::quote, discoverFmt(candidate.citedBy()) + QStringLiteral(" citations"));
  left->addWidget(meta);
  top->addLayout(left, 1);

  auto* right = new QHBoxLayout;
  right->setSpacing(s.rightSpacing);
  auto* match = new DiscoverBox(&QuorvelTokens::canvas, &QuorvelTokens::borderStrong, s.matchRadius);
  match->setFixedHeight(s.matchHeight);
  auto* matchRow = new QHBoxLayout(match);
  matchRow->setContentsMargins(s.matchMargins);
  matchRow->setSpacing(s.matchSpacing);
  const QColor band = discoverHexColor(candidate.bandColor(), QuorvelTokens::of(this));
  matchRow->addWidget(new BandDot(band), 0, Qt::AlignVCenter);
  matchRow->addWidget(new TextLabel(QStringLiteral("MATCH"),
                                    [](const QuorvelType& t) {
                                      return t.mono(kPageStyle.monoSize, {.colour = t.tokens().inkTertiary,
                                                                          .weight = kPageStyle.strongWeight});
                                    }),
                      0, Qt::AlignVCenter);
  matchRow->addWidget(new TextLabel(QString::number(candidate.score()),
                                    [](const QuorvelType& t) {
                                      return t.mono(
                                          kPageStyle.scoreSize,
                                          {.colour = t.tokens().ink, .weight = kPageStyle.strongWeight});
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
    source->setHeight(s.sourceHeight);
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
  column->addSpacing(s.aboveRule);
  column->addWidget(rule);
  column->setContentsMargins(s.headerMargins.left(), s.headerMargins.top(), s.headerMargins.right(),
                             s.headerBottom);
  return header;
}

QWidget* DiscoverCandidateDetailPane::buildBody(const Candidate& candidate) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  const DetailPageStyle& s = kPageStyle;
  column->setContentsMargins(s.bodyMargins);
  column->setSpacing(s.bodySpacing);
  const bool held = discoverIsHeld(candidate);
  if (const QString warning = candidate.warning().value_or(QString()); !warning.isEmpty() && !held) {
    auto* text = new QWidget;
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(s.warningSpacing);
    lines->addWidget(new TextLabel(QStringLiteral("Sits outside the brief"),
                                   sans(s.textSize, &QuorvelTokens::warningInk, s.mediumWeight)));
    lines->addWidget(new TextLabel(warning, sans(s.secondarySize, &QuorvelTokens::inkSecondary)));
    column->addWidget(new DBanner(text, false, icons::triangleAlert));
    column->addSpacing(s.afterWarning);
  }

  column->addWidget(discoverCaps(QStringLiteral("Why this surfaced")));
  auto* factors = new DiscoverBox;
  auto* factorColumn = new QVBoxLayout(factors);
  factorColumn->setContentsMargins(s.boxMargins);
  factorColumn->setSpacing(s.factorSpacing);
  for (const DiscoverFactor& factor : candidate.factors()) factorColumn->addWidget(new FactorRow(factor));
  if (candidate.factors().isEmpty()) {
    factorColumn->addWidget(new TextLabel(QStringLiteral("The service sent no factors for this match."),
                                          sans(s.smallSize, &QuorvelTokens::inkTertiary)));
  }
  column->addWidget(factors);

  if (const QString passage = candidate.passage().value_or(QString()); !passage.isEmpty()) {
    column->addSpacing(s.sectionGap);
    column->addWidget(discoverCaps(QStringLiteral("Passage that matched")));
    auto* box = new DiscoverBox;
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(s.boxMargins);
    inner->setSpacing(s.passageSpacing);
    auto* where = new QHBoxLayout;
    where->setSpacing(s.whereSpacing);
    where->addWidget(new DiscoverIcon(icons::fileText, s.metaIcon, &QuorvelTokens::inkTertiary));
    where->addWidget(new TextLabel(candidate.passageWhere().value_or(QStringLiteral("ABSTRACT")),
                                   sans(s.smallSize, &QuorvelTokens::inkTertiary)),
                     1);
    inner->addLayout(where);
    inner->addWidget(new TextLabel(passage, [](const QuorvelType& t) {
      return t.serif(kPageStyle.passageSize, {.height = kPageStyle.abstractHeight});
    }));
    if (const QList<QString> terms = candidate.terms(); !terms.isEmpty()) {
      auto* rule = new DiscoverBox(&QuorvelTokens::fillStrong, {}, 0);
      rule->setFixedHeight(1);
      inner->addWidget(rule);
      auto* flow = new ChipFlow(s.termsGap);
      auto* label =
          new TextLabel(QStringLiteral("Matched on"), sans(s.smallSize, &QuorvelTokens::ink, s.mediumWeight));
      label->setParent(flow);
      for (const QString& term : terms) new DiscoverChipView({term, {}, DiscoverChipTone::yellow}, flow);
      inner->addWidget(flow);
    }
    column->addWidget(box);
  }

  column->addSpacing(s.sectionGap);
  const QList<DiscoverLinkRow> links = candidate.links();
  auto* linksTitle = new QHBoxLayout;
  linksTitle->setSpacing(s.linksTitleSpacing);
  linksTitle->addWidget(discoverCaps(QStringLiteral("How it touches your library")));
  linksTitle->addWidget(
      new CountPill(QString::number(links.size()) +
                    (links.size() == 1 ? QStringLiteral(" link") : QStringLiteral(" links"))));
  linksTitle->addStretch(1);
  column->addLayout(linksTitle);
  if (links.isEmpty()) {
    column->addWidget(new TextLabel(QStringLiteral("No citation links into this library yet."),
                                    sans(s.smallSize, &QuorvelTokens::inkTertiary)));
  }
  const auto openPaper = _handlers.onOpenPaper;
  for (const DiscoverLinkRow& link : links) {
    const qint64 paperId = link.paperId().value_or(0);
    column->addWidget(new LinkRow(link, [openPaper, paperId] {
      if (openPaper) openPaper(paperId);
    }));
  }

  if (const QString abstract = candidate.abstract().value_or(QString()); !abstract.isEmpty()) {
    column->addSpacing(s.sectionGap);
    column->addWidget(discoverCaps(QStringLiteral("Abstract")));
    column->addWidget(new TextLabel(
        abstract, sans(s.abstractSize, &QuorvelTokens::inkSecondary, s.regularWeight, s.abstractHeight)));
  }
  column->addStretch(1);
  return body;
}

QWidget* DiscoverCandidateDetailPane::buildFooter(const Candidate& candidate) {
  auto* footer = new DiscoverBulkBar;
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(kPageStyle.footerMargins);
  row->setSpacing(kPageStyle.footerSpacing);
  const bool held = discoverIsHeld(candidate);
  const bool dismissed = discoverIsDismissed(candidate);
  const bool shortlisted = discoverIsShortlisted(candidate);
  const auto paperId = candidate.paperId();
  auto* group = new ChipFlow(kPageStyle.footerSpacing);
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
      const QList<DMenuItem> items = folderMenuItems(_inputs.folders, _inputs.targetFolderId,
                                                     candidate.suggestedFolder(), _handlers.onPickFolder);
      DMenuOptions options;
      options.title = QStringLiteral("Add to folder");
      options.width = kPageStyle.folderMenuWidth;
      options.checkable = true;
      options.alignmentOffset = kPageStyle.folderMenuOffset;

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
