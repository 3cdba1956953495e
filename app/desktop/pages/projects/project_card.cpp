/*
 * Draws one project as a grid card or a list row and turns a click, a key press, a menu choice or
 * an accessible press into a single callback. The constructor copies the project, builds the child
 * widgets for one of the two layouts and then adds the menu, so changed data needs a new card.
 * Tile, name and icons let the mouse through, which leaves the card itself to handle the click.
 * Member photos come later: the first show starts a coroutine for each face with an avatar, and
 * each photo that arrives repaints the faces. The border tween is shared by the hover, theme and
 * paint code, and the footer line is painted by the card beneath an empty placeholder widget.
 */
#include "desktop/pages/projects/project_card.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_appearance.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/tag_chip.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The card's measures, in logical pixels.
struct ProjectCardStyle {
  int gridPadding = 18;
  int gridMinHeight = 196;
  double gridTile = 40;
  double listTile = 34;
  int listPaddingV = 12;
  int listPaddingH = 16;
  int facesColumn = 96;
  int papersColumn = 80;
  int editedColumn = 100;
  double radius = 12;
  double menuButton = 28;
  int menuWidth = 212;
  double deletedOpacity = 0.7;
  double ringSpread = 3;
  double ringAlpha = 0.5;
  // The tile's corner and initials grow with it: list, grid, larger.
  double listTileRadius = 9;
  double gridTileRadius = 10;
  double largeTileRadius = 14;
  double listInitials = 12;
  double gridInitials = 14;
  double largeInitials = 18;
  // The member faces overlap, each in a ring of the card's colour.
  double faceRing = 2;
  double faceOverlap = 4;
  double smallFaceMax = 22;
  double smallFaceText = 9;
  double faceText = 10;
  // The card's text and rows.
  double smallSize = 12;
  double nameSize = 15;
  double aboutSize = 13;
  double aboutHeight = 1.45;
  int nameSpacing = 8;
  int gridBottomPadding = 14;
  int gridSpacing = 10;
  // Taken off the button's width for the name row's right margin in the grid: 28 - 8 = 20 pixels
  // stay clear.
  int nameMenuOverlap = 8;
  int peopleSpacing = 8;
  int aboveRule = 2;
  int footerSpacing = 6;
  int offlineSpacing = 4;
  double offlineIcon = 12;
  double offlineSpacingEm = 0.08;
  double arrowIcon = 14;
  int listMenuGap = 4;
  int listSpacing = 14;
  int listTextSpacing = 2;
  int gridMenuInset = 12;
  int listMenuInset = 10;
  int gridMenuTop = 12;
};
constexpr ProjectCardStyle kProjectCardStyle;

// projectHue indexes this array directly, so hueIndexFor must return 0 to 4. Reordering the
// entries would change the colours of existing projects and members.
const TagColour kPalette[] = {TagColour::blue, TagColour::green, TagColour::purple, TagColour::orange,
                              TagColour::teal};

// An icon in a colour role, for footers and captions.
class IconMark final : public KitWidget {
 public:
  IconMark(const Icon& icon, ColourRef colour, double size, QWidget* parent = nullptr)
      : KitWidget(parent), _icon(icon), _colour(colour), _size(size) {
    setFixedSize(int(size), int(size));
    // Clicks fall through to the card, so pressing the arrow or the cloud opens the project like
    // the rest of the surface.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The colour role is resolved at each paint, so the icon follows a theme change without being
    // rebuilt.
    paintIcon(painter, QRectF(rect()), _icon, _size, _colour.resolve(tokens()));
  }

 private:
  Icon _icon;
  ColourRef _colour;
  double _size;
};

// The returned function holds the role, not a finished colour, and resolves it against the tokens
// of the type it is given. A label can therefore be styled again under another theme.
StyleFn small(ColourRef colour = &QuorvelTokens::inkTertiary) {
  return [colour](const QuorvelType& t) {
    return t.sans(kProjectCardStyle.smallSize, {.colour = colour.resolve(t.tokens())});
  };
}

}  // namespace

// Only the id is passed on, so renaming a project does not by itself move it to another tint.
// ProjectFaces uses the same function with member ids.
TagTint projectHue(const QuorvelTokens& tokens, const QString& id) {
  return TagTint::of(tokens, kPalette[hueIndexFor(id)]);
}

