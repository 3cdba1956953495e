/*
 * Builds the cards of a project's people page as Qt widget trees and keeps the live ones current.
 * The recent activity, role matrix and pending invitations cards are snapshots: a free function
 * reads the controller's state once and returns a new card. The presence and member cards stay in
 * place and take new rosters through update and updatePresence, which compare against what was
 * last shown and touch just the lines that differ. The invite link card instead rebuilds its whole
 * content in refresh, from the controller plus its own busy and copied flags. Presses leave
 * through handlers given by the page or through coroutines that wait on the controller and report
 * by toast, and such a coroutine must check that its objects still exist after the wait.
 */
#include "desktop/pages/people/people_sections.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/chrome/member_face.h"
#include "desktop/chrome/presence_text.h"
#include "desktop/pages/people/people_format.h"
#include "desktop/pages/people/people_parts.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/people/people_controller.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A null part stands for stretch, not for "nothing here", so an optional widget must be left out
// of the list rather than passed as null. For example {a, nullptr, b} puts a at the left end and b
// at the right. The box comes back without a parent and takes over the parts through its layout;
// the caller has to place it.
QWidget* hbox(QList<QWidget*> parts, int spacing = 10, QMargins margins = {}) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(margins);
  row->setSpacing(spacing);
  for (QWidget* part : parts) {
    if (part) {
      row->addWidget(part);
    } else {
      row->addStretch(1);
    }
  }
  return box;
}

// A member's status line: its dot and words follow the roster, its height
// only the type scale. Held at a fixed size, a change of its words repaints
// the line without asking the page's layouts again, which on a page of
// hundreds of members would measure every row.
class PeopleStatusBox : public KitWidget {
 public:
  // Takes over both widgets through the layout. The width is the caller's choice and stays
  // whatever the words are, so longer words have to fit in it rather than widen the row.
  PeopleStatusBox(QWidget* dot, TextLabel* words, int width) : _dot(dot), _words(words) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(dot);
    row->addWidget(words);
    row->addStretch(1);
    setFixedWidth(width);
    fitHeight();
  }

 protected:
  void themeChanged() override { fitHeight(); }

 private:
  // Uses the taller of the two, so hiding the dot does not change the line's height. As the height
  // is fixed, a new type size reaches it just through this call, made once the parts exist and
  // again on a theme change.
  void fitHeight() {
    setFixedHeight(std::max(_words->minimumSizeHint().height(), _dot->sizeHint().height()));
  }

  QWidget* _dot;
  TextLabel* _words;
};

// Unlike hbox this does not read null as stretch, so the parts must all be real widgets.
QWidget* vbox(QList<QWidget*> parts, int spacing = 2) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  for (QWidget* part : parts) column->addWidget(part);
  return box;
}

// A round dot of one colour, with an optional ring in the card colour.
class PeopleDot final : public KitWidget {
 public:
  PeopleDot(double size, ColourRef colour) : _colour(colour) { setFixedSize(int(size), int(size)); }
  // A repaint is enough here because the size is fixed and the colour takes no part in the layout.
  void setColour(ColourRef colour) {
    _colour = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is kept as a reference and looked up in the tokens at paint time, so a dot picks
    // up a changed theme at its next paint without being told a new colour.
    painter.setBrush(_colour.resolve(tokens(), &QuorvelTokens::online));
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  ColourRef _colour;
};

// The action may be empty. Callers whose action needs the button itself, as the member role menu
// does for its anchor, pass {} and set it once the button exists.
DButton* secondaryButton(const QString& label, Action onPressed, const Icon& icon = {}) {
  auto* button = new DButton(label, std::move(onPressed));
  button->setVariant(DButtonVariant::secondary);
  button->setHeight(30);
  button->setFontSize(12.5);
  if (!icon.isNull()) button->setIcon(icon);
  return button;
}

// Takes the services by reference, so a coroutine may call this only after checking that its owner
// is still there; the invitation coroutines further down hold a weak pointer instead and do not
// use it.
void toastFailure(DesktopServices& services, const std::exception_ptr& error) {
  services.toasts().error(apiErrorMessage(error));
}

}  // namespace

// ---- Role picker ------------------------------------------------------------------

const QList<RoleOption>& roleOptions() {
  // Built on the first call and kept for the life of the program, so references to it and its
  // entries stay valid. The order, from least to most access, is the order of the role menu. The
  // first text of each entry is the key compared with a member's role and handed to the selection
  // handler. Owner is not among them: it is reached through the separate transfer action.
  static const QList<RoleOption> options = {
      {QStringLiteral("viewer"), QStringLiteral("Viewer"),
       QStringLiteral("Read papers, summaries and drafts. Download and export anything.")},
      {QStringLiteral("commenter"), QStringLiteral("Commenter"),
       QStringLiteral("Everything a Viewer can do, plus comments, suggestions and PDF highlights.")},
      {QStringLiteral("editor"), QStringLiteral("Editor"),
       QStringLiteral("Add and remove papers, reorganise folders, edit drafts, run AI tasks.")},
      {QStringLiteral("admin"), QStringLiteral("Admin"),
       QStringLiteral("Everything an Editor can do, plus inviting people and changing roles.")},
  };
  return options;
}

RolePickerMenu::RolePickerMenu(std::optional<QString> current, QStringList assignable,
                               std::function<void(const QString&)> onSelected, QList<RoleMenuAction> actions,
                               QString heading, double width, QObject* parent)
    : QObject(parent) {
  QList<DMenuItem> items;
  // A heading takes up an index of its own in the list, which the focus index below has to count.
  if (!heading.isEmpty()) items.append(DMenuItem::rule(heading));
  for (const RoleOption& option : roleOptions()) {
    DMenuItem item;
    item.label = option.label;
    item.description = option.description;
    // An empty current role equals none of the options, so nothing is checked then.
    item.checked = current == option.value;
    item.current = item.checked;
    // Roles that may not be assigned stay in the list with their description, just not selectable.
    // The current role can be one of them and is still checked.
    item.enabled = assignable.contains(option.value);
    // The handler and the key are captured by value because the item is used long after this
    // constructor's arguments are gone.
    item.onSelected = [onSelected, value = option.value] {
      if (onSelected) onSelected(value);
    };
    // The size before the append is the index the item is about to get. With a heading at 0, a
    // disabled Viewer at 1 and an enabled Commenter at 2, the focus becomes 2, and later enabled
    // roles leave it alone because it is no longer negative.
    if (_focus < 0 && item.enabled) _focus = int(items.size());
    items.append(item);
  }
  if (!actions.isEmpty()) {
    items.append(DMenuItem::rule());
    for (const RoleMenuAction& action : actions) {
      DMenuItem item;
      item.label = action.label;
      item.icon = action.icon;
      item.danger = action.danger;
      // The menu as a whole is checkable, so plain actions have to opt out one by one.
      item.checkable = false;
      item.onSelected = action.onTap;
      // Reached with a negative focus only if no role was enabled; the focus then goes to the
      // first action, past the rule, whose index is already counted in the size.
      if (_focus < 0) _focus = int(items.size());
      items.append(item);
    }
  }
  DMenuOptions options;
  options.width = width;
  options.checkable = true;
  _menu = new DMenu(items, options, this);
}

