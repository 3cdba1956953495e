/*
 * Builds the mobile Discover list and keeps it in step with its controller. Most widgets are made
 * once during construction; after that a change in the controller or an edit in the question box
 * runs refresh(), which computes one plan from the controller, the typed text and the user's
 * rights and pushes it into the widgets. Taps go the other way, through DiscoverActions or
 * straight to the controller, and reach the screen when the controller reports a change. The plan
 * stays in _plan, where refreshRows(), fitLead() and searchTyped() read it, so it has to be
 * computed before they run. The small painted widgets keep just the values they were last given.
 */
#include "ui/discover/discover_list.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "features/library/library_controller.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "models/project.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "ui/discover/discover_card_list.h"
#include "ui/discover/discover_paint.h"
#include "ui/discover/discover_sheets.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "widgets/discover_scan_confirmation.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel::mobile {

namespace {

// Sizes shared by the widgets below. Some are tied to literals elsewhere: the tab track has a 4
// pixel margin above and below its segments, so a segment is trackHeight - 8, here 52 - 8 = 44.
// Changing the margins means changing that 8 as well.
struct DiscoverListStyle {
  int side = 16;
  int headerGap = 10;
  int titleRow = 64;
  double seedCardHeight = 64;
  double seedIcon = 36;
  double wordsButton = 48;
  int wordsLines = 3;
  double trackHeight = 52;
  double trackRadius = 10;
  double segmentRadius = 8;
  int rowGap = 8;
  double filtersHeight = 36;
  double badge = 18;
  double bulkButton = 40;
};
constexpr DiscoverListStyle kList;

// The returned function captures its arguments by value, so it stays valid after this call. The
// colour is resolved when the style is asked for, not here, so it comes from the tokens in use at
// that moment.
StyleFn discoverListText(double size, ColourRef colour, int weight = 400, std::optional<double> height = {}) {
  return [=](const QuorvelType& type) {
    return type.sans(size, {.colour = colour.resolve(type.tokens()), .height = height, .weight = weight});
  };
}

StyleFn discoverListCaps(ColourRef colour) {
  return [=](const QuorvelType& type) { return discoverLabelStyle(type, colour.resolve(type.tokens())); };
}

// A maxLines of 0 leaves the label's line limit untouched. The label has no parent yet; the layout
// it is added to gives it one.
TextLabel* discoverListLabel(const QString& text, StyleFn style, int maxLines = 0) {
  auto* label = new TextLabel(text, std::move(style));
  if (maxLines > 0) label->setMaxLines(maxLines);
  return label;
}

// A caps label drawn as DiscoverLabel draws it (the shown text upper-cased).
class DiscoverCapsLabel final : public TextLabel {
 public:
  DiscoverCapsLabel(const QString& text, ColourRef colour) : TextLabel(text, discoverListCaps(colour)) {
    setMaxLines(1);
  }
  // Upper-cases what is shown while text() keeps the string as it was set, so callers pass
  // ordinary text.
  [[nodiscard]] QString shownText() const override { return text().toUpper(); }
};

}  // namespace

// ---- The seed card

class DiscoverSeedCard final : public TPressable {
 public:
  // Builds the card with empty texts and a placeholder icon; show() fills them in. The labels sit
  // in one content widget, which show() later reaches through child() to swap the icon.
  DiscoverSeedCard() {
    auto* content = new QWidget;
    // Lets presses fall through the content to the card itself, which owns the tap handler.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    _icon = new TIconTile(icons::sparkles, kList.seedIcon, &QuorvelTokens::accent);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new DiscoverCapsLabel(QStringLiteral("Look for papers like"), &QuorvelTokens::inkMeta));
    _label = discoverListLabel(QString(), discoverListText(15, &QuorvelTokens::ink, 500), 1);
    _sub = discoverListLabel(QString(), discoverListText(13, &QuorvelTokens::inkTertiary), 1);
    texts->addWidget(_label);
    texts->addWidget(_sub);
    row->addLayout(texts, 1);
    auto* chevron = new TIconTile(icons::chevronRight, 20, &QuorvelTokens::inkFaint);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    setChild(content);
    setMinimumBox({kFullWidth, kList.seedCardHeight});
    setLook({.fill = &QuorvelTokens::surface,
             .pressedFill = &QuorvelTokens::fill,
             .radii = Radii::all(12),
             .border = &QuorvelTokens::border});
  }

  // Puts a seed on the card. Texts are set on each call, but the icon tile is rebuilt just when
  // the kind differs from the last one, since refresh() calls this on every keystroke in the
  // question box.
  void show(const QString& kind, const QString& label, const QString& sub) {
    if (kind != _kind) {
      _kind = kind;
      auto* icon = new TIconTile(discoverSeedIcon(kind), kList.seedIcon, &QuorvelTokens::accent);
      if (auto* row = qobject_cast<QHBoxLayout*>(child()->layout())) {
        // replaceWidget() hands back the layout item of the old tile, which the caller owns and
        // must delete. It does not delete the old tile, so that is scheduled separately.
        delete row->replaceWidget(_icon, icon);
        _icon->deleteLater();
        _icon = icon;
      }
    }
    _label->setText(label);
    _sub->setText(sub);
    // Hiding the empty second line takes it and its spacing out of the layout, so the remaining
    // two lines stay centred against the icon.
    _sub->setVisible(!sub.isEmpty());
    // The spoken label joins the parts with commas: label "Sleep" and sub "3 papers" give "Look
    // for papers like, Sleep, 3 papers", and an empty sub leaves no trailing comma.
    setSemanticLabel(QStringLiteral("Look for papers like, ") + label +
                     (sub.isEmpty() ? QString() : QStringLiteral(", ") + sub));
  }
  [[nodiscard]] QString labelText() const { return _label->text(); }
  // isVisibleTo() asks whether the line would show if the card did, so the answer is right even
  // while the card is on a hidden page, where isVisible() would be false.
  [[nodiscard]] QString subText() const { return _sub->isVisibleTo(this) ? _sub->text() : QString(); }

