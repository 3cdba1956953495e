/*
 * Turns a page of the mobile navigator into the widget that shows it, and holds the projects and
 * writing screens themselves. makeMobileScreen switches on the page's screen, and where a page
 * needs an open project it asks the shell for the session first and shows TNoProject, or a phone
 * library without its list, when there is none. Taps mostly go back out through the navigator, and
 * a page that implements ShellPageFollower takes the next route in pageChanged instead of being
 * built again. Callbacks that may run late hold a QPointer or ask the shell for its session at
 * that moment, since the project can change under an open screen.
 */
#include "ui/shell/mobile_screens.h"

#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/app_config.h"
#include "data/async/start_detached.h"
#include "design/colour_ref.h"
#include "design/icons.h"
#include "features/account/app_controllers.h"
#include "features/capture/capture_controller.h"
#include "features/discover/discover_actions.h"
#include "features/library/library_controller.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/mobile_library/mobile_library_texts.h"
#include "features/mobile_shell/tablet_format.h"
#include "features/mobile_shell/tablet_writings.h"
#include "features/projects/project_controllers.h"
#include "features/projects/projects_home_text.h"
#include "features/reader/reader_controller.h"
#include "models/project.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "ui/ask/ask_screen.h"
#include "ui/credits/credits_screen.h"
#include "ui/discover/discover_screen.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "ui/kit/sheets.h"
#include "ui/library/library_panels.h"
#include "ui/library/mobile_library_screen.h"
#include "ui/library/mobile_paper_list.h"
#include "ui/notes/notes_screen.h"
#include "ui/offline/offline_screen.h"
#include "ui/paper/paper_screen.h"
#include "ui/people/people_screen.h"
#include "ui/phone/account_screen.h"
#include "ui/phone/activity_screen.h"
#include "ui/phone/discover_phone_screens.h"
#include "ui/progress/progress_screen.h"
#include "ui/reader/phone_reader_screen.h"
#include "ui/reader/reader_screen.h"
#include "ui/search/search_screen.h"
#include "ui/shell/account_actions.h"
#include "ui/shell/device_settings_screen.h"
#include "ui/shell/shell_screen.h"
#include "ui/shell/tablet_chrome.h"
#include "widgets/display.h"
#include "widgets/text_label.h"
#include "widgets/view_frame.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

using namespace mobile;

namespace {

// Labels made here let the mouse through, so a press on the text reaches the pressable it lies in.
// With no parent given, the layout the label is added to has to adopt it.
TextLabel* screensText(const QString& text, StyleFn style, QWidget* parent = nullptr) {
  auto* label = new TextLabel(text, std::move(style), parent);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// The five tone triples of the project tiles: fill, ink, border.
struct ScreensTileTone {
  // Pointers to members, not colours: the tile looks the colour up in the tokens it paints with,
  // so the table can be constexpr and is bound to no theme.
  QColor QuorvelTokens::*fill;
  QColor QuorvelTokens::*ink;
  QColor QuorvelTokens::*border;
};
// ProjectTile asks projectHueIndex for an index among 5, the size of this table. The two numbers
// must change together, or a tone is never picked or the index runs past the end.
constexpr std::array<ScreensTileTone, 5> kScreensTileTones{{
    {&QuorvelTokens::fill, &QuorvelTokens::ink, &QuorvelTokens::border},
    {&QuorvelTokens::successTint, &QuorvelTokens::success, &QuorvelTokens::successBorder},
    {&QuorvelTokens::warningTint, &QuorvelTokens::warningInk, &QuorvelTokens::warningBorder},
    {&QuorvelTokens::violetTint, &QuorvelTokens::violetInk, &QuorvelTokens::violetBorder},
    {&QuorvelTokens::dangerTint, &QuorvelTokens::dangerInk, &QuorvelTokens::dangerBorder},
}};

// A small icon of the icon font in a token colour, drawn in a line of text.
class ScreensGlyph : public KitWidget {
 public:
  // The box is fixed to the icon's own size, so a row's layout can neither stretch nor squeeze it.
  ScreensGlyph(Icon icon, int size, ColourRef colour) : _icon(icon), _size(size), _colour(colour) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  [[nodiscard]] QSize sizeHint() const override { return {_size, _size}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour reference is resolved at each paint, so a repaint after a change of tokens shows
    // the new colour without a new glyph.
    paintIcon(painter, QRectF(rect()), _icon, _size, _colour.resolve(tokens()));
  }

 private:
  Icon _icon;
  int _size;
  ColourRef _colour;
};

// A one-pixel line in the divider colour.
class ScreensDivider : public KitWidget {
 public:
  ScreensDivider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().divider);
  }
};

// The square with a project's initials at the head of its card. The tone follows the project's id
// and not its name, so a renamed project gets new initials but keeps its colour.
class ProjectTile : public KitWidget {
 public:
  ProjectTile(const Project& project)
      : _initials(projectInitials(project.name())), _tone(projectHueIndex(project.id(), 5)) {
    setFixedSize(40, 40);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ScreensTileTone& tone = kScreensTileTones[std::size_t(_tone)];
    const QuorvelTokens& t = tokens();
    painter.setPen(QPen(t.*tone.border, 1));
    painter.setBrush(t.*tone.fill);
    // A pen 1 wide is centred on its path. Moving the 40 pixel square in by half a pixel puts the
    // path at 0.5 to 39.5, so the stroke covers 0 to 40 and no side is cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QuorvelTextStyle style = type().serif(15, {.colour = t.ink, .weight = 600});
    painter.setFont(style.font());
    // Just the font is taken from the style above. The letters are drawn in the tone's ink, which
    // this pen sets in place of the style's own colour.
    painter.setPen(t.*tone.ink);
    painter.drawText(rect(), Qt::AlignCenter, _initials);
  }

 private:
  QString _initials;
  int _tone;
};

