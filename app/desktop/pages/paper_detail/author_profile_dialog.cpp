/*
 * Shows an author's profile by rebuilding its widgets whenever something changes: loading, adding
 * a work and a change in the price quotes all end in rebuild, which makes the header, the scrolled
 * body and the foot anew. The body is chosen in order: a spinner while loading, the found profile,
 * or a message with a retry in some cases. What must outlast a build, such as the profile and the
 * ids added here, sits in the view's fields. Both coroutines stop without touching the view when
 * their guarded wait comes back empty. A modal route hosts the view, and showAuthorProfile waits
 * for it to close.
 */
#include "desktop/pages/paper_detail/author_profile_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_links.h"
#include "features/paper/paper_price_texts.h"
#include "features/paper/paper_text_format.h"
#include "models/record_sections.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Shared by the fixed width and by sizeHint, which have to agree.
constexpr int kWidth = 600;

// Wrapping is on, so long names, titles and messages break into lines within the fixed width. A
// null name leaves the object name unset.
TextLabel* label(const QString& text, StyleFn style, QWidget* parent, const char* name = nullptr) {
  auto* l = new TextLabel(text, std::move(style), parent);
  l->setWrap(true);
  if (name) l->setObjectName(QString::fromLatin1(name));
  return l;
}

// Passed as a function, not a finished style, so the colour is read from the tokens of the type it
// is called with.
QuorvelTextStyle profileMuted(const QuorvelType& t) {
  return t.sans(12.5, {.colour = t.tokens().inkTertiary});
}
QuorvelTextStyle monoMuted(const QuorvelType& t) {
  return t.mono(10.5, {.colour = t.tokens().inkTertiary, .letterSpacing = 0.04});
}

// A round badge with the initials of a name.
class Badge : public KitWidget {
 public:
  Badge(const QString& initials, QWidget* parent) : KitWidget(parent), _initials(initials) {
    setFixedSize(40, 40);
    setObjectName(QStringLiteral("author-initials"));
    setAccessibleName(initials);
  }
  [[nodiscard]] const QString& initials() const { return _initials; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().fillStrong);
    painter.drawEllipse(QRectF(rect()));
    paintText(painter, QRectF(rect()), _initials, type().sans(14, {.weight = QFont::DemiBold}),
              {.alignment = Qt::AlignCenter, .wrap = false});
  }

 private:
  QString _initials;
};

// A grey bar where the byline goes while the profile loads.
class Placeholder : public KitWidget {
 public:
  explicit Placeholder(QWidget* parent) : KitWidget(parent) {
    setFixedSize(160, 12);
    setObjectName(QStringLiteral("author-placeholder"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().fill);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
  }
};

// A framed box: the note in capitals, the interest chips, the works list.
class Frame : public KitWidget {
 public:
  Frame(double radius, QWidget* parent) : KitWidget(parent), _radius(radius) {}
  // True fills with the canvas colour, false with the surface. Setting it does not ask for a
  // repaint, so set it straight after construction, as addInterests does.
  bool shade = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens().border, 1));
    painter.setBrush(shade ? tokens().canvas : tokens().surface);
    // The 1 pixel pen is centred on the path, so the half pixel inset keeps the whole stroke
    // inside the widget; without it the outer half would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
  }

 private:
  double _radius;
};

}  // namespace

// The null test comes first: with no failure stored the answer is false and failureHasCode is not
// called.
bool authorGone(const std::exception_ptr& error) {
  return error && failureHasCode(error, QStringLiteral("not_found"));
}

// Quotes are optional; without them the view works with no price. The signal is connected before
// the quotes are asked to load, so a change reported during that load already leads to a rebuild.
// The profile load starts last, when the layout and the first content exist.
AuthorProfileView::AuthorProfileView(PaperDetailController& controller, Inputs inputs, QWidget* parent)
    : KitWidget(parent), _controller(controller), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("author-profile"));
  setAccessibleName(_inputs.author.name);
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (_inputs.quotes) {
    connect(_inputs.quotes, &ChangeNotifier::changed, this, &AuthorProfileView::rebuild);
    startDetached(_inputs.quotes->load());
  }
  rebuild();
  startDetached(load());
}