void RolePickerMenu::toggle(QWidget* anchor) { _menu->toggle(anchor); }

int RolePickerMenu::focusIndex() const { return _focus; }

// ---- Here now ---------------------------------------------------------------------

namespace {

// What a person's doing line is drawn in: faint when idle, the accent when editing.
enum class DoingTone { idle, editing, plain };

ColourRef doingColour(DoingTone tone) {
  switch (tone) {
    case DoingTone::idle:
      return &QuorvelTokens::inkFaint;
    case DoingTone::editing:
      return &QuorvelTokens::accent;
    case DoingTone::plain:
      break;
  }
  // Plain leaves the switch and ends here, and so would a tone added to the enum without a case of
  // its own.
  return &QuorvelTokens::inkSecondary;
}

Icon doingIcon(const PresenceMember& presence) {
  const std::optional<QString> view = presence.view();
  // Editing is tested before the view, so someone editing with the view "reader" gets the pencil
  // and not the page icon. A missing view equals none of the names and falls through to the open
  // book, as an unknown one does.
  if (presence.editing() || view == QLatin1String("writing")) return icons::pencil;
  if (view == QLatin1String("reader")) return icons::fileText;
  if (view == QLatin1String("ask")) return icons::messageSquare;
  if (view == QLatin1String("discover")) return icons::sparkles;
  if (view == QLatin1String("library")) return icons::library;
  return icons::bookOpen;
}

}  // namespace

// One present person: face, name with role and "you", what they do. Made
// when the person arrives and updated in place while they stay; the parts a
// person may or may not have (role, "you", the view's icon, the editing
// chip) are made once and hidden, and a hidden part takes no room or spacing
// in its line.
class HereNowSection::PersonRow {
 public:
  PersonRow(HereNowSection& card, const PresenceMember& presence) : _card(card) {
    _name = peopleText({}, 13, {}, 500);
    // Each line of a row stays one line: rows of single lines need no
    // height-for-width pass, so a roster change lays out only what it changed.
    _name->setMaxLines(1);
    _role = new PeopleChip({});
    _you = peopleMono(QStringLiteral("you"), 10, &QuorvelTokens::inkFaint);
    auto* firstLine = hbox({_name, _role, _you, nullptr}, 6);
    firstLine->layout()->setAlignment(_you, Qt::AlignVCenter);
    _icon = new PeopleIcon(icons::bookOpen, 13, doingColour(DoingTone::plain));
    _doing = peopleText({}, 12, doingColour(DoingTone::plain));
    _doing->setMaxLines(1);
    _editing = new PeopleChip(QStringLiteral("EDITING"), PeopleTone::accent, true);
    // makeFace also records the face key, so the first call of present finds the same key and does
    // not build the face a second time.
    _face = makeFace(presence);
    auto* content =
        hbox({_face, vbox({firstLine, hbox({_icon, _doing, nullptr}, 5)}), nullptr, _editing}, 11);
    // The cast holds because hbox always creates a QHBoxLayout. The line is kept so that present
    // can swap the face in it.
    _line = static_cast<QHBoxLayout*>(content->layout());
    widget = new PeopleSectionRow(content, false);
    // The icon is not among these, as it is shown unless the person is idle. The three hidden here
    // depend on data that present has yet to see.
    for (QWidget* part : std::initializer_list<QWidget*>{_role, _you, _editing}) part->hide();
  }

  // Shows `presence` in the row.
  void present(const PresenceMember& presence, const ProjectMemberRow* member, bool divided) {
    // Can be called again and again on one row: each step sets a value outright or compares with
    // what is there, so nothing from an earlier person state is left visible.
    widget->setDivided(divided);
    const QString name = presenceName(presence);
    const bool idle = presence.idle();
    // The face takes its name, photo flag and colour when it is made, so a change of these needs a
    // new one. Idle is left out of the key, since the steps below change that on the existing
    // face.
    if (faceKeyOf(presence) != _faceKey) {
      MemberFace* made = makeFace(presence);
      // replaceWidget hands back the old layout item, which the caller must delete; that does not
      // delete the widget it held, so the old face needs its own delete.
      delete _line->replaceWidget(_face, made);
      delete _face;
      _face = made;
      // A widget added to a parent that is already visible stays hidden until it is shown.
      made->show();
    }
    _face->setOnline(!idle);
    // The effect itself is the record of whether the face is dimmed. A face just swapped in has
    // none, so an idle person whose photo changed is dimmed afresh here.
    if (idle != (_face->graphicsEffect() != nullptr)) {
      if (idle) {
        // Idle people are shown at half strength (a child widget has no
        // window opacity of its own, so the face is drawn through an effect).
        auto* dimmed = new QGraphicsOpacityEffect(_face);
        dimmed->setOpacity(0.5);
        _face->setGraphicsEffect(dimmed);
      } else {
        // The widget owns its effect, and setting null deletes the old one.
        _face->setGraphicsEffect(nullptr);
      }
    }
    _name->setText(name);
    // Someone in the roster who is not found among the members has no role to show; the chip keeps
    // its old text but is hidden by the next line.
    if (member) _role->setText(roleLabel(member->role));
    _role->setVisible(member != nullptr);
    _you->setVisible(presence.isYou());

    const auto [editing, text] = peopleDoingOf(presence);
    // Idle wins over editing for the colour, while the EDITING chip below follows the editing flag
    // alone.
    const DoingTone tone = idle ? DoingTone::idle : editing ? DoingTone::editing : DoingTone::plain;
    // _tone starts as plain, the colour the constructor gave both parts, so a new row for a plain
    // tone skips the restyling.
    if (tone != _tone) {
      _tone = tone;
      _doing->setStyle(peopleStyle(12, doingColour(tone)));
      _icon->setColour(doingColour(tone));
    }
    _doing->setText(text);
    // The icon is hidden for idle people, so its picture is left as it was and set again when they
    // return.
    if (!idle) _icon->setIcon(doingIcon(presence));
    _icon->setVisible(!idle);
    _editing->setVisible(editing);
  }