// Builds the content as a plain widget and wraps it in a TPressable that runs onOpen. The time is
// passed in, so the cards of one rebuild measure their "when" label from the same moment. The card
// has no parent until ProjectsGrid takes it.
QWidget* screensProjectCard(const Project& project, bool current, std::function<void()> onOpen,
                            const QDateTime& now) {
  auto* body = new QWidget;
  // The attribute covers the children too, so a press anywhere on the content falls through to the
  // card around it.
  body->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->addWidget(new ProjectTile(project));
  head->addStretch(1);
  if (current) head->addWidget(new TIconTile(icons::circleCheck, 24, &QuorvelTokens::accent));
  column->addLayout(head);
  auto* name = screensText(project.name(), [](const QuorvelType& t) { return t.sans(15, {.weight = 600}); });
  name->setMaxLines(1);
  column->addWidget(name);
  // A description made of spaces alone counts as none and gets the faint italic line.
  const QString description = project.description().trimmed();
  auto* lead = description.isEmpty()
                   ? screensText(QStringLiteral("No description yet."),
                                 [](const QuorvelType& t) {
                                   return t.sans(14, {.colour = t.tokens().inkFaint, .italic = true});
                                 })
                   : screensText(description, [](const QuorvelType& t) {
                       return t.sans(14, {.colour = t.tokens().inkSecondary, .height = 1.4});
                     });
  lead->setMaxLines(2);
  column->addWidget(lead);
  // Takes up the spare height when the grid stretches the card to its row, so the people line and
  // the foot stay at the bottom edge in cards with short and long descriptions alike.
  column->addStretch(1);
  // A project whose raw data is absent or has no "member_count" shows as one person. The key is
  // tested, not the number, so a count that is there is shown as memberCount() gives it.
  const qint64 members = project.raw() && project.raw()->contains("member_count") ? project.memberCount() : 1;
  auto* people = new QHBoxLayout;
  people->setSpacing(6);
  people->addWidget(new ScreensGlyph(icons::users, 14, &QuorvelTokens::inkTertiary), 0, Qt::AlignVCenter);
  auto* peopleText = screensText(projectPeopleLabel(members), [](const QuorvelType& t) {
    return t.sans(13, {.colour = t.tokens().inkSecondary});
  });
  peopleText->setMaxLines(1);
  people->addWidget(peopleText, 1, Qt::AlignVCenter);
  column->addLayout(people);
  column->addSpacing(4);
  column->addWidget(new ScreensDivider);
  column->addSpacing(4);
  auto* foot = new QHBoxLayout;
  foot->setSpacing(6);
  foot->addWidget(new ScreensGlyph(icons::fileText, 14, &QuorvelTokens::inkTertiary), 0, Qt::AlignVCenter);
  // No "·" is left hanging when the project was never opened nor edited.
  const QString when = projectWhenLabel(project.lastOpenedAt(), project.updatedAt(), now);
  auto* footText = screensText(
      papersLabel(project.paperCount()) + (when.isEmpty() ? QString() : QStringLiteral("  ·  ") + when),
      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary}); });
  footText->setMaxLines(1);
  foot->addWidget(footText, 1, Qt::AlignVCenter);
  foot->addWidget(new ScreensGlyph(icons::arrowRight, 16, &QuorvelTokens::inkTertiary), 0, Qt::AlignVCenter);
  column->addLayout(foot);
  auto* card = new TPressable(body, std::move(onOpen));
  card->setLook({&QuorvelTokens::surface,
                 &QuorvelTokens::fill,
                 Radii::all(14),
                 current ? &QuorvelTokens::accent : &QuorvelTokens::border,
                 {}});
  card->setSemanticLabel(project.name());
  card->setSelected(current);
  // The minimum height starts at 0; ProjectsGrid::place raises it to the height of the card's row.
  card->setMinimumBox(QSizeF(TPressable::kFullWidth, 0));
  return card;
}

// A writing's row: its tile, the title over the format's badges and the
// meta line, and the browser button; a line under all but the group's last.
class ScreensWritingRow : public TPressable {
 public:
  // onEdit is copied into the base and moved into the button further down, so a tap on the row and
  // a tap on the button do the same thing. The base starts with no child because the body is built
  // here and handed over by setChild at the end.
  ScreensWritingRow(const WritingSummary& writing, const QDateTime& now, bool divider,
                    std::function<void()> onEdit)
      : TPressable(nullptr, onEdit), _divider(divider) {
    // Unlike the project card's body, this one is not made transparent to the mouse: that would
    // cover its children too and the button would stop answering. The passive parts, which are the
    // tile, the labels and the badges, are set one by one instead.
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* tile = new TIconTile(icons::fileText, 36);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* title =
        screensText(writing.title(), [](const QuorvelType& t) { return t.sans(15, {.weight = 600}); });
    title->setMaxLines(1);
    text->addWidget(title);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    const auto badge = [](const QString& label) {
      auto* shown = new TBadge(label, TBadgeTone::neutral);
      shown->setAttribute(Qt::WA_TransparentForMouseEvents);
      return shown;
    };
    line->addWidget(badge(writingFormatLabel(writing)), 0, Qt::AlignVCenter);
    // The plan badge appears just for writings that writingPlanBadge gives one for; the format
    // badge is there for each row.
    if (const auto plan = writingPlanBadge(writing)) line->addWidget(badge(*plan), 0, Qt::AlignVCenter);
    const QString meta = writingMetaLine(writing, now);
    if (!meta.isEmpty()) {
      auto* metaText = screensText(
          meta, [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary}); });
      metaText->setMaxLines(1);
      line->addWidget(metaText, 1, Qt::AlignVCenter);
    } else {
      // Without a meta line the stretch takes its room and keeps the badges at the left.
      line->addStretch(1);
    }
    text->addLayout(line);
    row->addLayout(text, 1);
    TButtonOptions button;
    button.variant = TButtonVariant::outline;
    button.icon = icons::externalLink;
    button.height = 36;
    row->addWidget(new TButton(writingReadOnly(writing) ? QStringLiteral("Read in browser")
                                                        : QStringLiteral("Edit in browser"),
                               std::move(onEdit), button),
                   0, Qt::AlignVCenter);
    setChild(body);
    setLook({&QuorvelTokens::surface, &QuorvelTokens::fill, Radii{}, {}, {}});
    setMinimumBox(QSizeF(kFullWidth, 72));
    setSemanticLabel(writing.title() + QStringLiteral(", ") + writingFormatLabel(writing));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    TPressable::paintEvent(event);
    // The row paints itself first, so the line lies over its fill. It starts at 16, in step with
    // the content's left margin, and takes the last pixel row: y 71 in a row 72 high.
    if (!_divider) return;
    QPainter painter(this);
    painter.fillRect(QRect(16, height() - 1, width() - 16, 1), tokens().divider);
  }

 private:
  bool _divider;
};

