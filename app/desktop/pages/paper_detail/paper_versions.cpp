/*
 * Shows which version of a paper is open and lets the user switch, link or unlink versions.
 * PaperVersions builds its row once from the paper it is given: a menu or plain chip, a count and,
 * for editors, the link and unlink buttons. Linking opens LinkVersionView in a dialog, which loads
 * the candidate papers and rebuilds its list in fill() whenever the filter, the choice or the load
 * result changes. The chosen id travels back through the route to link(), which calls the service
 * actions. After success the widget does not update itself but asks its owner, through
 * onOpenPaper, to open the resulting paper.
 */
#include "desktop/pages/paper_detail/paper_versions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "desktop/pages/paper_detail/paper_flow_row.h"
#include "desktop/pages/paper_detail/paper_widget_retire.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/library/library_controller.h"
#include "features/paper/paper_version_actions.h"
#include "features/projects/project_controllers.h"
#include "models/wire/papers_wire.h"
#include "services/local_error_log.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

// A version labelled "v2" that is primary and has no file reads "v2 · primary · record only". A
// missing label and an empty one are treated alike and become "Version".
QString paperVersionText(const PaperVersion& version) {
  const auto label = version.label();
  QString text = label && !label->isEmpty() ? *label : QStringLiteral("Version");
  if (version.isPrimary()) text += QStringLiteral(" \u00B7 primary");
  if (!version.hasFile()) text += QStringLiteral(" \u00B7 record only");
  return text;
}

namespace {

// A version without a paper id yields 0, which matches no paper with a nonzero id.
qint64 versionPaperId(const PaperVersion& version) {
  return PaperVersionWire(version.raw()).paperId().value_or(0);
}

}  // namespace

// Prefers the listed version that belongs to this paper, since it can add "primary" and "record
// only". If the list has no such entry, only the paper's own label is left to show.
QString paperVersionChip(const Paper& paper) {
  for (const PaperVersion& version : paper.versions())
    if (versionPaperId(version) == paper.id()) return paperVersionText(version);
  const auto label = paper.versionLabel();
  return label && !label->isEmpty() ? *label : QStringLiteral("Version");
}

qint64 paperVersionCount(const Paper& paper) {
  // A paper is always one version of itself, listed or not.
  return std::max({qint64{1}, static_cast<qint64>(paper.versions().size()), paper.versionCount()});
}

// Drops the shown paper and those that already share its work. If the shown paper has work 7,
// another paper with work 7 is left out, while one with work 9 or with no work id stays. Two
// papers without a work id do not count as linked.
QList<Paper> paperVersionCandidates(const QList<Paper>& papers, const Paper& shown) {
  const auto work = PaperWire(shown.raw()).workId();
  QList<Paper> out;
  for (const Paper& paper : papers) {
    if (paper.id() == shown.id()) continue;
    const auto other = PaperWire(paper.raw()).workId();
    if (work && other && *other == *work) continue;
    out.append(paper);
  }
  return out;
}

QList<Paper> filterVersionCandidates(const QList<Paper>& candidates, const QString& filter) {
  // Matching is a plain substring search that ignores case and outer spaces, so a filter of blanks
  // returns the whole list. The order of the candidates is kept.
  const QString needle = filter.trimmed().toLower();
  if (needle.isEmpty()) return candidates;
  QList<Paper> out;
  for (const Paper& paper : candidates)
    if (paper.title().toLower().contains(needle)) out.append(paper);
  return out;
}

