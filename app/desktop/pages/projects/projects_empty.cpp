/*
 * Builds and paints what stands in for project cards: numbered first steps, the empty state, a
 * load error, a loading skeleton and a dashed create tile. Sizes come from one style constant,
 * while colours and fonts are read from the theme tokens in paint events or in the callbacks given
 * to labels. The empty state and the error are column layouts of child widgets, whereas the
 * skeleton and the tile draw their whole content from their own rectangle. The steps view has no
 * layout: it measures its boxes for a width and places them on resize, so its height sum and its
 * placement have to agree. Actions arrive through constructors and end up in a button or in the
 * tile.
 */
#include "desktop/pages/projects/projects_empty.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "design/paint.h"
#include "desktop/widgets/tag_chip.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

struct EmptyStyle {
  double radius = 14;
  int padding = 32;
  double iconTile = 44;
  int stepGap = 12;
  int stepsMaxWidth = 680;
  double stepBadge = 22;
  // Serves as the exact card height, not just a minimum: the skeleton's size hint and its painted
  // rectangles both use it.
  double skeletonMinHeight = 176;
  int skeletonGap = 16;
  int skeletonListGap = 14;
  // The icon tile over the empty state.
  double iconTileRadius = 12;
  double iconTileIcon = 20;
  // A numbered step: its badge at the left, its title and text.
  int stepInset = 14;
  int stepBadgeGap = 10;
  int stepMargin = 12;
  int stepLineSpacing = 2;
  double stepRadius = 10;
  double stepTitleSize = 13;
  double stepTextSize = 12;
  double stepTextHeight = 1.4;
  double stepNumberSize = 11;
  double dashLength = 5;
  double dashGap = 4;
  // The empty state's column.
  int paddingExtraY = 8;
  int columnSpacing = 10;
  double titleSize = 22;
  int titleWeight = 500;
  double textSize = 13;
  double textHeight = 1.5;
  int textMaxWidth = 520;
  int beforeSteps = 8;
  int beforeAction = 6;
  // The load error.
  QMargins errorMargins{24, 40, 24, 40};
  int errorSpacing = 8;
  double errorTitleSize = 15;
  // The skeleton: three cards, each with a tile and three bars.
  int skeletonHintWidth = 600;
  int skeletonCards = 3;
  double skeletonRadius = 12;
  double skeletonInset = 18;
  double skeletonTile = 40;
  double skeletonTileRadius = 10;
  // The bar tops count from the card's inset top, not from the bar above. The 40 high tile is
  // followed by the name at 56 to 68, the long line at 78 to 88 and the short line at 96 to 106,
  // which fits the 140 left of a 176 card after two insets of 18.
  double skeletonNameTop = 56;
  double skeletonNameWidth = 140;
  double skeletonNameHeight = 12;
  double skeletonNameRadius = 6;
  double skeletonLineTop = 78;
  double skeletonShortLineTop = 96;
  double skeletonShortLineWidth = 170;
  double skeletonLineHeight = 10;
  double skeletonLineRadius = 5;
  // The new project tile.
  double tileRadius = 12;
  double tileRingSpread = 3;
  double tileRingAlpha = 0.5;
  int tileMinHeight = 196;
  double tileBadge = 36;
  double tileBadgeRise = 18;
  double tileIcon = 18;
  double tileLabelGap = 12;
  double tileLabelHeight = 20;
  // Measured from the badge's bottom, like the label gap, so it has to clear the label too: 12 of
  // gap and 20 of label leave 2 before the caption at 34.
  double tileCaptionGap = 34;
  double tileCaptionHeight = 18;
  double tileLabelSize = 14;
  double tileCaptionSize = 12;
};
// At namespace scope the label callbacks can read it without a capture. That is why they name it
// in full rather than use the local alias s.
constexpr EmptyStyle kEmptyStyle;

// An icon in a rounded tile, heading an empty state.
class IconTile final : public KitWidget {
 public:
  IconTile(const Icon& icon, QWidget* parent) : KitWidget(parent), _icon(icon) {
    setFixedSize(int(kEmptyStyle.iconTile), int(kEmptyStyle.iconTile));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), kEmptyStyle.iconTileRadius, tokens().fill, tokens().border);
    paintIcon(painter, QRectF(rect()), _icon, kEmptyStyle.iconTileIcon, tokens().inkSecondary);
  }

 private:
  Icon _icon;
};

