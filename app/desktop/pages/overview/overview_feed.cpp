/*
 * Builds the overview's two feed cards, what needs attention and what happened since the last
 * visit, and turns a feed item's target into a desktop route. OverviewFeedRow reads everything
 * from the OverviewController and rebuilds both cards from scratch on its changed signal, so rows
 * hold no state that must survive a reload. Clicks travel the other way: a row calls a copied
 * callback from OverviewFeedHandlers, and the caller decides what to open, dismiss, restore or
 * retry. Because a callback may lead to a rebuild, code here should not count on a row still
 * existing after it has called one.
 */
#include "desktop/pages/overview/overview_feed.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/overview_parts.h"
#include "desktop/widgets/d_button.h"
#include "features/overview/overview_controller.h"
#include "models/json_helpers.h"
#include "models/library_place.h"
#include "state/sync_status.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

// The styles are functions of the type, and the labels are handed the function itself, not a
// finished style. Colours such as the one in feedRowDetailStyle are thus read from the tokens of
// the type passed in.
QuorvelTextStyle feedTitleStyle(const QuorvelType& type) {
  return type.sans(kFeedStyle.titleSize, {.weight = kOverviewPanelStyle.strongWeight});
}
QuorvelTextStyle feedStampStyle(const QuorvelType& type) {
  return type.mono(kFeedStyle.stampSize, {.letterSpacing = kFeedStyle.stampSpacing});
}
QuorvelTextStyle feedRowTitleStyle(const QuorvelType& type) {
  return type.sans(kFeedStyle.rowTitleSize, {.weight = kOverviewPanelStyle.strongWeight});
}
QuorvelTextStyle feedRowDetailStyle(const QuorvelType& type) {
  return type.sans(kFeedStyle.detailSize, {.colour = type.tokens().inkMeta});
}
QuorvelTextStyle feedEventTextStyle(const QuorvelType& type) {
  return type.sans(kFeedStyle.eventTextSize, {.height = kFeedStyle.eventTextHeight});
}
QuorvelTextStyle feedEventWhenStyle(const QuorvelType& type) { return type.mono(kFeedStyle.whenSize); }

// Wraps the text as a JSON string because parseTime() takes a JSON value. Missing text gives no
// time; the callers must handle that case.
std::optional<QDateTime> feedTimeOfText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return parseTime(Json(text->toStdString()));
}

}  // namespace

// Gives no route for a missing target, for a kind not listed here and for a paper without an id. A
// missing kind becomes an empty string, which matches none of the branches and ends at the last
// return.
std::optional<DesktopRoute> overviewTargetRoute(const QString& projectId,
                                                const std::optional<OverviewTargetWire>& target) {
  if (!target) return std::nullopt;
  const QString kind = target->kind().value_or(QString());
  auto workspace = [&](WorkspaceMode mode, std::optional<QString> item, std::optional<QString> place) {
    return DesktopRoute(WorkspaceRoute{projectId, mode, std::move(item), std::move(place)});
  };
  if (kind == u"paper") {
    // The reader route needs a paper id, so there is nothing to open without one. The workspace
    // kinds below have no such check: a missing id is passed on as an empty item.
    const auto paper = target->paperId();
    if (!paper) return std::nullopt;
    return DesktopRoute(ReaderRoute{projectId, *paper, {}, {}, {}});
  }
  if (kind == u"library") {
    LibraryPlace place;
    place.folderId = target->folderId();
    // A paper takes precedence: the note id is copied only when the target names no paper, so a
    // place never carries both. Folder and search text are kept in either case.
    if (const auto paper = target->paperId()) {
      place.paperId = QString::number(*paper);
    } else {
      place.noteId = target->noteId();
    }
    place.query = target->q();
    return DesktopRoute(WorkspaceRoute::library(projectId, place));
  }
  // The search text goes into the place argument here, while writing, thread and comparison put
  // their id into the item argument.
  if (kind == u"discover") return workspace(WorkspaceMode::discover, std::nullopt, target->q());
  if (kind == u"writing") return workspace(WorkspaceMode::writing, target->writingId(), std::nullopt);
  if (kind == u"thread") return workspace(WorkspaceMode::ask, target->threadId(), std::nullopt);
  // Threads and comparisons share the ask mode; the place "compare" is what tells a comparison's
  // id from a thread's.
  if (kind == u"comparison") {
    return workspace(WorkspaceMode::ask, target->comparisonId(), QStringLiteral("compare"));
  }
  if (kind == u"overview") return DesktopRoute(WorkspaceRoute::overview(projectId));
  return std::nullopt;
}

