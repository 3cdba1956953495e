/*
 * Shows where the reader can go in the library: folders, smart folders and shelves, the project in
 * use, the other projects and the account. Change signals from the controllers lead to a rebuild
 * or a refresh, which gathers texts and counts into the widgets, and painting draws what was
 * gathered. Taps go the other way, into the library controller or the navigator, and can set off a
 * rebuild while they still run. That is why replaced widgets are hidden at once but deleted later.
 */
#include "ui/library/library_panels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "design/quorvel_appearance.h"
#include "design/quorvel_type.h"
#include "features/account/account_controller.h"
#include "features/account/plan_wording.h"
#include "features/library/library_controller.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/mobile_library/mobile_library_texts.h"
#include "features/mobile_shell/tablet_format.h"
#include "features/projects/project_controllers.h"
#include "models/project.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "ui/kit/controls.h"
#include "ui/kit/sheets.h"
#include "ui/kit/tones.h"
#include "widgets/display.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

using namespace mobile;

namespace {

// Not taken from the tokens, so the dot has the same amber in light and dark.
const QColor kPanelsWaitingDot(0xD4A72C);

// Draws one line, cut with an ellipsis where it doesn't fit. The painter keeps the font and pen
// set here, so a caller that draws more text must set its own.
void panelsElidedText(QPainter& painter, const QRectF& rect, const QString& text,
                      const QuorvelTextStyle& style, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  painter.setFont(style.font());
  painter.setPen(style.colour);
  // In fractions of a pixel: truncating the width elided text that fits.
  const QString shown = QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, rect.width());
  painter.drawText(rect, int(align), shown);
}

// The amber dot of writes waiting, ringed in the page colour.
void panelsWaitingDot(QPainter& painter, QPointF centre, double diameter, const QColor& ring) {
  // The pen is centred on the outline, so half of the ring lies outside the given diameter: a dot
  // of 10 covers 12 pixels in all, 8 of them amber.
  painter.setPen(QPen(ring, 2));
  painter.setBrush(kPanelsWaitingDot);
  painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

// A one-pixel line in the border colour that follows its holder's width.
class PanelsLine : public KitWidget {
 public:
  // Needs a parent, whose resizes it watches as an event filter. The line stays out of any layout,
  // so it takes no space from the parent's other content.
  explicit PanelsLine(QWidget* parent) : KitWidget(parent) {
    parent->installEventFilter(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, parent->width(), 1);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the width follows the parent. The line's own y is kept, so a line placed lower down, as
    // in panelsDivider, stays there.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
      setGeometry(0, y(), parentWidget()->width(), 1);
    return KitWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().border);
  }
};

QWidget* panelsDivider() {
  auto* holder = new QWidget;
  holder->setFixedHeight(13);
  auto* line = new PanelsLine(holder);
  // Leaves 6 pixels above and 6 below the line in a holder of 13. The width can be 0 here because
  // the holder's first resize sets it.
  line->setGeometry(0, 6, 0, 1);
  return holder;
}

QString panelsProjectName(const ProjectSession& session) {
  // A session may not have its project yet; a general word then stands in for the name.
  return session.project() ? session.project()->name() : QStringLiteral("Project");
}

}  // namespace

// ---- Rows

LibraryNavRow::LibraryNavRow(const Icon& icon, const QString& label, qint64 count, int depth, bool selected,
                             std::function<void()> onTap, QWidget* parent)
    : TPressable(nullptr, std::move(onTap), parent),
      _icon(icon),
      _label(label),
      _count(count),
      _depth(depth),
      _current(selected) {
  // The radius is half of the 44-pixel height, which makes the ends of the row round.
  setLook({{}, &QuorvelTokens::fill, Radii::all(22), {}, {}});
  setMinimumBox(QSizeF(kFullWidth, 44));
  // The count is spoken after the name, as in "Drafts, 3"; with a count of 0 the name stands
  // alone.
  setSemanticLabel(countText().isEmpty() ? label : label + QStringLiteral(", ") + countText());
  setSelected(selected);
}

// Zero and negative counts give an empty text, which both the spoken label and the painting take
// to mean that no count is shown.
QString LibraryNavRow::countText() const { return _count > 0 ? QString::number(_count) : QString(); }

QSizeF LibraryNavRow::contentSize() const { return {200, 44}; }