// One numbered step.
class StepBox final : public KitWidget {
 public:
  StepBox(int number, const FirstStep& step, QWidget* parent) : KitWidget(parent), _number(number) {
    auto* column = new QVBoxLayout(this);
    const EmptyStyle& s = kEmptyStyle;
    // The left margin keeps the text clear of the painted badge: 14 inset, 22 badge and 10 gap
    // start the text at 46.
    column->setContentsMargins(s.stepInset + int(s.stepBadge) + s.stepBadgeGap, s.stepMargin, s.stepMargin,
                               s.stepMargin);
    column->setSpacing(s.stepLineSpacing);
    column->addWidget(new TextLabel(
        step.title,
        [](const QuorvelType& t) {
          return t.sans(kEmptyStyle.stepTitleSize, {.colour = t.tokens().ink, .weight = QFont::DemiBold});
        },
        this));
    column->addWidget(new TextLabel(
        step.text,
        [](const QuorvelType& t) {
          return t.sans(kEmptyStyle.stepTextSize,
                        {.colour = t.tokens().inkSecondary, .height = kEmptyStyle.stepTextHeight});
        },
        this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const EmptyStyle& s = kEmptyStyle;
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.stepRadius, t.surface, t.border);
    const TagTint tint = TagTint::of(t, TagColour::blue);
    // The badge is painted rather than laid out, so its place must follow the margins set in the
    // constructor. It spans 14 to 36 across, short of the text at 46, and its top shares the
    // column's top margin.
    const QRectF badge(s.stepInset, s.stepMargin, s.stepBadge, s.stepBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint.background);
    painter.drawEllipse(badge);
    paintText(painter, badge, QString::number(_number),
              type().sans(s.stepNumberSize, {.colour = tint.text, .weight = QFont::DemiBold}),
              {Qt::AlignCenter, 1, false});
  }

 private:
  int _number;
};

// A search outranks the tab: "ab" typed on the deleted tab gives the search icon, not the bin. A
// query of spaces counts as no search, and a tab that is neither archived nor deleted falls
// through to the folder.
Icon iconFor(const QString& tab, const QString& query) {
  if (!query.trimmed().isEmpty()) return icons::search;
  if (tab == u"archived") return icons::bookmark;
  if (tab == u"deleted") return icons::trash2;
  return icons::folderPlus;
}

}  // namespace

// Strokes the outline only, so whatever lies beneath shows through the gaps. A caller that wants a
// filled box has to paint the fill first.
void paintDashedBorder(QPainter& painter, const QRectF& rect, double radius, const QColor& colour) {
  QPen pen(colour, 1);
  // Qt counts dash lengths in pen widths, so the pattern equals pixels only while the pen is 1
  // wide. A pen of 2 would double the dashes and gaps.
  pen.setDashPattern({kEmptyStyle.dashLength, kEmptyStyle.dashGap});
  // Saved before the hint, pen and brush change, so the caller gets its own painter state back.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The stroke is centred on its path. Half a pixel of inset keeps the 1 wide line inside the
  // rectangle, where the widget's edge would otherwise clip it.
  painter.drawPath(roundedPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius));
  painter.restore();
}

// ---- First steps ------------------------------------------------------------------

FirstStepsView::FirstStepsView(QWidget* parent) : KitWidget(parent) {
  int number = 1;
  // The boxes are children of this view but belong to no layout; they get their positions from
  // place().
  for (const FirstStep& step : firstSteps()) _steps.append(new StepBox(number++, step, this));
  setMaximumWidth(kEmptyStyle.stepsMaxWidth);
}

// Repeats the row arithmetic of place() without moving anything, so a change to one must be made
// in the other or the boxes overflow the height the layout grants. The column count is a divisor
// and the loop's stride, so it must be at least 1. With three columns at 680, a step gets (680 -
// 24) / 3 = 218, the remainder being dropped.
int FirstStepsView::heightForWidth(int width) const {
  const int columns = firstStepsColumns(width);
  const int stepWidth = (width - (columns - 1) * kEmptyStyle.stepGap) / columns;
  int total = 0;
  for (int start = 0; start < _steps.size(); start += columns) {
    int tallest = 0;
    // The bound is cut to the list size because the last row may be short: three steps in two
    // columns give a second row that stops at 3, not 4.
    for (int i = start; i < std::min<int>(start + columns, int(_steps.size())); ++i)
      tallest = std::max(tallest, _steps[i]->heightForWidth(stepWidth));
    // The gap is added before later rows only, so none trails the last. Rows of 60 and 50 sum to
    // 60 + 50 + 12 = 122.
    total += tallest + (start > 0 ? kEmptyStyle.stepGap : 0);
  }
  return total;
}