// Stands in where makeMobileScreen has no widget for a screen, and for a paper page whose route
// holds no paper. It fills its own canvas and centres the message between two stretches.
class ScreensPlaceholder : public KitWidget {
 public:
  explicit ScreensPlaceholder(MobileScreen screen) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(
        new TEmpty(icons::layoutGrid, mobileScreenTitle(screen),
                   QStringLiteral("This screen comes to phones and tablets in a later update.")));
    layout->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().canvas);
  }
};

// A paper on its own page; the same page given another route (another tab
// of the paper) follows it in place.
class ScreensPaperPage : public QWidget, public ShellPageFollower {
 public:
  ScreensPaperPage(MobileServices& services, ShellScreen& shell, const PaperRoute& route) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ShellScreen* source = &shell;
    // The screen is given a way to ask for the session, not the session itself, so it gets the
    // project that is open when it asks. The shell must outlive this page, as the callback holds a
    // bare pointer to it.
    _screen = new PaperScreen(
        services, [source] { return source->session(); }, route, false,
        services.navigator().formFactor() == FormFactor::tablet);
    layout->addWidget(_screen);
  }
  // A page that carries no paper route is passed over and the paper on show stays.
  void pageChanged(const MobilePage& page) override {
    if (const PaperRoute* route = page.paper()) _screen->setRoute(*route);
  }

 private:
  PaperScreen* _screen;
};

// The tablet's list column: a line on its right edge parts it from the pane.
class ScreensListColumn : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Lies in the one pixel that the column's layout leaves free at its right; without that margin
    // the children would cover it.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), QuorvelTokens::of(this).border);
  }
};

// The tablet's library with the open paper beside it as a pane; another
// paper replaces the pane's route, and the list stays where it was. Without
// a paper route the pane shows the library's selected paper; while the first
// papers load it spins, and with none to show it says why, offering a
// capture when nothing narrows the list. From 1000 wide the places stand in
// a column of their own; narrower, a "Folders" button opens them as a sheet.
class ScreensLibrarySplit : public QWidget, public ShellPageFollower {
 public:
  // Measured against the whole window. At 1000 the folders (240) and the list (340) take 580 and
  // leave the pane at most 420; one pixel narrower the folders go, and the pane may have up to
  // 659.
  static constexpr int kThreeColumns = 1000;
  static constexpr int kListWidth = 340;