void LibraryNavRow::paintContent(QPainter& painter, const QRectF& box) {
  const QuorvelTokens& t = tokens();
  const TTones& tones = TTones::forTokens(t);
  const QColor ink = _current ? tones.accentInk : t.ink;
  const QColor iconColour = _current ? tones.accentInk : t.inkSecondary;
  // The tint goes down first, since the icon, the count and the label are painted on top of it.
  if (_current) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tones.accentTint);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }
  // Each level of depth indents by 18. At depth 2 the icon starts 14 + 36 = 50 from the left edge
  // and the label 28 further on, at 78.
  double x = box.left() + 14 + 18.0 * _depth;
  paintIcon(painter, QRectF(x, box.center().y() - 9, 18, 18), _icon, 18, iconColour);
  x += 18 + 10;
  double right = box.right() - 14;
  const QString count = countText();
  // The count is placed before the label, because its width decides where the label has to end: 8
  // pixels short of the number.
  if (!count.isEmpty()) {
    const QuorvelTextStyle mono = type().mono(11, {.colour = t.inkMeta});
    painter.setFont(mono.font());
    const double w = painter.fontMetrics().horizontalAdvance(count);
    painter.setPen(mono.colour);
    painter.drawText(QRectF(right - w, box.top(), w, box.height()), Qt::AlignRight | Qt::AlignVCenter, count);
    right -= w + 8;
  }
  // The width is held at 0 or more, because a deep folder in a narrow row can push the label's
  // start past its end.
  panelsElidedText(painter, QRectF(x, box.top(), std::max(0.0, right - x), box.height()), _label,
                   type().sans(15, {.colour = ink, .weight = _current ? 600 : 500}));
}

// ---- Place list

LibraryPlaceList::LibraryPlaceList(LibraryController& library, std::function<void()> picked, QMargins padding,
                                   QWidget* parent)
    : QScrollArea(parent), _library(&library), _picked(std::move(picked)), _padding(padding) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list and its viewport paint no background, so the colour of the panel behind shows
  // through.
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setAccessibleName(QStringLiteral("Folders"));
  enableTouchScrolling(this);
  // The signal tells of later changes only, so the list is also built once by hand below.
  connect(&library, &ChangeNotifier::changed, this, &LibraryPlaceList::rebuild);
  rebuild();
}

void LibraryPlaceList::pick(const std::function<void(LibraryController&)>& select) {
  if (!_library) return;
  // The selection may change the controller and so rebuild this list before the call returns. The
  // tapped row must therefore survive until then, which rebuild() sees to.
  select(*_library);
  // The caller closes its panel only once the place is the controller's.
  if (_picked) _picked();
}