// The height is right for the preferred width only. At a narrower width the layout has to ask
// heightForWidth(), which hasHeightForWidth() announces.
QSize FirstStepsView::sizeHint() const {
  return {kEmptyStyle.stepsMaxWidth, heightForWidth(kEmptyStyle.stepsMaxWidth)};
}

// The only caller of place(), so until the first resize the boxes have no proper geometry and
// columns() still reports its initial value.
void FirstStepsView::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  place(width());
}

void FirstStepsView::place(int width) {
  _columns = firstStepsColumns(width);
  const int stepWidth = (width - (_columns - 1) * kEmptyStyle.stepGap) / _columns;
  int top = 0;
  for (int start = 0; start < _steps.size(); start += _columns) {
    const int end = std::min<int>(start + _columns, int(_steps.size()));
    int tallest = 0;
    // The whole row is measured before a box is placed, because each box takes the tallest height
    // so that the borders in a row line up. With a step width of 218 the boxes start at 0, 230 and
    // 460.
    for (int i = start; i < end; ++i) tallest = std::max(tallest, _steps[i]->heightForWidth(stepWidth));
    for (int i = start; i < end; ++i)
      _steps[i]->setGeometry((i - start) * (stepWidth + kEmptyStyle.stepGap), top, stepWidth, tallest);
    // The gap is added after the last row as well, but top is not read again, so the total still
    // matches heightForWidth().
    top += tallest + kEmptyStyle.stepGap;
  }
}

// ---- Empty projects ---------------------------------------------------------------

EmptyProjectsView::EmptyProjectsView(const QString& tab, const QString& query, qint64 purgeDays,
                                     Action onClearSearch, Action onCreate, QWidget* parent)
    : KitWidget(parent), _texts(emptyProjectsText(tab, query, purgeDays)) {
  // The content is built here once from the texts worked out in the initialiser list. Another tab
  // or query therefore takes a new view.
  setObjectName(QStringLiteral("emptyProjects"));
  auto* column = new QVBoxLayout(this);
  const EmptyStyle& s = kEmptyStyle;
  column->setContentsMargins(s.padding, s.padding + s.paddingExtraY, s.padding, s.padding + s.paddingExtraY);
  column->setSpacing(s.columnSpacing);
  column->addWidget(new IconTile(iconFor(tab, query), this), 0, Qt::AlignHCenter);
  auto* title = new TextLabel(
      _texts.title,
      [](const QuorvelType& t) {
        return t.serif(kEmptyStyle.titleSize, {.colour = t.tokens().ink, .weight = kEmptyStyle.titleWeight});
      },
      this);
  title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  auto* text = new TextLabel(
      _texts.text,
      [](const QuorvelType& t) {
        return t.sans(kEmptyStyle.textSize,
                      {.colour = t.tokens().inkSecondary, .height = kEmptyStyle.textHeight});
      },
      this);
  text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Caps the line length on a wide page; the centred alignment below then keeps the narrower label
  // in the middle.
  text->setMaximumWidth(s.textMaxWidth);
  column->addWidget(text, 0, Qt::AlignHCenter);
  // One flag decides the steps here and the kind of button below. Without it _steps stays null, so
  // users of firstSteps() must check.
  if (_texts.firstSteps) {
    column->addSpacing(s.beforeSteps);
    _steps = new FirstStepsView(this);
    column->addWidget(_steps);
    column->setAlignment(_steps, Qt::AlignHCenter);
  }
  if (!_texts.action.isEmpty()) {
    column->addSpacing(s.beforeAction);
    // With first steps the button creates a project, in the primary look with a plus. Otherwise it
    // clears the search, in the secondary look with a cross. Empty action text means no button,
    // and _action stays null.
    const bool create = _texts.firstSteps;
    // Only the chosen callback is moved into the button; the other is dropped when the constructor
    // returns.
    _action = new DButton(_texts.action, create ? std::move(onCreate) : std::move(onClearSearch), this);
    _action->setVariant(create ? DButtonVariant::primary : DButtonVariant::secondary);
    _action->setIcon(create ? icons::plus : icons::x);
    column->addWidget(_action, 0, Qt::AlignHCenter);
  }
}

void EmptyProjectsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tokens().surface);
  // The surface goes down before the dashes, since paintDashedBorder() fills nothing and a later
  // fill would cover them.
  painter.drawPath(roundedPath(QRectF(rect()), kEmptyStyle.radius));
  paintDashedBorder(painter, QRectF(rect()), kEmptyStyle.radius, tokens().borderHeavy);
}

// ---- Error --------------------------------------------------------------------------

ProjectsErrorView::ProjectsErrorView(const QString& message, Action retry, QWidget* parent)
    : KitWidget(parent) {
  setObjectName(QStringLiteral("projectsError"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kEmptyStyle.errorMargins);
  column->setSpacing(kEmptyStyle.errorSpacing);
  auto* title = new TextLabel(
      QStringLiteral("Projects could not load"),
      [](const QuorvelType& t) {
        return t.sans(kEmptyStyle.errorTitleSize, {.colour = t.tokens().ink, .weight = QFont::DemiBold});
      },
      this);
  title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  _message = new TextLabel(
      message,
      [](const QuorvelType& t) {
        return t.sans(kEmptyStyle.textSize,
                      {.colour = t.tokens().inkSecondary, .height = kEmptyStyle.textHeight});
      },
      this);
  _message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(_message);
  column->addSpacing(kEmptyStyle.beforeAction);
  // The button takes over the callback and the view keeps no copy, so retrying runs through this
  // button alone.
  _retry = new DButton(QStringLiteral("Try again"), std::move(retry), this);
  _retry->setVariant(DButtonVariant::secondary);
  _retry->setIcon(icons::refreshCw);
  column->addWidget(_retry, 0, Qt::AlignHCenter);
}

QString ProjectsErrorView::message() const { return _message->text(); }

// ---- Skeleton -----------------------------------------------------------------------

ProjectsSkeleton::ProjectsSkeleton(bool grid, QWidget* parent) : KitWidget(parent), _grid(grid) {
  setObjectName(QStringLiteral("projectsSkeleton"));
  // Reserves the full painted height, since the cards are not child widgets that could hold the
  // space open. sizeHint() reads _grid, which the initialiser list has already set.
  setMinimumHeight(sizeHint().height());
}

// The grid needs one card's height, 176. The list stacks three with gaps between them: 3 * 176 + 2
// * 14 = 556.
QSize ProjectsSkeleton::sizeHint() const {
  const int card = int(kEmptyStyle.skeletonMinHeight);
  const int cards = kEmptyStyle.skeletonCards;
  return {kEmptyStyle.skeletonHintWidth,
          _grid ? card : cards * card + (cards - 1) * kEmptyStyle.skeletonListGap};
}

void ProjectsSkeleton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const double w = width();
  QList<QRectF> cards;
  if (_grid) {
    const int count = kEmptyStyle.skeletonCards;
    // Kept in floating point so the cards fill the width exactly: at 600 each is (600 - 32) / 3,
    // about 189.3, and the next starts 16 further on.
    const double cell = (w - (count - 1) * kEmptyStyle.skeletonGap) / count;
    for (int i = 0; i < count; ++i)
      cards.append(QRectF(i * (cell + kEmptyStyle.skeletonGap), 0, cell, kEmptyStyle.skeletonMinHeight));
  } else {
    // The cards start at 0, 190 and 380, and the last ends at 556, the height sizeHint() reports
    // for the list.
    for (int i = 0; i < kEmptyStyle.skeletonCards; ++i)
      cards.append(QRectF(0, i * (kEmptyStyle.skeletonMinHeight + kEmptyStyle.skeletonListGap), w,
                          kEmptyStyle.skeletonMinHeight));
  }
  for (const QRectF& card : cards) {
    const EmptyStyle& s = kEmptyStyle;
    paintBox(painter, card.adjusted(0.5, 0.5, -0.5, -0.5), s.skeletonRadius, t.surface, t.border);
    const QRectF inner = card.adjusted(s.skeletonInset, s.skeletonInset, -s.skeletonInset, -s.skeletonInset);
    paintBox(painter, QRectF(inner.topLeft(), QSizeF(s.skeletonTile, s.skeletonTile)), s.skeletonTileRadius,
             t.fill);
    paintBox(painter,
             QRectF(inner.left(), inner.top() + s.skeletonNameTop,
                    std::min(s.skeletonNameWidth, inner.width()), s.skeletonNameHeight),
             s.skeletonNameRadius, t.fill);
    paintBox(painter,
             QRectF(inner.left(), inner.top() + s.skeletonLineTop, inner.width(), s.skeletonLineHeight),
             s.skeletonLineRadius, t.fill);
    // The fixed bar widths are capped at the card's inner width. In a grid 600 wide the inner
    // width is about 153.3, so this bar shrinks from 170 while the name bar keeps its 140.
    paintBox(painter,
             QRectF(inner.left(), inner.top() + s.skeletonShortLineTop,
                    std::min(s.skeletonShortLineWidth, inner.width()), s.skeletonLineHeight),
             s.skeletonLineRadius, t.fill);
  }
}