// Takes the content's own height, capped at the window's height less 80 but with the cap never
// under 240. In a window 600 high, content of 700 gets 520 and content of 300 keeps 300; in one
// 300 high the cap is 240, not 220. A view that is its own window cannot be measured against
// itself, so the cap is then 720.
QSize AuthorProfileView::sizeHint() const {
  const int natural = layout() ? layout()->sizeHint().height() : 400;
  const int room = window() && window() != this ? window()->height() - 80 : 720;
  return {kWidth, std::min(natural, std::max(240, room))};
}

std::optional<qint64> AuthorProfileView::cost() const {
  return paperProcessingCost(_inputs.quotes ? _inputs.quotes->catalogue() : std::nullopt);
}

// Runs once from the constructor and again from the retry button. It clears the old failure but
// keeps any earlier profile, so during a retry the header can still show it while the body shows
// the spinner.
QCoro::Task<> AuthorProfileView::load() {
  const OwnerGuard guard(this);
  _loading = true;
  _failure = nullptr;
  rebuild();
  auto answer =
      co_await awaitFor(guard, _controller.referenceActions().authorProfile(_inputs.author.position));
  // Has to stay the first step after the wait: an empty answer means leaving without touching any
  // member.
  if (!answer) co_return;
  if (answer->ok())
    _profile = answer->value();
  else
    _failure = answer->error();
  // Cleared for success and failure alike, and before the rebuild, since buildBody shows the
  // spinner for as long as it is set.
  _loading = false;
  rebuild();
}

QString AuthorProfileView::footNote() const { return _foot ? _foot->text() : QString(); }
// Empty unless the latest rebuild went through addFailure, the one place that makes this label.
QString AuthorProfileView::message() const { return _message ? _message->text() : QString(); }

void AuthorProfileView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBox(painter, QRectF(rect()), 14, tokens().surface, tokens().border);
}

// Replaces all content below the outer layout. The two label pointers are cleared first because
// they point into the content about to be replaced; the foot is always made again, the message
// only by addFailure.
void AuthorProfileView::rebuild() {
  _foot = nullptr;
  _message = nullptr;
  auto* column = replaceView(_content, this);
  // Read once per build, so the foot note and the hints on the Add buttons speak of the same
  // price.
  const auto price = cost();
  column->addWidget(buildHeader(_content));
  column->addWidget(paperRule(_content));
  auto* scroll = new QScrollArea(_content);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // Built without a parent because the scroll area takes ownership in setWidget.
  QWidget* body = buildBody(nullptr, price);
  body->setAutoFillBackground(false);
  scroll->setWidget(body);
  // Gives the scroll area the body's height as its minimum, up to a limit. A window 700 high
  // leaves 420, so a body of 900 scrolls and one of 90 asks for just 90; the limit does not sink
  // below 120. The build in the constructor of a view without a parent uses 480, and rebuilds
  // after it is placed in a window use that window's height.
  const int room = window() && window() != this ? window()->height() - 80 - 200 : 480;
  scroll->setMinimumHeight(std::min(body->sizeHint().height(), std::max(120, room)));
  column->addWidget(scroll, 1);
  column->addWidget(paperRule(_content));

  auto* foot = new QHBoxLayout;
  foot->setContentsMargins(22, 14, 22, 14);
  // Blank while loading. The count covers works added in this view only, as _added is filled
  // nowhere but in add.
  _foot = new TextLabel(_loading ? QString() : queuedWorksNote(_added.size(), price, _profile), monoMuted,
                        _content);
  _foot->setObjectName(QStringLiteral("author-foot"));
  foot->addWidget(_foot, 1, Qt::AlignVCenter);
  auto* done = new DButton(
      QStringLiteral("Done"),
      [close = _inputs.close] {
        if (close) close();
      },
      _content);
  done->setObjectName(QStringLiteral("author-done"));
  done->setVariant(DButtonVariant::primary);
  done->setHeight(32);
  foot->addWidget(done);
  column->addLayout(foot);
  updateGeometry();
}