  PeopleSectionRow* widget = nullptr;
  // Who the row is for: the person's id, and a second row of one id (the
  // same person in two windows) under its own key.
  QString key;
  // What the row shows now, to pass over a row whose entry, role and place
  // did not change.
  QString shown;

 private:
  // What the face is drawn from; a change of any makes a new face.
  static QString faceKeyOf(const PresenceMember& presence) {
    // The line breaks keep neighbouring parts apart: without them the name "ab" with the id "c"
    // and the name "a" with the id "bc" would give the same key. A missing colour counts as "-".
    return presenceName(presence) + u'\n' + presence.userId() + u'\n' +
           QChar(presence.hasAvatar() ? u'1' : u'0') + presenceColour(presence).value_or(QStringLiteral("-"));
  }

  // Storing the key here, beside the making of the face, keeps the two in step; a face made
  // elsewhere would leave present comparing with an old key. The new face has no parent until the
  // caller puts it into a line.
  MemberFace* makeFace(const PresenceMember& presence) {
    MemberFaceOptions face;
    face.projectId = _card._projectId;
    face.userId = presence.userId();
    face.name = presenceName(presence);
    face.hasAvatar = presence.hasAvatar();
    face.size = 32;
    face.colour = presenceColour(presence);
    face.onlineDot = !presence.idle();
    _faceKey = faceKeyOf(presence);
    return new MemberFace(face, &_card._services.memberPhotos());
  }

  // The row reads the project id and the photo store through the card, so it must not outlive it;
  // the card's destructor deletes the rows it still holds.
  HereNowSection& _card;
  QHBoxLayout* _line = nullptr;
  MemberFace* _face = nullptr;
  QString _faceKey;
  TextLabel* _name = nullptr;
  PeopleChip* _role = nullptr;
  TextLabel* _you = nullptr;
  PeopleIcon* _icon = nullptr;
  TextLabel* _doing = nullptr;
  PeopleChip* _editing = nullptr;
  DoingTone _tone = DoingTone::plain;
};

// Sets up the frame without rows. They come with the first call of update, which also makes the
// "Only you" row when it is needed.
HereNowSection::HereNowSection(DesktopServices& services, QString projectId, QWidget* parent)
    : QWidget(parent), _services(services), _projectId(std::move(projectId)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  _body = new QVBoxLayout(body);
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(0);
  auto* dot = new PeopleDot(7, &QuorvelTokens::inkFaint);
  _dot = dot;
  auto* section =
      new PeopleSection(QStringLiteral("Here now"), body, std::nullopt, dot, {}, QStringLiteral(" "));
  // Found by object name inside the finished section, so a change of that name there must be made
  // here as well.
  _trailing = section->findChild<TextLabel*>(QStringLiteral("peopleSectionTrailing"));
  outer->addWidget(section);
}

// The row records are not QObjects and have to be deleted by hand. Their widgets are children of
// the body and go with it, after this, when the base class deletes its children.
HereNowSection::~HereNowSection() { qDeleteAll(_people); }

QString HereNowSection::trailingText() const { return _trailing ? _trailing->text() : QString(); }

