/*
 * Lays out the touch kit on one scrolling page, with a rail beside it on tablets or a bar below it
 * on phones, and answers taps with toasts and sheets. The switches, segments and the first check
 * row report a change to a callback, which stores it in the page and hands it back to the control.
 * Project rows are rebuilt by setProjects(), called directly or from followProjects(), and a
 * tapped row leads to openProject(). buildPage() creates the first project card and its holder, so
 * it has to run before setProjects(). A sheet's closing callback receives an optional value and
 * shows a toast only when there is one.
 */
#include "ui/kit/kit_gallery.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/projects/projects_controller.h"
#include "state/toasts.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The layout makes the parts children of the row, and the row itself has no parent until the
// caller adds it to a layout. The closing stretch takes the spare width, so the parts keep to the
// start of the row.
QWidget* galleryRow(QList<QWidget*> parts, int spacing = 10) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* part : parts) layout->addWidget(part);
  layout->addStretch(1);
  return row;
}

// Shared by the rail, the bottom bar and selectTab(), so an index means the same tab in all three:
// 3 is Notes. The list is built on the first call and kept.
const QList<TNavItem>& galleryTabs() {
  static const QList<TNavItem> tabs = {
      {QStringLiteral("Library"), icons::library, std::nullopt},
      {QStringLiteral("Discover"), icons::sparkles, std::nullopt},
      {QStringLiteral("Ask"), icons::messageSquare, std::nullopt},
      {QStringLiteral("Notes"), icons::stickyNote, TNavDot::pending},
      {QStringLiteral("Inbox"), icons::bell, TNavDot::unread},
  };
  return tabs;
}

}  // namespace