// ---- ProjectTile ------------------------------------------------------------------

ProjectTile::ProjectTile(const Project& project, double size, QWidget* parent)
    : KitWidget(parent), _id(project.id()), _initials(initialsOf(project.name())), _size(size) {
  // The id and the initials were copied above and are not read again, so a renamed project needs a
  // new tile.
  setFixedSize(int(size), int(size));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Both bounds are inclusive: the list's 34 takes the first branch, the grid's 40 the second, and
// 41 already the third. initialsSizeFor has to keep the same bounds, or corner and text would step
// at different sizes.
double ProjectTile::radiusFor(double size) {
  const ProjectCardStyle& s = kProjectCardStyle;
  return size <= s.listTile ? s.listTileRadius : size <= s.gridTile ? s.gridTileRadius : s.largeTileRadius;
}
double ProjectTile::initialsSizeFor(double size) {
  const ProjectCardStyle& s = kProjectCardStyle;
  return size <= s.listTile ? s.listInitials : size <= s.gridTile ? s.gridInitials : s.largeInitials;
}

void ProjectTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Looked up during painting, so the tint belongs to the theme in force.
  const TagTint tint = projectHue(tokens(), _id);
  paintBox(painter, QRectF(rect()), radiusFor(_size), tint.background, tint.border);
  const auto style = type().serif(initialsSizeFor(_size), {.colour = tint.text, .weight = QFont::DemiBold});
  paintText(painter, QRectF(rect()), _initials, style, {Qt::AlignCenter, 1, false});
}

// ---- ProjectFaces -----------------------------------------------------------------

ProjectFaces::ProjectFaces(const QString& projectId, CardPeople people, bool compact, QWidget* parent)
    : KitWidget(parent), _projectId(projectId), _people(std::move(people)), _compact(compact) {
  setToolTip(plainToolTip(_people.tooltip));
  // The people and the compact flag do not change after construction, so the size can be fixed
  // once. Both are already initialised here, which sizeHint needs.
  setFixedSize(sizeHint());
}

// The first circle takes a full ring and each further one adds the face less the overlap. Compact,
// with three faces and an overflow: the ring is 22 + 4 = 26, the step 22 - 4 = 18, so the width is
// 26 + 3 * 18 = 80 and the height 26. With no circles the formula still gives 8 pixels, and
// nothing is painted in them.
QSize ProjectFaces::sizeHint() const {
  const double s = faceSize();
  const int circles = int(_people.faces.size()) + (_people.overflow > 0 ? 1 : 0);
  const double ring = s + 2 * kProjectCardStyle.faceRing;
  return {int(std::ceil(ring + (circles - 1) * (s - kProjectCardStyle.faceOverlap))), int(ring)};
}

void ProjectFaces::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const double s = faceSize();
  struct Circle {
    QString text;
    QColor fill, ink;
  };
  // The faces go in first and in order, so a circle's index is also its index in _people.faces and
  // its key in _photos. The overflow circle comes last and has no photo under its index.
  QList<Circle> circles;
  for (const CardPerson& person : _people.faces) {
    // A member without a user id is coloured by the person's key instead. The user's own face
    // skips the hash: it is blue with a "Y".
    const QString hueKey =
        person.isYou ? QString() : (person.userId().isEmpty() ? person.key : person.userId());
    const TagTint tint = person.isYou ? TagTint::of(t, TagColour::blue) : projectHue(t, hueKey);
    circles.append(
        {person.isYou ? QStringLiteral("Y") : initialsOf(person.name), tint.background, tint.text});
  }
  if (_people.overflow > 0)
    circles.append({u'+' + QString::number(_people.overflow), t.fillStrong, t.inkSecondary});
  // The first face lies on top: draw from the last.
  for (qsizetype i = circles.size() - 1; i >= 0; --i) {
    const ProjectCardStyle& cs = kProjectCardStyle;
    const double ringSize = s + 2 * cs.faceRing;
    // Circles advance by the same step as in sizeHint, and the two must change together or the
    // last one is cut off. Compact, the third circle starts at 2 * 18 = 36.
    const QRectF ring(i * (s - cs.faceOverlap), 0, ringSize, ringSize);
    painter.setPen(Qt::NoPen);
    // The ring is a full disc in the card's surface colour, painted over the neighbour already
    // drawn, which makes the gap between two overlapping faces.
    painter.setBrush(t.surface);
    painter.drawEllipse(ring);
    const QRectF face = ring.adjusted(cs.faceRing, cs.faceRing, -cs.faceRing, -cs.faceRing);
    if (const auto photo = _photos.constFind(int(i)); photo != _photos.cend()) {
      QPainterPath circle;
      circle.addEllipse(face);
      // The clip must not outlast this face: without the restore, the circles still to be drawn
      // would be cut to this one's outline.
      painter.save();
      painter.setClipPath(circle);
      painter.drawImage(face, *photo);
      painter.restore();
      continue;
    }
    painter.setBrush(circles[i].fill);
    painter.drawEllipse(face);
    const auto style = type().sans(s <= cs.smallFaceMax ? cs.smallFaceText : cs.faceText,
                                   {.colour = circles[i].ink, .weight = QFont::DemiBold});
    paintText(painter, face, circles[i].text, style, {Qt::AlignCenter, 1, false});
  }
}