  // Builds the columns from left to right, connects to the library and the core, and ends with
  // pageChanged, which fills the pane for the first time. That call comes last because showPane
  // reads _list and _pane. The library itself is loaded by the caller.
  ScreensLibrarySplit(MobileServices& services, ShellScreen& shell, ProjectSession& session,
                      LibraryController& library, const MobilePage& page)
      : _services(services), _shell(shell), _session(&session), _library(&library) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    MobileNavigator* navigator = &services.navigator();
    // The last callback is empty because this column has nothing to close. The copy in the sheet
    // passes one that dismisses the sheet.
    _folders = new LibraryFolderColumn(session, library,
                                       [navigator] { navigator->showPanel(MobilePanel::projects); }, {});
    _folders->setFixedWidth(240);
    _folders->setEdgeLine(true);
    row->addWidget(_folders);
    _listColumn = new ScreensListColumn;
    auto* column = new QVBoxLayout(_listColumn);
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    TButtonOptions options;
    options.variant = TButtonVariant::outline;
    options.icon = icons::folder;
    options.height = 40;
    // The buttons' callbacks test this pointer, which turns null once the split is destroyed.
    QPointer<ScreensLibrarySplit> self(this);
    _foldersButton = new TButton(
        QStringLiteral("Folders"),
        [self] {
          if (self) self->openFoldersSheet();
        },
        options);
    // The way in for papers from this device stands over the list whatever it
    // shows; the welcome guide rings it when it speaks of adding papers.
    TButtonOptions addOptions;
    addOptions.variant = TButtonVariant::outline;
    addOptions.icon = icons::plus;
    addOptions.height = 40;
    _addButton = new TButton(
        QStringLiteral("Capture"),
        [self] {
          if (self) self->capture();
        },
        addOptions);
    _addButton->setAccessibleName(QStringLiteral("Capture a paper"));
    new GuideAnchor(GuideAnchorId::addPaper, _addButton);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 12, 16, 0);
    buttonRow->addWidget(_foldersButton, 0, Qt::AlignLeft);
    buttonRow->addStretch(1);
    buttonRow->addWidget(_addButton, 0, Qt::AlignRight);
    column->addLayout(buttonRow);
    auto* list = new MobileLibraryScreen(library, services.core(), true);
    // A tap does not touch the pane. It goes to the navigator, and the pane changes when
    // pageChanged brings the new route.
    list->setOpenHandler([navigator](const Paper& paper) {
      navigator->showDetail(PaperRoute{paper.id(), PaperTab::summary, MobileTab::library, std::nullopt});
    });
    column->addWidget(list, 1);
    row->addWidget(_listColumn);
    _list = list;
    _pane = new QVBoxLayout;
    _pane->setContentsMargins(0, 0, 0, 0);
    row->addLayout(_pane, 1);
    placeColumns();
    // After the list's own handlers, so the pane reads the list as it now is.
    connect(&library, &ChangeNotifier::changed, this, [self] {
      if (self) self->showPane();
    });
    // The words for an empty list depend on core().online(), so a lost or regained connection must
    // reach the pane even when the library itself has not changed.
    connect(&services.core(), &ChangeNotifier::changed, this, [self] {
      if (self) self->showPane();
    });
    pageChanged(page);
  }

  void pageChanged(const MobilePage& page) override {
    applyFolder(page.folderId());
    const PaperRoute* route = page.paper();
    // A page without a paper empties _route, and from then on showPane follows the library's
    // selected paper.
    _route = route ? std::optional<PaperRoute>(*route) : std::nullopt;
    showPane();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    placeColumns();
  }

 private:
  // What the pane shows; it is built again only when this changes, and a
  // paper that follows another takes the new route in place.
  enum class PaneForm { paper, waiting, empty, none };
  // Says what the pane holds, apart from which paper. For a paper the words and canCapture keep
  // their defaults, so the keys of two papers are equal and showPane changes the route instead of
  // building a new screen.
  struct PaneKey {
    PaneForm form = PaneForm::none;
    LibraryEmptyWords words;
    bool canCapture = false;
    friend bool operator==(const PaneKey&, const PaneKey&) = default;
  };

  // Works out the pane's key, then keeps, reroutes or replaces the widget. A route from the page
  // wins over everything. Without one the order is: waiting while the first papers load, the empty
  // words when the list shows 0 papers, the selected paper, and a blank pane when papers are
  // listed but none is selected.
  void showPane() {
    if (!_library) return;
    std::optional<PaperRoute> route = _route;
    PaneKey key;
    if (!route && _list->waitingForPapers()) {
      key.form = PaneForm::waiting;
    } else if (!route && _list->shownCount() == 0) {
      key.form = PaneForm::empty;
      const bool filtered = libraryFiltered(*_library);
      key.words = tabletLibraryEmpty(filtered, _services.core().online());
      // A capture is offered only when no filter is set: with a filter the list may be empty
      // although the library has papers.
      key.canCapture = !filtered;
    } else if (!route) {
      // The route made from the selection stays local and is not stored in _route. So the next
      // change of selection is followed, while a route that came with the page holds the pane.
      if (const std::optional<qint64> selected = _library->selectedPaperId())
        route = PaperRoute{*selected, PaperTab::summary, MobileTab::library, std::nullopt};
    }
    if (route) key.form = PaneForm::paper;
    // The paper in the pane shows as chosen in the list beside it.
    _list->list().papers().setSelected(route ? std::optional<qint64>(route->paperId) : std::nullopt);
    // The test of _shown matters on the first call: _paneKey starts out as "none", so a first key
    // of "none" would match it and leave the pane with no widget at all.
    if (key == _paneKey && _shown) {
      if (route && _paper) _paper->setRoute(*route);
      return;
    }
    _paneKey = key;
    if (_shown) {
      // The old widget leaves the layout and is hidden at once, but is deleted from the event
      // loop. The call may come from a handler inside that very widget, such as its capture
      // button, which must still exist when the handler returns.
      _pane->removeWidget(_shown);
      _shown->hide();
      _shown->deleteLater();
    }
    // Cleared before the switch, so it is set again only for a paper. Otherwise it would point to
    // the screen that was just handed to deleteLater.
    _paper = nullptr;
    switch (key.form) {
      case PaneForm::paper: {
        ShellScreen* source = &_shell;
        // The route can be read without a test here, since the form is "paper" exactly when a
        // route was found above.
        _paper = new PaperScreen(
            _services, [source] { return source->session(); }, *route, true, true);
        new GuideAnchor(GuideAnchorId::paperDetail, _paper);
        _shown = _paper;
        break;
      }
      case PaneForm::waiting: {
        _shown = new QWidget;
        auto* centre = new QVBoxLayout(_shown);
        centre->addWidget(new DSpinner(18, 2), 0, Qt::AlignCenter);
        break;
      }
      case PaneForm::empty: {
        TButton* action = nullptr;
        if (key.canCapture) {
          TButtonOptions options;
          options.icon = icons::plus;
          options.height = 44;
          QPointer<ScreensLibrarySplit> self(this);
          action = new TButton(
              QStringLiteral("Capture a paper"),
              [self] {
                if (self) self->capture();
              },
              options);
        }
        _shown = new TEmpty(icons::fileText, key.words.title, key.words.message, action);
        break;
      }
      case PaneForm::none:
        // Even the blank pane is a widget: it keeps the stretched place at the right, and _shown
        // is then never null after a call.
        _shown = new QWidget;
        break;
    }
    _pane->addWidget(_shown);
  }

  // Shared by the button over the list and the one in the empty pane. Nothing happens once the
  // project's session is gone; otherwise the capture runs detached and nobody here waits for its
  // result.
  void capture() {
    if (!_session) return;
    startDetached(_services.captures().beginManual(_session->projectId()));
  }

  // The route's folder is applied once per change of it, after the frame:
  // a later rebuild with the same folder leaves the user's own pick alone.
  void applyFolder(std::optional<qint64> folderId) {
    // The outer optional tells whether a folder was applied yet, the inner one which. Say the
    // library stands at folder 7 and the first page names none: _applied is unset, so the folder
    // is cleared. If the user then picks 7 again and another page without a folder comes, the two
    // are equal and the pick stays.
    if (_applied && *_applied == folderId) return;
    // Recorded before the library is compared, so a route whose folder is already selected also
    // counts as applied and cannot override a later pick.
    _applied = folderId;
    if (!_library || _library->folderId() == folderId) return;
    // The selection is made after the frame, when the project may have been closed, so the
    // callback holds a guarded pointer and tests it again.
    QPointer<LibraryController> library = _library;
    ViewFrame::afterFrame(this, [library, folderId] {
      if (library) library->selectFolder(folderId);
    });
  }

  void placeColumns() {
    // Before the split is put into a window, window() is the split itself and its width says
    // little. resizeEvent calls this again once a real size is known.
    const bool wide = window()->width() >= kThreeColumns;
    _folders->setVisible(wide);
    _foldersButton->setVisible(!wide);
    _listColumn->setFixedWidth(kListWidth);
  }

  // Shows the same places as the hidden column, over the same session and library, in a sheet.
  // Picking a place closes the sheet; going to the projects closes it first and then opens that
  // panel.
  void openFoldersSheet() {
    if (!_session || !_library) return;
    MobileNavigator* navigator = &_services.navigator();
    auto* holder = new QWidget;
    // The bare pointer holds because the callbacks belong to a child of the holder. The sheet's
    // layer is looked up when the callback runs, because at this point the holder is not in a
    // sheet yet.
    auto closeSheet = [holder] {
      if (TSheetLayer* layer = TSheetLayer::of(holder)) layer->dismiss();
    };
    auto* places = new LibraryFolderColumn(
        *_session, *_library,
        [closeSheet, navigator] {
          closeSheet();
          navigator->showPanel(MobilePanel::projects);
        },
        closeSheet);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(places);
    // Seven tenths of the window's height at the moment of opening, with the fraction dropped: a
    // window 768 high gives 537.
    holder->setFixedHeight(int(window()->height() * 0.7));
    showTSheet(this, new TSheetBody(holder, QStringLiteral("Folders")));
  }

  MobileServices& _services;
  ShellScreen& _shell;
  // The session and its library can go away while this widget still stands, so both are guarded
  // and the methods test them before use.
  QPointer<ProjectSession> _session;
  QPointer<LibraryController> _library;
  LibraryFolderColumn* _folders;
  QWidget* _listColumn;
  TButton* _foldersButton;
  TButton* _addButton;
  MobileLibraryScreen* _list = nullptr;
  QVBoxLayout* _pane;
  // The paper the page asked for. Empty means that the pane follows the list's selection.
  std::optional<PaperRoute> _route;
  // Describes the widget in _shown; showPane sets the two together.
  PaneKey _paneKey;
  QWidget* _shown = nullptr;
  // The same widget as _shown while the pane holds a paper, null for the other forms.
  PaperScreen* _paper = nullptr;
  // Unset until the first page arrives. Set but holding no folder means that the last page named
  // none, which is a value of its own.
  std::optional<std::optional<qint64>> _applied;
};

}  // namespace