// The toast controller is kept by reference and used by callbacks long after construction, so it
// has to outlive the gallery. Just one of _rail and _bottomBar is created; the other stays null
// for the life of the page.
KitGallery::KitGallery(Form form, ToastController& toasts, QWidget* parent)
    : KitWidget(parent), _form(form), _toasts(toasts) {
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* frame = new QHBoxLayout(content);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSpacing(0);
  // Added to the frame ahead of the main column, which puts the rail at the leading edge.
  if (form == Form::tablet) {
    _rail = new TRail(galleryTabs(), 0, [this](int index) { selectTab(index); });
    frame->addWidget(_rail);
  }
  auto* main = new QVBoxLayout;
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  main->addWidget(new TTopBar(
      QStringLiteral("Projects"), [this] { _toasts.show(QStringLiteral("Back to the projects")); },
      QStringLiteral("Touch kit"), {new TIconButton(icons::ellipsis, QStringLiteral("More"), [this] {
        _toasts.show(QStringLiteral("More options"));
      })}));
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setFocusPolicy(Qt::NoFocus);
  // Lets the page follow the width of the viewport instead of staying at its size hint, which is
  // why the horizontal bar can be off.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Reads _form for the column width, and leaves _projects and _projectsHolder set for later calls
  // of setProjects().
  _scroll->setWidget(buildPage());
  enableTouchScrolling(_scroll);
  main->addWidget(_scroll, 1);
  if (form == Form::phone) {
    _bottomBar = new TBottomBar(galleryTabs(), 0, [this](int index) { selectTab(index); });
    main->addWidget(_bottomBar);
  }
  frame->addLayout(main, 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _overlay = new TToastOverlay(toasts, content, 8);
  _overlay->setTablet(form == Form::tablet);
  outer->addWidget(_overlay);
}

// Moves the mark on whichever bar this form has. value() returns an empty item for an index
// outside the list, where operator[] would be out of bounds.
void KitGallery::selectTab(int index) {
  if (_bottomBar) _bottomBar->setCurrentIndex(index);
  if (_rail) _rail->setCurrentIndex(index);
  _toasts.show(galleryTabs().value(index).label);
}

QWidget* KitGallery::buildPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("kitGalleryPage"));
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(0, 0, 0, 0);
  auto* columnHolder = new QWidget;
  // Caps the column on tablets. The two stretches have factor 0, so the column grows first and
  // they share only what is left: a viewport 1000 wide gives 720 to the column and 140 to each
  // side.
  columnHolder->setMaximumWidth(_form == Form::tablet ? 720 : QWIDGETSIZE_MAX);
  centre->addStretch(0);
  centre->addWidget(columnHolder, 1);
  centre->addStretch(0);
  _column = new QVBoxLayout(columnHolder);
  _column->setContentsMargins(16, 0, 16, 24);
  _column->setSpacing(10);

  _column->addWidget(new TPageTitle(QStringLiteral("Touch kit"),
                                    {new TIconButton(icons::search, QStringLiteral("Search"),
                                                     [this] { _toasts.show(QStringLiteral("Search")); })},
                                    QMargins(4, 12, 4, 4)));
  _column->addWidget(new TSearchField(QStringLiteral("Search notes"), [](const QString&) {}));

  _column->addWidget(new TSectionLabel(QStringLiteral("Projects"), QMargins(4, 12, 4, 0),
                                       new TBadge(QStringLiteral("demo"))));
  // Keeps the card's place in the column. setProjects() swaps the card inside this holder and
  // needn't know its position among the other sections.
  _projectsHolder = new QWidget;
  auto* holder = new QVBoxLayout(_projectsHolder);
  holder->setContentsMargins(0, 0, 0, 0);
  _projects = new TGroup;
  holder->addWidget(_projects);
  _column->addWidget(_projectsHolder);

  _column->addWidget(new TSectionLabel(QStringLiteral("Buttons"), QMargins(4, 12, 4, 0)));
  _column->addWidget(new TButton(QStringLiteral("Add paper"),
                                 [this] { _toasts.show(QStringLiteral("Added")); },
                                 {.icon = icons::plus, .height = 52, .expand = true}));
  _column->addWidget(
      galleryRow({new TButton(QStringLiteral("Share"), [this] { _toasts.show(QStringLiteral("Copied")); },
                              {.icon = icons::link, .variant = TButtonVariant::outline}),
                  new TButton(QStringLiteral("Delete"),
                              [this] { _toasts.error(QStringLiteral("Could not delete the note.")); },
                              {.icon = icons::trash2, .variant = TButtonVariant::danger}),
                  new TButton(QStringLiteral("Later"), [this] { _toasts.show(QStringLiteral("Snoozed")); },
                              {.variant = TButtonVariant::ghost})}));
  _column->addWidget(
      galleryRow({new TButton(QStringLiteral("Sending"), [] {}, {.icon = icons::send, .busy = true}),
                  new TButton(QStringLiteral("Unavailable"), {}, {}),
                  new TButton(QStringLiteral("Off"), {}, {.variant = TButtonVariant::outline})}));
  _column->addWidget(galleryRow(
      {new TIconButton(icons::bookmark, QStringLiteral("Save"),
                       [this] { _toasts.show(QStringLiteral("Saved")); }),
       new TIconButton(icons::link, QStringLiteral("Copy link"),
                       [this] { _toasts.show(QStringLiteral("Copied")); },
                       {.size = 36, .iconSize = 18, .background = &QuorvelTokens::fill, .radius = 10}),
       new TIconButton(icons::trash2, QStringLiteral("Delete"), {}), new TBadge(QStringLiteral("new")),
       new TBadge(QStringLiteral("failed"), TBadgeTone::danger, 22),
       new TAvatar(QStringLiteral("Ada Demo"), 34),
       new TAvatar(QStringLiteral("Grace Demo"), 36, QStringLiteral("#2F6B4F"))},
      8));

  _column->addWidget(new TSectionLabel(QStringLiteral("Choices"), QMargins(4, 12, 4, 0)));
  // The page keeps the values; each switch shows what the page gives it.
  auto* wifi = new TSwitch(_wifiOnly, {}, QStringLiteral("Sync on Wi-Fi only"));
  // The handler is attached after construction because it captures the switch's own pointer, which
  // has no value until the switch exists. The segments and the check row below are wired in the
  // same two steps.
  wifi->setOnChanged([this, wifi](bool on) {
    _wifiOnly = on;
    wifi->setValue(on);
  });
  auto* notify = new TSwitch(_notify, {}, QStringLiteral("Notify me"));
  notify->setOnChanged([this, notify](bool on) {
    _notify = on;
    notify->setValue(on);
    // Turning the switch off is stored without a toast.
    if (on)
      _toasts.show(QStringLiteral("You will hear about new papers."),
                   {.title = QStringLiteral("Notifications on")});
  });
  // The divider separates this row from the next one, so the last row of the group goes without.
  auto* wifiRow = new TListRow(QStringLiteral("Sync on Wi-Fi only"), {}, {.trailing = wifi, .divider = true});
  auto* notifyRow = new TListRow(QStringLiteral("Notify me"), {},
                                 {.subtitle = QStringLiteral("New papers and replies"), .trailing = notify});
  _column->addWidget(new TGroup({wifiRow, notifyRow}));
  // Each segment pairs a key with its label, and _view holds the key: "graph" is stored while
  // "Graph" is shown. The initial "list" selects the first segment.
  auto* segments = new TSegmented<QString>({{QStringLiteral("list"), QStringLiteral("List")},
                                            {QStringLiteral("grid"), QStringLiteral("Grid")},
                                            {QStringLiteral("graph"), QStringLiteral("Graph")}},
                                           _view, {});
  segments->setOnChanged([this, segments](QString view) {
    _view = view;
    segments->setValue(view);
  });
  _column->addWidget(segments);
  // The chip whose label equals _chip starts out selected, which is "All". Each callback copies
  // its label, because the strings in the loop's list are gone once the loop ends.
  QList<QWidget*> chips;
  for (const QString& label :
       {QStringLiteral("All"), QStringLiteral("Unread"), QStringLiteral("Starred"),
        QStringLiteral("With notes"), QStringLiteral("This week"), QStringLiteral("PDF")})
    chips.append(new TChip(
        label, label == _chip, [this, label] { _toasts.show(label); },
        label == QStringLiteral("Starred") ? icons::star : Icon{}));
  _column->addWidget(new TChipStrip(chips));
  auto* read = new TCheckRow(QStringLiteral("Read the methods section"), _readChecked, {});
  read->setOnChanged([this, read](bool on) {
    _readChecked = on;
    read->setValue(on);
  });
  _column->addWidget(read);
  _column->addWidget(new TCheckRow(QStringLiteral("Compare with the 2023 survey (no handler: read only)"),
                                   _starChecked, {}));

  _column->addWidget(new TSectionLabel(QStringLiteral("Fields"), QMargins(4, 12, 4, 0)));
  // The height stays at the default 46, so the pill's corners get a radius of 23.
  _column->addWidget(new TTextField(QStringLiteral("Go to a screen"),
                                    {.icon = icons::arrowRight, .shape = TFieldShape::pill}));
  _column->addWidget(new TTextField(QStringLiteral("ada@example.org"), {.height = 44}));

  _column->addWidget(new TSectionLabel(QStringLiteral("Sheets and toasts"), QMargins(4, 12, 4, 0)));
  _column->addWidget(galleryRow(
      {new TButton(QStringLiteral("Open sheet"),
                   [this] {
                     // Opens the sheet for a made-up project, so it can be seen even when the list
                     // above is empty.
                     openProject({QStringLiteral("Reading list"), 12});
                   },
                   {.variant = TButtonVariant::outline, .height = 40, .inset = 14}),
       new TButton(QStringLiteral("Toast"),
                   [this] {
                     _toasts.show(
                         QStringLiteral("The note is saved on this device and syncs when you are online."),
                         {.title = QStringLiteral("Saved offline"), .actionLabel = QStringLiteral("Undo")});
                   },
                   {.variant = TButtonVariant::outline, .height = 40, .inset = 14}),
       new TButton(QStringLiteral("Note"), [this] { openNote(); },
                   {.variant = TButtonVariant::outline, .height = 40, .inset = 14}),
       new TButton(QStringLiteral("Error"),
                   [this] { _toasts.error(QStringLiteral("The service did not answer.")); },
                   {.variant = TButtonVariant::danger, .height = 40, .inset = 14})}));

  _column->addWidget(new TSectionLabel(QStringLiteral("Empty states"), QMargins(4, 12, 4, 0)));
  _column->addWidget(new TGroup({new TNoProject}));
  // Takes up the spare height when the viewport is taller than the page, which keeps the sections
  // together at the top.
  _column->addStretch(1);
  return page;
}