// Works in three steps: describe the wanted items as plain data, stop if they would look the same
// as those on screen, and otherwise build new content and swap it in.
void LibraryPlaceList::rebuild() {
  if (!_library) return;
  LibraryController& library = *_library;
  // A shelf or smart folder takes precedence over the folder. Without this, "All papers" would be
  // marked as current beside an open shelf whenever no folder is set.
  const bool inShelfOrSmart = library.shelf().has_value() || library.smartFolderId().has_value();

  struct Row {
    Icon icon;
    QString label;
    qint64 count;
    int depth;
    bool selected;
    std::function<void(LibraryController&)> select;
  };
  QList<std::variant<QString, Row>> items;  // a caption, or a row; an empty caption is a divider
  items.append(QStringLiteral("Folders"));
  items.append(Row{icons::library, QStringLiteral("All papers"), library.allCount(), 0,
                   !library.folderId() && !inShelfOrSmart,
                   [](LibraryController& c) { c.selectFolder(std::nullopt); }});
  const LibraryCounts& counts = library.counts();
  for (const FolderRow& entry : library.rows()) {
    const qint64 id = entry.node.id();
    // The total from the counts wins wherever the folder has an entry, even an entry of 0. The
    // folder's own paper count is used only when there is no entry.
    const auto counted = counts.folders.constFind(id);
    const qint64 count = counted != counts.folders.constEnd() ? counted->total : entry.node.paperCount();
    items.append(Row{icons::folder, entry.node.name(), count, entry.depth,
                     library.folderId() == id && !inShelfOrSmart,
                     [id](LibraryController& c) { c.selectFolder(id); }});
  }
  // Without smart folders the divider and the caption are left out as well, so no empty section
  // appears.
  if (!library.smartFolders().isEmpty()) {
    items.append(QString());
    items.append(QStringLiteral("Smart folders"));
    for (const SmartFolder& smart : library.smartFolders()) {
      const qint64 id = smart.id;
      items.append(Row{icons::sparkles, smart.name, smart.paperCount, 0, library.smartFolderId() == id,
                       [id](LibraryController& c) { c.selectSmartFolder(id); }});
    }
  }
  items.append(QString());
  const struct {
    const char* key;
    // The key is what the controller is given and compared with; the name is only shown. A new
    // name therefore needs no change to the key.
    Icon icon;
    const char* name;
    qint64 count;
  } shelves[] = {{"favourites", icons::star, "Favourites", library.favouritesCount()},
                 {"archived", icons::bookmark, "Archived", library.archivedCount()},
                 {"deleted", icons::trash2, "Recently deleted", library.deletedCount()}};
  for (const auto& shelf : shelves) {
    const QString key = QString::fromLatin1(shelf.key);
    items.append(Row{shelf.icon, QString::fromLatin1(shelf.name), shelf.count, 0, library.shelf() == key,
                     [key](LibraryController& c) { c.selectShelf(key); }});
  }

  // What the rows will draw; the controller notifies on every page it
  // loads, and most of those change no place at all.
  QList<QString> drawn;
  for (const auto& item : items) {
    if (const QString* caption = std::get_if<QString>(&item)) {
      drawn.append(QStringLiteral("#") + *caption);
    } else {
      const Row& row = std::get<Row>(item);
      // A folder "Drafts" with 3 papers at depth 1 that is not selected becomes "Drafts|3|1|0".
      // Anything more that a row comes to draw has to be added here, or a change in it would not
      // reach the screen.
      drawn.append(
          QStringLiteral("%1|%2|%3|%4").arg(row.label).arg(row.count).arg(row.depth).arg(row.selected));
    }
  }
  // Returning here keeps the widgets, the scroll position and a touch in progress undisturbed. The
  // first call always goes on, as there is no content yet.
  if (_content != nullptr && drawn == _shown) return;
  _shown = drawn;

  // Read while the old content is still in place, since swapping the widget would lose the
  // position.
  const int scrolled = verticalScrollBar()->value();
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(_padding);
  column->setSpacing(2);
  // Guards the callbacks of the rows: if the list is gone by the time one runs, the tap does
  // nothing.
  QPointer<LibraryPlaceList> self(this);
  for (const auto& item : items) {
    if (const QString* caption = std::get_if<QString>(&item)) {
      if (caption->isEmpty()) {
        column->addWidget(panelsDivider());
        continue;
      }
      auto* label = new TextLabel(*caption, [](const QuorvelType& t) {
        return t.sans(13, {.colour = t.tokens().inkSecondary, .weight = 600});
      });
      // captions() finds the labels by this name, so the two must change together.
      label->setObjectName(QStringLiteral("placeCaption"));
      label->setAccessibleRole(QAccessible::Heading);
      auto* holder = new QHBoxLayout;
      holder->setContentsMargins(14, 8, 14, 6);
      holder->addWidget(label);
      // A layout inside a layout adds no widget between, so the label becomes a direct child of
      // the content, which is where captions() looks.
      column->addLayout(holder);
      continue;
    }
    const Row& row = std::get<Row>(item);
    // Copied because the items are local to this call, while the row keeps its callback for as
    // long as it lives.
    const std::function<void(LibraryController&)> select = row.select;
    column->addWidget(
        new LibraryNavRow(row.icon, row.label, row.count, row.depth, row.selected, [self, select] {
          if (self) self->pick(select);
        }));
  }
  // Takes up the height left over, so a short list stays at the top instead of spreading out.
  column->addStretch(1);
  // A tap's row may be the one asking for this rebuild: the old rows go
  // after the tap has returned.
  if (QWidget* old = takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  _content = content;
  setWidget(content);
  // The scroll bar keeps the value within its range, so an offset past the end of a shorter list
  // stops at that end.
  verticalScrollBar()->setValue(scrolled);
}

QList<LibraryNavRow*> LibraryPlaceList::rows() const {
  if (_content == nullptr) return {};
  // Looks among direct children only, which is where rebuild() puts the rows, and returns them in
  // the order they were added, from top to bottom.
  return _content->findChildren<LibraryNavRow*>(QString(), Qt::FindDirectChildrenOnly);
}

LibraryNavRow* LibraryPlaceList::row(const QString& label) const {
  for (LibraryNavRow* row : rows()) {
    // The first match wins. A folder that is itself called "Archived" is found before the shelf of
    // that name, because folders are added first.
    if (row->label() == label) return row;
  }
  return nullptr;
}

QStringList LibraryPlaceList::captions() const {
  QStringList texts;
  if (_content == nullptr) return texts;
  // Dividers have no label and are not listed, so the result is "Folders", followed by "Smart
  // folders" when there are any.
  for (const TextLabel* label :
       _content->findChildren<TextLabel*>(QStringLiteral("placeCaption"), Qt::FindDirectChildrenOnly))
    texts.append(label->text());
  return texts;
}

// ---- Project card

LibraryProjectCard::LibraryProjectCard(const QString& title, const QString& subtitle,
                                       std::function<void()> onTap, QWidget* parent)
    : TPressable(nullptr, std::move(onTap), parent), _title(title), _subtitle(subtitle) {
  setLook({&QuorvelTokens::surface, &QuorvelTokens::fill, Radii::all(12), &QuorvelTokens::border, {}});
  setMinimumBox(QSizeF(kFullWidth, 60));
  setSemanticLabel(title + QStringLiteral(", ") + subtitle);
}

void LibraryProjectCard::setSubtitle(const QString& subtitle) {
  // The library notifies far more often than its count changes, so an unchanged text costs no
  // repaint.
  if (subtitle == _subtitle) return;
  _subtitle = subtitle;
  setSemanticLabel(_title + QStringLiteral(", ") + subtitle);
  update();
}

QSizeF LibraryProjectCard::contentSize() const { return {220, 60}; }

void LibraryProjectCard::paintContent(QPainter& painter, const QRectF& box) {
  const QuorvelTokens& t = tokens();
  const QRectF inner = box.adjusted(14, 10, -14, -10);
  paintIcon(painter, QRectF(inner.left(), inner.center().y() - 9.5, 19, 19), icons::layoutGrid, 19,
            t.inkSecondary);
  const double x = inner.left() + 19 + 12;
  // Keeps 16 pixels for the chevron and 8 for the gap. In a box 260 wide the texts run from 45 to
  // 222.
  const double right = inner.right() - 16 - 8;
  paintIcon(painter, QRectF(inner.right() - 16, inner.center().y() - 8, 16, 16), icons::chevronRight, 16,
            t.inkMeta);
  const QuorvelTextStyle titleStyle = type().sans(15, {.weight = 600});
  const QuorvelTextStyle subStyle = type().sans(13, {.colour = t.inkMeta});
  const double mid = inner.center().y();
  // The title rests on the middle line and the subtitle hangs 1 pixel below it, so the pair stays
  // centred whatever the box's height.
  panelsElidedText(painter, QRectF(x, mid - 21, right - x, 21), _title, titleStyle,
                   Qt::AlignLeft | Qt::AlignBottom);
  panelsElidedText(painter, QRectF(x, mid + 1, right - x, 19), _subtitle, subStyle,
                   Qt::AlignLeft | Qt::AlignTop);
}

QString libraryProjectCardMeta(qint64 allCount) {
  // One paper gives "1 paper · switch project"; any other count, 0 included, takes the plural.
  return QString::number(allCount) + (allCount == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers")) +
         QStringLiteral(" · switch project");
}

// ---- Account foot

AccountFootText accountFootText(const std::optional<QString>& userName,
                                const std::optional<QString>& userEmail, const AccountController* account,
                                const QDateTime& now) {
  AccountFootText text;
  // Trimmed, so a name made only of spaces counts as missing and the email takes its place.
  const QString name = userName.value_or(QString()).trimmed();
  const QString email = userEmail.value_or(QString()).trimmed();
  if (!name.isEmpty()) {
    text.name = name;
  } else if (!email.isEmpty()) {
    text.name = email;
  } else {
    text.name = QStringLiteral("Account");
    text.personIcon = true;
    // Leaves before a second line is set: with neither name nor email, the foot shows one line and
    // a person icon in place of the initials' avatar.
    return text;
  }
  // The plan is named only when the account's credits are already loaded; until then the line is
  // just "Account".
  if (account != nullptr && account->credits()) {
    text.line = QStringLiteral("Account · ") + nativePlanName(*account->credits(), now);
  } else {
    text.line = QStringLiteral("Account");
  }
  return text;
}

bool libraryChangesWaiting(const AppController& app) {
  // Conflicts count as well as pending writes, so the dot stays on when nothing is left to send
  // but a conflict is open.
  return app.library().pendingCount() >= 1 || app.library().conflictCount() > 0;
}

LibraryAccountFoot::LibraryAccountFoot(AppController& app, SessionSource session, std::function<void()> onTap,
                                       QWidget* parent)
    : TPressable(nullptr, std::move(onTap), parent), _app(&app), _session(std::move(session)) {
  setLook({{}, &QuorvelTokens::fill, Radii::all(12), {}, {}});
  setMinimumBox(QSizeF(kFullWidth, 60));
  // Fills the texts and the spoken label before the first paint, which reads them without asking
  // the app again.
  refresh();
}

// Has to be called after each change that touches the name, the plan or the waiting writes,
// because the foot connects to no signal itself. FoldersPanel calls it when the app controller
// changes.
void LibraryAccountFoot::refresh() {
  if (!_app) return;
  ProjectSession* session = _session ? _session() : nullptr;
  // Only an account controller the session already holds: the foot never
  // makes one, so opening the panel fetches nothing.
  const AccountController* account = session ? session->existingFeature<AccountController>() : nullptr;
  _text = accountFootText(_app->account().userName(), _app->account().userEmail(), account,
                          QDateTime::currentDateTime());
  _waiting = libraryChangesWaiting(*_app);
  // The parts are joined only where they exist: without a name or email but with writes waiting,
  // it reads "Account, changes waiting".
  setSemanticLabel(_text.name + (_text.line ? QStringLiteral(", ") + *_text.line : QString()) +
                   (_waiting ? QStringLiteral(", changes waiting") : QString()));
  update();
}

QSizeF LibraryAccountFoot::contentSize() const { return {220, 60}; }

void LibraryAccountFoot::paintContent(QPainter& painter, const QRectF& box) {
  const QuorvelTokens& t = tokens();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF avatar(box.left() + 10, box.center().y() - 20, 40, 40);
  if (_text.personIcon) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.accent);
    painter.drawEllipse(avatar);
    paintIcon(painter, avatar, icons::user, 20, t.onAccent);
  } else {
    // The kit's avatar, as the account page and a member's row draw it, so
    // one account wears one colour on every screen of the phone.
    TAvatar face(_text.name, 40);
    // The avatar is a widget used once as a drawing and never shown. No layout sizes it, so its
    // size is set by hand before it renders.
    face.setAttribute(Qt::WA_DontShowOnScreen);
    face.resize(40, 40);
    painter.save();
    painter.translate(avatar.topLeft());
    // With DrawChildren alone the avatar's window background is left out, so the foot's own colour
    // stays visible around it. The translation puts it in place, and save and restore keep that
    // from the drawing below.
    face.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
  }
  // Painted after the avatar so that its ring cuts into it. The dot reaches 1 pixel past the
  // avatar's top right: with the avatar ending at 50, the centre is at 46 and the dot runs from 41
  // to 51, not counting the ring.
  if (_waiting)
    panelsWaitingDot(painter, QPointF(avatar.right() + 1 - 5, avatar.top() - 1 + 5), 10, t.canvas);
  const double x = avatar.right() + 12;
  const double right = box.right() - 10 - 16 - 8;
  paintIcon(painter, QRectF(box.right() - 10 - 16, box.center().y() - 8, 16, 16), icons::chevronRight, 16,
            t.inkFaint);
  const QuorvelTextStyle nameStyle = type().sans(15, {.weight = 600});
  // Without a second line, the name takes the full height and is centred in it.
  if (!_text.line) {
    panelsElidedText(painter, QRectF(x, box.top(), right - x, box.height()), _text.name, nameStyle);
    return;
  }
  const double mid = box.center().y();
  panelsElidedText(painter, QRectF(x, mid - 21, right - x, 21), _text.name, nameStyle,
                   Qt::AlignLeft | Qt::AlignBottom);
  panelsElidedText(painter, QRectF(x, mid + 1, right - x, 19), *_text.line,
                   type().sans(13, {.colour = t.inkMeta}), Qt::AlignLeft | Qt::AlignTop);
}