// With no address there is nothing to open or to offer, so the failure is shown straight away as
// an error, in the same words that openOrOffer is given for a browser that does not open.
void screensOpenInBrowser(MobileServices& services, const std::optional<QUrl>& address) {
  const QString failure = QStringLiteral("Quorvel couldn’t open the browser.");
  if (address) {
    services.openOrOffer(*address, failure);
    return;
  }
  AppHost::MessageOptions options;
  options.error = true;
  services.showMessage(failure, options);
}

QString mobileScreenTitle(MobileScreen screen) {
  // There is no default branch, so a compiler can warn when a new screen has no title. Several
  // screens share one, such as the three Discover pages. The return after the switch is reached
  // just for a value outside the enum.
  switch (screen) {
    case MobileScreen::phoneLibrary:
    case MobileScreen::library:
      return QStringLiteral("Library");
    case MobileScreen::paper:
      return QStringLiteral("Paper");
    case MobileScreen::phoneReader:
    case MobileScreen::reader:
      return QStringLiteral("Reader");
    case MobileScreen::search:
      return QStringLiteral("Search");
    case MobileScreen::phoneDiscover:
    case MobileScreen::discover:
    case MobileScreen::discoverWork:
      return QStringLiteral("Discover");
    case MobileScreen::activity:
      return QStringLiteral("Notifications");
    case MobileScreen::account:
      return QStringLiteral("Account");
    case MobileScreen::offline:
      return QStringLiteral("Offline and sync");
    case MobileScreen::deviceSettings:
      return QStringLiteral("This device");
    case MobileScreen::projects:
      return QStringLiteral("Projects");
    case MobileScreen::ask:
      return QStringLiteral("Ask");
    case MobileScreen::writing:
      return QStringLiteral("Writing");
    case MobileScreen::notes:
    case MobileScreen::note:
      return QStringLiteral("Notes");
    case MobileScreen::noteCompose:
      return QStringLiteral("New note");
    case MobileScreen::progress:
      return QStringLiteral("Overview");
    case MobileScreen::people:
      return QStringLiteral("People");
    case MobileScreen::credits:
      return QStringLiteral("Plan & credits");
    case MobileScreen::webHandoff:
      return QStringLiteral("On the web");
  }
  return {};
}

namespace {

// Gathers what a reader screen needs from the app into callbacks, for the phone's reader and the
// tablet's alike. Without a session makeReader and session stay unset, while messages, copying and
// the way back still work.
ReaderScreenHost readerScreenHost(MobileServices& services, ProjectSession* session,
                                  const ReaderRoute& route) {
  ReaderScreenHost host;
  MobileServices* shown = &services;
  if (session) {
    QPointer<ProjectSession> open(session);
    const qint64 paperId = route.paperId;
    // Called by the screen when it wants its controller, by which time the project may have
    // closed. It then returns null, and the caller has to expect that.
    host.makeReader = [open, paperId]() -> std::unique_ptr<ReaderController> {
      if (!open) return nullptr;
      return ProjectControllers(*open).reader(paperId);
    };
    host.session = session;
  }
  host.showMessage = [shown](const QString& text, bool error) {
    AppHost::MessageOptions options;
    options.error = error;
    shown->showMessage(text, options);
  };
  host.toast = [shown](const QString& text) { shown->toasts().show(text); };
  // Removes this very route and does not just pop the top one, so a page that has since been put
  // above the reader is not the one that goes.
  host.back = [shown, route] { shown->navigator().remove(route); };
  // The text comes by value, so the coroutine has its own copy. Nothing is awaited inside: the
  // copy is made before the co_return.
  host.copyText = [shown](QString text) -> QCoro::Task<> {
    shown->copyText(text);
    co_return;
  };
  host.clock = &Clock::system();
  return host;
}

// The phone reader's ways out: the paper's comments (in place of the paper
// screen it was opened from, when it was) and the full-text search.
PhoneReaderScreen::Extras phoneReaderExtras(MobileServices& services, const ReaderRoute& route) {
  PhoneReaderScreen::Extras extras;
  MobileServices* shown = &services;
  extras.notify = [shown](const QString& title, const QString& message) {
    shown->notify(title, message, false);
  };
  // Leaves one comments page where the reader was. With the stack [paper 5, reader 5] the reader
  // is removed and replaceTop turns paper 5 into its comments. With [reader 5] alone, or another
  // paper below it, nothing is removed and replaceTop turns the reader itself into the comments.
  extras.toComments = [shown, route] {
    MobileNavigator& navigator = shown->navigator();
    const RouteStack stack = navigator.stack(route.tab);
    qsizetype at = -1;
    for (qsizetype i = 0; i < stack.size(); ++i) {
      const ReaderRoute* reader = stack[i].as<ReaderRoute>();
      // The loop does not stop at a match, so the topmost equal route counts.
      if (reader && *reader == route) at = i;
    }
    // The test covers both a route that is not in the stack (-1) and one at the bottom (0), where
    // no page lies below.
    const PaperRoute* below = at > 0 ? stack[at - 1].as<PaperRoute>() : nullptr;
    if (below && below->paperId == route.paperId) navigator.remove(route);
    navigator.replaceTop(PaperRoute{route.paperId, PaperTab::comments, route.tab, std::nullopt});
  };
  extras.toSearch = [shown, route] {
    // Pushed on the reader's own tab, so the reader stays below the search and back returns to it.
    shown->navigator().push(SearchRoute{SearchScope::fullText, route.tab});
  };
  return extras;
}

// Discover's pages follow their route's question and work in place, so the
// list keeps its scroll and the question box its text.
class ScreensTabletDiscover final : public DiscoverScreen, public ShellPageFollower {
 public:
  using DiscoverScreen::DiscoverScreen;
  void pageChanged(const MobilePage& page) override { setRoute(page.query(), page.workId()); }
};

class ScreensPhoneDiscover final : public PhoneDiscoverScreen, public ShellPageFollower {
 public:
  using PhoneDiscoverScreen::PhoneDiscoverScreen;
  // Only the question is taken over: a work on its own page is a DiscoverWorkScreen.
  void pageChanged(const MobilePage& page) override { setQuery(page.query()); }
};

QWidget* screensDiscover(const MobilePage& page, MobileServices& services, ProjectSession& session) {
  // A work's own page asks for the controller with no question, even if its route carries one. The
  // other pages get the controller that belongs to their question.
  const std::optional<QString> query =
      page.screen == MobileScreen::discoverWork ? std::nullopt : page.query();
  DiscoverController& controller = discoverControllerFor(ProjectControllers(session), query);
  if (page.screen == MobileScreen::discoverWork)
    return new DiscoverWorkScreen(controller, services, &session, page.workId().value_or(QString()));
  if (page.screen == MobileScreen::phoneDiscover)
    return new ScreensPhoneDiscover(controller, services, &session, query);
  return new ScreensTabletDiscover(controller, services, &session, query, page.workId());
}

// The phone library: its header (folders, project, search) over the list;
// without a project the folders button stays, so the panel and its
// account row stay reachable.
QWidget* screensPhoneLibrary(MobileServices& services, ProjectSession* session, QWidget* list) {
  // Called with both session and list, or with neither. The header is built in either case, and
  // TNoProject takes the list's place below it.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(0);
  column->addWidget(new PhoneLibraryHeader(services, session));
  column->addWidget(list != nullptr ? list : new TNoProject, 1);
  return page;
}

}  // namespace