// Works in every state. Before an answer arrives it shows the name and affiliation the paper
// records, with a grey bar for the byline; any answer, even one without a match, switches the name
// and byline to the profile's.
QWidget* AuthorProfileView::buildHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(22, 20, 14, 18);
  row->setSpacing(14);
  const QString name = _profile ? _profile->name() : _inputs.author.name;
  row->addWidget(new Badge(recordInitials(name), header), 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  auto* title = label(
      name, [](const QuorvelType& t) { return t.sans(17, {.weight = QFont::DemiBold}); }, header,
      "author-name");
  title->setAccessibleRole(QAccessible::Heading);
  text->addWidget(title);
  if (_profile) {
    text->addWidget(label(bylineLine(_profile->position(), _profile->authorCount()), profileMuted, header,
                          "author-byline"));
  } else {
    text->addWidget(new Placeholder(header));
  }
  // The profile's affiliation wins, then the paper's, then the fixed text.
  const QString affiliation =
      _profile && _profile->affiliation()
          ? *_profile->affiliation()
          : _inputs.author.affiliation.value_or(QStringLiteral("Affiliation not listed"));
  text->addWidget(label(affiliation, profileMuted, header, "author-affiliation"));
  if (_profile) {
    // The other way round from the affiliation: the role the paper records wins, and the profile's
    // only fills a gap.
    const QString role = _inputs.author.role.value_or(_profile->role().value_or(QString()));
    const auto note = authorNote(_inputs.author.position, _profile->authorCount(), role);
    const auto orcid = _profile->orcid() ? validOrcid(*_profile->orcid()) : std::nullopt;
    // With neither a note nor a valid id the line is left out, along with its extra top margin.
    if (note || orcid) {
      auto* line = new QHBoxLayout;
      line->setContentsMargins(0, 4, 0, 0);
      line->setSpacing(10);
      if (note) {
        auto* frame = new Frame(6, header);
        auto* inner = new QHBoxLayout(frame);
        inner->setContentsMargins(7, 2, 7, 2);
        inner->addWidget(new TextLabel(note->toUpper(), monoMuted, frame));
        frame->setObjectName(QStringLiteral("author-note"));
        frame->setAccessibleName(note->toUpper());
        line->addWidget(frame);
      }
      if (orcid) {
        // Only an id of the right form and check digit joins the registry's address.
        const auto open = _inputs.openWeb;
        const QString id = *orcid;
        auto* link = new DLink(
            QStringLiteral("ORCID ") + id,
            [open, id] {
              // The address is made at the click, and nothing happens if there is none or if no
              // opener was given.
              if (const auto address = orcidAddress(id); address && open) open(*address);
            },
            header);
        link->setObjectName(QStringLiteral("author-orcid"));
        link->setFontSize(12);
        line->addWidget(link);
      }
      line->addStretch(1);
      text->addLayout(line);
    }
  }
  row->addLayout(text, 1);
  auto* close = new DIconButton(
      icons::x, QStringLiteral("Close dialog"),
      [close = _inputs.close] {
        if (close) close();
      },
      header);
  close->setObjectName(QStringLiteral("author-close"));
  row->addWidget(close, 0, Qt::AlignTop);
  return header;
}

QWidget* AuthorProfileView::buildBody(QWidget* parent, std::optional<qint64> price) {
  auto* body = new QWidget(parent);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(22, 18, 22, 20);
  column->setSpacing(0);
  // Tested before the profile and the failure: during the first load both are empty, and
  // addFailure would otherwise report the index as unreachable before it had answered.
  if (_loading) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new DSpinner(14, 2, {}, {}, body));
    row->addWidget(label(QStringLiteral("Loading the profile\u2026"), profileMuted, body), 1);
    column->addLayout(row);
    column->addStretch(1);
    return body;
  }
  if (_profile && _profile->found()) {
    column->addWidget(statsStrip(body));
    const QList<QString> interests = _profile->interests();
    if (!interests.isEmpty()) addInterests(column, interests, body);
    const QList<AuthorWork> works = _profile->works();
    if (!works.isEmpty()) addWorks(column, works, price, body);
    column->addStretch(1);
    return body;
  }
  // Reached when there is no profile at all or when the answer holds no sure match.
  addFailure(column, body);
  column->addStretch(1);
  return body;
}