// Works in a fixed order: reuse or make the rows, drop those of people who left, settle the "Only
// you" row, then sort the layout. The result lists the widgets that were touched, for the caller
// to act on; one can be in it twice, since a new row is added both when it is filled and when it
// is placed.
QList<QWidget*> HereNowSection::update(const QList<PresenceMember>& roster,
                                       const QList<ProjectMemberRow>& members, bool live) {
  // A roster that is not live counts as empty, which drops the people rows, as the entries may be
  // out of date.
  const QList<PresenceMember> shown = live ? roster : QList<PresenceMember>();
  // One entry is not enough for a list: from two on there are rows, below that the "Only you" row.
  const bool together = shown.size() > 1;
  // Only the few people present are looked up among all the members: the
  // members are pointed at, not copied.
  QHash<QString, const ProjectMemberRow*> byUser;
  // The pointers lead into the caller's list and are used within this call alone. No row keeps
  // one, so the members may be replaced afterwards.
  byUser.reserve(members.size());
  for (const ProjectMemberRow& member : members) byUser.insert(member.userId, &member);
  if (_trailing)
    _trailing->setText(
        live ? (shown.size() < 2 ? QStringLiteral("live") : QStringLiteral("live · updated just now"))
             : QStringLiteral("reconnecting…"));
  // The cast relies on the constructor having stored a PeopleDot here.
  static_cast<PeopleDot*>(_dot)->setColour(shown.size() >= 2 ? ColourRef(&QuorvelTokens::online)
                                                             : ColourRef(&QuorvelTokens::inkFaint));
  QList<QWidget*> changed{_trailing};
  // A row holds nothing the user can press or focus, so nothing in it can be
  // running this change, and it is deleted at once. Taken out of the window
  // first to be deleted later, as the page's other parts are, Qt would walk
  // the window's whole focus chain to take the row's widgets out of it; on a
  // page of hundreds of members that was half of a roster change, where a
  // deletion takes each widget out of the chain by itself.
  const auto dropRow = [this, &changed](QWidget* row) {
    // The row is gone after the delete, so its container is reported as changed in its place.
    _body->removeWidget(row);
    delete row;
    changed.append(_body->parentWidget());
  };

  // Each person's row under their id, a second entry of one id under its own
  // key; the rows of those still here are kept.
  QHash<QString, PersonRow*> kept;
  // Starts with all the present rows. Each one matched below is taken out, so what is left after
  // the loop belongs to people who are gone.
  for (PersonRow* row : std::as_const(_people)) kept.insert(row->key, row);
  QList<PersonRow*> rows;
  QList<QWidget*> order;
  if (together) {
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < shown.size(); ++i) {
      const PresenceMember& presence = shown[i];
      const QString userId = presence.userId();
      // Counts the earlier entries of the same id. The id u1 listed twice gives hereNow-u1 and
      // hereNow-u1#1. If one of these windows closes, the entry left has no earlier one and gets
      // hereNow-u1, whichever window it is, and the #1 row is dropped.
      const int repeat = seen[userId]++;
      const QString key =
          QStringLiteral("hereNow-") + userId + (repeat > 0 ? u'#' + QString::number(repeat) : QString());
      const auto found = byUser.constFind(userId);
      const ProjectMemberRow* member = found != byUser.cend() ? *found : nullptr;
      // take returns null for a key that is not there, which means a person who has just arrived.
      PersonRow* row = kept.take(key);
      bool made = false;
      if (!row) {
        row = new PersonRow(*this, presence);
        row->key = key;
        row->widget->setObjectName(key);
        made = true;
      }
      // The whole entry as text, so a change in any of its fields counts, then the role and
      // whether the row is first. The exact place is left out because only the divider depends on
      // it: going from second to third keeps the signature and is left to the sorting below, while
      // going from first to second needs a refill.
      const QString signature =
          QString::fromStdString(presence.raw() ? presence.raw()->dump() : std::string()) +
          (member ? member->role : QStringLiteral("-")) + (i > 0 ? u'|' : u'0');
      if (made || signature != row->shown) {
        row->shown = signature;
        row->present(presence, member, i > 0);
        changed.append(row->widget);
      }
      rows.append(row);
      order.append(row->widget);
    }
  }
  for (PersonRow* gone : std::as_const(kept)) {
    dropRow(gone->widget);
    delete gone;
  }
  // Only now, with the leftover records deleted, does the list change, so it holds no deleted row.
  _people = rows;
  // The "Only you" row and the people rows exclude each other. It is removed when a second person
  // appears, and otherwise kept from one update to the next rather than made again.
  if (together && _alone) {
    dropRow(_alone);
    _alone = nullptr;
  } else if (!together) {
    if (!_alone) {
      auto* icon = new PeopleIcon(icons::users, 36, &QuorvelTokens::inkFaint);
      auto* words =
          vbox({peopleText(QStringLiteral("Only you are in this project"), 13, {}, 500),
                peopleText(QStringLiteral("When someone else opens it you will see them here, with the "
                                          "paper or draft they are on."),
                           12, &QuorvelTokens::inkTertiary)});
      _alone = new PeopleSectionRow(hbox({icon, words, nullptr}, 12), false);
      changed.append(_alone);
    }
    order.append(_alone);
  }
  // The rows into the roster's order, each one moved at most once.
  for (qsizetype i = 0; i < order.size(); ++i) {
    // After each turn the first i + 1 places are right. With A, B, C in the layout and C, A, B
    // wanted, C is moved to the front at i = 0 and the other two then match without a move. This
    // works because rows that should go were removed from the layout before.
    QWidget* row = order[i];
    const QLayoutItem* at = i < _body->count() ? _body->itemAt(int(i)) : nullptr;
    if (at && at->widget() == row) continue;
    const bool placed = _body->indexOf(row) >= 0;
    // The places before i are settled, so the row can only sit further down, and taking it out
    // does not shift the place it is inserted at.
    if (placed) _body->removeWidget(row);
    _body->insertWidget(int(i), row);
    if (!placed) {
      // Shown now rather than by the layout's queued call, so that a layout
      // in this turn counts it.
      row->show();
    }
    changed.append(row);
  }
  // Counts people rows, so it is 0 while the "Only you" row stands there.
  _rows = together ? int(shown.size()) : 0;
  return changed;
}

// ---- Recent activity --------------------------------------------------------------

QWidget* makeRecentActivitySection(PeopleController& people, const QDateTime& now) {
  // The ages are worked out against the one moment passed in and do not move on by themselves; a
  // new card has to be made to renew them.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // No list at all means that it has not arrived yet and shows a spinner, while an empty list is
  // an answer and gets words.
  if (!people.activity()) {
    column->addWidget(new PeopleSectionRow(hbox({nullptr, new DSpinner(16), nullptr}), false));
  } else if (people.activity()->isEmpty()) {
    column->addWidget(new PeopleSectionRow(
        peopleText(QStringLiteral("Nothing yet. Membership, paper and writing changes show up here."), 13,
                   &QuorvelTokens::inkTertiary),
        false));
  } else {
    const std::optional<ProjectMemberRow> you = people.you();
    int index = 0;
    for (const ActivityEvent& event : *people.activity()) {
      // Compared by id, not by name, so a namesake is not shown as "You". If the event has no
      // actor id or the own member row is not known, the name is shown.
      const bool mine = event.actorUserId && you && *event.actorUserId == you->userId;
      auto* avatar = DAvatar::forName(event.actorName, 22, event.actorColour);
      auto* who = peopleText(mine ? QStringLiteral("You") : event.actorName, 13, {}, 500);
      auto* what = peopleText(event.what, 13, &QuorvelTokens::inkSecondary);
      what->setWrap(true);
      auto* when = peopleMono(peopleAgo(event.createdAt, now), 10, &QuorvelTokens::inkFaint);
      // The row has room for a short age only; the exact time, in the user's zone and locale, is
      // in the tooltip.
      when->setToolTip(plainToolTip(peopleActivityTime(event.createdAt.toLocalTime(), QLocale())));
      auto* row = hbox({avatar, who, what, nullptr, when}, 8);
      // The post-increment leaves the first row without a divider and gives one to those after it.
      column->addWidget(new PeopleSectionRow(row, index++ > 0));
    }
  }
  return new PeopleSection(QStringLiteral("Recent activity"), body);
}

// ---- Role matrix ------------------------------------------------------------------

QString roleMatrixHeader(const QString& role) {
  // The cells under these headings have a fixed width, so the longest key gets a short form. The
  // other keys are simply put in capitals, as editor becomes EDITOR.
  if (role == QLatin1String("commenter")) return QStringLiteral("COMM.");
  return role.toUpper();
}

