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
  double skeletonMinHeight = 176;
  int skeletonGap = 16;
  int skeletonListGap = 14;
};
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
    paintBox(painter, QRectF(rect()), 12, tokens().fill, tokens().border);
    paintIcon(painter, QRectF(rect()), _icon, 20, tokens().inkSecondary);
  }

 private:
  Icon _icon;
};

// One numbered step.
class StepBox final : public KitWidget {
 public:
  StepBox(int number, const FirstStep& step, QWidget* parent) : KitWidget(parent), _number(number) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14 + int(kEmptyStyle.stepBadge) + 10, 12, 12, 12);
    column->setSpacing(2);
    column->addWidget(new TextLabel(
        step.title,
        [](const QuorvelType& t) {
          return t.sans(13, {.colour = t.tokens().ink, .weight = QFont::DemiBold});
        },
        this));
    column->addWidget(new TextLabel(
        step.text,
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkSecondary, .height = 1.4}); },
        this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, t.surface, t.border);
    const TagTint tint = TagTint::of(t, TagColour::blue);
    const QRectF badge(14, 12, kEmptyStyle.stepBadge, kEmptyStyle.stepBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint.background);
    painter.drawEllipse(badge);
    paintText(painter, badge, QString::number(_number),
              type().sans(11, {.colour = tint.text, .weight = QFont::DemiBold}), {Qt::AlignCenter, 1, false});
  }

 private:
  int _number;
};

Icon iconFor(const QString& tab, const QString& query) {
  if (!query.trimmed().isEmpty()) return icons::search;
  if (tab == u"archived") return icons::bookmark;
  if (tab == u"deleted") return icons::trash2;
  return icons::folderPlus;
}

}  // namespace

void paintDashedBorder(QPainter& painter, const QRectF& rect, double radius, const QColor& colour) {
  QPen pen(colour, 1);
  pen.setDashPattern({5, 4});
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(roundedPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius));
  painter.restore();
}

// ---- First steps ------------------------------------------------------------------

FirstStepsView::FirstStepsView(QWidget* parent) : KitWidget(parent) {
  int number = 1;
  for (const FirstStep& step : firstSteps()) _steps.append(new StepBox(number++, step, this));
  setMaximumWidth(kEmptyStyle.stepsMaxWidth);
}

int FirstStepsView::heightForWidth(int width) const {
  const int columns = firstStepsColumns(width);
  const int stepWidth = (width - (columns - 1) * kEmptyStyle.stepGap) / columns;
  int total = 0;
  for (int start = 0; start < _steps.size(); start += columns) {
    int tallest = 0;
    for (int i = start; i < std::min<int>(start + columns, int(_steps.size())); ++i)
      tallest = std::max(tallest, _steps[i]->heightForWidth(stepWidth));
    total += tallest + (start > 0 ? kEmptyStyle.stepGap : 0);
  }
  return total;
}

QSize FirstStepsView::sizeHint() const {
  return {kEmptyStyle.stepsMaxWidth, heightForWidth(kEmptyStyle.stepsMaxWidth)};
}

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
    for (int i = start; i < end; ++i) tallest = std::max(tallest, _steps[i]->heightForWidth(stepWidth));
    for (int i = start; i < end; ++i)
      _steps[i]->setGeometry((i - start) * (stepWidth + kEmptyStyle.stepGap), top, stepWidth, tallest);
    top += tallest + kEmptyStyle.stepGap;
  }
}

// ---- Empty projects ---------------------------------------------------------------

EmptyProjectsView::EmptyProjectsView(const QString& tab, const QString& query, qint64 purgeDays,
                                     Action onClearSearch, Action onCreate, QWidget* parent)
    : KitWidget(parent), _texts(emptyProjectsText(tab, query, purgeDays)) {
  setObjectName(QStringLiteral("emptyProjects"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kEmptyStyle.padding, kEmptyStyle.padding + 8, kEmptyStyle.padding,
                             kEmptyStyle.padding + 8);
  column->setSpacing(10);
  column->addWidget(new IconTile(iconFor(tab, query), this), 0, Qt::AlignHCenter);
  auto* title = new TextLabel(
      _texts.title,
      [](const QuorvelType& t) { return t.serif(22, {.colour = t.tokens().ink, .weight = 500}); }, this);
  title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  auto* text = new TextLabel(
      _texts.text,
      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkSecondary, .height = 1.5}); },
      this);
  text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  text->setMaximumWidth(520);
  column->addWidget(text, 0, Qt::AlignHCenter);
  if (_texts.firstSteps) {
    column->addSpacing(8);
    _steps = new FirstStepsView(this);
    column->addWidget(_steps);
    column->setAlignment(_steps, Qt::AlignHCenter);
  }
  if (!_texts.action.isEmpty()) {
    column->addSpacing(6);
    const bool create = _texts.firstSteps;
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
  painter.drawPath(roundedPath(QRectF(rect()), kEmptyStyle.radius));
  paintDashedBorder(painter, QRectF(rect()), kEmptyStyle.radius, tokens().borderHeavy);
}