// The profile's figures side by side, with rules between them.
QWidget* AuthorProfileView::statsStrip(QWidget* body) {
  auto* strip = new Frame(10, body);
  strip->setObjectName(QStringLiteral("author-stats"));
  auto* figures = new QHBoxLayout(strip);
  figures->setContentsMargins(0, 12, 0, 12);
  figures->setSpacing(0);
  const auto stats = authorStats(*_profile);
  for (qsizetype i = 0; i < stats.size(); ++i) {
    // A rule goes before each figure but the first, so three figures get two rules. The cells
    // share one stretch factor, which spreads them over the strip.
    if (i > 0) {
      figures->addWidget(paperRule(strip, true));
    }
    auto* cell = new QVBoxLayout;
    cell->setSpacing(3);
    auto* value = new TextLabel(
        stats[i].value, [](const QuorvelType& t) { return t.sans(18, {.weight = QFont::DemiBold}); }, strip);
    value->setObjectName(QStringLiteral("author-stat-value"));
    value->setAlignment(Qt::AlignHCenter);
    cell->addWidget(value);
    auto* caption = new TextLabel(stats[i].label.toUpper(), monoMuted, strip);
    caption->setAlignment(Qt::AlignHCenter);
    cell->addWidget(caption);
    figures->addLayout(cell, 1);
  }
  return strip;
}

void AuthorProfileView::addInterests(QVBoxLayout* column, const QList<QString>& interests, QWidget* body) {
  column->addSpacing(20);
  column->addWidget(new PaperGroupLabel(QStringLiteral("Works on"), std::nullopt, body));
  column->addSpacing(10);
  auto* chips = new QWidget(body);
  auto* flow = new QHBoxLayout(chips);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(6);
  // Shows the first eight at most, since the chips sit in a single row that does not wrap; a
  // shorter list is shown whole.
  for (const QString& interest : interests.mid(0, 8)) {
    auto* chip = new Frame(10, chips);
    chip->shade = true;
    auto* inner = new QHBoxLayout(chip);
    inner->setContentsMargins(9, 3, 9, 3);
    inner->addWidget(new TextLabel(
        interest, [](const QuorvelType& t) { return t.sans(12); }, chip));
    chip->setObjectName(QStringLiteral("author-interest"));
    chip->setAccessibleName(interest);
    flow->addWidget(chip);
  }
  // Takes up the spare width, so the chips stay at the left at their own size.
  flow->addStretch(1);
  column->addWidget(chips);
}

void AuthorProfileView::addWorks(QVBoxLayout* column, const QList<AuthorWork>& works,
                                 std::optional<qint64> price, QWidget* body) {
  column->addSpacing(20);
  column->addWidget(new PaperGroupLabel(QStringLiteral("Recent and relevant work"), int(works.size()), body));
  column->addSpacing(10);
  auto* list = new Frame(10, body);
  list->setObjectName(QStringLiteral("author-works"));
  auto* rows = new QVBoxLayout(list);
  // Keeps the rows 1 pixel inside the frame. Children paint over their parent, so shaded rows
  // would otherwise cover its border.
  rows->setContentsMargins(1, 1, 1, 1);
  rows->setSpacing(0);
  for (qsizetype i = 0; i < works.size(); ++i)
    rows->addWidget(workRow(works[i], int(i), i == works.size() - 1, price, list));
  column->addWidget(list);
}

// Why there is no profile to show, with a retry where one may help.
void AuthorProfileView::addFailure(QVBoxLayout* column, QWidget* body) {
  QString text;
  bool retry = false;
  // Comes first because a failed request can leave no profile, and the next branch would then
  // offer a retry for an author who is no longer at this position.
  if (authorGone(_failure)) {
    text = QStringLiteral(
        "This author is no longer listed at this place on the paper. Close this and open the name again.");
  } else if (!_profile || _profile->unavailable()) {
    text = QStringLiteral("OpenAlex could not be reached, and no earlier copy of this profile is saved.");
    retry = true;
  } else {
    text = QStringLiteral(
        "OpenAlex has no profile that is surely this author, so only what this paper records is shown.");
  }
  _message = label(
      text,
      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary, .height = 1.45}); },
      body, "author-message");
  column->addWidget(_message);
  if (retry) {
    column->addSpacing(12);
    auto* again = new DButton(
        QStringLiteral("Try again"), [this] { startDetached(load()); }, body);
    again->setObjectName(QStringLiteral("author-retry"));
    again->setVariant(DButtonVariant::secondary);
    again->setHeight(30);
    column->addWidget(again, 0, Qt::AlignLeft);
  }
}