// Counts calendar days, not spans of 24 hours: a visit at 23:50 seen at 00:10 is already
// YESTERDAY. Without a readable visit the stamp names the 7 day window instead.
QString lastVisitStamp(const std::optional<QString>& lastVisitAt, const QDateTime& now) {
  const auto visit = feedTimeOfText(lastVisitAt);
  if (!visit || !visit->isValid()) return QStringLiteral("LAST 7 DAYS");
  // Calendar dates on this computer's clock: a visit sent in UTC is shown
  // on the day it was here.
  const qint64 days = visit->toLocalTime().date().daysTo(now.toLocalTime().date());
  // Zero and negative both read TODAY, so a visit time slightly ahead of this computer's clock
  // does not show a negative number of days.
  if (days <= 0) return QStringLiteral("TODAY");
  if (days == 1) return QStringLiteral("YESTERDAY");
  return QString::number(days) + QStringLiteral(" DAYS AGO");
}

// Kinds are compared exactly, and an unknown or missing one falls back to the info icon, so a new
// kind from the service still gets a usable row.
Icon attentionIcon(const std::optional<QString>& kind) {
  const QString name = kind.value_or(QString());
  if (name == u"overdue_goal") return icons::clock;
  if (name == u"summaries_ready") return icons::sparkles;
  if (name == u"teammate_papers") return icons::users;
  if (name == u"thin_area") return icons::trendingDown;
  if (name == u"missing_year") return icons::calendar;
  return icons::info;
}

// --- rows ------------------------------------------------------------------------------------

AttentionRow::AttentionRow(const OverviewAttentionItemWire& item, const OverviewFeedHandlers& handlers,
                           QWidget* parent)
    : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kFeedStyle.attentionMargins);
  row->setSpacing(kFeedStyle.rowSpacing);
  row->addWidget(new IconTile(attentionIcon(item.kind()), kFeedStyle.attentionTile, this), 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(kFeedStyle.textSpacing);
  const QString title = item.title().value_or(QString());
  auto* titleLabel = new TextLabel(title, feedRowTitleStyle, this);
  titleLabel->setObjectName(QStringLiteral("attentionTitle"));
  text->addWidget(titleLabel);
  // An item without a detail gets no label at all, so no empty line or spacing is left under the
  // title.
  if (const auto detail = item.detail()) text->addWidget(new TextLabel(*detail, feedRowDetailStyle, this));
  row->addLayout(text, 1);
  const auto action = item.action();
  // Both the action and its target are optional, and the button is made only when both are there.
  // An action with a label but no target adds no button.
  if (const auto target = action ? action->target() : std::nullopt) {
    // The callback and the target are copied into the button's lambda, because the item and the
    // handlers are references that need not outlive this constructor.
    auto open = handlers.onOpen;
    _action = new DButton(
        action->label().value_or(QStringLiteral("Open")),
        [open, target = *target] {
          // Calling an empty std::function throws, so each callback that may be unset is tested at
          // the time of the click.
          if (open) open(target);
        },
        this);
    _action->setVariant(DButtonVariant::secondary);
    _action->setHeight(kFeedStyle.actionHeight);
    row->addWidget(_action, 0, Qt::AlignVCenter);
  }
  auto dismiss = handlers.onDismiss;
  // The lambda keeps its own copy of the item, as the controller's list may change before the
  // click. The title in the button's text tells the dismiss buttons of several rows apart.
  _dismiss = new DIconButton(
      icons::x, QStringLiteral("Dismiss ") + title,
      [dismiss, item] {
        if (dismiss) dismiss(item);
      },
      this);
  _dismiss->setButtonSize(kFeedStyle.dismissSize);
  row->addWidget(_dismiss, 0, Qt::AlignVCenter);
}