// ---- Error --------------------------------------------------------------------------

ProjectsErrorView::ProjectsErrorView(const QString& message, Action retry, QWidget* parent)
    : KitWidget(parent) {
  setObjectName(QStringLiteral("projectsError"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 40, 24, 40);
  column->setSpacing(8);
  auto* title = new TextLabel(
      QStringLiteral("Projects could not load"),
      [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().ink, .weight = QFont::DemiBold}); },
      this);
  title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  _message = new TextLabel(
      message,
      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkSecondary, .height = 1.5}); },
      this);
  _message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(_message);
  column->addSpacing(6);
  _retry = new DButton(QStringLiteral("Try again"), std::move(retry), this);
  _retry->setVariant(DButtonVariant::secondary);
  _retry->setIcon(icons::refreshCw);
  column->addWidget(_retry, 0, Qt::AlignHCenter);
}

QString ProjectsErrorView::message() const { return _message->text(); }

// ---- Skeleton -----------------------------------------------------------------------

ProjectsSkeleton::ProjectsSkeleton(bool grid, QWidget* parent) : KitWidget(parent), _grid(grid) {
  setObjectName(QStringLiteral("projectsSkeleton"));
  setMinimumHeight(sizeHint().height());
}

QSize ProjectsSkeleton::sizeHint() const {
  const int card = int(kEmptyStyle.skeletonMinHeight);
  return {600, _grid ? card : 3 * card + 2 * kEmptyStyle.skeletonListGap};
}

void ProjectsSkeleton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const double w = width();
  QList<QRectF> cards;
  if (_grid) {
    const double cell = (w - 2 * kEmptyStyle.skeletonGap) / 3;
    for (int i = 0; i < 3; ++i)
      cards.append(QRectF(i * (cell + kEmptyStyle.skeletonGap), 0, cell, kEmptyStyle.skeletonMinHeight));
  } else {
    for (int i = 0; i < 3; ++i)
      cards.append(QRectF(0, i * (kEmptyStyle.skeletonMinHeight + kEmptyStyle.skeletonListGap), w,
                          kEmptyStyle.skeletonMinHeight));
  }
  for (const QRectF& card : cards) {
    paintBox(painter, card.adjusted(0.5, 0.5, -0.5, -0.5), 12, t.surface, t.border);
    const QRectF inner = card.adjusted(18, 18, -18, -18);
    paintBox(painter, QRectF(inner.topLeft(), QSizeF(40, 40)), 10, t.fill);
    paintBox(painter, QRectF(inner.left(), inner.top() + 56, std::min(140.0, inner.width()), 12), 6, t.fill);
    paintBox(painter, QRectF(inner.left(), inner.top() + 78, inner.width(), 10), 5, t.fill);
    paintBox(painter, QRectF(inner.left(), inner.top() + 96, std::min(170.0, inner.width()), 10), 5, t.fill);
  }
}

// ---- New project tile ---------------------------------------------------------------

NewProjectTile::NewProjectTile(Action onCreate, QWidget* parent)
    : KitWidget(parent), _onCreate(std::move(onCreate)) {
  setObjectName(QStringLiteral("newProjectTile"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFocusRingShape(12, 3, 0.5);
  setMinimumHeight(196);
}

void NewProjectTile::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction() && _onCreate) _onCreate();
}

void NewProjectTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onCreate) {
    const Action run = _onCreate;
    run();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void NewProjectTile::keyPressEvent(QKeyEvent* event) {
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
  const bool hot = isHovered() || focusShown();
  paintDashedBorder(painter, QRectF(rect()), 12, hot ? t.accent : t.borderHeavy);
  const QPointF centre(width() / 2.0, height() / 2.0 - 18);
  const QRectF badge(centre.x() - 18, centre.y() - 18, 36, 36);
  painter.setPen(Qt::NoPen);
  painter.setBrush(t.fill);
  painter.drawEllipse(badge);
  paintIcon(painter, badge, icons::plus, 18, hot ? t.accent : t.inkSecondary);
  paintText(painter, QRectF(0, badge.bottom() + 12, width(), 20), QStringLiteral("New project"),
            type().sans(14, {.colour = hot ? t.accent : t.ink, .weight = QFont::DemiBold}),
            {Qt::AlignHCenter | Qt::AlignTop, 1, false});
  paintText(painter, QRectF(0, badge.bottom() + 34, width(), 18), QStringLiteral("One question, one library"),
            type().sans(12, {.colour = t.inkTertiary}), {Qt::AlignHCenter | Qt::AlignTop, 1, false});
}

}  // namespace quorvel