// ---- Folder column

LibraryFolderColumn::LibraryFolderColumn(ProjectSession& session, LibraryController& library,
                                         std::function<void()> onCard, std::function<void()> picked,
                                         QWidget* parent)
    : QWidget(parent), _library(&library) {
  auto* column = new QVBoxLayout(this);
  // One pixel kept clear on the right for the edge line.
  column->setContentsMargins(0, 0, 1, 0);
  column->setSpacing(4);
  _card = new LibraryProjectCard(panelsProjectName(session), libraryProjectCardMeta(library.allCount()),
                                 std::move(onCard));
  auto* cardHolder = new QHBoxLayout;
  // The card gets its margins from a layout of its own, so the place list below can run the full
  // width.
  cardHolder->setContentsMargins(12, 12, 12, 0);
  cardHolder->addWidget(_card);
  column->addLayout(cardHolder);
  _places = new LibraryPlaceList(library, std::move(picked));
  column->addWidget(_places, 1);
  // The place list listens for itself; this connection serves the card. Only the count follows the
  // library, as the project's name was read once, when the column was built.
  connect(&library, &ChangeNotifier::changed, this, [this] {
    if (_library) _card->setSubtitle(libraryProjectCardMeta(_library->allCount()));
  });
}

void LibraryFolderColumn::setEdgeLine(bool shown) {
  _edgeLine = shown;
  update();
}