void ProjectFaces::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  // Photos are asked for once per widget. The flag is set only after the services were found, so a
  // show without them leaves the next show to try again, while a photo that failed to load is not
  // asked for again.
  if (_photosAsked) return;
  DesktopServices* services = DesktopServices::of(this);
  if (!services) return;
  _photosAsked = true;
  for (int i = 0; i < _people.faces.size(); ++i) {
    // The loads run side by side and may finish in any order; each stores its result under its own
    // face index, so the order does not matter.
    if (_people.faces[i].hasAvatar()) startDetached(loadPhoto(&services->memberPhotos(), i));
  }
}

QCoro::Task<> ProjectFaces::loadPhoto(MemberPhotos* photos, int index) {
  // The widget can be destroyed while the photo is awaited. The guard has to be tested before any
  // member is touched after the co_await.
  const OwnerGuard guard(this);
  const std::optional<QImage> photo = co_await photos->photo(_projectId, _people.faces[index].userId(), true);
  // A missing or null image leaves the map alone, and the face keeps its initials.
  if (!guard || !photo || photo->isNull()) co_return;
  _photos.insert(index, *photo);
  update();
}

// ---- ProjectCard ------------------------------------------------------------------

ProjectCard::ProjectCard(const Project& project, bool grid, bool offline,
                         const std::optional<QString>& userId, const QDateTime& now, OnAction onAction,
                         QWidget* parent)
    : KitWidget(parent),
      _project(project),
      _grid(grid),
      _offline(offline),
      _deleted(project.deletedAt().has_value()),
      _onAction(std::move(onAction)) {
  setObjectName(QStringLiteral("projectCard"));
  // A deleted project cannot be opened. It takes no focus and shows the plain arrow cursor, and
  // the mouse, key and accessible handlers each test _deleted as well.
  setFocusPolicy(_deleted ? Qt::NoFocus : Qt::StrongFocus);
  setCursor(_deleted ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setFocusRingShape(kProjectCardStyle.radius, kProjectCardStyle.ringSpread, kProjectCardStyle.ringAlpha);
  // This has to be settled before the layout is built, because nameRow reads _chipText. When a
  // project is both archived and deleted, "Archived" wins, and nameRow chooses the chip's colours
  // by the same test.
  if (project.deletedAt() || project.isArchived())
    _chipText = project.isArchived() ? QStringLiteral("Archived") : QStringLiteral("Deleted");

  if (_grid) {
    buildGrid(userId, now);
  } else {
    buildList(userId, now);
  }

  const QList<ProjectMenuEntry> entries = projectMenuFor(project);
  // With no entries both _menu and _menuButton stay null, and openMenu, resizeEvent and
  // keyPressEvent check for that.
  if (!entries.isEmpty()) {
    QList<DMenuItem> items;
    for (const ProjectMenuEntry& entry : entries) {
      if (entry.divider) {
        items.append(DMenuItem::rule());
        continue;
      }
      DMenuItem item;
      item.label = entry.label;
      item.danger = entry.danger;
      // Copied out of the entry, because the lambda runs long after this list is gone.
      const ProjectAction action = entry.action;
      item.onSelected = [this, action] { run(action); };
      items.append(item);
    }
    DMenuOptions options;
    options.width = kProjectCardStyle.menuWidth;
    _menu = new DMenu(items, options, this);
    _menuButton = new DIconButton(
        icons::ellipsis, QStringLiteral("Actions for ") + project.name(), [this] { openMenu(); }, this);
    _menuButton->setButtonSize(kProjectCardStyle.menuButton);
    // The button is in no layout; resizeEvent places it by hand. Raising it puts it above the
    // card's other children, so it gets its own clicks.
    _menuButton->raise();
  }
  if (_deleted) {
    // The effect covers the card together with its child widgets, so tile, text and menu button
    // fade as one. The card takes ownership of it.
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(kProjectCardStyle.deletedOpacity);
    setGraphicsEffect(fade);
  }
  // Gives the tween a valid colour to start from, so the first hover fades from the resting
  // border.
  _border.jumpTo(tokens().border);
}

ProjectCard::~ProjectCard() = default;

QWidget* ProjectCard::nameRow() {
  auto* row = new QWidget(this);
  // This covers the label and the chip inside the row too, so a click on the name reaches the
  // card.
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, _grid ? 0 : 0, 0);
  line->setSpacing(kProjectCardStyle.nameSpacing);
  auto* name = new TextLabel(
      _project.name(),
      [](const QuorvelType& t) {
        return t.sans(kProjectCardStyle.nameSize, {.colour = t.tokens().ink, .weight = QFont::DemiBold});
      },
      row);
  // The grid lets a long name wrap onto a second line; a list row keeps it to one so that the name
  // does not make the row taller.
  name->setMaxLines(_grid ? 2 : 1);
  name->setWrap(_grid);
  line->addWidget(name, 1);
  if (!_chipText.isEmpty()) {
    auto* chip = _project.isArchived()
                     ? new StatusChip(_chipText, &QuorvelTokens::warningTint, &QuorvelTokens::warningInk, row)
                     : StatusChip::danger(_chipText, row);
    line->addWidget(chip, 0, Qt::AlignTop);
  }
  if (!_grid) line->addStretch(0);
  return row;
}