// An empty onOpen makes a plain row: no hand cursor, no keyboard focus, no hover fill, and the
// mouse and key handlers pass their events on to KitWidget.
EventRow::EventRow(const OverviewEventWire& event, const QDateTime& now, std::function<void()> onOpen,
                   QWidget* parent)
    : KitWidget(parent), _onOpen(std::move(onOpen)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kFeedStyle.eventMargins);
  row->setSpacing(kFeedStyle.rowSpacing);
  const auto actor = event.actor();
  // An event with an actor gets an avatar, with "·" standing in for missing initials. One without
  // an actor gets a round icon tile of the same size, which keeps the texts aligned.
  if (actor) {
    const QString initials = actor->initials().value_or(QString());
    row->addWidget(new DAvatar(initials.isEmpty() ? QStringLiteral("·") : initials, kFeedStyle.markSize, {},
                               {}, {}, {}, this),
                   0, Qt::AlignTop);
  } else {
    auto* tile = new IconTile(attentionIcon(QStringLiteral("summaries_ready")), kFeedStyle.markSize, this);
    tile->setRound(true);
    row->addWidget(tile, 0, Qt::AlignTop);
  }
  const QString summary = event.summary().value_or(QString());
  // An actor without a name is called "A teammate", so the summary "added 3 papers" reads "A
  // teammate added 3 papers". Without an actor the summary stands alone.
  const QString line =
      actor ? actor->name().value_or(QStringLiteral("A teammate")) + u' ' + summary : summary;
  auto* text = new QVBoxLayout;
  text->setSpacing(kFeedStyle.textSpacing);
  _text = new TextLabel(line, feedEventTextStyle, this);
  text->addWidget(_text);
  // The time label exists only if the event has a time that could be read, which is why when()
  // tests the pointer before using it.
  if (const auto at = feedTimeOfText(event.at())) {
    _when = new TextLabel(shortWhen(*at, now), feedEventWhenStyle, this);
    text->addWidget(_when);
  }
  row->addLayout(text, 1);
  if (_onOpen) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFocusRingShape(kOverviewPanelStyle.rowRadius, kOverviewPanelStyle.ringSpread,
                      kOverviewPanelStyle.ringAlpha);
  }
}

QString EventRow::text() const { return _text->text(); }
QString EventRow::when() const { return _when ? _when->text() : QString(); }

void EventRow::open() {
  // Works on a local copy, since the callback may navigate away or cause a rebuild that deletes
  // this row, and the stored function must not be destroyed while it runs. The event handlers
  // return right after open() for the same reason and touch no member.
  const auto action = _onOpen;
  if (action) action();
}

void EventRow::doAccessibleAction(const QString&) { open(); }