// Builds a new widget at each call and gives it no parent, so the caller must put it somewhere
// that owns it. What the widgets need from the context is passed on here, as the context is merely
// borrowed for the call.
QWidget* makeMobileScreen(const MobilePage& page, const MobileScreenContext& context) {
  switch (page.screen) {
    case MobileScreen::projects:
      return new ProjectsScreen(context.services);
    case MobileScreen::writing:
      return new WritingScreen(context.services, context.shell);
    case MobileScreen::webHandoff:
      // A page that names no place on the web falls back to the profile.
      return new WebHandoffScreen(context.services, page.webPlace().value_or(WebPlace::profile));
    case MobileScreen::deviceSettings:
      return new DeviceSettingsScreen(context.services, context.authenticator);
    case MobileScreen::phoneLibrary:
    case MobileScreen::library: {
      ProjectSession* session = context.shell.session();
      // Both cases without a session return before ProjectControllers dereferences it. The phone
      // keeps its header, the tablet shows TNoProject alone.
      if (!session && page.screen == MobileScreen::phoneLibrary)
        return screensPhoneLibrary(context.services, nullptr, nullptr);
      if (!session) return new TNoProject;
      LibraryController& library = ProjectControllers(*session).mobileLibrary();
      if (page.screen == MobileScreen::library) {
        auto* split = new ScreensLibrarySplit(context.services, context.shell, *session, library, page);
        // Started after the split is built and connected, so changes that the load signals early
        // also reach the list and the pane.
        startDetached(library.load());
        return split;
      }
      auto* screen = new MobileLibraryScreen(library, context.services.core(), false);
      MobileNavigator* navigator = &context.services.navigator();
      screen->setOpenHandler([navigator](const Paper& paper) {
        // The phone pushes the paper as a page over the list, where the tablet's split shows it as
        // the detail beside the list.
        navigator->push(PaperRoute{paper.id(), PaperTab::summary, MobileTab::library, std::nullopt});
      });
      startDetached(library.load());
      return screensPhoneLibrary(context.services, session, screen);
    }
    case MobileScreen::paper: {
      const PaperRoute* route = page.paper();
      if (!route) return new ScreensPlaceholder(page.screen);
      return new ScreensPaperPage(context.services, context.shell, *route);
    }
    case MobileScreen::search: {
      const SearchRoute* route = page.route.as<SearchRoute>();
      return new SearchScreen(context.services, route ? *route : SearchRoute{});
    }
    case MobileScreen::account: {
      // The actions outlive this call, so they hold a pointer to the services themselves and not
      // to the context.
      MobileServices* services = &context.services;
      AccountScreenActions actions{
          .sendFeedback = [services] { startDetached(sendMobileFeedback(*services)); },
          .reopenWelcomeGuide = [services] { reopenMobileWelcomeGuide(*services); }};
      return new AccountScreen(context.services, std::move(actions));
    }
    case MobileScreen::phoneDiscover:
    case MobileScreen::discover:
    case MobileScreen::discoverWork: {
      ProjectSession* session = context.shell.session();
      if (!session) return new TNoProject;
      return screensDiscover(page, context.services, *session);
    }
    case MobileScreen::activity:
      return new ActivityScreen(context.services, context.shell.notifications(), Clock::system());
    case MobileScreen::credits:
      return new CreditsScreen(context.services, Clock::system());
    case MobileScreen::offline:
      return new OfflineScreen(context.services);
    case MobileScreen::notes:
    case MobileScreen::note:
    case MobileScreen::noteCompose: {
      ProjectSession* session = context.shell.session();
      if (!session) return new TNoProject;
      // The list, a single note and a new note share one screen, which gets the whole page to tell
      // them apart.
      return new NotesScreen(context.services, *session, page);
    }
    case MobileScreen::phoneReader: {
      // There is no early return for a missing project here, unlike in the cases around it: the
      // reader opens with a null session, and its host then has no makeReader.
      ProjectSession* session = context.shell.session();
      // The route is copied by value because the host's callbacks and the extras keep it. A page
      // with another kind of route gets a default one.
      const ReaderRoute route = page.route.is<ReaderRoute>() ? *page.route.as<ReaderRoute>() : ReaderRoute{};
      return new PhoneReaderScreen(readerScreenHost(context.services, session, route), route,
                                   phoneReaderExtras(context.services, route));
    }
    case MobileScreen::reader: {
      ProjectSession* session = context.shell.session();
      const ReaderRoute route = page.route.is<ReaderRoute>() ? *page.route.as<ReaderRoute>() : ReaderRoute{};
      return new ReaderScreen(readerScreenHost(context.services, session, route), route);
    }
    case MobileScreen::ask: {
      ProjectSession* session = context.shell.session();
      if (!session) return new TNoProject;
      return new AskScreen(ProjectControllers(*session).ask(), context.services.core(), context.services,
                           page.threadId());
    }
    case MobileScreen::progress: {
      ProjectSession* session = context.shell.session();
      if (!session) return new TNoProject;
      return new ProgressScreen(ProjectControllers(*session).progress(), context.services);
    }
    case MobileScreen::people: {
      ProjectSession* session = context.shell.session();
      if (!session) return new TNoProject;
      return new PeopleScreen(*session, ProjectControllers(*session).people(), context.services,
                              Clock::system());
    }
    // Screens without a case of their own get the placeholder with their title, so a new value in
    // the enum still gives a page and not a null pointer.
    default:
      return new ScreensPlaceholder(page.screen);
  }
}