void ProjectCard::buildGrid(const std::optional<QString>& userId, const QDateTime& now) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kProjectCardStyle.gridPadding, kProjectCardStyle.gridPadding,
                             kProjectCardStyle.gridPadding, kProjectCardStyle.gridBottomPadding);
  column->setSpacing(kProjectCardStyle.gridSpacing);
  column->addWidget(new ProjectTile(_project, kProjectCardStyle.gridTile, this), 0, Qt::AlignLeft);
  auto* name = nameRow();
  // This margin is on the row widget and adds to the zero margins of its layout.
  name->setContentsMargins(0, 0, int(kProjectCardStyle.menuButton) - kProjectCardStyle.nameMenuOverlap, 0);
  column->addWidget(name);
  // Without an about line _about stays null, and aboutText returns an empty string.
  if (const auto about = aboutLine(_project, true, now)) {
    QString text = about->text + about->dangerText;
    _about = new TextLabel(
        text,
        [italic = about->italic](const QuorvelType& t) {
          return t
              .sans(kProjectCardStyle.aboutSize,
                    {.colour = t.tokens().inkSecondary, .height = kProjectCardStyle.aboutHeight})
              .withItalic(italic);
        },
        this);
    _about->setMaxLines(about->maxLines);
    _about->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(_about);
  }
  // Takes up the spare height, so the faces and the footer sit at the bottom edge whether the text
  // above is long or short.
  column->addStretch(1);

  auto* people = new QHBoxLayout;
  people->setSpacing(kProjectCardStyle.peopleSpacing);
  _faces = new ProjectFaces(_project.id(), cardPeople(_project, userId), false, this);
  people->addWidget(_faces);
  // Label and tooltip come from the people already held by the faces, so circles and text cannot
  // disagree.
  auto* label = new TextLabel(_faces->people().label, small(), this);
  label->setMaxLines(1);
  label->setWrap(false);
  label->setToolTip(plainToolTip(_faces->people().tooltip));
  people->addWidget(label, 1);
  column->addLayout(people);

  auto* rule = new QWidget(this);
  rule->setFixedHeight(1);
  // paintEvent finds the rule by this name, so the two strings must match. The widget only holds a
  // place one pixel high in the layout.
  rule->setObjectName(QStringLiteral("cardRule"));
  // The card paints the line beneath this widget; a background of its own would cover it.
  rule->setAutoFillBackground(false);
  column->addSpacing(kProjectCardStyle.aboveRule);
  column->addWidget(rule);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(kProjectCardStyle.footerSpacing);
  _papers = new TextLabel(papersLabel(_project.paperCount()), small(), this);
  _edited = new TextLabel(QStringLiteral("Edited ") + editedLabel(_project.updatedAt(), now), small(), this);
  for (TextLabel* part : {_papers, _edited}) {
    part->setWrap(false);
    part->setMaxLines(1);
  }
  footer->addWidget(_papers);
  auto* dot = new TextLabel(QStringLiteral("·"), small(&QuorvelTokens::inkFaint), this);
  footer->addWidget(dot);
  // The stretch goes to the age, which pushes the offline mark and the arrow to the right edge.
  footer->addWidget(_edited, 1);
  if (_offline) {
    auto* mark = new QWidget(this);
    auto* markRow = new QHBoxLayout(mark);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(kProjectCardStyle.offlineSpacing);
    markRow->addWidget(
        new IconMark(icons::cloudOff, &QuorvelTokens::offlineInk, kProjectCardStyle.offlineIcon, mark));
    markRow->addWidget(new MonoLabel(QStringLiteral("OFFLINE"), &QuorvelTokens::offlineInk,
                                     kProjectCardStyle.offlineSpacingEm, mark));
    // showsOffline and footerText go by this pointer, not by the _offline flag.
    _offlineMark = mark;
    footer->addWidget(mark);
  }
  if (!_deleted) {
    _arrow = true;
    footer->addWidget(
        new IconMark(icons::arrowRight, &QuorvelTokens::inkTertiary, kProjectCardStyle.arrowIcon, this));
  }
  column->addLayout(footer);
  setMinimumHeight(kProjectCardStyle.gridMinHeight);
}