void EventRow::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release and only inside the row, so pressing and then dragging off cancels the click.
  if (_onOpen && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    open();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void EventRow::keyPressEvent(QKeyEvent* event) {
  if (_onOpen && isActivationKey(event)) {
    // Accepted before open() runs, while the event and the row are sure to be intact.
    event->accept();
    open();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void EventRow::paintEvent(QPaintEvent*) {
  if (!_onOpen || !isHovered()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBox(painter, QRectF(rect()), kOverviewPanelStyle.rowRadius, tokens().fill);
}

// --- cards -----------------------------------------------------------------------------------

FeedCard::FeedCard(const QString& title, QWidget* parent) : ChartCard(parent) {
  column()->setSpacing(kFeedStyle.cardSpacing);
  // header() returns the space at the end of the title line, which OverviewFeedRow later fills
  // with the restore link or the visit stamp.
  _trailing = header(title, kFeedStyle.headerHeight, feedTitleStyle);
  // The rows get a layout of their own, so rebuild() can clear it without removing the header. The
  // stretch after it takes up spare height and keeps the rows at the top when the other card is
  // taller.
  _body = new QVBoxLayout;
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(0);
  column()->addLayout(_body);
  column()->addStretch(1);
  // The row shares its width 27 to 20 whatever the cards hold.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

OverviewFeedRow::OverviewFeedRow(OverviewController& controller, OverviewFeedHandlers handlers,
                                 QWidget* parent)
    : KitWidget(parent), _controller(&controller), _handlers(std::move(handlers)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kFeedStyle.cardGap);
  _attentionCard = new FeedCard(QStringLiteral("Needs your attention"), this);
  _eventsCard = new FeedCard(QStringLiteral("Since your last visit"), this);
  row->addWidget(_attentionCard, kFeedStyle.attentionStretch);
  row->addWidget(_eventsCard, kFeedStyle.eventsStretch);
  auto restore = _handlers.onRestore;
  _restore = new DLink(
      QStringLiteral("Restore dismissed"),
      [restore] {
        if (restore) restore();
      },
      this);
  _attentionCard->trailing()->addWidget(_restore, 0, Qt::AlignVCenter);
  _stamp = new TextLabel({}, feedStampStyle, this);
  _stamp->setWrap(false);
  _eventsCard->trailing()->addWidget(_stamp, 0, Qt::AlignVCenter);
  // Connected and first run at the end, because rebuild() uses both cards, the restore link and
  // the stamp, which must exist by then.
  connect(&controller, &ChangeNotifier::changed, this, &OverviewFeedRow::rebuild);
  rebuild();
}

void OverviewFeedRow::setScoped(std::function<void()> onShowWholeProject) {
  // Compared before the move, which replaces the old callback. Two std::function objects cannot be
  // compared with each other, so only the change between set and unset counts; that is what makes
  // the link in the error banner appear or go.
  const bool changed = bool(onShowWholeProject) != bool(_handlers.onShowWholeProject);
  _handlers.onShowWholeProject = std::move(onShowWholeProject);
  if (changed) rebuild();
}

QList<AttentionRow*> OverviewFeedRow::attentionRows() const {
  // Finds the rows as direct children of the card, which rebuild() makes their parent. Putting
  // rows inside another widget would hide them from this search and from the one in eventRows().
  return _attentionCard->findChildren<AttentionRow*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<EventRow*> OverviewFeedRow::eventRows() const {
  return _eventsCard->findChildren<EventRow*>(QString(), Qt::FindDirectChildrenOnly);
}

// Makes a new banner on each call, as a widget can have only one parent and both cards may need
// one at once.
QWidget* OverviewFeedRow::feedError() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kFeedStyle.errorSpacing);
  column->addWidget(new TextLabel(_controller->error().value_or(QString())));
  if (_handlers.onShowWholeProject) {
    auto reset = _handlers.onShowWholeProject;
    // The callback needs no test inside the lambda: the link is made only when it is set, and the
    // lambda holds its own copy.
    column->addWidget(new DLink(QStringLiteral("Show the whole project"), [reset] { reset(); }), 0,
                      Qt::AlignLeft);
  }
  auto retry = _handlers.onRetry;
  return new DBanner(content, true, icons::triangleAlert, new DLink(QStringLiteral("Retry"), [retry] {
                       if (retry) retry();
                     }));
}

QWidget* OverviewFeedRow::spinner() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(kFeedStyle.spinnerMargins);
  column->addWidget(new DSpinner(kOverviewPanelStyle.spinnerSize), 0, Qt::AlignHCenter);
  return box;
}

QWidget* OverviewFeedRow::note(const QString& text) {
  auto* label = new TextLabel(text, feedRowDetailStyle);
  label->setContentsMargins(kFeedStyle.noteMargins);
  return label;
}

void OverviewFeedRow::rebuild() {
  if (!_controller) return;
  ++_builds;
  const OverviewController& feed = *_controller;
  _restore->setVisible(feed.dismissedCount() > 0);
  // The time is read once and shared by the stamp and all event rows, so they agree even around
  // midnight. A now handler, if set, replaces the system clock.
  const QDateTime now = _handlers.now ? _handlers.now() : QDateTime::currentDateTime();
  _stamp->setText(lastVisitStamp(feed.lastVisitAt(), now));

  clearLayout(_attentionCard->body());
  QVBoxLayout* attention = _attentionCard->body();
  const auto& items = feed.attention();
  // The message states apply only to an empty list: items already there stay visible during a
  // reload or after a failed one. An error is tested before loading, so it wins if both are set.
  // The events card follows the same order with its own list, so one card can show rows while the
  // other shows the banner.
  if (feed.error() && items.isEmpty()) {
    attention->addWidget(feedError());
  } else if (feed.loading() && items.isEmpty()) {
    attention->addWidget(spinner());
  } else if (items.isEmpty()) {
    attention->addWidget(
        note(QStringLiteral("All caught up. New items appear here as the library changes.")));
  } else {
    for (qsizetype i = 0; i < items.size(); ++i) {
      // Rules go between rows, not after the last: three items get two rules.
      if (i > 0) attention->addWidget(new RuleLine);
      auto* row = new AttentionRow(items[i], _handlers, _attentionCard);
      attention->addWidget(row);
    }
  }

  clearLayout(_eventsCard->body());
  QVBoxLayout* events = _eventsCard->body();
  const auto& list = feed.events();
  if (feed.error() && list.isEmpty()) {
    events->addWidget(feedError());
  } else if (feed.loading() && list.isEmpty()) {
    events->addWidget(spinner());
  } else if (list.isEmpty()) {
    // The wording depends on whether a last visit is known, to match the period that the events
    // cover.
    events->addWidget(note(feed.lastVisitAt() ? QStringLiteral("Nothing new since your last visit.")
                                              : QStringLiteral("Nothing new in the last 7 days.")));
  } else {
    for (const OverviewEventWire& event : list) {
      // Stays empty for an event without a target, and that emptiness is what makes EventRow a
      // plain row that cannot be clicked or focused.
      std::function<void()> open;
      if (const auto target = event.target()) {
        auto handler = _handlers.onOpen;
        open = [handler, target = *target] {
          if (handler) handler(target);
        };
      }
      events->addWidget(new EventRow(event, now, std::move(open), _eventsCard));
    }
  }
}

}  // namespace quorvel

#include "moc_overview_feed.cpp"