QWidget* makeRoleMatrixSection(const std::optional<RoleMatrix>& roles) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  constexpr int kColumn = 64;
  // A missing matrix and one without roles get the same words, as neither has a column to draw.
  if (!roles || roles->roles.isEmpty()) {
    column->addWidget(new PeopleSectionRow(
        peopleText(QStringLiteral("Roles are unavailable right now."), 12, &QuorvelTokens::inkTertiary),
        false));
  } else {
    // Makes one cell per role, in the order of the matrix, for the heading and the rows alike.
    // Going through one helper keeps a tick under the heading of its own role. It holds references
    // to locals and is called only within this function.
    const auto cells = [&](const std::function<QWidget*(const QString&)>& cell) {
      QList<QWidget*> parts;
      for (const QString& key : roles->roles) {
        QWidget* made = cell(key);
        made->setFixedWidth(kColumn);
        parts.append(made);
      }
      return parts;
    };
    QList<QWidget*> header{nullptr};
    header.append(cells([](const QString& key) {
      auto* label = peopleMono(roleMatrixHeader(key), 10,
                               key == QLatin1String("admin") ? ColourRef(&QuorvelTokens::ink)
                                                             : ColourRef(&QuorvelTokens::inkTertiary));
      label->setAlignment(Qt::AlignCenter);
      return label;
    }));
    column->addWidget(new PeopleSectionRow(hbox(header, 0), false));
    for (const RoleMatrixGroup& group : roles->groups) {
      column->addWidget(
          new PeopleSectionRow(peopleText(group.group, 12, &QuorvelTokens::inkSecondary, 600), true));
      for (const RoleMatrixRow& row : group.rows) {
        QList<QWidget*> parts{peopleText(row.label, 13)};
        if (row.note) parts.append(peopleMono(*row.note, 10, &QuorvelTokens::inkFaint));
        parts.append(nullptr);
        parts.append(cells([&row](const QString& key) -> QWidget* {
          if (row.roles.contains(key)) {
            auto* holder =
                hbox({nullptr, new PeopleIcon(icons::check, 14, &QuorvelTokens::success), nullptr}, 0);
            // The tick is just a picture, so the holder carries the word for screen readers.
            holder->setAccessibleName(QStringLiteral("Yes"));
            return holder;
          }
          auto* dash = peopleText(QStringLiteral("—"), 13, &QuorvelTokens::inkFaint);
          dash->setAlignment(Qt::AlignCenter);
          return dash;
        }));
        column->addWidget(new PeopleSectionRow(hbox(parts, 6), false));
      }
    }
  }
  // Stands outside the branch above, so the note is shown even when the roles could not be listed.
  auto* closing =
      hbox({new PeopleIcon(icons::info, 14, &QuorvelTokens::inkTertiary),
            peopleText(QStringLiteral("AI tasks run against the owner's credit balance, whoever starts "
                                      "them. Rows marked OWNER ONLY stay with the owner even at Admin."),
                       12, &QuorvelTokens::inkTertiary),
            nullptr},
           8);
  column->addWidget(new PeopleSectionRow(closing, true));
  return new PeopleSection(QStringLiteral("What each role can do"), body, std::nullopt, nullptr,
                           QStringLiteral("Roles are cumulative — each one adds to the one before it."));
}

// ---- Members ----------------------------------------------------------------------

MembersSection::MembersSection(DesktopServices& services, PeopleController& people,
                               MembersSectionHandlers handlers, QWidget* parent)
    : QWidget(parent), _services(services), _people(&people), _handlers(std::move(handlers)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A list that has not arrived yet is treated as empty, giving a card with no rows and a count of
  // 0.
  const QList<ProjectMemberRow> members =
      people.members() ? people.members()->members : QList<ProjectMemberRow>();
  int index = 0;
  for (const ProjectMemberRow& member : members) {
    QWidget* content = memberRow(member);
    auto* row = new PeopleSectionRow(content, index++ > 0);
    row->setObjectName(QStringLiteral("memberRow-") + member.userId);
    // memberRow makes this button for your own row alone, and not if you are the owner. In other
    // rows the pointer is null and hovering does nothing. It is a QPointer because the row keeps
    // the callback and could call it when the button is gone.
    QPointer<DIconButton> leave = content->findChild<DIconButton*>(QStringLiteral("leaveProjectButton"));
    row->setHoverable([leave](bool hovered) {
      if (leave) leave->setRowHovered(hovered);
    });
    column->addWidget(row);
  }
  // Offered only while the list has exactly one member. The row is not a member and so is not part
  // of the count on the card.
  if (members.size() == 1 && people.canInvite()) {
    auto* invite =
        secondaryButton(QStringLiteral("Invite your first collaborator"), _handlers.onInvite, icons::mail);
    column->addWidget(new PeopleSectionRow(
        hbox({peopleText(QStringLiteral("Nobody else has access yet."), 13, &QuorvelTokens::inkTertiary),
              nullptr, invite}),
        true));
  }
  outer->addWidget(new PeopleSection(QStringLiteral("Members"), body, members.size()));
}