// Null leaves the present rows in place; a refresh still connected to an earlier controller then
// returns early, because it reads _controller and not the pointer it was connected with.
void KitGallery::followProjects(ProjectsController* projects) {
  _controller = projects;
  if (!projects) return;
  auto refresh = [this] {
    // _controller is a QPointer and turns null when the controller is destroyed, so the rows last
    // shown stay.
    if (!_controller) return;
    QList<KitGalleryProject> shown;
    for (const Project& project : _controller->visible())
      shown.append({project.name(), project.paperCount()});
    setProjects(shown);
  };
  // Having this as the context object ends the connection with the gallery, so refresh can't run
  // on a destroyed page.
  connect(projects, &ChangeNotifier::changed, this, refresh);
  // The signal tells only of later changes; without this call the list would wait for the first
  // one.
  refresh();
}

// Builds a whole new card and then swaps it for the old one, so no row is updated in place. A
// pointer taken from projectGroup() is therefore good only until the next call.
void KitGallery::setProjects(const QList<KitGalleryProject>& projects) {
  auto* group = new TGroup;
  // Each row but the last gets a divider: with three projects, i + 1 < 3 holds for rows 0 and 1
  // and fails for row 2.
  for (qsizetype i = 0; i < projects.size(); ++i) {
    // Copied because the row's callback runs on a later tap, when the caller's list may be gone.
    const KitGalleryProject project = projects[i];
    // Only a count of exactly 1 takes the singular, so an empty project reads "0 papers".
    group->addChild(
        new TListRow(project.name, [this, project] { openProject(project); },
                     {.subtitle = project.papers == 1 ? QStringLiteral("1 paper")
                                                      : QStringLiteral("%1 papers").arg(project.papers),
                      .leading = new TIconTile(icons::folder, 36),
                      .chevron = true,
                      .divider = i + 1 < projects.size()}));
  }
  if (projects.isEmpty()) group->addChild(new TNoProject);
  // replaceWidget() hands back the layout item of the old card, which the caller must delete. The
  // card itself survives this and is still a child of the holder.
  delete _projectsHolder->layout()->replaceWidget(_projects, group);
  // The old card may hold the row whose tap got us here: it goes after the event.
  _projects->hide();
  // Deletion waits for the event loop, and until then the old card would sit on top of the new one
  // if it weren't hidden.
  _projects->deleteLater();
  // Comes last because the steps above still need the pointer to the old card.
  _projects = group;
}