namespace {

QuorvelTextStyle chipStyle(const QuorvelType& t) {
  return t.sans(12.5, {.colour = t.tokens().inkSecondary, .height = 1.4, .weight = 500});
}

// The version icon and text, without an action.
QWidget* versionChip(const QString& text, QWidget* parent) {
  auto* chip = new QWidget(parent);
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // The pixmap is drawn for the screen's pixel ratio, while the label's fixed size keeps it 14
  // logical pixels wide.
  auto* glyph = plainLabel({}, chip);
  glyph->setPixmap(
      iconPixmap(icons::gitCompare, 14, QuorvelTokens::of(chip).inkMeta, chip->devicePixelRatioF()));
  glyph->setFixedSize(14, 14);
  row->addWidget(glyph, 0, Qt::AlignVCenter);
  row->addWidget(new TextLabel(text, chipStyle, chip), 0, Qt::AlignVCenter);
  chip->setObjectName(QStringLiteral("paper-version-chip"));
  chip->setAccessibleName(QStringLiteral("Paper version"));
  chip->setAccessibleDescription(text);
  return chip;
}

// One paper that may be linked: its title in two lines at most.
class CandidateRow : public PaperTapTarget {
 public:
  // The chosen state is fixed for the row's lifetime. A new choice is shown by building new rows
  // in fill(), not by updating this one.
  CandidateRow(const Paper& paper, bool chosen, std::function<void()> onTap, QWidget* parent)
      : PaperTapTarget(std::move(onTap), parent), _chosen(chosen) {
    setObjectName(QStringLiteral("version-candidate"));
    setAccessibleName(paper.title());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* title = new TextLabel(
        paper.title(),
        [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().ink, .height = 1.4}); }, this);
    title->setMaxLines(2);
    row->addWidget(title, 1);
    if (chosen) {
      auto* check = plainLabel({}, this);
      check->setPixmap(iconPixmap(icons::check, 15, QuorvelTokens::of(this).accent, devicePixelRatioF()));
      check->setFixedSize(15, 15);
      row->addWidget(check, 0, Qt::AlignVCenter);
    }
  }
  // Tells assistive tools what sighted users see from the check mark and the fill.
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.selectable = true;
    state.selected = _chosen;
    return state;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QuorvelTokens& t = tokens();
    // The chosen fill takes precedence over the hover fill, so a selected row looks the same under
    // the pointer.
    if (_chosen)
      paintBox(painter, QRectF(rect()), 6, t.chromeSelected);
    else if (isHovered())
      paintBox(painter, QRectF(rect()), 6, t.rowHover);
  }

 private:
  bool _chosen;
};

}  // namespace

LinkVersionView::LinkVersionView(ProjectSession& session, Paper shown, QWidget* parent)
    : QWidget(parent), _session(session), _shown(std::move(shown)) {
  setObjectName(QStringLiteral("link-version"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* intro = new TextLabel(
      QStringLiteral("The papers will share one library entry, folders, tags and notes. Each PDF keeps its "
                     "own parsing and summary."),
      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkSecondary, .height = 1.55}); },
      this);
  column->addWidget(intro);
  column->addSpacing(16);
  column->addWidget(new TextLabel(
      QStringLiteral("Paper in this library"),
      [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkSecondary, .weight = 600}); },
      this));
  column->addSpacing(6);
  _filter = new DTextField({.hint = QStringLiteral("Choose a paper…"),
                            .icon = icons::search,
                            .autofocus = true,
                            .semanticLabel = QStringLiteral("Paper in this library")},
                           this);
  _filter->setObjectName(QStringLiteral("link-version-filter"));
  // Filtering works on the loaded candidates and sends no request.
  _filter->setOnChanged([this](const QString&) { fill(); });
  column->addWidget(_filter);
  column->addSpacing(10);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("link-version-list"));
  scroll->setFrameShape(QFrame::StyledPanel);
  // Lets the list follow the viewport's width, so that long titles wrap instead of running off the
  // side, where no scroll bar is offered.
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(240);
  scroll->setMinimumHeight(120);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent because the scroll area takes ownership in setWidget below.
  _list = new QWidget;
  _list->setAutoFillBackground(false);
  new QVBoxLayout(_list);
  _list->layout()->setContentsMargins(4, 4, 4, 4);
  _list->layout()->setSpacing(2);
  scroll->setWidget(_list);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll);
  // The first fill runs with neither candidates nor an error, which shows the spinner; load()
  // fills again once it has an outcome. Both _filter and _list must exist by now.
  fill();
  startDetached(load());
}

// Sets either _candidates or _loadError, never both, and leaves drawing to fill(). Text typed into
// the filter while loading takes effect then, because fill() reads the field afresh.
QCoro::Task<> LinkVersionView::load() {
  const OwnerGuard guard(this);
  auto loading = ProjectControllers(_session).linkablePapers();
  auto outcome = co_await awaitFor(guard, std::move(loading));
  // No outcome means the view may be gone, so no member is used after this point.
  if (!outcome) co_return;
  if (outcome->ok())
    _candidates = paperVersionCandidates(outcome->value(), _shown);
  else
    _loadError = apiErrorMessage(outcome->error());
  fill();
}

// The choice is stored before the refill, so the new rows can mark it, and listeners are told
// last, when chosen() already gives the new paper. Later filtering does not clear the choice, even
// if its row is hidden.
void LinkVersionView::choose(const Paper& paper) {
  _chosen = paper;
  fill();
  emit chosenChanged();
}