QWidget* makeFoldersPanel(MobileServices& services, ShellScreen& shell) {
  ShellScreen* source = &shell;
  // The panel asks the shell for the session when it needs it, so it follows a change of project.
  // The shell has to outlive the panel.
  return new FoldersPanel(services, [source] { return source->session(); });
}

QWidget* makeProjectsPanel(MobileServices& services) { return new ProjectsSheet(services); }

// ---- Projects

ProjectsGrid::ProjectsGrid(QList<QWidget*> cards, QWidget* parent)
    : KitWidget(parent), _cards(std::move(cards)) {
  // The cards arrive without a parent, and from here on the grid owns them.
  for (QWidget* card : _cards) card->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // A grid has no layout of its own, so Qt reads this flag to decide whether to ask
  // heightForWidth. Without it the page would size the grid by its hint, which is worked out for a
  // width of 880.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int ProjectsGrid::cardHeight(const QWidget* card, int width) {
  // The content's own height: a card's box is stretched to its row, so the
  // card's hint would only ever grow.
  if (const auto* pressable = qobject_cast<const TPressable*>(card); pressable && pressable->child()) {
    const QWidget* body = pressable->child();
    return body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
  }
  return card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
}

QList<int> ProjectsGrid::rowHeights(int width) const {
  const int columns = projectGridColumns(width);
  // Rounded down just as place() rounds a card's width, so text is measured at the width it will
  // wrap at. Three columns in 880 give (880 - 32) / 3 = 282.67, so 282.
  const int cell = int((width - 16.0 * (columns - 1)) / columns);
  QList<int> heights;
  for (qsizetype start = 0; start < _cards.size(); start += columns) {
    int rowHeight = 0;
    // The last row may be short, so the end is limited to the number of cards.
    for (qsizetype at = start; at < std::min<qsizetype>(start + columns, _cards.size()); ++at) {
      rowHeight = std::max(rowHeight, cardHeight(_cards.at(at), cell));
    }
    heights.append(rowHeight);
  }
  return heights;
}

int ProjectsGrid::heightForWidth(int width) const {
  const QList<int> heights = rowHeights(width);
  int total = 0;
  for (const int height : heights) total += height;
  // The gap of 16 stands between rows only: rows of 100 and 120 make 100 + 120 + 16 = 236. With no
  // cards the row count less one is -1, and max keeps the total at 0.
  return total + int(std::max<qsizetype>(0, heights.size() - 1)) * 16;
}

QSize ProjectsGrid::sizeHint() const { return {880, heightForWidth(880)}; }

void ProjectsGrid::resizeEvent(QResizeEvent*) { place(width()); }

// Counts columns with the same function and width as rowHeights, so there is one height for each
// row walked here. Setting a card's minimum box is why cardHeight measures the content and not the
// card.
void ProjectsGrid::place(int width) {
  _columns = projectGridColumns(width);
  // Kept as a fraction, so rounding does not add up across a row. Three columns in 880 start at 0,
  // 298 and 597, and the last card, 282 wide, ends at 879.
  const double cell = (width - 16.0 * (_columns - 1)) / _columns;
  const QList<int> heights = rowHeights(width);
  int y = 0;
  for (qsizetype start = 0, row = 0; start < _cards.size(); start += _columns, ++row) {
    const int rowHeight = heights.at(row);
    for (qsizetype at = start; at < std::min<qsizetype>(start + _columns, _cards.size()); ++at) {
      const int column = int(at - start);
      QWidget* card = _cards.at(at);
      // Every card of a row is drawn as tall as the tallest.
      if (auto* pressable = qobject_cast<TPressable*>(card))
        pressable->setMinimumBox(QSizeF(TPressable::kFullWidth, rowHeight));
      card->setGeometry(int(column * (cell + 16)), y, int(cell), rowHeight);
    }
    y += rowHeight + 16;
  }
  // When the new width needs another height than the grid has, the parent's layout is asked to
  // measure again. Once the two agree no request is made, which ends the round. An empty grid,
  // where y stays 0, asks for nothing.
  if (y > 0 && heightForWidth(width) != height()) updateGeometry();
}

ProjectsScreen::ProjectsScreen(MobileServices& services, QWidget* parent)
    : KitWidget(parent), _services(services) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _page = new TabletPage(QStringLiteral("Projects"), QString(), nullptr, 1120, this);
  layout->addWidget(_page);
  connect(&_services.core(), &ChangeNotifier::changed, this, &ProjectsScreen::rebuild);
  // Which card is marked as current depends on the navigator's project, so a switch there has to
  // redraw the grid too.
  connect(&_services.navigator(), &ChangeNotifier::changed, this, &ProjectsScreen::rebuild);
  rebuild();
}

// Builds the whole grid afresh from the active projects at each change; no card is updated in
// place. The subtitle is set before the test for an empty list, so it is right for zero projects
// as well.
void ProjectsScreen::rebuild() {
  const QList<Project> active = activeTabletProjects(_services.core().library().projects());
  _page->setSubtitle(projectsSummary(active.size(), tabletPaperSum(active)));
  if (active.isEmpty()) {
    // The grid is dropped from the pointer before the page's body is replaced, so _grid does not
    // keep naming a widget that is no longer shown.
    _grid = nullptr;
    _page->setBody(new TNoProject);
    return;
  }
  QList<QWidget*> cards;
  MobileNavigator* navigator = &_services.navigator();
  const QDateTime now = QDateTime::currentDateTime();
  for (const Project& project : active) {
    // Copied for the callback, because the list of projects ends with this function while the card
    // lives on.
    const QString id = project.id();
    QWidget* card = screensProjectCard(
        project, navigator->projectId() == id,
        [navigator, id] {
          // The project is chosen before the tab, so the library opens with the new project
          // already selected.
          navigator->selectProject(id);
          navigator->selectTab(MobileTab::library);
        },
        now);
    // The sample project's card is what the guide's second step rings.
    if (project.isSample()) new GuideAnchor(GuideAnchorId::exploreCard, card);
    cards.append(card);
  }
  _grid = new ProjectsGrid(cards);
  _page->setBody(_grid);
}