void LibraryFolderColumn::paintEvent(QPaintEvent*) {
  if (!_edgeLine) return;
  QPainter painter(this);
  // Covers the pixel column that the layout's right margin keeps free, so the line never runs
  // under the card or the list.
  painter.fillRect(QRect(width() - 1, 0, 1, height()), QuorvelTokens::of(this).border);
}

// ---- Folders panel

FoldersPanel::FoldersPanel(MobileServices& services, SessionSource session, QWidget* parent)
    : KitWidget(parent), _services(services), _source(std::move(session)) {
  setAccessibleName(QStringLiteral("Folders"));
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  connect(&services.core(), &ChangeNotifier::changed, this, [this] {
    if (_foot != nullptr) _foot->refresh();
  });
  // The navigator also signals changes that have nothing to do with the session, so follow()
  // decides whether a rebuild is due.
  connect(&services.navigator(), &ChangeNotifier::changed, this, &FoldersPanel::follow);
  rebuild();
}

// Takes 86 percent of the screen, up to 308: a screen of 320 gives 275, while one of 390 would
// give 335 and is held at 308.
int FoldersPanel::widthFor(int screenWidth) { return std::min(308, int(screenWidth * 0.86)); }

QSize FoldersPanel::sizeHint() const {
  const int screen = parentWidget() != nullptr ? parentWidget()->width() : 390;
  return {widthFor(screen), parentWidget() != nullptr ? parentWidget()->height() : 844};
}

void FoldersPanel::follow() {
  ProjectSession* now = _source ? _source() : nullptr;
  // The panel is rebuilt only for another session, so opening or closing panels keeps the list
  // with its scroll position.
  if (now != _session.data()) rebuild();
}

