/*
 * Shows a project's settings in a centred, scrolling column, as a spinner, a load error with a
 * retry, or the content with its tabs. Changes in the settings controller run through rebuild(),
 * which swaps those states and then refreshes the scope line, save chip and read-only notice. The
 * open tab follows the workspace route: a click writes the route, and a route changed elsewhere
 * switches the tab. One tab widget exists at a time, and tabs with text drafts report them as
 * dirty sections, which the chip combines with the controller's pending writes.
 */
#include "desktop/pages/settings/project_settings_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/overview/goals_panel.h"
#include "desktop/pages/settings/settings_controls.h"
#include "desktop/pages/settings/settings_general_tab.h"
#include "desktop/pages/settings/settings_tabs.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_navigation.h"
#include "features/progress/progress_controller.h"
#include "features/projects/project_controllers.h"
#include "features/projects/project_settings_controller.h"
#include "state/project_session.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The ids a route may name. The tab row in rebuild() and the branches of makeTab() spell out the
// same ids, so a new tab needs all three: an id missing here opens the general tab.
const QStringList& tabIds() {
  static const QStringList ids{QStringLiteral("general"), QStringLiteral("goals"),
                               QStringLiteral("processing"), QStringLiteral("sources"),
                               QStringLiteral("citations")};
  return ids;
}

// The chip: a dot and the text, in the notice tone while something is unsaved.
class SaveStateChip : public KitWidget {
 public:
  SaveStateChip() {
    setObjectName(QStringLiteral("settings-save-state"));
    auto* row = new QHBoxLayout(this);
    // The wide left margin makes room for the dot, which paintEvent() draws around x = 12 with
    // radius 3, so from 9 to 15.
    row->setContentsMargins(22, 4, 10, 4);
    // Reads the flag whenever the style is worked out, so a repaint is enough to change the
    // colour.
    text = new TextLabel({}, [this](const QuorvelType& type) {
      return type.mono(10, {.colour = unsaved ? type.tokens().warningInk : type.tokens().inkTertiary,
                            .letterSpacing = 0.04,
                            .weight = 600});
    });
    text->setWrap(false);
    row->addWidget(text);
  }
  // The flag goes through saveStateText() as a count of 1 or 0, so the words are kept in one
  // place. Both updates are needed: the label draws the ink, the chip its own border, fill and
  // dot.
  void setUnsaved(bool value) {
    unsaved = value;
    text->setText(saveStateText(value ? 1 : 0, false));
    text->update();
    update();
  }
  TextLabel* text;
  bool unsaved = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // Half a pixel in on each side keeps the one-pixel outline inside the widget instead of cut
    // off at its edges. Half the height as radius then gives round ends.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(unsaved ? t.warningBorder : t.border, 1));
    painter.setBrush(unsaved ? t.warningTint : t.fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(unsaved ? t.warning : t.inkFaint);
    painter.drawEllipse(QPointF(12, box.center().y()), 3, 3);
  }
};

