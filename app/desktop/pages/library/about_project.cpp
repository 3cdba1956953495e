/*
 * Shows a project's name, brief, keywords and counts in a scrolling card, with an edit button for
 * those who may edit. Everything enters through set(), which stores the new state, asks for the
 * keywords when the project differs from the last one asked for, and rebuilds the card only if its
 * visible text has changed. The keywords arrive later and rebuild the card on their own. redraw()
 * reads nothing but the stored fields, so they must be up to date before it runs.
 */
#include "desktop/pages/library/about_project.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/widgets/d_button.h"
#include "services/local_error_log.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Only exactly 1 takes the singular: 1 gives "1 PAPER", 0 gives "0 PAPERS".
QString counted(qint64 count, const char* one, const char* many) {
  return QString::number(count) + u' ' + QString::fromLatin1(count == 1 ? one : many);
}

// A label paints over its whole rectangle, so the pill is a box around it
// that keeps the padding and paints the rounded fill.
class Pill : public QWidget {
 public:
  Pill(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->addWidget(new TextLabel(
        text, [](const QuorvelType& type) { return type.mono(11, {.letterSpacing = 0.04}); }, this));
    // Maximum keeps a pill from growing wider than its text and padding.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    // The half-pixel inset puts the centre of a thin border on pixel centres, so it stays sharp
    // and isn't cut at the widget's edge. Half the height as radius makes the ends round.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, t.fill, t.borderStrong);
  }
};

}  // namespace

// Missing notes leave their figure out, while zero notes show as "0 NOTES". Members appear from 2
// upwards, so that word needs no singular: 1 paper, 0 folders, no notes value and 1 member give "1
// PAPER" and "0 FOLDERS".
QStringList aboutProjectFigures(qint64 papers, qint64 folders, std::optional<qint64> notes, qint64 members) {
  QStringList out{counted(papers, "PAPER", "PAPERS"), counted(folders, "FOLDER", "FOLDERS")};
  if (notes) out << counted(*notes, "NOTE", "NOTES");
  if (members > 1) out << QString::number(members) + QStringLiteral(" MEMBERS");
  return out;
}

// A brief of nothing but spaces counts as none and gets the invitation, as does a missing project.
QString aboutProjectBrief(const std::optional<Project>& project) {
  const QString brief = project ? project->description().trimmed() : QString();
  if (!brief.isEmpty()) return brief;
  return QStringLiteral(
      "No brief yet. Say what this project is about, and relevance has something to measure against.");
}

AboutProject::AboutProject(ProjectSettingsApi& api, std::function<void()> openSettings, QWidget* parent)
    : AboutProject(ProjectKeywordsSource(api), std::move(openSettings), parent) {}