void FoldersPanel::rebuild() {
  // takeAt() hands over the layout item but not its widget, so the two are removed separately. The
  // widget goes later, because a tap inside it may have led here.
  while (QLayoutItem* item = _layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The old widgets are about to be deleted, and only one of these two is set again below.
  _column = nullptr;
  _spacer = nullptr;
  _session = _source ? _source() : nullptr;
  MobileNavigator* navigator = &_services.navigator();
  if (_session) {
    LibraryController& library = ProjectControllers(*_session).mobileLibrary();
    // The card leads on to the list of projects, and picking a place closes the panel.
    _column = new LibraryFolderColumn(
        *_session, library, [navigator] { navigator->showPanel(MobilePanel::projects); },
        [navigator] { navigator->showPanel(std::nullopt); });
    _layout->addWidget(_column, 1);
  } else {
    // Takes the stretch that the column would have had, so the foot stays at the bottom when there
    // is no project.
    _spacer = new QWidget;
    _layout->addWidget(_spacer, 1);
  }
  auto* footHolder = new QWidget;
  auto* footRow = new QVBoxLayout(footHolder);
  footRow->setContentsMargins(12, 10, 12, 12);
  // Belongs to the holder as its child and stays at y 0, where it forms the upper border of the
  // foot.
  new PanelsLine(footHolder);
  // The foot gets a guarded pointer: if the session is destroyed before the foot is, a refresh
  // finds null and leaves out the plan instead of reading a dead object.
  QPointer<ProjectSession> session = _session;
  _foot = new LibraryAccountFoot(
      _services.core(), [session]() -> ProjectSession* { return session.data(); },
      [navigator] { navigator->showMore(AccountRoute{}); });
  footRow->addWidget(_foot);
  _layout->addWidget(footHolder);
}

void FoldersPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath shape;
  const double r = 16;
  shape.moveTo(box.topLeft());
  shape.lineTo(box.right() - r, box.top());
  // The corner is the control point of the curve, which rounds the right side by 16 pixels. The
  // left side is left square.
  shape.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
  shape.lineTo(box.right(), box.bottom() - r);
  shape.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
  shape.lineTo(box.bottomLeft());
  shape.closeSubpath();
  painter.fillPath(shape, tokens().canvas);
  painter.setPen(QPen(tokens().border, 1));
  // Half a pixel inside the edge, so the one-pixel pen fills the last column exactly. It stops
  // where the curves begin, as they have no border.
  painter.drawLine(QPointF(box.right() - 0.5, box.top() + r), QPointF(box.right() - 0.5, box.bottom() - r));
}

// ---- Projects sheet

LibraryProjectRow::LibraryProjectRow(const QString& id, const QString& name, const QString& meta,
                                     bool current, std::function<void()> onTap, QWidget* parent)
    : TPressable(nullptr, std::move(onTap), parent), _id(id), _name(name), _meta(meta), _current(current) {
  setLook({{}, &QuorvelTokens::fill, Radii::all(0), {}, {}});
  setMinimumBox(QSizeF(kFullWidth, 60));
  setSemanticLabel(name + QStringLiteral(", ") + meta);
  setSelected(current);
}

QSizeF LibraryProjectRow::contentSize() const { return {240, 60}; }

void LibraryProjectRow::paintContent(QPainter& painter, const QRectF& box) {
  const QuorvelTokens& t = tokens();
  // The divider takes the lowest pixel row of the box, outside the area that holds the icon and
  // the texts.
  painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), t.divider);
  const QRectF inner = box.adjusted(14, 8, -14, -8);
  paintIcon(painter, QRectF(inner.left(), inner.center().y() - 9.5, 19, 19), icons::layoutGrid, 19,
            t.inkSecondary);
  const double x = inner.left() + 19 + 12;
  double right = inner.right();
  if (_current) {
    paintIcon(painter, QRectF(right - 18, inner.center().y() - 9, 18, 18), icons::check, 18, t.accent);
    right -= 18 + 8;
  }
  const double mid = inner.center().y();
  panelsElidedText(painter, QRectF(x, mid - 21, right - x, 21), _name, type().sans(15, {.weight = 500}),
                   Qt::AlignLeft | Qt::AlignBottom);
  panelsElidedText(painter, QRectF(x, mid + 1, right - x, 19), _meta, type().sans(13, {.colour = t.inkMeta}),
                   Qt::AlignLeft | Qt::AlignTop);
}

ProjectsSheet::ProjectsSheet(MobileServices& services, QWidget* parent)
    : KitWidget(parent), _services(services), _scroll(new QScrollArea) {
  setAccessibleName(QStringLiteral("Projects"));
  setMaximumWidth(480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 0, 16, 24);
  column->setSpacing(0);
  column->addWidget(new TSheetHandle, 0, Qt::AlignHCenter);
  auto* title = new TextLabel(QStringLiteral("Projects"),
                              [](const QuorvelType& t) { return t.sans(16, {.weight = 600}); });
  title->setAccessibleRole(QAccessible::Heading);
  title->setContentsMargins(4, 0, 4, 10);
  column->addWidget(title);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  enableTouchScrolling(_scroll);
  column->addWidget(_scroll, 1);
  // The sheet has no session to follow. It lists the projects of the app's library and is built
  // anew at each change of the app controller.
  connect(&services.core(), &ChangeNotifier::changed, this, &ProjectsSheet::rebuild);
  rebuild();
}