// ---- Writing

WritingScreen::WritingScreen(MobileServices& services, ShellScreen& shell, QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _shell(shell),
      _writings(services.controllers().tabletWritings(this)) {
  // The layout has to exist before the signals are connected: rebuild() uses it untested, and a
  // change signalled during followSession() would already run it.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(_writings, &ChangeNotifier::changed, this, &WritingScreen::rebuild);
  connect(&_services.navigator(), &ChangeNotifier::changed, this, &WritingScreen::followSession);
  // The writings must know their project before the first rebuild asks them for their body.
  followSession();
  rebuild();
}

// Tells the writings which project to show, or none when there is no session. It does not redraw:
// the page follows when _writings signals a change.
void WritingScreen::followSession() {
  ProjectSession* session = _shell.session();
  _writings->showProject(session != nullptr ? std::optional<QString>(session->projectId()) : std::nullopt);
}

void WritingScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
}

void WritingScreen::edit(const QString& writingId) {
  // The id comes from the writings and not from the shell, so the address names the project whose
  // list is on show.
  if (!_writings->projectId()) return;
  screensOpenInBrowser(_services,
                       writingWebUri(_services.core().config(), *_writings->projectId(), writingId));
}

// Replaces the whole page at each change. Without a session it centres TNoProject and stops;
// otherwise _writings->body() picks the state, and that body goes into a TabletPage under the
// project's name.
void WritingScreen::rebuild() {
  if (_shown != nullptr) {
    layout()->removeWidget(_shown);
    _shown->hide();
    // Deleted from the event loop, as the rebuild may have been set off by a button in the old
    // page, such as "Try again", whose handler is still running.
    _shown->deleteLater();
    _shown = nullptr;
  }
  ProjectSession* session = _shell.session();
  if (session == nullptr) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->addStretch(1);
    column->addWidget(new TNoProject);
    column->addStretch(1);
    _shown = holder;
    layout()->addWidget(_shown);
    return;
  }
  // The session can be there before its project is, and the subtitle then uses a plain word for
  // the name.
  const QString name = session->project() ? session->project()->name() : QStringLiteral("Project");
  QWidget* body = nullptr;
  QPointer<WritingScreen> self(this);
  switch (_writings->body()) {
    case TabletWritingsBody::offline:
      body = new TEmpty(icons::cloudOff, QStringLiteral("Writing needs a connection"),
                        QStringLiteral("The drafts list here when this tablet is back online."));
      break;
    case TabletWritingsBody::loading: {
      body = new QWidget;
      body->setMinimumHeight(96);
      auto* column = new QVBoxLayout(body);
      column->addWidget(new TEmpty(icons::loaderCircle, QStringLiteral("Loading the drafts…")));
      break;
    }
    case TabletWritingsBody::failed: {
      TButtonOptions options;
      options.variant = TButtonVariant::outline;
      TabletWritings* writings = _writings;
      body = new TEmpty(
          icons::circleAlert, QStringLiteral("The drafts could not load"),
          _writings->error().value_or(QString()),
          new TButton(
              QStringLiteral("Try again"), [writings] { startDetached(writings->load()); }, options));
      break;
    }
    case TabletWritingsBody::empty:
      body = new TEmpty(
          icons::penLine, QStringLiteral("Write your paper next to your library"),
          QStringLiteral("A writing is a LaTeX, Typst or Plain document, compiled beside the editor and "
                         "citing this project’s papers. Start one on the web."));
      break;
    case TabletWritingsBody::list: {
      body = new QWidget;
      auto* column = new QVBoxLayout(body);
      column->setContentsMargins(0, 0, 0, 0);
      column->addWidget(
          new TSectionLabel(writingsCountLabel(_writings->writings()->size()), QMargins(4, 0, 4, 8)));
      auto* group = new TGroup;
      // The writings are dereferenced in this case alone; the other states do not read the list.
      const QList<WritingSummary>& list = *_writings->writings();
      const QDateTime now = QDateTime::currentDateTime();
      for (qsizetype at = 0; at < list.size(); ++at) {
        const WritingSummary& writing = list.at(at);
        const QString id = writing.id();
        // Holds the id by value and the screen by a guarded pointer, so a late click on a row
        // finds either a live screen or nothing to do.
        const auto onEdit = [self, id] {
          if (self) self->edit(id);
        };
        // Of three writings, rows 0 and 1 get a line and row 2 none, since 2 + 1 is not less than
        // 3.
        auto* row = new ScreensWritingRow(writing, now, at + 1 < list.size(), onEdit);
        group->addChild(row);
      }
      column->addWidget(group);
      break;
    }
  }
  auto* page = new TabletPage(
      QStringLiteral("Writing"),
      QStringLiteral("Drafts in ") + name +
          QStringLiteral(
              ". They open in your browser to edit, beside the preview and the cite picker. LaTeX and Typst "
              "need the project owner’s Pro plan; saved source and PDFs remain readable."),
      body, 880);
  _shown = page;
  layout()->addWidget(_shown);
}

// Collects the texts kind by kind: plain labels, then section labels, list rows, badges and
// buttons. The order is therefore not the one on screen. The search starts at _shown and not at
// the screen, so an old page still waiting to be deleted adds nothing.
QStringList WritingScreen::shownTexts() const {
  QStringList texts;
  if (_shown == nullptr) return texts;
  for (const TextLabel* label : _shown->findChildren<TextLabel*>()) texts.append(label->text());
  for (const TSectionLabel* label : _shown->findChildren<TSectionLabel*>())
    texts.append(label->accessibleFallbackName());
  for (const TListRow* row : _shown->findChildren<TListRow*>()) texts.append(row->title());
  for (const TBadge* badge : _shown->findChildren<TBadge*>()) texts.append(badge->accessibleFallbackName());
  for (const TButton* button : _shown->findChildren<TButton*>()) texts.append(button->label());
  return texts;
}

}  // namespace quorvel

#include "moc_mobile_screens.cpp"