void ProjectCard::buildList(const std::optional<QString>& userId, const QDateTime& now) {
  auto* row = new QHBoxLayout(this);
  // The right margin reserves room for the menu button: 16 + 28 + 4 = 48. The button covers 10 to
  // 38 pixels from the right edge, which leaves 10 free beside it. The room is kept even without a
  // menu, so the columns line up from row to row.
  row->setContentsMargins(
      kProjectCardStyle.listPaddingH, kProjectCardStyle.listPaddingV,
      kProjectCardStyle.listPaddingH + int(kProjectCardStyle.menuButton) + kProjectCardStyle.listMenuGap,
      kProjectCardStyle.listPaddingV);
  row->setSpacing(kProjectCardStyle.listSpacing);
  row->addWidget(new ProjectTile(_project, kProjectCardStyle.listTile, this), 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(kProjectCardStyle.listTextSpacing);
  text->addWidget(nameRow());
  if (const auto about = aboutLine(_project, false, now)) {
    _about = new TextLabel(about->text + about->dangerText, small(&QuorvelTokens::inkSecondary), this);
    _about->setMaxLines(about->maxLines);
    text->addWidget(_about);
  }
  row->addLayout(text, 1);
  auto* facesBox = new QWidget(this);
  // A fixed width for the box, however many faces it holds, keeps the columns after it aligned
  // between rows. The papers and age labels are fixed for the same reason.
  facesBox->setFixedWidth(kProjectCardStyle.facesColumn);
  auto* facesRow = new QHBoxLayout(facesBox);
  facesRow->setContentsMargins(0, 0, 0, 0);
  _faces = new ProjectFaces(_project.id(), cardPeople(_project, userId), true, facesBox);
  facesRow->addWidget(_faces, 0, Qt::AlignLeft);
  row->addWidget(facesBox);
  _papers = new TextLabel(papersLabel(_project.paperCount()), small(), this);
  _papers->setFixedWidth(kProjectCardStyle.papersColumn);
  _edited = new TextLabel(editedLabel(_project.updatedAt(), now), small(), this);
  _edited->setFixedWidth(kProjectCardStyle.editedColumn);
  for (TextLabel* part : {_papers, _edited}) {
    part->setWrap(false);
    part->setMaxLines(1);
    row->addWidget(part, 0, Qt::AlignVCenter);
  }
}

QString ProjectCard::aboutText() const { return _about ? _about->text() : QString(); }

QString ProjectCard::footerText() const {
  // Both builders set these two labels, so no null check is needed. In a list row the age lacks
  // the word "Edited", as its label was made without it.
  QStringList parts{_papers->text(), _edited->text()};
  if (_offlineMark) parts << QStringLiteral("OFFLINE");
  return parts.join(QStringLiteral(" · "));
}

QSize ProjectCard::minimumSizeHint() const {
  QSize size = KitWidget::minimumSizeHint();
  // Raises a low hint and leaves a high one alone: 150 becomes 196, 230 stays 230.
  if (_grid) size.setHeight(std::max(size.height(), kProjectCardStyle.gridMinHeight));
  return size;
}

void ProjectCard::openMenu() {
  if (_menu && _menuButton) _menu->toggle(_menuButton);
}

void ProjectCard::run(ProjectAction action) {
  // The page may replace this card while the action runs: hand it a copy.
  const Project project = _project;
  // The callback is copied too, since replacing the card would otherwise destroy the function
  // while it is running. Nothing after the call may use a member, and callers return straight away
  // for the same reason.
  const OnAction onAction = _onAction;
  if (onAction) onAction(action, project);
}

void ProjectCard::doAccessibleAction(const QString& name) {
  // Tested again here, so that a press sent to a deleted card does nothing even though the action
  // is not offered.
  if (name == QAccessibleActionInterface::pressAction() && !_deleted) run(ProjectAction::open);
}

void ProjectCard::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  if (!_menuButton) return;
  const int inset = _grid ? kProjectCardStyle.gridMenuInset : kProjectCardStyle.listMenuInset;
  // The grid pins the button near the top; the list centres it. A row 800 by 60 puts it at x = 800
  // - 10 - 28 = 762 and y = (60 - 28) / 2 = 16.
  const int top = _grid ? kProjectCardStyle.gridMenuTop : (height() - int(kProjectCardStyle.menuButton)) / 2;

  _menuButton->setGeometry(width() - inset - int(kProjectCardStyle.menuButton), top,
                           int(kProjectCardStyle.menuButton), int(kProjectCardStyle.menuButton));
}