void ProjectsSheet::rebuild() {
  const QList<Project> projects = activeTabletProjects(_services.core().library().projects());
  auto* box = new QWidget;
  auto* rows = new QVBoxLayout(box);
  // One pixel all round keeps the rows off the border of the frame that paintEvent draws behind
  // them; sizeHint() adds the same 2 pixels.
  rows->setContentsMargins(1, 1, 1, 1);
  rows->setSpacing(0);
  MobileNavigator* navigator = &_services.navigator();
  for (const Project& project : projects) {
    const QString id = project.id();
    rows->addWidget(new LibraryProjectRow(id, project.name(), projectPickerMeta(project),
                                          navigator->projectId() == id, [navigator, id] {
                                            // The project is selected before the panel closes, so
                                            // whoever reacts to the closing already finds the new
                                            // project.
                                            navigator->selectProject(id);
                                            navigator->showPanel(std::nullopt);
                                          }));
  }
  if (projects.isEmpty()) {
    auto* none = new TextLabel(QStringLiteral("No projects on this device yet."), [](const QuorvelType& t) {
      return t.sans(14, {.colour = t.tokens().inkMeta});
    });
    none->setContentsMargins(14, 18, 14, 18);
    rows->addWidget(none);
  }
  rows->addStretch(1);
  // A row's tap may run this rebuild (its project's cache is stored): the
  // old rows go after the tap has returned.
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  // Set before the size is announced below, since both sizeHint() and paintEvent read the new
  // content through it.
  _box = box;
  _scroll->setWidget(box);
  // The preferred height depends on the number of rows, so the surrounding layout is told to ask
  // again.
  updateGeometry();
}

QList<LibraryProjectRow*> ProjectsSheet::rows() const {
  if (_box == nullptr) return {};
  return _box->findChildren<LibraryProjectRow*>(QString(), Qt::FindDirectChildrenOnly);
}

QSize ProjectsSheet::sizeHint() const {
  const int screenHeight = parentWidget() != nullptr ? parentWidget()->height() : 844;
  // Three projects need 3 * 60 + 2 = 182 pixels. An empty list counts as one row, which leaves
  // room for the message shown in its place.
  const int listed = std::max<int>(1, int(rows().size())) * 60 + 2;
  // The list takes at most 60 percent of the height, 506 of 844, and scrolls beyond that. The
  // return value adds the handle, the title and the bottom margin: 182 becomes 263.
  const int box = std::min(listed, int(screenHeight * 0.6));
  return {480, 25 + 32 + box + 24};
}

void ProjectsSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF all(rect());
  QPainterPath sheet;
  // The shape reaches 16 pixels below the widget, so the rounded lower corners are cut off and
  // only the upper ones show.
  sheet.addRoundedRect(all.adjusted(0, 0, 0, 16), 16, 16);
  painter.fillPath(sheet, tokens().canvas);
  if (_scroll != nullptr) {
    const QRectF box = QRectF(_scroll->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The frame ends with the rows when they are shorter than the scroll area, and is never less
    // than 60 high. It shows through because the viewport paints no background.
    const double height = std::min<double>(box.height(), (_box ? _box->sizeHint().height() : 0) + 0.0);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(box.left(), box.top(), box.width(), std::max(height, 60.0)), 12, 12);
    painter.fillPath(frame, tokens().surface);
    painter.setPen(QPen(tokens().border, 1));
    painter.drawPath(frame);
  }
}

// ---- Phone header

namespace {

// The folders button: a menu icon with the amber dot of writes waiting.
class PanelsMenuButton : public TPressable {
 public:
  PanelsMenuButton(bool waiting, std::function<void()> onTap)
      : TPressable(nullptr, std::move(onTap)), _waiting(waiting) {
    setLook({{}, &QuorvelTokens::fill, Radii::all(22), {}, {}});
    setMinimumBox(QSizeF(44, 44));
    setToolTip(QStringLiteral("Folders"));
    // Goes through the setter so that the spoken label is right from the start and not only after
    // the first change.
    setWaiting(waiting);
  }
  void setWaiting(bool waiting) {
    _waiting = waiting;
    setSemanticLabel(waiting ? QStringLiteral("Folders, changes waiting") : QStringLiteral("Folders"));
    update();
  }

 protected:
  QSizeF contentSize() const override { return {44, 44}; }
  void paintContent(QPainter& painter, const QRectF& box) override {
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(box.center().x() - 11, box.center().y() - 11, 22, 22), icons::list, 22,
              tokens().ink);
    // In a box of 44 by 44 the centre is (32, 13), so the dot covers 28 to 36 across and 9 to 17
    // down, over the icon's upper right part.
    if (_waiting)
      panelsWaitingDot(painter, QPointF(box.right() - 8 - 4, box.top() + 9 + 4), 8, tokens().canvas);
  }

 private:
  bool _waiting;
};