// Besides returning the row's content this records the line in _statusLines, and for an editable
// member also its menu and button, so it has to be called once per member. The status words stay
// empty until updatePresence has run.
QWidget* MembersSection::memberRow(const ProjectMemberRow& member) {
  const QString first = peopleFirstName(member.name, member.email);
  MemberFaceOptions face;
  face.projectId = _people->projectId();
  face.userId = member.userId;
  face.name = member.shownName();
  face.hasAvatar = member.hasAvatar;
  face.size = 32;
  face.colour = member.colour;
  face.onlineToolTip = QStringLiteral("Online now");
  auto* faceWidget = new MemberFace(face, &_services.memberPhotos());

  QList<QWidget*> nameLine{peopleText(member.shownName(), 13, {}, 500)};
  if (member.isOwner) {
    auto* badge = new PeopleChip(QStringLiteral("OWNER"), PeopleTone::warning, true);
    badge->setObjectName(QStringLiteral("ownerBadge"));
    badge->setIcon(icons::user);
    nameLine.append(badge);
  }
  // Kept aside because the alignment can be set only once the label is in its line.
  QWidget* you = nullptr;
  if (member.isYou) nameLine.append(you = peopleMono(QStringLiteral("you"), 10, &QuorvelTokens::inkFaint));
  nameLine.append(nullptr);
  auto* email = peopleText(member.email, 12, &QuorvelTokens::inkTertiary);
  email->setMaxLines(1);
  auto* nameRow = hbox(nameLine, 6);
  // The small "you" on the name's middle, not hung from the line's top.
  if (you) nameRow->layout()->setAlignment(you, Qt::AlignVCenter);
  auto* who = vbox({nameRow, email});

  auto* statusDot = new PeopleDot(7, &QuorvelTokens::online);
  auto* status = peopleText({}, 12, &QuorvelTokens::inkTertiary);
  status->setMaxLines(1);
  auto* statusBox = new PeopleStatusBox(statusDot, status, 150);
  // Read once in UTC: the times are kept in local time, and each comparison
  // of a local time pays a time-zone lookup, on hundreds of lines at each
  // roster change.
  std::optional<QDateTime> activeAt = member.lastActiveAt;
  if (activeAt) activeAt = activeAt->toUTC();
  // These are the parts updatePresence changes later without searching the tree. The member is
  // copied, so the line does not depend on the controller's list staying as it is.
  _statusLines.append({member.userId, member, std::move(activeAt), status, statusDot, faceWidget});

  QList<QWidget*> actions{nullptr};
  // The owner is offered no way to leave.
  if (member.isYou && !member.isOwner) {
    auto* leave = new DIconButton(icons::logOut, QStringLiteral("Leave this project"), _handlers.onLeave);
    leave->setObjectName(QStringLiteral("leaveProjectButton"));
    // The button shows with the hover of its row, which the constructor passes on; it finds the
    // button by the object name set above.
    leave->setRevealedByRow(true);
    actions.append(leave);
  }
  if (_people->canEditMember(member)) {
    QList<RoleMenuAction> menuActions;
    // Each action holds its own copy of the handler and the member, because the menu outlives both
    // this call and the reference passed to it. An unset handler makes the entry do nothing.
    menuActions.append({QStringLiteral("Adjust permissions…"), icons::lock,
                        [handler = _handlers.onPermissions, member] {
                          if (handler) handler(member);
                        },
                        false});
    // An admin who may edit members gets the other two actions but not this one.
    if (_people->isOwner())
      menuActions.append({QStringLiteral("Make owner…"), icons::user,
                          [handler = _handlers.onTransfer, member] {
                            if (handler) handler(member);
                          },
                          false});
    menuActions.append({QStringLiteral("Remove from project"), icons::x,
                        [handler = _handlers.onRemove, member] {
                          if (handler) handler(member);
                        },
                        true});
    // The assignable roles are read without asking whether the list is there: rows are made only
    // from its members, so it exists at this point. The menu gets this section as its parent and
    // is deleted with it.
    auto* menu = new RolePickerMenu(
        member.role, _people->members()->assignableRoles,
        [handler = _handlers.onSetRole, member](const QString& role) {
          // Picking the role the member already has sends nothing. The comparison is with the role
          // at the time the row was built.
          if (handler && role != member.role) handler(member, role);
        },
        menuActions, QStringLiteral("Role for ") + first, 300, this);
    // The button sits at the row's right end: the menu opens under it
    // towards the page rather than past the card.
    menu->menu()->setAlignRight(true);
    _menus.append(menu);
    auto* button = secondaryButton(roleLabel(member.role), {});
    button->setTrailingIcon(icons::chevronDown);
    button->setAccessibleName(QStringLiteral("Role for ") + first + QStringLiteral(": ") +
                              roleLabel(member.role));
    button->setObjectName(QStringLiteral("memberRole"));
    QPointer<DButton> anchor(button);
    // Set after the button was made because the menu opens at the button itself. The menu can be
    // held as a plain pointer since it belongs to the section that also contains the button.
    button->setOnPressed([menu, anchor] {
      if (anchor) menu->toggle(anchor);
    });
    _roleButtons.append(button);
    actions.append(button);
  } else {
    // A member you may not edit has the role as plain text, with no menu behind it.
    actions.append(new PeopleChip(roleLabel(member.role)));
  }
  auto* actionBox = hbox(actions, 6);
  // A short role chip takes at least this width as well, so it does not give its room away to the
  // rest of the row.
  actionBox->setMinimumWidth(132);
  return hbox({faceWidget, who, nullptr, statusBox, actionBox}, 11);
}

void MembersSection::updatePresence(const QList<PresenceMember>& roster) {
  std::map<QString, PresenceMember> present;
  // A person in two windows has two entries but one line here; the later entry replaces the
  // earlier one, so the line tells what the last of them does.
  for (const PresenceMember& entry : roster) present.insert_or_assign(entry.userId(), entry);
  // In UTC, as the lines' times are: comparing two UTC times needs no
  // time-zone lookup, which a local time pays on every one of hundreds of
  // lines.
  const QDateTime now = _services.clock().now().toUTC();
  enum Tone { offered, idle, active, away };
  for (StatusLine& line : _statusLines) {
    const auto found = present.find(line.userId);
    // The face shows whether the person is here even when the words beside it are about an
    // ownership offer.
    if (line.face) line.face->setOnline(found != present.end());
    QString text;
    Tone tone = away;
    // An open ownership offer comes before presence, and presence before the last active time. So
    // a member with an offer who is busy reading still shows "Ownership offered", with the dot
    // hidden.
    if (line.member.ownershipOffered) {
      text = QStringLiteral("Ownership offered");
      tone = offered;
    } else if (found != present.end()) {
      text = peopleDoingOf(found->second).second;
      tone = found->second.idle() ? idle : active;
    } else {
      text = peopleLastActive(line.activeAt, now);
    }
    // Passes over lines that would look the same, which on a long list is what keeps a roster
    // change cheap. The tone is compared too, since a person can go idle while the words stay the
    // same.
    if (text == line.shown && tone == line.tone) continue;
    line.shown = text;
    line.tone = tone;
    auto* dot = static_cast<PeopleDot*>(line.dot);
    // The dot belongs to people who are here. The box around it has a fixed size, so hiding it
    // moves nothing outside the line.
    dot->setVisible(tone == idle || tone == active);
    dot->setColour(tone == idle ? ColourRef(&QuorvelTokens::inkFaint) : ColourRef(&QuorvelTokens::online));
    // Given as a function of the type and its tokens rather than as a ready colour, so the label
    // can work it out again. The tone is copied in, as it is a local of this loop.
    line.label->setStyle([tone](const QuorvelType& t) {
      const QColor colour = tone == offered  ? t.tokens().warningInk
                            : tone == active ? t.tokens().success
                                             : t.tokens().inkTertiary;
      return t.sans(12, {.colour = colour});
    });
    line.label->setText(text);
    line.label->setToolTip(plainToolTip(text));
  }
}

// ---- Invite link ------------------------------------------------------------------

bool peopleHasPendingInvitations(const MemberList& members) {
  // Expired and declined invitations count too, because they can be sent again.
  // makePendingInvitationsSection tests for the same three statuses, and the two must change
  // together: otherwise a page going by this answer could show an empty card or leave out one with
  // rows.
  for (const Invitation& invitation : members.invitations) {
    if (invitation.status == QLatin1String("pending") || invitation.status == QLatin1String("expired") ||
        invitation.status == QLatin1String("declined"))
      return true;
  }
  return false;
}