AboutProject::AboutProject(ProjectKeywordsSource keywords, std::function<void()> openSettings,
                           QWidget* parent)
    : QWidget(parent), _keywordsSource(keywords), _openSettings(std::move(openSettings)) {
  setAccessibleName(QStringLiteral("About this project"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(32, 48, 32, 48);
  _body = new QWidget(holder);
  _body->setMaximumWidth(520);
  _card = new QVBoxLayout(_body);
  _card->setContentsMargins(0, 0, 0, 0);
  _card->setSpacing(12);
  // The stretches of 1, 100 and 1 give the body nearly all the width until it reaches its cap of
  // 520; the side stretches then share the rest. A holder 800 wide leaves 736 inside its margins,
  // so about 108 fall on each side.
  centre->addStretch(1);
  centre->addWidget(_body, 100);
  centre->addStretch(1);
  scroll->setWidget(holder);
  outer->addWidget(scroll);
}

QString AboutProject::title() const { return _project ? _project->name() : QStringLiteral("This project"); }

bool AboutProject::editShown() const { return _project && _mayEdit; }

void AboutProject::set(const std::optional<Project>& project, bool mayEdit, qint64 papers, qint64 folders,
                       std::optional<qint64> notes) {
  const QStringList figures =
      aboutProjectFigures(papers, folders, notes, project ? project->memberCount() : 0);
  // The page sets the panel on every change of its controllers; what shows
  // the same is not made again, so the edit button keeps the keyboard focus.
  const QString shown = (project ? project->id() + u'\n' + project->name() : QString()) + u'\n' +
                        aboutProjectBrief(project) + u'\n' + QString::number(int(mayEdit)) + u'\n' +
                        figures.join(u'\n');
  // Stored before the load starts, because a QCoro task runs at once up to its first suspension,
  // and load() compares its answer with the stored project.
  _project = project;
  _mayEdit = mayEdit;
  _figures = figures;
  if (project && project->id() != _requested) startDetached(load(project->id()));
  if (_shown == shown) return;
  _shown = shown;
  redraw();
}

// The id is taken by value, as the coroutine outlives the call that started it. It is noted before
// the first wait, so repeated calls of set() for the same project don't ask twice.
QCoro::Task<> AboutProject::load(QString projectId) {
  _requested = projectId;
  const OwnerGuard guard(this);
  auto answer = co_await awaitFor(guard, _keywordsSource.keywords(projectId));
  // Without an answer the coroutine ends before it touches a member again.
  if (!answer) co_return;
  if (!answer->ok()) {
    // Forgotten, so that the next time this project shows it asks again.
    if (_requested == projectId) _requested.reset();
    co_return;
  }
  // The panel may have moved on during the wait: an answer for project A that comes while B shows
  // is dropped.
  if (!_project || _project->id() != projectId) co_return;
  _keywords = answer->value();
  // Called directly, since the text that set() compares doesn't include the keywords.
  redraw();
}

void AboutProject::redraw() {
  // The old card goes at once and the new one shows at once: a widget added
  // to a shown parent would otherwise wait a turn of the event loop.
  const auto drop = [](QWidget* widget) {
    // Hidden first, because deleteLater() leaves the widget alive until the event loop runs again.
    widget->hide();
    widget->deleteLater();
  };
  // takeAt() hands over the item, which has to be deleted here, but the widgets belong to the body
  // and are dropped separately. The header row is a layout of its own, so it is emptied the same
  // way; one level is enough, as it holds only widgets.
  while (QLayoutItem* item = _card->takeAt(0)) {
    if (QWidget* widget = item->widget()) drop(widget);
    if (QLayout* layout = item->layout()) {
      while (QLayoutItem* inner = layout->takeAt(0)) {
        if (inner->widget()) drop(inner->widget());
        delete inner;
      }
    }
    delete item;
  }
  auto* header = new QHBoxLayout;
  auto* small = new TextLabel(
      QStringLiteral("ABOUT THIS PROJECT"),
      [](const QuorvelType& type) { return type.mono(10.5, {.letterSpacing = 0.06, .weight = 600}); }, _body);
  small->setAccessibleName(QStringLiteral("About this project"));
  header->addWidget(small, 1);
  if (editShown()) {
    header->addWidget(
        new DIconButton(icons::pencil, QStringLiteral("Edit the name and brief"), _openSettings, _body));
  }
  _card->addLayout(header);
  _card->addWidget(new TextLabel(
      title(), [](const QuorvelType& type) { return type.titleLarge(); }, _body));
  auto* brief = new TextLabel(
      aboutProjectBrief(_project), [](const QuorvelType& type) { return type.body(); }, _body);
  brief->setWrap(true);
  _card->addWidget(brief);
  // Many keywords wrap onto more rows in a narrow pane.
  auto pills = [&](const QStringList& texts) {
    auto* flow = new ChipFlow(6, _body);
    for (const QString& text : texts) new Pill(text, flow);
    _card->addWidget(flow);
  };
  if (!_keywords.isEmpty()) {
    QStringList words;
    for (const ProjectKeyword& keyword : _keywords) words << keyword.keyword;
    pills(words);
  }
  pills(_figures);
  auto* note = new TextLabel(
      QStringLiteral("The brief is what significance scores measure relevance against, so keep "
                     "it current. Pick a paper on the left to read it."),
      [](const QuorvelType& type) { return type.small(); }, _body);
  note->setWrap(true);
  _card->addSpacing(8);
  _card->addWidget(note);
  _card->addStretch(1);
  // The dropped widgets are still children of the body here. Their hide() set the explicit flag,
  // so the check passes over them and shows only the new ones. Direct children suffice, since
  // showing a widget brings up its own children.
  for (QWidget* widget : _body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) widget->show();
  }
}

}  // namespace quorvel

#include "moc_about_project.cpp"