// ---- New project tile ---------------------------------------------------------------

NewProjectTile::NewProjectTile(Action onCreate, QWidget* parent)
    : KitWidget(parent), _onCreate(std::move(onCreate)) {
  setObjectName(QStringLiteral("newProjectTile"));
  // Strong focus accepts both Tab and clicks; without focus the key handler below would not be
  // reached.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFocusRingShape(kEmptyStyle.tileRadius, kEmptyStyle.tileRingSpread, kEmptyStyle.tileRingAlpha);
  setMinimumHeight(kEmptyStyle.tileMinHeight);
}

// Gives assistive tools the same callback as a click or key press. Other action names are ignored,
// as is a press with no callback set.
void NewProjectTile::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction() && _onCreate) _onCreate();
}

void NewProjectTile::mouseReleaseEvent(QMouseEvent* event) {
  // The release must land inside the tile, so dragging off before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onCreate) {
    // The local copy keeps the callable alive if running it deletes the tile, and returning
    // straight after means no member is touched again.
    const Action run = _onCreate;
    run();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void NewProjectTile::keyPressEvent(QKeyEvent* event) {
  // Return is the main key and Enter the one on the keypad. Without a callback the keys go to the
  // base class like the rest.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      _onCreate) {
    const Action run = _onCreate;
    run();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void NewProjectTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // Keyboard focus gives the same accent as hovering. interactionChanged() requests the repaint
  // that picks up a change.
  const bool hot = isHovered() || focusShown();
  const EmptyStyle& s = kEmptyStyle;
  paintDashedBorder(painter, QRectF(rect()), s.tileRadius, hot ? t.accent : t.borderHeavy);
  // The badge sits above the middle to leave room for the text. In a tile 196 high its centre is
  // at 98 - 18 = 80, so it spans 62 to 98, the label 110 to 130 and the caption 132 to 150.
  const QPointF centre(width() / 2.0, height() / 2.0 - s.tileBadgeRise);
  const double half = s.tileBadge / 2;
  const QRectF badge(centre.x() - half, centre.y() - half, s.tileBadge, s.tileBadge);
  painter.setPen(Qt::NoPen);
  painter.setBrush(t.fill);
  painter.drawEllipse(badge);
  paintIcon(painter, badge, icons::plus, s.tileIcon, hot ? t.accent : t.inkSecondary);
  paintText(painter, QRectF(0, badge.bottom() + s.tileLabelGap, width(), s.tileLabelHeight),
            QStringLiteral("New project"),
            type().sans(s.tileLabelSize, {.colour = hot ? t.accent : t.ink, .weight = QFont::DemiBold}),
            {Qt::AlignHCenter | Qt::AlignTop, 1, false});
  paintText(painter, QRectF(0, badge.bottom() + s.tileCaptionGap, width(), s.tileCaptionHeight),
            QStringLiteral("One question, one library"),
            type().sans(s.tileCaptionSize, {.colour = t.inkTertiary}),
            {Qt::AlignHCenter | Qt::AlignTop, 1, false});
}

}  // namespace quorvel

#include "moc_projects_empty.cpp"
