/*
 * Shows one place of a project's library as a title, a count line and a paper list, in a phone or
 * a tablet layout fixed at construction. The library controller, the app controller and the
 * welcome guide each signal changes to refresh(), which rereads their state and sets the texts and
 * visibility again. Pulling the list on a phone runs reload(), which retries the load and puts its
 * outcome in the problem line. Both controllers are held from outside and tested before use, so a
 * late signal or a resumed reload does nothing once either is gone.
 */
#include "ui/library/mobile_library_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/quorvel_type.h"
#include "features/library/library_controller.h"
#include "features/mobile_library/mobile_library_texts.h"
#include "state/app_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "ui/kit/lists.h"
#include "ui/library/mobile_paper_list.h"
#include "ui/library/pull_to_refresh.h"
#include "widgets/display.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

MobileLibraryScreen::MobileLibraryScreen(LibraryController& library, AppController& app, bool tablet,
                                         QWidget* parent)
    : QWidget(parent),
      _library(&library),
      _app(&app),
      _title(
          new TextLabel({}, [](const QuorvelType& t) { return t.sans(22, {.height = 1.2, .weight = 600}); })),
      _meta(new TextLabel(
          {},
          [](const QuorvelType& t) {
            return t.mono(
                10, {.colour = t.tokens().inkMeta, .height = 1.4, .letterSpacing = 0.08, .weight = 600});
          })),
      _empty(new TextLabel(
          {},
          [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().inkMeta, .height = 1.5}); })),
      _problem(new TextLabel(
          {}, [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().dangerInk}); })),
      _list(new MobileLibraryList(library, tablet)) {
  setAccessibleName(QStringLiteral("Library"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 0);
  column->setSpacing(4);
  auto* head = new QVBoxLayout;
  head->setContentsMargins(16, 0, 16, 6);
  head->setSpacing(4);
  // On a phone _offline and _tabletEmpty stay null, and refresh() tests these pointers to tell the
  // two layouts apart.
  if (tablet) {
    _offline = new DBanner(QStringLiteral("Offline — papers saved on this tablet."), false, icons::cloudOff);
    _offline->hide();
    head->addWidget(_offline);
  }
  head->addWidget(_title);
  head->addWidget(_meta);
  _problem->setWrap(true);
  _problem->hide();
  head->addWidget(_problem);
  column->addLayout(head);
  // A label draws its words over all of itself: the margins are its row's,
  // a widget of its own so that they go with it when it hides.
  _emptyRow = new QWidget;
  auto* emptyRow = new QHBoxLayout(_emptyRow);
  emptyRow->setContentsMargins(16, 24, 16, 0);
  _empty->setWrap(true);
  _empty->setAlignment(Qt::AlignHCenter);
  emptyRow->addWidget(_empty);
  column->addWidget(_emptyRow);
  if (tablet) {
    _tabletEmpty = new TEmpty(icons::fileText, {}, QStringLiteral(" "));
    column->addWidget(_tabletEmpty, 1);
  }
  // The spinner, the list and the tablet's empty view share the same stretch, so whichever
  // refresh() shows takes the free height.
  _spinnerRow = new QWidget;
  auto* spinnerRow = new QVBoxLayout(_spinnerRow);
  spinnerRow->setContentsMargins(0, 0, 0, 0);
  spinnerRow->addWidget(new DSpinner(18, 2), 0, Qt::AlignCenter);
  column->addWidget(_spinnerRow, 1);
  column->addWidget(_list, 1);
  if (!tablet) _pull = new PullToRefresh(*_list, [this] { return reload(); });
  connect(&library, &ChangeNotifier::changed, this, &MobileLibraryScreen::refresh);
  connect(&app, &ChangeNotifier::changed, this, &MobileLibraryScreen::refresh);
  connect(&app.welcomeGuide(), &ChangeNotifier::changed, this, &MobileLibraryScreen::refresh);
  // Must be set before the first refresh(), which passes it to the list.
  _guideAnchor = tablet ? GuideAnchorId::paperRow : GuideAnchorId::phonePaper;
  refresh();
}

void MobileLibraryScreen::setOpenHandler(std::function<void(const Paper&)> open) {
  _list->setOpenHandler(std::move(open));
}

QString MobileLibraryScreen::metaText() const { return _meta->text(); }

qint64 MobileLibraryScreen::shownCount() const { return _list->papers().rowCount(); }

// Loading a further page doesn't count as waiting: with rows already shown, the list stays up and
// no spinner replaces it.
bool MobileLibraryScreen::waitingForPapers() const {
  return _library && _library->loading() && shownCount() == 0;
}

// isHidden() reads the label's own flag, so a problem is reported even while the screen itself
// isn't on display; isVisible() would be false then.
QString MobileLibraryScreen::refreshProblem() const {
  return _problem->isHidden() ? QString() : _problem->text();
}

QCoro::Task<> MobileLibraryScreen::reload() {
  const OwnerGuard guard(this);
  if (!_library) co_return;
  _problem->hide();
  const auto done = co_await awaitFor(guard, _library->retry());
  // The test of done comes first so that an empty result ends the coroutine before any member is
  // read; the controllers are tested again because they may have gone during the wait.
  if (!done || !_library || !_app) co_return;
  QString problem;
  // One message at most, in this order: the retry's own failure, being offline, then an error the
  // controller holds. With none, the text stays empty and the line hidden.
  if (!done->ok()) {
    problem = apiErrorMessage(done->error());
  } else if (!_app->online()) {
    problem = QStringLiteral("Still offline. Showing the papers kept on this device.");
  } else if (_library->error()) {
    problem = *_library->error();
  }
  _problem->setText(problem);
  _problem->setVisible(!problem.isEmpty());
}

void MobileLibraryScreen::refresh() {
  if (!_library || !_app) return;
  // The kept-only switch and the list's refresh come before shownCount() is read, because the
  // count, spinner and empty state below all follow from the rows.
  _list->setKeptOnly(!_app->online());
  _list->refresh();
  // The guide's "Read a paper" rings the sample paper in the sample project,
  // and the first paper anywhere else.
  const WelcomeGuideController& guide = _app->welcomeGuide();
  _list->setGuideRow(_guideAnchor,
                     guide.sampleProjectId() == _library->projectId() ? guide.samplePaperId() : std::nullopt);
  // Online with a total of 120 and 50 rows loaded the count is 120; with a total of 0 but 3 rows
  // it is 3, never less than what is listed. Offline with 4 rows it is 4.
  const qint64 shown = shownCount();
  const bool online = _app->online();
  // Offline the count is what this device holds; online the place's total,
  // which the list reaches page by page as it scrolls.
  const qint64 count = online ? std::max<qint64>(_library->total(), shown) : shown;
  _title->setText(_library->placeName());
  _meta->setText(libraryListMeta(*_library, count).toUpper());
  const bool waiting = waitingForPapers();
  const bool empty = shown == 0 && !waiting;
  // A phone shows only the spinner while the first papers come; the tablet
  // keeps its banner and line above it.
  _spinnerRow->setVisible(waiting);
  _meta->setVisible(_tabletEmpty || !waiting);
  // An empty phone list stays visible under its message, since the pull that reloads is attached
  // to it; on a tablet the empty view takes its place.
  _list->setVisible(!waiting && !(empty && _tabletEmpty));
  if (_offline) _offline->setVisible(!online);
  if (_tabletEmpty) {
    const LibraryEmptyWords words = tabletLibraryEmpty(libraryFiltered(*_library), online);
    _tabletEmpty->titleLabel()->setText(words.title);
    _tabletEmpty->messageLabel()->setText(words.message);
    _tabletEmpty->setVisible(empty);
    _emptyRow->hide();
  } else {
    _empty->setText(
        online
            ? QStringLiteral("No papers in this folder yet. Papers added on the web or desktop appear here.")
            : QStringLiteral("No papers of this place are kept on this device."));
    _emptyRow->setVisible(empty);
  }
  // A later load that went through clears what the last reload ended with.
  if (_problem->isVisible() && online && !_library->loading() && !_library->error()) _problem->hide();
}

}  // namespace quorvel

#include "moc_mobile_library_screen.cpp"