// The right end of a row shows one state, tested in order: queued here, already in the project, or
// an Add button. A work that fits none of them, such as one without an id, shows only its texts.
QWidget* AuthorProfileView::workRow(const AuthorWork& work, int index, bool last, std::optional<qint64> price,
                                    QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("author-work"));
  // Shades rows 0, 2, 4 and so on. A plain QWidget paints no background by itself, so the colour
  // goes through the palette's Window role and needs auto fill turned on.
  if (index % 2 == 0) {
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, tokens().canvas);
    row->setPalette(palette);
  }
  auto* outer = new QVBoxLayout(row);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(14, 10, 12, 10);
  line->setSpacing(12);
  auto* text = new QVBoxLayout;
  text->setSpacing(3);
  text->addWidget(label(
      work.title(), [](const QuorvelType& t) { return t.sans(13, {.weight = QFont::Medium}); }, row,
      "author-work-title"));
  text->addWidget(label(workMeta(work), monoMuted, row));
  line->addLayout(text, 1);
  const std::optional<QString> id = work.openalexId();
  // Tested before the project id because adding a work does not load the profile again: the stored
  // entry stays as it was, and only _added knows of the new work.
  if (id && _added.contains(*id)) {
    line->addWidget(new PaperPill(
        {.label = QStringLiteral("QUEUED"), .icon = icons::circleCheck, .positive = true, .mono = true},
        row));
  } else if (work.inProjectPaperId()) {
    auto* inProject = new TextLabel(QStringLiteral("\u2713 IN PROJECT"), monoMuted, row);
    inProject->setObjectName(QStringLiteral("author-in-project"));
    line->addWidget(inProject);
  } else if (_inputs.canAdd && id && !id->isEmpty()) {
    // The button's handler keeps its own copy of the id, as the work belongs to a list that is
    // gone by the time of a click.
    const QString openalex = *id;
    auto* add = new DButton(
        QStringLiteral("Add"), [this, openalex] { startDetached(this->add(openalex)); }, row);
    add->setObjectName(QStringLiteral("author-work-add"));
    add->setVariant(DButtonVariant::secondary);
    add->setHeight(28);
    add->setIcon(icons::plus);
    add->setTooltip(workAddHint(price));
    // Only the row whose id is being imported looks busy; with no import running, _adding is empty
    // and equals no id.
    add->setBusy(_adding == openalex);
    line->addWidget(add);
  }
  outer->addLayout(line);
  if (!last) outer->addWidget(paperRule(row));
  return row;
}

// Imports one work and rebuilds twice, first to show the busy button and then the result. The id
// is taken by value because the first rebuild replaces the button whose handler passed it in, and
// the id is needed after the wait.
QCoro::Task<> AuthorProfileView::add(QString openalexId) {
  const OwnerGuard guard(this);
  _adding = openalexId;
  rebuild();
  auto outcome = co_await awaitFor(guard, _controller.referenceActions().importWork(openalexId));
  if (!outcome) co_return;
  _adding.reset();
  // The value is read only after ok. Skipping ids already listed keeps the count in the foot note
  // right. Any other outcome adds nothing, and the row gets its Add button back.
  if (outcome->ok() && outcome->value() && !_added.contains(openalexId)) _added.append(openalexId);
  rebuild();
}

// The controller is held by reference and the quotes by pointer, so both must outlive the dialog;
// the author and the opener are copied into the builder.
QCoro::Task<> showAuthorProfile(QWidget* context, AuthorProfileSubject author, bool canAdd,
                                PaperDetailController& controller, CostQuotes* quotes,
                                std::function<void(const QUrl& address)> openWeb) {
  DialogBuilder builder = [author, canAdd, &controller, quotes, openWeb](ModalRoute& route) -> QWidget* {
    AuthorProfileView::Inputs inputs{
        .author = author, .canAdd = canAdd, .quotes = quotes, .openWeb = openWeb};
    // Can only be set here, where the route is known. It refers to the route, which must therefore
    // live as long as the view's buttons can be clicked.
    inputs.close = [&route] { route.close(); };
    return new AuthorProfileView(controller, std::move(inputs));
  };
  auto showing = showDDialogRoute(context, std::move(builder));
  // Holds the caller until the dialog closes, so code after awaiting showAuthorProfile runs with
  // the dialog gone.
  co_await std::move(showing);
}

}  // namespace quorvel

#include "moc_author_profile_dialog.cpp"