// Shows a spinner, an error line or the goals panel, depending on how far the progress controller
// has got.
class GoalsTab : public QWidget {
 public:
  GoalsTab(ProgressController& progress, ProjectSession& session) : _progress(&progress), _session(&session) {
    setObjectName(QStringLiteral("settings-goals"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    connect(&progress, &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
  }

 private:
  // Rebuilds only when the kind of content changes. Later changes to loaded progress leave the
  // existing panel alone, so what the user is doing in it isn't thrown away.
  void refresh() {
    if (!_progress || !_session) return;
    // Loaded progress wins over an error: a failed reload keeps the panel (2), and the error line
    // (1) shows only when there is nothing to display.
    const int state = _progress->progress() ? 2 : (_progress->error() ? 1 : 0);
    if (state == _state) return;
    _state = state;
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here.
    while (QLayoutItem* item = layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    if (state == 2) {
      layout()->addWidget(new GoalsPanel(*_progress, *_session));
    } else if (state == 1) {
      layout()->addWidget(new TextLabel(
          QStringLiteral("Could not load research goals. Try reopening this tab."),
          [](const QuorvelType& type) { return type.sans(13, {.colour = type.tokens().danger}); }));
    } else {
      layout()->addWidget(new DSpinner(18));
    }
  }
  QPointer<ProgressController> _progress;
  QPointer<ProjectSession> _session;
  // Matches none of the states 0 to 2, so the first refresh always builds something.
  int _state = -1;
};

}  // namespace

// A missing or unknown place gives the general tab, so an outdated route still opens the page.
QString settingsTabOf(const std::optional<QString>& place) {
  if (place && tabIds().contains(*place)) return *place;
  return QStringLiteral("general");
}

// Either condition is enough: no pending writes but a dirty draft still reads as unsaved.
QString saveStateText(int pendingWrites, bool anyDirty) {
  return pendingWrites > 0 || anyDirty ? QStringLiteral("UNSAVED CHANGES")
                                       : QStringLiteral("ALL CHANGES SAVED");
}

// Gives the reason the settings can't be edited, or nothing when they can. The order decides which
// reason wins: an archived project seen offline gets the offline words, and the permission text is
// left for when neither applies.
std::optional<QString> readOnlyNotice(const ProjectSettingsController& controller) {
  if (controller.canEdit()) return std::nullopt;
  if (controller.offline() && controller.canEditTexts()) {
    return QStringLiteral(
        "You are offline: these are the settings as this computer last saw them, and changes wait until "
        "Quorvel is reachable. The brief and the file-name pattern are kept as you type and saved then.");
  }
  if (controller.offline()) {
    return QStringLiteral(
        "You are offline: these are the settings as this computer last saw them. They can be changed once "
        "Quorvel is reachable.");
  }
  if (controller.project() && controller.project()->isArchived()) {
    return QStringLiteral("This project is archived, so its settings are read-only until it is restored.");
  }
  // The owner's name is read from the raw project data. If it is absent, not a string or blank,
  // the sentence ends in "ask the owner."
  QString owner;
  if (controller.project() && controller.project()->raw()) {
    const auto it = controller.project()->raw()->find("owner_name");
    // The type is checked first because get<std::string>() throws on another type, such as null.
    if (it != controller.project()->raw()->end() && it->is_string())
      owner = QString::fromStdString(it->get<std::string>()).trimmed();
  }
  return QStringLiteral(
             "These settings are shared by everyone in the project. Changing them needs permission to "
             "edit the project; ask ") +
         (owner.isEmpty() ? QStringLiteral("the owner") : owner) + u'.';
}

ProjectSettingsPage::ProjectSettingsPage(DesktopServices& services, ProjectSession& session, QWidget* parent)
    : QWidget(parent), _services(services), _session(&session) {
  setObjectName(QStringLiteral("projectSettingsPage"));
  // The controllers come from the session and are not owned by the page, so data loaded on an
  // earlier visit is still there.
  const ProjectControllers controllers(session);
  _controller = &controllers.projectSettings();
  _progress = &controllers.progress();
  // Loads only what is neither present nor on its way, so reopening the page doesn't fetch again.
  if (!_controller->state() && !_controller->loading()) startDetached(_controller->load());
  if (!_progress->progress() && !_progress->loading()) startDetached(_progress->load());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* viewport = new QWidget(scroll);
  auto* centring = new QHBoxLayout(viewport);
  centring->setContentsMargins(32, 28, 32, 48);
  _column = new QWidget(viewport);
  _column->setMaximumWidth(760);
  centring->addWidget(_column, 1);
  auto* column = new QVBoxLayout(_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  scroll->setWidget(viewport);

  // Set before rebuild(), which hands it to the tab row and opens that tab.
  _tab = settingsTabOf(services.navigator().workspace() ? services.navigator().workspace()->place
                                                        : std::nullopt);
  connect(_controller, &ChangeNotifier::changed, this, &ProjectSettingsPage::rebuild);
  // Follows navigation that didn't start in the tab row. Routes of other modes are ignored, so
  // leaving the settings doesn't switch the tab on the way out.
  connect(&services.navigator(), &ChangeNotifier::changed, this, [this] {
    const auto route = _services.navigator().workspace();
    if (!route || route->mode != WorkspaceMode::settings) return;
    const QString chosen = settingsTabOf(route->place);
    if (chosen != _tab) showTab(chosen);
  });
  // Draws the present state once. Without this, settings that were already loaded would stay blank
  // until the next change.
  rebuild();
}

// Left to Qt, the tab would be deleted by the base class destructor, after this class's own
// members are gone.
ProjectSettingsPage::~ProjectSettingsPage() {
  // The tabs go first: their last edits are sent while the controller lives.
  delete _body;
  _body = nullptr;
}

// Loaded state comes first, then an error, then loading, so a reload or a failed one leaves the
// content on screen.
void ProjectSettingsPage::rebuild() {
  if (!_controller) return;
  auto* column = static_cast<QVBoxLayout*>(_column->layout());
  Shown next = Shown::none;
  if (_controller->state()) {
    next = Shown::content;
  } else if (_controller->error()) {
    next = Shown::error;
  } else if (_controller->loading()) {
    next = Shown::loading;
  }
  // Widgets are swapped only when the kind of view changes. The controller also notifies for
  // smaller changes, and rebuilding then would lose the open tab and any text being typed.
  if (next != _shown) {
    _shown = next;
    delete _state;
    _state = nullptr;
    if (next == Shown::error) {
      // The retry link holds the controller weakly and does nothing once it is gone.
      const QPointer<ProjectSettingsController> owner(_controller);
      _state = new DBanner(*_controller->error(), true, icons::triangleAlert,
                           new DLink(QStringLiteral("Retry"), [owner] {
                             if (owner) startDetached(owner->load());
                           }));
      _state->setObjectName(QStringLiteral("settings-load-error"));
      column->addWidget(_state);
    } else if (next == Shown::loading) {
      _state = new DSpinner(18);
      column->addWidget(_state, 0, Qt::AlignHCenter);
    } else if (next == Shown::content && !_content) {
      // Made once and kept. Its scope line and notice start out empty and get their words from
      // refreshChrome().
      _content = new QWidget;
      auto* content = new QVBoxLayout(_content);
      content->setContentsMargins(0, 0, 0, 0);
      content->setSpacing(16);
      auto* header = new QHBoxLayout;
      auto* words = new QVBoxLayout;
      words->setSpacing(4);
      words->addWidget(new TextLabel(QStringLiteral("Project settings"), [](const QuorvelType& type) {
        return type.serif(28, {.colour = type.tokens().ink, .weight = 500});
      }));
      auto* scopeLine = new QHBoxLayout;
      scopeLine->setSpacing(0);
      _scope = new TextLabel({}, settingsSmallText);
      _scope->setObjectName(QStringLiteral("settings-scope"));
      scopeLine->addWidget(_scope);
      // The guard is tied to the services, not the page, and the callback touches nothing of the
      // page.
      DesktopServices* services = &_services;
      auto* account = new DLink(QStringLiteral("account settings"), guardCallback(services, [services] {
                                  services->navigator().go(AccountRoute{AccountTab::settings, std::nullopt});
                                }));
      scopeLine->addWidget(account);
      scopeLine->addWidget(new TextLabel(QStringLiteral("."), settingsSmallText));
      scopeLine->addStretch(1);
      words->addLayout(scopeLine);
      header->addLayout(words, 1);
      auto* chip = new SaveStateChip;
      _chip = chip;
      _chipText = chip->text;
      header->addWidget(chip, 0, Qt::AlignTop);
      content->addLayout(header);
      _notice = new DBanner(QString(), false, icons::lock);
      _notice->setObjectName(QStringLiteral("settings-read-only"));
      content->addWidget(_notice);
      QList<UnderlineTab<QString>> tabs{
          {QStringLiteral("general"), QStringLiteral("General"), icons::settings},
          {QStringLiteral("goals"), QStringLiteral("Goals"), icons::flaskConical},
          {QStringLiteral("processing"), QStringLiteral("Processing"), icons::sparkles},
          {QStringLiteral("sources"), QStringLiteral("Sources"), icons::bookOpen},
          {QStringLiteral("citations"), QStringLiteral("Citations"), icons::quote},
      };
      auto* tabRow = new UnderlineTabs<QString>(
          tabs, _tab, guardCallback(this, [this](const QString& id) { chooseTab(id); }));
      tabRow->setObjectName(QStringLiteral("settings-tabs"));
      _tabs = tabRow;
      content->addWidget(tabRow);
      column->addWidget(_content);
      // Takes up the spare height, so short content stays at the top.
      column->addStretch(1);
      // Has to come after the content and tab row exist, because showTab() makes no tab without
      // the content.
      showTab(_tab);
    }
  }
  // Runs on every notification, even when the view stays the same, since the name, edit rights and
  // pending writes may have changed.
  refreshChrome();
}

// Brings the parts around the tab up to date without touching the tab itself. Called for
// controller changes and when a section turns dirty or clean.
void ProjectSettingsPage::refreshChrome() {
  if (!_content || !_controller || !_controller->state()) return;
  const QString name = _controller->project() ? _controller->project()->name() : QString();
  _scope->setText(QStringLiteral("Everything scoped to ") + name +
                  QStringLiteral(". Account-wide preferences live in "));
  const bool canEdit = _controller->canEdit();
  _chip->setVisible(canEdit);
  // Unsaved covers both writes the controller still has pending and drafts the tabs haven't handed
  // over.
  static_cast<SaveStateChip*>(_chip)->setUnsaved(_controller->pendingWrites() > 0 || !_dirty.isEmpty());
  const std::optional<QString> notice = readOnlyNotice(*_controller);
  _notice->setVisible(notice.has_value());
  // The accessible name records which words the banner shows. The first banner has none, so the
  // first notice always replaces it, and an unchanged notice keeps its widget.
  if (notice && _notice->accessibleName() != *notice) {
    // The banner has no setter: it is made again with the new words.
    auto* layout = static_cast<QVBoxLayout*>(_content->layout());
    // The new banner goes in at the old one's index, so it stays between the header and the tab
    // row.
    const int at = layout->indexOf(_notice);
    auto* fresh = new DBanner(*notice, false, icons::lock);
    fresh->setObjectName(QStringLiteral("settings-read-only"));
    fresh->setAccessibleName(*notice);
    layout->insertWidget(at, fresh);
    delete _notice;
    _notice = fresh;
  }
}

// Writes the choice into the route by replacing the current entry. The general tab is stored as no
// place, which settingsTabOf() turns back into "general".
void ProjectSettingsPage::chooseTab(const QString& id) {
  const auto route = _services.navigator().workspace();
  if (!route) return;
  WorkspaceRoute next = *route;
  next.mode = WorkspaceMode::settings;
  next.place = id == u"general" ? std::nullopt : std::optional<QString>(id);
  _services.navigator().replace(next);
  // If the navigator has already announced the change, the listener from the constructor has shown
  // the tab. The comparison keeps it from being built twice.
  if (_tab != settingsTabOf(next.place)) showTab(settingsTabOf(next.place));
}

// Remembers the id even while there is no content, so content built later opens on the right tab.
void ProjectSettingsPage::showTab(const QString& id) {
  _tab = id;
  // The cast is unchecked and must name the same type that rebuild() creates.
  if (auto* tabs = static_cast<UnderlineTabs<QString>*>(_tabs)) tabs->setValue(id);
  if (!_content) return;
  // The old tab goes before the new one is made, so its last edits reach the controller first.
  delete _body;
  _body = makeTab(id);
  // A name the tab gave itself is kept, such as "settings-goals". Others are named after the id,
  // for example "settings-tab-sources".
  _body->setObjectName(_body->objectName().isEmpty() ? QStringLiteral("settings-tab-") + id
                                                     : _body->objectName());
  static_cast<QVBoxLayout*>(_content->layout())->addWidget(_body);
}

QWidget* ProjectSettingsPage::makeTab(const QString& id) {
  const QPointer<ProjectSettingsPage> self(this);
  // Binds a section name and returns the callback a tab reports its drafts through. The weak
  // pointer makes a late report harmless once the page is gone.
  auto dirty = [self](const QString& section) {
    return [self, section](bool value) {
      if (self) self->setDirty(section, value);
    };
  };
  if (id == u"goals") return new GoalsTab(*_progress, *_session);
  if (id == u"processing") return new ProcessingTab(*_controller, *_session, _services);
  if (id == u"sources") return new SourcesTab(*_controller);
  if (id == u"citations") return new CitationsTab(*_controller, _services, dirty(QStringLiteral("fileName")));
  // The general tab is also the fallback for an id no branch above handles.
  return new SettingsGeneralTab(*_controller, _services, dirty(QStringLiteral("identity")));
}

// Sections are tracked apart: with "identity" and "fileName" both dirty, cleaning one leaves the
// chip at unsaved until the other is clean too. A repeated report returns early, so typing on in a
// dirty field refreshes nothing.
void ProjectSettingsPage::setDirty(const QString& section, bool dirty) {
  if (_dirty.contains(section) == dirty) return;
  if (dirty) {
    _dirty.insert(section);
  } else {
    _dirty.remove(section);
  }
  refreshChrome();
}

}  // namespace quorvel

#include "moc_project_settings_page.cpp"