// Collects the text of whatever the list holds now, messages as well as candidate titles. It
// relies on fill() taking old rows out of the list at once.
QStringList LinkVersionView::shown() const {
  QStringList texts;
  for (auto* label : _list->findChildren<TextLabel*>()) texts << label->text();
  return texts;
}

void LinkVersionView::fill() {
  // The cast holds because the constructor gives _list a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(_list->layout());
  // A row's own press asks for this refill, so the old rows outlive it;
  // they leave the list at once so that only the new ones are found.
  while (QLayoutItem* item = layout->takeAt(0)) {
    // The last item is the stretch, which has no widget, so this call also receives null.
    retireLater(item->widget());
    // takeAt passes ownership of the layout item to the caller. Deleting it does not delete the
    // widget, which is retired separately.
    delete item;
  }
  const auto message = [&](const QString& text, bool danger) {
    auto* label = new TextLabel(
        text,
        [danger](const QuorvelType& t) {
          return t.sans(13, {.colour = danger ? t.tokens().danger : t.tokens().inkMeta, .height = 1.4});
        },
        _list);
    label->setObjectName(QStringLiteral("link-version-message"));
    layout->addWidget(label);
  };
  // An error comes first, then the loading state, then the list. An empty list that has loaded is
  // therefore never mistaken for one still loading.
  if (_loadError) {
    message(*_loadError, true);
  } else if (!_candidates) {
    layout->addWidget(new DSpinner(16, 2, {}, {}, _list), 0, Qt::AlignCenter);
  } else {
    const QList<Paper> shown = filterVersionCandidates(*_candidates, _filter->text());
    for (const Paper& paper : shown) {
      const bool chosen = _chosen && _chosen->id() == paper.id();
      // The callback keeps its own copy of the paper, because the filtered list is local to this
      // call.
      layout->addWidget(new CandidateRow(
          paper, chosen, [this, paper] { choose(paper); }, _list));
    }
    // Two cases end with no rows: nothing can be linked at all, or the filter excludes everything.
    // They get different messages, so the user knows whether changing the filter can help.
    if (shown.isEmpty())
      message(_candidates->isEmpty() ? QStringLiteral("There are no other unlinked library papers to choose.")
                                     : QStringLiteral("No paper matches."),
              false);
  }
  // Keeps a short list at the top. The next fill() removes this stretch along with the rows.
  layout->addStretch(1);
}

PaperVersions::PaperVersions(Paper paper, Inputs inputs, QWidget* parent)
    : QWidget(parent), _paper(std::move(paper)), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-versions"));
  auto* row = new PaperFlowRow(8, 4, false, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 0);
  column->addWidget(row);
  const QList<PaperVersion> versions = _paper.versions();
  const QString chip = paperVersionChip(_paper);
  // A menu needs at least two listed versions to switch between. With fewer, the same text appears
  // as a chip that cannot be pressed, and _menu stays null.
  if (versions.size() >= 2) {
    QList<DMenuItem> items;
    for (const PaperVersion& version : versions) {
      const qint64 id = versionPaperId(version);
      DMenuItem item;
      item.label = paperVersionText(version);
      // The check marks the entry of the paper on show, found by id because labels may repeat.
      item.checked = id == _paper.id();
      item.onSelected = guardCallback(this, [this, id] {
        // The callback is optional, so picking an entry without one does nothing.
        if (_in.onOpenPaper) _in.onOpenPaper(id);
      });
      items.append(item);
    }
    _menu = std::make_unique<DMenu>(
        items, DMenuOptions{.width = 300, .checkable = true, .alignmentOffset = QPoint(0, 6)});
    auto* trigger = new DButton(chip);
    trigger->setObjectName(QStringLiteral("paper-version-menu"));
    trigger->setVariant(DButtonVariant::subtle);
    trigger->setHeight(26);
    trigger->setIcon(icons::gitCompare);
    trigger->setTrailingIcon(icons::chevronDown);
    trigger->setTooltip(QStringLiteral("Switch paper version"));
    trigger->setAccessibleName(QStringLiteral("Paper version"));
    // The handler can use _menu without a test because this branch has just created it.
    trigger->setOnPressed(guardCallback(this, [this, trigger] { _menu->toggle(trigger); }));
    row->add(trigger);
  } else {
    row->add(versionChip(chip, nullptr));
  }
  const qint64 count = paperVersionCount(_paper);
  // Uses the combined count, not the list size: with one listed version and a stated count of 3,
  // the chip is followed by "3 versions".
  if (count > 1) {
    auto* label = new TextLabel(
        QString::number(count) + QStringLiteral(" versions"),
        [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkMeta, .height = 1.4}); });
    label->setObjectName(QStringLiteral("paper-version-count"));
    row->add(label);
  }
  if (_in.canEdit) {
    auto* linkButton =
        new DButton(QStringLiteral("Link version"), guardCallback(this, [this] { startDetached(link()); }));
    linkButton->setObjectName(QStringLiteral("paper-link-version"));
    linkButton->setVariant(DButtonVariant::ghost);
    linkButton->setHeight(26);
    linkButton->setTooltip(QStringLiteral("Link another paper as a version"));
    row->add(linkButton);
    // A paper that is its only version has nothing to be unlinked from, so editors then get only
    // the link button.
    if (count > 1) {
      auto* unlinkButton =
          new DButton(QStringLiteral("Unlink"), guardCallback(this, [this] { startDetached(unlink()); }));
      unlinkButton->setObjectName(QStringLiteral("paper-unlink-version"));
      unlinkButton->setVariant(DButtonVariant::ghost);
      unlinkButton->setHeight(26);
      unlinkButton->setTooltip(QStringLiteral("Unlink this version"));
      row->add(unlinkButton);
    }
  }
}