InviteLinkSection::InviteLinkSection(DesktopServices& services, PeopleController& people, QWidget* parent)
    : QWidget(parent), _services(services), _people(&people) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  refresh();
}

// Throws the content away and builds it again from the controller's link and the _busy and _copied
// flags. Whoever changes one of the flags has to call this afterwards for it to be seen.
void InviteLinkSection::refresh() {
  while (QLayoutItem* item = _column->takeAt(0)) {
    // refresh can run from a press on one of these very widgets, as toggle calls it before its
    // first wait, so they are retired rather than deleted on the spot. The layout item is ours
    // once taken and is deleted by hand.
    retireWidget(item->widget(), this);
    delete item;
  }
  if (!_people) return;
  const std::optional<InviteLinkInfo>& link = _people->inviteLink();
  // A link that is not known yet is shown like one that is switched off.
  const bool on = link && link->enabled;
  const bool manage = _people->canManageLink();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = peopleText(on ? QStringLiteral("Anyone with the link can join as ") + roleLabel(link->role)
                              : QStringLiteral("Invite link is off"),
                           13, {}, 600);
  title->setObjectName(QStringLiteral("inviteLinkTitle"));
  auto* text =
      peopleText(on ? QStringLiteral("People who follow it appear in Members with that role. Turn it off "
                                     "or replace the link to cut access for anyone who has not joined yet.")
                    : QStringLiteral("Turn it on to hand out one link — useful for a seminar or a reading "
                                     "group where you do not have every address."),
                 12, &QuorvelTokens::inkTertiary);
  text->setWrap(true);
  auto* toggle = new DToggle(on);
  toggle->setObjectName(QStringLiteral("inviteLinkToggle"));
  toggle->setSemanticLabel(QStringLiteral("Invite link"));
  // While a change is under way the rebuilt toggle has no handler, so a second press cannot start
  // another request. Someone who may not manage the link has none at any time.
  if (manage && !_busy)
    toggle->setOnChanged(guardCallback(this, [this](bool) { startDetached(this->toggle()); }));
  auto* words = vbox({title, text});
  column->addWidget(new PeopleSectionRow(
      hbox({new PeopleIcon(icons::link, 18,
                           on ? ColourRef(&QuorvelTokens::accent) : ColourRef(&QuorvelTokens::inkFaint)),
            words, toggle},
           12),
      false));
  if (on) {
    auto* address =
        peopleMono(link->url.value_or(QStringLiteral("Making the link…")), 12, &QuorvelTokens::ink, 400);
    address->setMaxLines(1);
    address->setObjectName(QStringLiteral("inviteLinkUrl"));
    auto* copy = secondaryButton(_copied ? QStringLiteral("Copied") : QStringLiteral("Copy link"), {},
                                 _copied ? icons::check : icons::copy);
    copy->setObjectName(QStringLiteral("inviteLinkCopy"));
    // A link can be on before its address is there; the line then shows the waiting words and the
    // button has nothing to copy. The address is captured by value, so what is copied is the one
    // shown in this build.
    if (link->url)
      copy->setOnPressed(guardCallback(this, [this, url = *link->url] { startDetached(this->copy(url)); }));
    auto* rotate =
        new DIconButton(icons::refreshCw, QStringLiteral("Generate a new link and invalidate this one"));
    rotate->setObjectName(QStringLiteral("inviteLinkRotate"));
    // Bound to the same two conditions as the toggle, so replacing the link and switching it off
    // cannot overlap from this card.
    if (manage && !_busy)
      rotate->setOnPressed(guardCallback(this, [this] { startDetached(this->rotate()); }));
    // A role given elsewhere (an editor link) selects neither: the title
    // names it, and Viewer would say the link gives less than it does.
    std::optional<QString> joinsAs;
    // An empty role is taken as viewer.
    if (link->role == QLatin1String("commenter")) {
      joinsAs = QStringLiteral("commenter");
    } else if (link->role.isEmpty() || link->role == QLatin1String("viewer")) {
      joinsAs = QStringLiteral("viewer");
    }
    auto* segmented =
        new DSegmented<QString>({DOption<QString>{QStringLiteral("viewer"), QStringLiteral("Viewer")},
                                 DOption<QString>{QStringLiteral("commenter"), QStringLiteral("Commenter")}},
                                joinsAs);
    segmented->setObjectName(QStringLiteral("inviteLinkRole"));
    if (manage)
      segmented->setOnChanged(guardCallback(this, [this](QString role) { startDetached(setRole(role)); }));
    auto* roleRow =
        hbox({peopleText(QStringLiteral("Joins as"), 12, &QuorvelTokens::inkSecondary, 500), segmented,
              peopleText(QStringLiteral("Editor and Admin can only be granted per person."), 12,
                         &QuorvelTokens::inkTertiary),
              nullptr},
             10);
    column->addWidget(new PeopleSectionRow(vbox({hbox({address, copy, rotate}, 8), roleRow}, 12), true));
  }
  _column->addWidget(new PeopleSection(QStringLiteral("Invite link"), body));
}

// Marks the card busy and rebuilds it before the wait, which takes the handlers off, and undoes
// both afterwards. capture turns a thrown error into a value, so a failed request also gets as far
// as clearing _busy; otherwise the card would stay without handlers.
QCoro::Task<> InviteLinkSection::toggle() {
  if (!_people) co_return;
  const OwnerGuard guard(this);
  _busy = true;
  refresh();
  auto toggling = _people->toggleInviteLink();
  const Outcome<> done = co_await capture(std::move(toggling));
  // The card may have been destroyed during the wait. No member, not even _services, may be
  // touched before this test.
  if (!guard) co_return;
  if (!done) toastFailure(_services, done.error());
  _busy = false;
  refresh();
}

QCoro::Task<> InviteLinkSection::rotate() {
  if (!_people) co_return;
  const OwnerGuard guard(this);
  _busy = true;
  refresh();
  auto rotating = _people->rotateInviteLink();
  const Outcome<> done = co_await capture(std::move(rotating));
  if (!guard) co_return;
  if (done) {
    // The address copied before is no longer the current one, so the "Copied" mark goes. After a
    // failure the old link still stands and the mark is left alone.
    _copied = false;
    _services.toasts().show(QStringLiteral("New link generated — the old one no longer works"));
  } else {
    toastFailure(_services, done.error());
  }
  _busy = false;
  refresh();
}