// The project's name with a small arrow after it. The sizes in contentSize and paintContent belong
// together: 4 pixels on each side, a gap of 6 and 18 for the arrow, 32 in all.
class PanelsProjectTitle : public TPressable {
 public:
  PanelsProjectTitle(const QString& name, std::function<void()> onTap)
      : TPressable(nullptr, std::move(onTap)), _name(name) {
    setLook({{}, &QuorvelTokens::fill, Radii::all(10), {}, {}});
    setSemanticLabel(name + QStringLiteral(", switch project"));
  }
  [[nodiscard]] const QString& name() const { return _name; }

 protected:
  QSizeF contentSize() const override {
    // A name 120.3 wide asks for 121 + 32 = 153. Painting takes the 32 off again and has 121 left,
    // enough for the whole name. Names beyond 1000 pixels ask for no more than that.
    const QFontMetricsF metrics(style().font());
    // Whole pixels, so the box a layout gives back holds the name unelided.
    return {std::ceil(std::min(metrics.horizontalAdvance(_name), 1000.0)) + 6 + 18 + 8, 44};
  }
  void paintContent(QPainter& painter, const QRectF& box) override {
    const QRectF text(box.left() + 4, box.top(), std::max(0.0, box.width() - 4 - 6 - 18 - 4), box.height());
    painter.setFont(style().font());
    // Measured as contentSize measures, in fractions of a pixel.
    const QFontMetricsF metrics(painter.font());
    const QString shown = metrics.elidedText(_name, Qt::ElideRight, text.width());
    painter.setPen(tokens().ink);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Measured from the text as shown, so the arrow follows a short or shortened name directly and
    // doesn't stick to the right edge.
    const double after = text.left() + metrics.horizontalAdvance(shown) + 6;
    paintIcon(painter, QRectF(after, box.center().y() - 9, 18, 18), icons::chevronDown, 18, tokens().inkMeta);
  }

 private:
  QuorvelTextStyle style() const { return type().serif(24, {.letterSpacing = -0.48, .weight = 600}); }
  QString _name;
};

class PanelsSearchBar : public TPressable {
 public:
  explicit PanelsSearchBar(std::function<void()> onTap) : TPressable(nullptr, std::move(onTap)) {
    setLook({&QuorvelTokens::surface, &QuorvelTokens::fill, Radii::all(12), &QuorvelTokens::border, {}});
    setMinimumBox(QSizeF(kFullWidth, 44));
    setSemanticLabel(kText);
  }
  // The same words are spoken and painted, so the two cannot drift apart.
  static inline const QString kText = QStringLiteral("Search titles, full text, comments");

 protected:
  QSizeF contentSize() const override { return {200, 44}; }
  void paintContent(QPainter& painter, const QRectF& box) override {
    paintIcon(painter, QRectF(box.left() + 12, box.center().y() - 9, 18, 18), icons::search, 18,
              tokens().inkMeta);
    panelsElidedText(painter, box.adjusted(12 + 18 + 10, 0, -12, 0), kText,
                     type().sans(16, {.colour = tokens().inkMeta}));
  }
};

}  // namespace

// Without a session the header has just the folders button; the title and the search bar, which
// concern a project, are not made.
PhoneLibraryHeader::PhoneLibraryHeader(MobileServices& services, ProjectSession* session, QWidget* parent)
    : KitWidget(parent), _services(services) {
  MobileNavigator* navigator = &services.navigator();
  auto* column = new QVBoxLayout(this);
  // The left margin is half the right one because the button has space around its icon. The search
  // row adds 8 of its own and so ends up with 16 on both sides.
  column->setContentsMargins(8, 0, 16, 4);
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(4);
  _menu = new PanelsMenuButton(libraryChangesWaiting(services.core()),
                               [navigator] { navigator->showPanel(MobilePanel::folders); });
  top->addWidget(_menu);
  if (session != nullptr) {
    _title = new PanelsProjectTitle(panelsProjectName(*session),
                                    [navigator] { navigator->showPanel(MobilePanel::projects); });
    // The stretch offers the title all the free width, while the alignment keeps it at its own
    // size on the left, so the empty space beside it is not part of the button.
    top->addWidget(_title, 1, Qt::AlignLeft);
    new GuideAnchor(GuideAnchorId::phoneProject, _title);
  } else {
    top->addStretch(1);
  }
  column->addLayout(top);
  if (session != nullptr) {
    _search = new PanelsSearchBar([navigator] {
      navigator->push(SearchRoute{SearchScope::all, MobileTab::library});
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 0, 0, 0);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);
  }
  connect(&services.core(), &ChangeNotifier::changed, this, &PhoneLibraryHeader::refresh);
}

// Only the dot follows the app. The title and the search bar are settled in the constructor, so
// another session needs a new header.
void PhoneLibraryHeader::refresh() {
  // The cast holds because the constructor stores nothing but a PanelsMenuButton here, a class
  // known to this file alone.
  static_cast<PanelsMenuButton*>(_menu)->setWaiting(libraryChangesWaiting(_services.core()));
}

}  // namespace quorvel

#include "moc_library_panels.cpp"