PaperVersions::~PaperVersions() = default;

// Runs in three stages: the dialog yields a paper id, the service links the two papers, and the
// owner is asked to open the primary one. Each wait is followed by a check that this widget still
// exists.
QCoro::Task<> PaperVersions::link() {
  const OwnerGuard guard(this);
  // The builder gets the session pointer and a copy of the paper, so it does not refer to this
  // widget.
  ProjectSession* session = &_in.session;
  const Paper shown = _paper;
  DialogBuilder builder = [session, shown](ModalRoute& route) -> QWidget* {
    auto* view = new LinkVersionView(*session, shown);
    auto* cancel = new DButton(QStringLiteral("Cancel"), [&route] { route.close(); });
    cancel->setVariant(DButtonVariant::secondary);
    auto* confirm = new DButton(QStringLiteral("Link as versions"));
    confirm->setObjectName(QStringLiteral("link-version-confirm"));
    confirm->setIcon(icons::gitCompare);
    // The confirm button has no handler until a first paper is chosen, so pressing it before then
    // does nothing. Further choices set an equal handler, which reads the view's choice at the
    // moment of the press, so the latest one counts.
    QObject::connect(view, &LinkVersionView::chosenChanged, confirm, [view, confirm, &route] {
      confirm->setOnPressed([view, &route] {
        if (view->chosen()) route.closeWith(view->chosen()->id());
      });
    });
    return new DDialog(QStringLiteral("Link another paper version"), view, {cancel, confirm}, 480);
  };
  auto showing = showDDialog<qint64>(this, std::move(builder));
  const auto chosen = co_await std::move(showing);
  // Cancel closes the route without a value, which arrives here as no choice.
  if (!guard || !chosen) co_return;
  PaperVersionActions actions = ProjectControllers(_in.session).versionActions(_in.library);
  auto linking = actions.link(_paper.id(), *chosen);
  auto outcome = co_await awaitFor(guard, std::move(linking));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    _in.toasts.error(apiErrorMessage(outcome->error()));
    co_return;
  }
  const VersionLink& linked = outcome->value();
  // A successful link joins at least two papers, so a returned count of 0 or 1 is still announced
  // as 2; a count of 3 stays 3.
  const qint64 n = std::max<qint64>(2, linked.paper.versionCount());
  _in.toasts.show(QStringLiteral("Linked ") + QString::number(n) + QStringLiteral(" versions"));
  // Opens the primary paper of the linked group, which can differ from the one on show. It is the
  // last step, so no member is used after the callback.
  if (_in.onOpenPaper) _in.onOpenPaper(linked.primaryId);
}

// Starts without a confirming dialog. As in link(), a failure shows its message and leaves the
// current paper open.
QCoro::Task<> PaperVersions::unlink() {
  const OwnerGuard guard(this);
  PaperVersionActions actions = ProjectControllers(_in.session).versionActions(_in.library);
  auto unlinking = actions.unlink(_paper);
  auto outcome = co_await awaitFor(guard, std::move(unlinking));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    _in.toasts.error(apiErrorMessage(outcome->error()));
    co_return;
  }
  _in.toasts.show(QStringLiteral("Version unlinked"));
  // Opens the paper returned by the service, not the copy held here, which still describes the
  // state before unlinking.
  if (_in.onOpenPaper) _in.onOpenPaper(outcome->value().id());
}

}  // namespace quorvel

#include "moc_paper_versions.cpp"