// Has no wait in it and so runs through in one go. If the clipboard call throws, the failure is
// told and the button keeps its former words.
QCoro::Task<> InviteLinkSection::copy(QString url) {
  const OwnerGuard guard(this);
  try {
    _services.copyText(url);
  } catch (...) {
    toastFailure(_services, std::current_exception());
    co_return;
  }
  _copied = true;
  // Numbers the copies so that only the latest one's timer ends the mark. A copy at 0 s is number
  // 1 and one at 1.5 s number 2: the first timer fires at 2 s, finds 2 and leaves the mark, and
  // the second clears it at 3.5 s.
  const qint64 generation = ++_copyGeneration;
  _services.toasts().show(QStringLiteral("Link copied"));
  refresh();
  // With the section as its context, the timer does not fire once the section is gone.
  QTimer::singleShot(2000, this, [this, generation] {
    if (generation != _copyGeneration) return;
    _copied = false;
    refresh();
  });
  co_return;
}

// The role is taken by value because the coroutine goes on after the caller's string is gone.
// Success is not announced; only a failure brings a toast.
QCoro::Task<> InviteLinkSection::setRole(QString role) {
  if (!_people) co_return;
  const OwnerGuard guard(this);
  auto setting = _people->setInviteLinkRole(role);
  const Outcome<> done = co_await capture(std::move(setting));
  if (!guard) co_return;
  if (!done) toastFailure(_services, done.error());
}

// ---- Pending invitations ----------------------------------------------------------

namespace {

// The outcome is told even when its row went meanwhile (the list was
// rebuilt, or the user went to another page while the service was slow to
// answer): it was a write the user asked for.
QCoro::Task<> resendFromRow(QPointer<PeopleController> people, QPointer<DesktopServices> services,
                            Invitation invitation) {
  // The button's handler tested the controller just before and the task runs at once up to this
  // wait, so it is used without a test here. After the wait only the services are needed, and they
  // are tested first.
  const Outcome<> done = co_await capture(people->resendInvitation(invitation));
  if (!services) co_return;
  if (done) {
    services->toasts().show(QStringLiteral("Invitation resent to ") + invitation.email);
  } else {
    services->toasts().error(apiErrorMessage(done.error()));
  }
}

// Holds its own copy of the invitation and weak pointers, like resendFromRow, so it depends on no
// widget of the row it was started from.
QCoro::Task<> revokeFromRow(QPointer<PeopleController> people, QPointer<DesktopServices> services,
                            Invitation invitation) {
  const Outcome<> done = co_await capture(people->revokeInvitation(invitation));
  if (!services) co_return;
  if (done) {
    services->toasts().show(QStringLiteral("Invitation revoked"));
  } else {
    services->toasts().error(apiErrorMessage(done.error()));
  }
}

}  // namespace

// The member list must have arrived before this is called, as it is read without a test. Like the
// activity card this is a snapshot, with its ages counted from the moment passed in.
QWidget* makePendingInvitationsSection(DesktopServices& services, PeopleController& people,
                                       const QDateTime& now) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Counts the rows made, not the invitations read, and serves both the dividers and the number on
  // the card. With one pending, one of a status not shown here and one declined, there are two
  // rows, a divider on the second and a count of 2.
  int shown = 0;
  // The buttons keep their handlers for as long as they live, so both objects are held weakly and
  // a press after the controller is gone does nothing.
  const QPointer<PeopleController> controller(&people);
  const QPointer<DesktopServices> owner(&services);
  for (const Invitation& invitation : people.members()->invitations) {
    const bool pending = invitation.status == QLatin1String("pending");
    if (!pending && invitation.status != QLatin1String("expired") &&
        invitation.status != QLatin1String("declined"))
      continue;
    auto* mail = new PeopleIcon(icons::mail, 18, &QuorvelTokens::inkTertiary);
    auto* email = peopleText(invitation.email, 13, {}, 500);
    email->setMaxLines(1);
    auto* sent = peopleText(
        QStringLiteral("Invited by ") + invitation.invitedByName.value_or(QStringLiteral("someone")) +
            QStringLiteral(" · ") +
            (invitation.lastSentAt ? peopleAgo(*invitation.lastSentAt, now) : QStringLiteral("just now")),
        12, &QuorvelTokens::inkTertiary);
    // Of the statuses that get this far, all but pending are drawn in the danger tone, here and in
    // the icon beside it.
    auto* state =
        new PeopleChip(invitation.status.toUpper(), pending ? PeopleTone::quiet : PeopleTone::danger, true);
    auto* stateBox = hbox(
        {new PeopleIcon(pending ? icons::clock : icons::circleAlert, 12,
                        pending ? ColourRef(&QuorvelTokens::inkTertiary) : ColourRef(&QuorvelTokens::danger)),
         state, nullptr},
        4);
    stateBox->setFixedWidth(118);
    auto* role = peopleText(roleLabel(invitation.role), 12, &QuorvelTokens::inkSecondary);
    role->setFixedWidth(84);
    QList<QWidget*> parts{mail, vbox({email, sent}), nullptr, stateBox, role};
    // Without the right to invite, the row ends at the role and has no buttons.
    if (people.canInvite()) {
      // Both labels lead to the same call; only the words differ, as an expired or declined
      // invitation is no longer waiting for an answer.
      auto* resend = secondaryButton(pending ? QStringLiteral("Resend") : QStringLiteral("Invite again"), {},
                                     icons::refreshCw);
      resend->setObjectName(QStringLiteral("invitationResend"));
      // The invitation is copied into the handler because the loop's reference leads into the
      // controller's list, which may have been replaced by the time of the press.
      resend->setOnPressed([controller, owner, invitation] {
        if (controller) startDetached(resendFromRow(controller, owner, invitation));
      });
      auto* revoke = new DIconButton(icons::x, QStringLiteral("Revoke invitation"));
      revoke->setObjectName(QStringLiteral("invitationRevoke"));
      revoke->setOnPressed([controller, owner, invitation] {
        if (controller) startDetached(revokeFromRow(controller, owner, invitation));
      });
      parts.append(resend);
      parts.append(revoke);
    }
    auto* line = hbox(parts, 10);
    // The role's one line sits on the row's middle, with the chip and buttons.
    line->layout()->setAlignment(role, Qt::AlignVCenter);
    column->addWidget(new PeopleSectionRow(line, shown++ > 0));
  }
  return new PeopleSection(QStringLiteral("Pending invitations"), body, shown);
}

}  // namespace quorvel

#include "moc_people_sections.cpp"