void ProjectCard::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the card cancels the click, so a press can be taken back by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !_deleted) {
    run(ProjectAction::open);
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void ProjectCard::keyPressEvent(QKeyEvent* event) {
  if (!_deleted &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    run(ProjectAction::open);
    // The base handler must not run after the action, which may have replaced this card.
    return;
  }
  if (_menuButton && event->key() == Qt::Key_Menu) {
    openMenu();
    return;
  }
  KitWidget::keyPressEvent(event);
}

QColor ProjectCard::borderColour() const {
  // Keyboard focus lifts the border just as hovering does; a deleted card keeps its resting border
  // in either case.
  const bool lifted = !_deleted && (isHovered() || focusShown());
  return lifted ? tokens().borderHeavy : (_grid ? tokens().border : QColor(Qt::transparent));
}

void ProjectCard::interactionChanged() {
  // The border fades to its new colour, while the update also repaints the list row's hover fill,
  // which switches at once.
  animate(_border, borderColour());
  update();
}

void ProjectCard::themeChanged() {
  // A new theme is no interaction: the border takes its colour at once, or a
  // dark card would keep the light theme's near-white line.
  _border.jumpTo(borderColour());
  update();
}

void ProjectCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const bool lifted = !_deleted && isHovered();
  if (_grid) {
    // The half-pixel inset centres a one-pixel outline on the pixels, so it stays sharp and inside
    // the widget: at a width of 300 the edges lie at 0.5 and 299.5.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kProjectCardStyle.radius, t.surface,
             _border.value().isValid() ? _border.value() : t.border);
    // The footer rule.
    for (const QWidget* child : findChildren<QWidget*>(QStringLiteral("cardRule"))) {
      // The geometry is in the parent's coordinates, so this is right only while the rule is a
      // direct child of the card.
      painter.fillRect(child->geometry(), t.divider);
    }
  } else if (lifted) {
    // A list row has no box or border of its own; it shows only this fill, and only under the
    // mouse.
    painter.fillRect(rect(), t.rowHover);
  }
}

}  // namespace quorvel

#include "moc_project_card.cpp"