// Puts the text area and its save button into a sheet. The sheet opens only at the end, so the
// save handler looks up its layer when pressed and not when it is set.
void KitGallery::openNote() {
  auto* area = new TTextArea(QStringLiteral("Write a note… Markdown works."));
  area->setMinimumHeight(180);
  auto* save = new TButton(QStringLiteral("Save"), {}, {.height = 36, .inset = 12});
  auto* body = new TSheetBody(area, QStringLiteral("New note"), save);
  // Turns null if the text area is destroyed before the button, and the press is then treated as
  // an empty note.
  QPointer<TTextArea> text(area);
  save->setOnPressed([this, save, text] {
    // Trimming makes a note of spaces and line breaks count as empty: the toast appears and the
    // sheet stays open with its text.
    const QString note = text ? text->editor()->toPlainText().trimmed() : QString();
    if (note.isEmpty()) {
      _toasts.show(QStringLiteral("Write something first."));
      return;
    }
    // The note travels through finish() to the closed callback below, where it arrives as the
    // optional value.
    if (TSheetLayer* layer = TSheetLayer::of(save)) layer->finish(note);
  });
  auto closed = [this](std::optional<QVariant> value) {
    if (value) _toasts.show(QStringLiteral("Note saved"));
  };
  if (_form == Form::tablet)
    showTFormSheet(this, body, 520, closed);
  else
    showTSheet(this, body, true, closed);
}

// Builds the sheet from the project's name and paper count. The two buttons get their handlers
// after the body is put together, since each captures its own pointer to find the sheet it sits
// in.
void KitGallery::openProject(const KitGalleryProject& project) {
  auto* actions = new QWidget;
  auto* column = new QVBoxLayout(actions);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* details =
      new TGroup({new TListRow(QStringLiteral("Papers"), {},
                               {.trailing = new TBadge(QString::number(project.papers)), .divider = true}),
                  new TListRow(QStringLiteral("Open on the web"),
                               [this] { _toasts.show(QStringLiteral("Opened in the browser")); },
                               {.icon = icons::externalLink, .chevron = true})});
  column->addWidget(details);
  auto* open = new TButton(QStringLiteral("Open project"), {}, {.height = 52, .expand = true});
  column->addWidget(open);
  auto* close =
      new TIconButton(icons::x, QStringLiteral("Close"), {}, {.size = 36, .iconSize = 18, .radius = 10});
  auto* body = new TSheetBody(actions, project.name, close);
  // The handler needs its own copy: project is a reference, and for the "Open sheet" button it
  // refers to a temporary that is gone by the time anyone presses.
  const QString name = project.name;
  // Passes the name on as the sheet's result, so pressing this for "Reading list" ends in the
  // toast "Opened Reading list".
  open->setOnPressed([open, name] {
    if (TSheetLayer* layer = TSheetLayer::of(open)) layer->finish(name);
  });
  // Leaves through dismiss(), which is given no result, unlike finish() above.
  close->setOnPressed([close] {
    if (TSheetLayer* layer = TSheetLayer::of(close)) layer->dismiss();
  });
  // The optional tells a sheet closed without a result from one that returned a name. The name
  // comes back as a QVariant, hence toString().
  auto closed = [this](std::optional<QVariant> value) {
    if (value) _toasts.show(QStringLiteral("Opened %1").arg(value->toString()));
  };
  if (_form == Form::tablet)
    showTFormSheet(this, body, 520, closed);
  else
    showTSheet(this, body, true, closed);
}

}  // namespace quorvel

#include "moc_kit_gallery.cpp"