 private:
  QString _kind;
  TIconTile* _icon;
  TextLabel* _label;
  TextLabel* _sub;
};

// ---- The Filters button with its badge

class DiscoverFiltersButton final : public TPressable {
 public:
  DiscoverFiltersButton() {
    setLook({.fill = &QuorvelTokens::surface,
             .pressedFill = &QuorvelTokens::fill,
             .radii = Radii::all(10),
             .border = &QuorvelTokens::borderStrong});
    setChanged(0);
  }
  // The badge changes the button's width as well as its look, so the layout must be told through
  // updateGeometry() in addition to the repaint.
  void setChanged(int changed) {
    _changed = changed;
    setSemanticLabel(changed > 0
                         ? QStringLiteral("Filters, ") + QString::number(changed) + QStringLiteral(" on")
                         : QStringLiteral("Filters"));
    updateGeometry();
    update();
  }
  [[nodiscard]] int changed() const { return _changed; }

 protected:
  // Adds up the same steps that paintContent() walks: margin 12, icon 16, gap 6, text, margin 12,
  // and with a badge another 6 + 18. For a text 40 wide that is 86 without the badge and 110 with
  // it. Change both methods together or the content no longer fits the box.
  [[nodiscard]] QSizeF contentSize() const override {
    const QuorvelType& t = type();
    double width = 12 + 16 + 6 + textWidth(QStringLiteral("Filters"), labelStyle(t)) + 12;
    if (_changed > 0) width += 6 + kList.badge;
    return {width, kList.filtersHeight};
  }
  void paintContent(QPainter& painter, const QRectF& box) override {
    const QuorvelTokens& t = tokens();
    const QuorvelType& ty = type();
    double x = box.left() + 12;
    paintIcon(painter, QRectF(x, box.center().y() - 8, 16, 16), icons::listFilter, 16, t.inkSecondary);
    x += 16 + 6;
    const double labelW = textWidth(QStringLiteral("Filters"), labelStyle(ty));
    paintText(painter, QRectF(x, box.top(), labelW + 1, box.height()), QStringLiteral("Filters"),
              labelStyle(ty), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    // A count of zero draws no badge, matching the narrower width contentSize() reports in that
    // case.
    if (_changed <= 0) return;
    x += labelW + 6;
    const QRectF badge(x, box.center().y() - kList.badge / 2, kList.badge, kList.badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.accent);
    painter.drawEllipse(badge);
    paintText(painter, badge, QString::number(_changed),
              ty.mono(11, {.colour = t.onAccent, .height = 1.0, .weight = 600}),
              {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
  }

 private:
  static QuorvelTextStyle labelStyle(const QuorvelType& type) {
    return type.sans(14, {.colour = type.tokens().ink, .weight = 500});
  }
  int _changed = 0;
};

// ---- The tab track

namespace {

// One segment's face: the label and under it the count.
class DiscoverTrackFace final : public KitWidget {
 public:
  // The face covers its whole segment, so it must not take mouse events; the TPressable around it
  // handles the tap.
  DiscoverTrackFace() { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void show(const QString& label, qsizetype count, bool current) {
    _label = label;
    _count = count;
    _current = current;
    update();
  }
  [[nodiscard]] QSize sizeHint() const override { return {80, int(kList.trackHeight) - 8}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QuorvelTokens& t = tokens();
    const QuorvelType& ty = type();
    // Both lines are placed from the middle. At the usual height of 44, mid is 22: the label runs
    // from 3 to 23 and the count from 23 to 39, so they meet without overlapping.
    const double mid = height() / 2.0;
    paintText(
        painter, QRectF(2, mid - 19, width() - 4, 20), _label,
        ty.sans(13,
                {.colour = _current ? t.ink : t.inkSecondary, .height = 1.2, .weight = _current ? 600 : 500}),
        {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
    paintText(painter, QRectF(2, mid + 1, width() - 4, 16), QString::number(_count),
              ty.mono(11, {.colour = _current ? t.inkSecondary : t.inkMeta, .height = 1.2, .weight = 500}),
              {.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
  }

 private:
  QString _label;
  qsizetype _count = 0;
  bool _current = false;
};

}  // namespace

class DiscoverTabTrack final : public KitWidget {
 public:
  // Builds one pressable segment for each entry of discoverTrackTabs(). A tap just calls onSelect
  // and does not move the highlight; that happens when show() is next called with the new current
  // tab.
  explicit DiscoverTabTrack(std::function<void(DiscoverTab)> onSelect) {
    setFixedHeight(int(kList.trackHeight));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (const DiscoverTrackTab& track : discoverTrackTabs()) {
      auto* face = new DiscoverTrackFace;
      // Copied so that the tap handler holds its own value; track refers to a list that is gone
      // once the loop ends.
      const DiscoverTab tab = track.tab;
      auto* segment = new TPressable(face, [onSelect, tab] { onSelect(tab); });
      segment->setMinimumBox({0, kList.trackHeight - 8});
      segment->setLook({.radii = Radii::all(kList.segmentRadius)});
      QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      // Equal stretch shares the width among the segments, so a longer label does not claim more
      // of the spare room.
      policy.setHorizontalStretch(1);
      segment->setSizePolicy(policy);
      row->addWidget(segment, 1);
      _segments.append({segment, face, track});
    }
  }

  // Updates labels, counts and selection for the whole track. The pill's target is the index of
  // the segment whose tab equals current; if none matches, the pill stays where it was.
  void show(DiscoverTab current, const DiscoverListPlan& plan) {
    for (qsizetype i = 0; i < _segments.size(); ++i) {
      const Segment& segment = _segments[i];
      const bool on = segment.track.tab == current;
      const qsizetype count = plan.count(segment.track.tab);
      segment.face->show(segment.track.label, count, on);
      segment.pressable->setSemanticLabel(segment.track.label + QStringLiteral(", ") +
                                          QString::number(count));
      segment.pressable->setSelected(on);
      // The raised pill under the current segment slides to it.
      if (on) _slot.animateTo(double(i), this);
    }
  }
  [[nodiscard]] QList<TPressable*> segments() const {
    QList<TPressable*> out;
    for (const Segment& segment : _segments) out << segment.pressable;
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().fill);
    painter.drawRoundedRect(QRectF(rect()), kList.trackRadius, kList.trackRadius);
    // With no segments the upper bound of the clamp below would be -1, under its lower bound of 0,
    // and there would be no geometry to read.
    if (_segments.isEmpty()) return;
    // Between two segments while it slides: their rectangles mixed.
    const double slot = std::clamp(_slot.value(), 0.0, double(_segments.size() - 1));
    // The whole part of the slot picks the segment being left and the fraction says how far the
    // pill has gone. A slot of 1.25 mixes segments 1 and 2 with t = 0.25. At the last segment `to`
    // is held equal to `from`, so the index stays in range and the pill rests exactly there.
    const int from = int(std::floor(slot));
    const int to = std::min(int(_segments.size()) - 1, from + 1);
    const double t = slot - from;
    // geometry() is in the parent's coordinates, and the parent is this track, so the rectangles
    // can be painted as they are.
    const QRectF a = _segments[from].pressable->geometry();
    const QRectF b = _segments[to].pressable->geometry();
    const QRectF pill(a.left() + (b.left() - a.left()) * t, a.top(), a.width() + (b.width() - a.width()) * t,
                      a.height());
    // The shadow goes down before the pill, which then covers the part of it that lies underneath.
    paintShadows(painter, pill, Radii::all(kList.segmentRadius), tokens().shadows.raised);
    painter.setBrush(tokens().surface);
    painter.drawRoundedRect(pill, kList.segmentRadius, kList.segmentRadius);
  }

 private:
  // The pill's position as a fractional segment index, not in pixels, so it stays correct when the
  // track is resized.
  Tween<double> _slot{Millis(120), Curve::easeInOut};
  struct Segment {
    TPressable* pressable;
    DiscoverTrackFace* face;
    DiscoverTrackTab track;
  };
  // Plain pointers: the widgets belong to the track through its layout, and the list merely finds
  // them again in the same order as the tabs.
  QList<Segment> _segments;
};

// The thin bar of a running scan.
class DiscoverListBar final : public KitWidget {
 public:
  DiscoverListBar() { setFixedHeight(4); }
  void setFraction(double fraction) {
    _fraction = fraction;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintDiscoverBar(painter, QRectF(rect()), _fraction, tokens());
  }

 private:
  double _fraction = 0;
};

namespace {

// A plain card: surface, border, radius 12.
class DiscoverListCard final : public KitWidget {
 public:
  DiscoverListCard(ColourRef fill, ColourRef border) : _fill(fill), _border(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_border.resolve(tokens()), 1));
    painter.setBrush(_fill.resolve(tokens()));
    // A one pixel pen is centred on its outline, so the rectangle is drawn in by half a pixel to
    // keep the whole border inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

 private:
  // Kept as references and resolved at each paint, so the card follows the tokens in force at that
  // time.
  ColourRef _fill, _border;
};

// The box the question is typed in: a rounded border that takes the accent
// while the box has focus.
class DiscoverWordsFrame final : public KitWidget {
 public:
  explicit DiscoverWordsFrame(QPlainTextEdit* edit) : _edit(edit) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->addWidget(edit);
    // Focus goes to the edit, not to this frame, so the frame would get no repaint of its own. The
    // filter watches for the change and asks for one; the event is then passed on as usual.
    edit->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return KitWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const bool focused = _edit->hasFocus();
    painter.setPen(QPen(focused ? t.accent : t.borderStrong, focused ? 1.5 : 1));
    painter.setBrush(t.surface);
    // The inset is half of the thicker 1.5 pen used with focus. It is the same without focus, so
    // the box keeps its shape when the border changes.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
  }

 private:
  QPlainTextEdit* _edit;
};

// The bar under the shortlist: its count and cost, and "Add all n".
class DiscoverBulkBar final : public KitWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().surface);
    painter.fillRect(QRectF(0, 0, width(), 1), tokens().border);
  }
};

// The confirmScan callback uses plain return and is therefore no coroutine itself; it needs a
// ready-made task to hand back when the answer is no.
QCoro::Task<bool> discoverListRefused() { co_return false; }

}  // namespace

// ---- Helpers for the screens

DiscoverActions discoverMobileActions(DiscoverController& controller, MobileServices& services,
                                      QWidget* context, const ProjectSession* session) {
  // These callbacks are kept in the returned actions and run long after this call. Session and
  // context are held through QPointer and tested at use: with the session gone the rights fall
  // back to a default DiscoverRights, and a library reload is skipped. The navigator is a plain
  // pointer, so the services must outlive the actions.
  DiscoverActions::Form form;
  // Read at each use, so a refreshed project record (a new role, an archive)
  // takes effect at the next refresh.
  QPointer<const ProjectSession> project(session);
  form.rights = [project] { return project ? discoverRights(project->project()) : DiscoverRights{}; };
  QPointer<QWidget> asker(context);
  form.confirmScan = [asker](qint64 cost) -> QCoro::Task<bool> {
    // The question needs its view; without one nothing is spent.
    if (!asker) return discoverListRefused();
    return confirmDiscoverScan(asker, cost);
  };
  MobileNavigator* navigator = &services.navigator();
  form.openPaper = [navigator](qint64 paperId) {
    navigator->push(PaperRoute{paperId, PaperTab::summary, MobileTab::discover, std::nullopt});
  };
  // The library tab keeps its list while Discover is shown, and no project
  // event need follow an add: its papers and counts are read again (a
  // library not made yet reads them when it is).
  QPointer<const ProjectSession> held(session);
  form.libraryChanged = [held] {
    LibraryController* papers = held ? held->existingFeature<LibraryController>() : nullptr;
    if (!papers) return;
    // Both reads are started without waiting, so neither holds up the add that caused them and
    // they may finish in either order.
    startDetached(papers->loadPapers());
    startDetached(papers->loadFolders());
  };
  return DiscoverActions(controller, services, services.core(), std::move(form));
}

// No session gives an empty name, which makes the list hide its project line. A session whose
// project is absent or has a blank name gives "Project"; otherwise the trimmed name is used, so "
// Thesis " becomes "Thesis".
QString discoverProjectName(const ProjectSession* session) {
  if (session == nullptr) return {};
  if (!session->project()) return QStringLiteral("Project");
  const QString name = session->project()->name().trimmed();
  return name.isEmpty() ? QStringLiteral("Project") : name;
}

// ---- The list

DiscoverList::DiscoverList(DiscoverController& controller, DiscoverActions actions, AppHost& host,
                           QString projectName, QWidget* parent)
    : KitWidget(parent),
      _controller(&controller),
      _actions(std::move(actions)),
      _projectName(std::move(projectName)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The heading, the same before and after the first view.
  _titleRow = new QWidget;
  // The heading's two lines and its margins; never under 48.
  _titleRow->setFixedHeight(kList.titleRow);
  auto* title = new QHBoxLayout(_titleRow);
  title->setContentsMargins(kList.side, 8, kList.side - 4, 6);
  title->setSpacing(4);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(0);
  auto* name =
      discoverListLabel(QStringLiteral("Discover"), discoverListText(22, &QuorvelTokens::ink, 600, 1.2), 1);
  name->setAccessibleRole(QAccessible::Heading);
  heading->addWidget(name);
  auto* project = discoverListLabel(_projectName, discoverListText(13, &QuorvelTokens::inkTertiary), 1);
  project->setVisible(!_projectName.isEmpty());
  heading->addWidget(project);
  title->addLayout(heading, 1);
  // Both buttons start without a handler. refresh() supplies one when the plan allows the action
  // and takes it away again when it does not.
  _alert = new TIconButton(icons::bell, QStringLiteral("Alert me to new matches"), {});
  _rescan = new TIconButton(icons::refreshCw, QStringLiteral("Run the search again"), {});
  title->addWidget(_alert, 0, Qt::AlignVCenter);
  title->addWidget(_rescan, 0, Qt::AlignVCenter);
  column->addWidget(_titleRow);

  // Holds one page at a time: the spinner, the loaded view, or a failure page that refresh() adds
  // when needed. The first page added becomes the current one, so the spinner shows first.
  _states = new QStackedWidget;
  _waiting = new QWidget;
  auto* waiting = new QVBoxLayout(_waiting);
  waiting->addStretch(1);
  waiting->addWidget(new DSpinner(22, 2), 0, Qt::AlignHCenter);
  waiting->addStretch(1);
  _states->addWidget(_waiting);

  _loaded = new QWidget;
  auto* loaded = new QVBoxLayout(_loaded);
  loaded->setContentsMargins(0, 0, 0, 0);
  loaded->setSpacing(0);
  buildHeader(loaded);
  buildRows(loaded);
  _states->addWidget(_loaded);
  column->addWidget(_states, 1);

  connect(&controller, &ChangeNotifier::changed, this, &DiscoverList::refresh);
  discoverToastScanResults(controller, this, host);
  // Must come after all widgets exist: setting the text can fire textChanged, which buildHeader()
  // connected to refresh(). The call to refresh() that follows sets the first state whether or not
  // the text did.
  _words->setPlainText(discoverQuestionOf(controller.seed()));
  refresh();
}

DiscoverList::~DiscoverList() = default;

// Builds the block that stays above the rows: cost line, alert error, seed card, question box,
// filter row and tab track. Texts and button handlers are left empty here and come from refresh().
void DiscoverList::buildHeader(QVBoxLayout* column) {
  auto* header = new QWidget;
  auto* box = new QVBoxLayout(header);
  box->setContentsMargins(kList.side, 0, kList.side, 10);
  box->setSpacing(kList.headerGap);
  _costLine = discoverListLabel(QString(), discoverListText(12, &QuorvelTokens::inkMeta, 400, 1.4));
  box->addWidget(_costLine);
  _digestError = discoverListLabel(QString(), discoverListText(13, &QuorvelTokens::dangerInk, 400, 1.4));
  box->addWidget(_digestError);

  _seedCard = new DiscoverSeedCard;
  _seedCard->setOnTap([this] { openSeedSheet(); });
  box->addWidget(_seedCard);

  _words = new QPlainTextEdit;
  _words->setFrameShape(QFrame::NoFrame);
  _words->setPlaceholderText(kWordsHint);
  // Tab moves focus on to the next control, where it would otherwise type a tab character and trap
  // keyboard users in the box.
  _words->setTabChangesFocus(true);
  _words->setAccessibleName(QStringLiteral("Your question"));
  _words->setFont(type().sans(15, {.colour = tokens().ink, .height = 1.35}).font());
  // The edit paints no background of its own, so the rounded surface drawn by DiscoverWordsFrame
  // shows behind the text.
  _words->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  // The frame already supplies the padding; the document's own margin would add to it and upset
  // the height worked out below.
  _words->document()->setDocumentMargin(0);
  const int lineHeight = QFontMetrics(_words->font()).lineSpacing();
  // Fixed at three lines plus a little slack: a line spacing of 20 gives 20 * 3 + 6 = 66. A longer
  // question scrolls inside the box.
  _words->setFixedHeight(lineHeight * kList.wordsLines + 6);
  // The plan depends on the typed text, and so does whether Search can be pressed, so each edit
  // recomputes both.
  connect(_words, &QPlainTextEdit::textChanged, this, &DiscoverList::refresh);
  _wordsBox = new QWidget;
  auto* words = new QVBoxLayout(_wordsBox);
  words->setContentsMargins(0, 0, 0, 0);
  words->setSpacing(8);
  words->addWidget(new DiscoverWordsFrame(_words));
  _search = new TButton(QStringLiteral("Search the literature"), {},
                        {.icon = icons::search, .height = kList.wordsButton, .expand = true});
  words->addWidget(_search);
  box->addWidget(_wordsBox);

  auto* ranked = new QHBoxLayout;
  ranked->setSpacing(8);
  _ranked = new DiscoverCapsLabel(QString(), &QuorvelTokens::inkMeta);
  ranked->addWidget(_ranked, 1, Qt::AlignVCenter);
  _filters = new DiscoverFiltersButton;
  _filters->setOnTap([this] { openFilterSheet(); });
  ranked->addWidget(_filters, 0, Qt::AlignVCenter);
  box->addLayout(ranked);

  // The tap just sets the controller's tab; the track itself moves when the resulting change
  // signal leads to refresh() and its show() call.
  _track = new DiscoverTabTrack([this](DiscoverTab tab) {
    if (_controller) _controller->setTab(tab);
  });
  box->addWidget(_track);
  column->addWidget(header);
}

// Builds what lies under the header: a scroll area for lead rows, the card list, the statistics
// line and the bulk bar. refreshRows() decides which of them are visible and how they share the
// height.
void DiscoverList::buildRows(QVBoxLayout* column) {
  _leadScroll = new QScrollArea;
  _leadScroll->setFrameShape(QFrame::NoFrame);
  _leadScroll->setWidgetResizable(true);
  _leadScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* lead = new QWidget;
  // The finished order is claims, scanning card, empty state, closest note, stretch. The claims
  // and the empty state are not made here; refreshRows() inserts them by position, so adding or
  // moving a row here affects where they land.
  _lead = new QVBoxLayout(lead);
  _lead->setContentsMargins(kList.side, 0, kList.side, kList.rowGap);
  _lead->setSpacing(kList.rowGap);

  // The scanning card: spinner, title, note, bar.
  _scanning = new DiscoverListCard(&QuorvelTokens::surface, &QuorvelTokens::border);
  auto* scanning = new QVBoxLayout(_scanning);
  scanning->setContentsMargins(14, 14, 14, 14);
  scanning->setSpacing(8);
  auto* scanHead = new QHBoxLayout;
  scanHead->setSpacing(10);
  scanHead->addWidget(new DSpinner(18, 2), 0, Qt::AlignVCenter);
  _scanTitle = discoverListLabel(QString(), discoverListText(15, &QuorvelTokens::ink, 600), 2);
  _scanTitle->setObjectName(QStringLiteral("scanTitle"));
  scanHead->addWidget(_scanTitle, 1);
  scanning->addLayout(scanHead);
  auto* note = new DiscoverCapsLabel(QString(), &QuorvelTokens::inkMeta);
  note->setObjectName(QStringLiteral("scanNote"));
  scanning->addWidget(note);
  _scanNote = note;
  _scanBar = new DiscoverListBar;
  _scanBar->setObjectName(QStringLiteral("scanBar"));
  scanning->addWidget(_scanBar);
  _lead->addWidget(_scanning);

  _closest = discoverListLabel(QString(), discoverListText(13, &QuorvelTokens::inkTertiary, 400, 1.4));
  _lead->addWidget(_closest);
  // Takes up spare height so that the rows stay at the top when the area is taller than they are.
  _lead->addStretch(1);
  _leadScroll->setWidget(lead);
  enableTouchScrolling(_leadScroll);
  column->addWidget(_leadScroll);

  _cards = new DiscoverCardList;
  _cards->setHandlers(
      {.onOpen =
           [this](const Candidate& c) {
             // Looked up at the time of the tap, so the handler may be set after the list is
             // built; without one the tap does nothing.
             if (_onOpen) _onOpen(c);
           },
       .onAdd = [this](const Candidate& c) { discoverFire(_actions.add(c)); },
       .onShortlist = [this](const Candidate& c) { discoverFire(_actions.toggleShortlist(c)); },
       .onDismiss = [this](const Candidate& c) { discoverFire(_actions.toggleDismiss(c)); },
       .onOpenInLibrary = [this](const Candidate& c) { _actions.openInLibrary(c); }});
  column->addWidget(_cards, 1);

  _stats = discoverListLabel(QString(), discoverListCaps(&QuorvelTokens::inkFaint), 1);
  _stats->setAlignment(Qt::AlignCenter);
  _stats->setContentsMargins(kList.side, 6, kList.side, 8);
  column->addWidget(_stats);

  _bulk = new DiscoverBulkBar;
  auto* bulk = new QHBoxLayout(_bulk);
  bulk->setContentsMargins(kList.side, 10, kList.side, 10);
  bulk->setSpacing(12);
  _bulkLabel = new DiscoverCapsLabel(QString(), &QuorvelTokens::inkSecondary);
  bulk->addWidget(_bulkLabel, 1, Qt::AlignVCenter);
  _addAll = new TButton(QString(), {}, {.icon = icons::plus, .height = kList.bulkButton});
  bulk->addWidget(_addAll, 0, Qt::AlignVCenter);
  column->addWidget(_bulk);
}

// Gives an empty text if the question box has not been made.
QString DiscoverList::typed() const { return _words ? _words->toPlainText() : QString(); }

// Brings the screen in line with the controller. The heading buttons come first because they are
// visible on all pages; if the plan is not loaded the method then picks the spinner or the failure
// page and stops, leaving the loaded view as it was behind it.
void DiscoverList::refresh() {
  if (!_controller) return;
  DiscoverController& controller = *_controller;
  _plan = discoverListPlan(controller, typed(), _actions.rights());

  // The heading's buttons: both off before the first view.
  const bool alertOn = _plan.loaded && _plan.alertOn;
  // Label and colours are given to the button when it is made, so a change of state replaces the
  // button. The replacement has no handler, which is why the handlers are assigned further down,
  // after the swap.
  if (alertOn != _alertShownOn) {
    _alertShownOn = alertOn;
    TIconButtonOptions options;
    if (alertOn) {
      options.color = &QuorvelTokens::success;
      options.background = &QuorvelTokens::successTint;
    }
    auto* alert = new TIconButton(
        icons::bell,
        alertOn ? QStringLiteral("Alert on for this search") : QStringLiteral("Alert me to new matches"), {},
        options);
    delete _titleRow->layout()->replaceWidget(_alert, alert);
    // Deleted later, not at once, because this refresh may have been set off by a press on that
    // very button.
    _alert->deleteLater();
    _alert = alert;
  }
  // A user who may not change the search or scan is offered neither button.
  _alert->setVisible(_plan.rights.canEdit);
  _rescan->setVisible(_plan.rights.canAdd);
  // While a save of the alert is running the button has no handler, so a second press cannot start
  // another toggle on top of it. The rescan button is held back in the same way while the plan is
  // busy.
  if (_plan.loaded && _plan.canAlert && !controller.savingDigest()) {
    _alert->setOnPressed([this] { discoverFire(_actions.toggleAlert()); });
  } else {
    _alert->setOnPressed({});
  }
  if (_plan.loaded && _plan.canRescan && !_plan.busy) {
    _rescan->setOnPressed([this] { discoverFire(_actions.rescan()); });
  } else {
    _rescan->setOnPressed({});
  }

  if (!_plan.loaded) {
    if (_plan.loadError) {
      // The failure page is rebuilt on each such refresh because its message may have changed. The
      // old one leaves the stack first, so pages do not pile up.
      if (_loadFailure) {
        _states->removeWidget(_loadFailure);
        _loadFailure->deleteLater();
      }
      // The retry button keeps its own guarded pointer, so a press after the controller is gone
      // does nothing.
      QPointer<DiscoverController> target = _controller;
      auto* retry = new TButton(QStringLiteral("Try again"), [target] {
        if (target) discoverFire(target->load());
      });
      _loadFailure = new TEmpty(icons::triangleAlert, QStringLiteral("Discover could not load"),
                                *_plan.loadError, retry);
      _states->addWidget(_loadFailure);
      _states->setCurrentWidget(_loadFailure);
    } else {
      _states->setCurrentWidget(_waiting);
    }
    return;
  }
  _states->setCurrentWidget(_loaded);

  _costLine->setText(_plan.costLine);
  _digestError->setText(_plan.digestError.value_or(QString()));
  _digestError->setVisible(_plan.digestError && !_plan.digestError->isEmpty());
  _seedCard->show(_plan.seedKind, _plan.seedLabel, _plan.seedSub);
  _wordsBox->setVisible(_plan.wordsBox);
  _search->setVisible(_plan.canSearch);
  // Search stays visible whenever searching is possible, but can be pressed just when there is
  // something to search for: a box holding spaces trims to nothing and leaves it without a
  // handler.
  if (_plan.canSearch && !typed().trimmed().isEmpty()) {
    _search->setOnPressed([this] { searchTyped(); });
  } else {
    _search->setOnPressed({});
  }
  _ranked->setText(_plan.rankedLabel);
  // Skipped when the number is unchanged, as setChanged() causes a new layout and a repaint, and
  // refresh() runs on every keystroke.
  if (_filters->changed() != _plan.changedFilters) _filters->setChanged(_plan.changedFilters);
  _track->show(_plan.tab, _plan);
  refreshRows();
}

// Applies the part of the plan below the header. Called from refresh() after it has checked the
// controller and stored a loaded plan; it relies on both.
void DiscoverList::refreshRows() {
  DiscoverController& controller = *_controller;

  // The claims of a draft with no citation: remade only when they change.
  QList<DraftClaim> claims = _plan.claims;
  // _claimsBuilt makes the first pass count as a change. After that the lists are compared item by
  // item on text and section, so the same claims in another order also rebuild the card.
  bool sameClaims = _claimsBuilt && claims.size() == _claimsShown.size();
  for (qsizetype i = 0; sameClaims && i < claims.size(); ++i)
    sameClaims =
        claims[i].text() == _claimsShown[i].text() && claims[i].section() == _claimsShown[i].section();
  if (!sameClaims) {
    if (_claims) _claims->deleteLater();
    // Cleared right away though the old card is deleted later: leadShown below takes a non-null
    // _claims to mean that there are claims to show.
    _claims = nullptr;
    if (!claims.isEmpty()) {
      _claims = new DiscoverListCard(&QuorvelTokens::warningTint, &QuorvelTokens::warningBorder);
      auto* box = new QVBoxLayout(_claims);
      box->setContentsMargins(14, 12, 14, 12);
      box->setSpacing(8);
      box->addWidget(new DiscoverCapsLabel(QStringLiteral("Claims in your draft with no citation"),
                                           &QuorvelTokens::warningInk));
      for (const DraftClaim& claim : claims) {
        box->addWidget(discoverListLabel(claim.text(), discoverListText(14, &QuorvelTokens::ink, 400, 1.45)));
        if (!claim.section().isEmpty())
          box->addWidget(discoverListLabel(QStringLiteral("§") + claim.section(),
                                           discoverListText(12, &QuorvelTokens::warningInk)));
      }
      _lead->insertWidget(0, _claims);
    }
    _claimsShown = claims;
    _claimsBuilt = true;
  }

  _scanning->setVisible(_plan.scanning.has_value());
  if (_plan.scanning) {
    _scanTitle->setText(_plan.scanning->title);
    _scanNote->setText(_plan.scanning->note);
    _scanBar->setFraction(_plan.scanning->fraction);
  }

  // Rebuilt just when the described empty state differs from the one on screen; two absent states
  // count as equal. Typing therefore does not keep replacing the widget and its button.
  if (_plan.empty != _emptyShown) {
    if (_empty) _empty->deleteLater();
    _empty = nullptr;
    _emptyShown = _plan.empty;
    if (_plan.empty) {
      std::function<void()> act;
      QPointer<DiscoverController> target = _controller;
      // The action is optional. `loosen` puts the filters back to their defaults, any other action
      // runs the search again, and with none `act` stays empty.
      if (_plan.empty->action == DiscoverEmptyAction::loosen) {
        act = [target] {
          if (target) target->setFilters(DiscoverFilters{});
        };
      } else if (_plan.empty->action) {
        act = [this] { discoverFire(_actions.rescan()); };
      }
      _empty = discoverEmptyState(*_plan.empty, act);
      // Placed by looking up the closest note, since its index shifts with the claims card: with
      // claims at 0 and scanning at 1 the note is at 2, without claims it is at 1.
      _lead->insertWidget(_lead->indexOf(_closest), _empty);
    }
  }

  _closest->setText(_plan.closestNote.value_or(QString()));
  _closest->setVisible(_plan.closestNote.has_value());

  DiscoverCardModel& model = _cards->cardModel();
  model.setBusy(controller.adding());
  model.setRights(_plan.rights);
  // When the plan shows no cards the model is emptied too, so the hidden list does not hold on to
  // an earlier tab's candidates.
  model.setCandidates(_plan.cards ? controller.buckets().of(_plan.tab) : QList<Candidate>());
  _cards->setVisible(_plan.cards);

  // The rows above the cards take their own height while cards show, and
  // everything below the header when none do.
  const bool leadShown = _claims != nullptr || _plan.scanning || _plan.empty || _plan.closestNote;
  // With no cards the area is shown even if it has no rows, so that it fills the space under the
  // header and keeps the lines below it at the bottom.
  _leadScroll->setVisible(leadShown || !_plan.cards);
  auto* column = qobject_cast<QVBoxLayout*>(_loaded->layout());
  column->setStretchFactor(_leadScroll, _plan.cards ? 0 : 1);
  // Has to follow the changes to text and visibility above, because it measures the rows as they
  // now are.
  fitLead();

  _stats->setText(_plan.stats.value_or(QString()));
  _stats->setVisible(_plan.stats.has_value());

  _bulk->setVisible(_plan.bulk.has_value());
  if (_plan.bulk) {
    _bulkLabel->setText(_plan.bulk->label);
    _addAll->setLabel(_plan.bulk->button);
    // During an add the bar keeps its text but the button loses its handler, so the same batch
    // cannot be started twice from here.
    if (!controller.adding()) {
      _addAll->setOnPressed([this] { discoverFire(_actions.addAll()); });
    } else {
      _addAll->setOnPressed({});
    }
  }
}

// Sets the height limit of the lead rows. It depends on the plan, on the rows' content and on the
// current width, so it runs after each row refresh and on each resize.
void DiscoverList::fitLead() {
  if (!_plan.cards) {
    // Lifts the limit left over from a view with cards; otherwise the area could not grow into the
    // free space.
    _leadScroll->setMaximumHeight(QWIDGETSIZE_MAX);
    return;
  }
  // Above the cards the rows take the height their wrapped text needs at
  // this width, up to a cap that leaves the cards room.
  QWidget* lead = _leadScroll->widget();
  // The width may still be 0 before the first layout, so at least 1 is used for the measurement.
  const int width = std::max(1, _leadScroll->width());
  const int wanted = lead->hasHeightForWidth() ? lead->heightForWidth(width) : lead->sizeHint().height();
  // Rows that need 180 get 180; rows that need 400 get 240 and the rest is reached by scrolling.
  _leadScroll->setMaximumHeight(std::min(wanted, 240));
}

void DiscoverList::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // A new width wraps the text differently and so changes the height needed. Before the first
  // loaded plan the rows are not on screen and there is nothing to fit.
  if (_plan.loaded) fitLead();
}

// The query is stored first because applyQuery() reads it from the member.
void DiscoverList::setQuery(const std::optional<QString>& query) {
  _query = query;
  applyQuery();
}

void DiscoverList::setSelectedWorkId(const QString& workId) { _cards->cardModel().setSelected(workId); }

void DiscoverList::applyQuery() {
  if (!_controller) return;
  // A working copy that the applier may rewrite through the pointer. Its return value is separate:
  // a question to search for, or nothing.
  QString boxText = typed();
  const std::optional<QString> question = _applier.apply(_query, _controller->seed(), false, &boxText);
  // Written back just when it differs. setPlainText() moves the cursor to the start, drops the
  // undo history and triggers a refresh, which would disturb someone typing.
  if (boxText != typed()) _words->setPlainText(boxText);
  if (!question) return;
  // After this turn: a route's question never seeds while the screen is being made.
  QPointer<DiscoverController> target = _controller;
  const QString asked = *question;
  // Passing `this` as context cancels the call if the list is destroyed first, while target covers
  // the controller going away on its own. The question is captured by value, as the local optional
  // is gone by then.
  QTimer::singleShot(0, this, [target, asked] {
    if (target) discoverFire(target->setSeed(discoverWordsSeed(asked)));
  });
}

// Checks the latest plan again before searching. Blank text is not tested here; refresh() keeps it
// out by giving the button no handler.
void DiscoverList::searchTyped() {
  if (_plan.canSearch) discoverFire(_actions.searchWords(typed()));
}

// The sheet receives the question as typed at this moment. Its callback may run much later, so it
// holds the controller through a guarded pointer and tests it before setting a seed.
void DiscoverList::openSeedSheet() {
  if (!_controller) return;
  QPointer<DiscoverController> target = _controller;
  showDiscoverSheet(this, discoverSeedSheet(*_controller, typed(), [target](const DiscoverSeed& seed) {
                      // Choosing the current seed again changes nothing.
                      if (target && !discoverSameSeed(seed, target->seed()))
                        discoverFire(target->setSeed(seed));
                    }));
}

void DiscoverList::openFilterSheet() {
  if (!_controller) return;
  showDiscoverSheet(this, discoverFilterSheet(*_controller, _actions));
}

}  // namespace quorvel::mobile

#include "moc_discover_list.cpp"
