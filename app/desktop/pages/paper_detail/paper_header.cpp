/*
 * Builds the top of the paper page: title, facts line, action buttons and the tags row below them.
 * Title, facts and actions live in one content widget that `rebuild` throws away and makes anew
 * when its key of shown values changes. A new paper, a session change, a width threshold or the
 * authors toggle all lead there. The citation popover and the tags row outlive a rebuild, the
 * popover by being moved out first. The "More" menu is filled each time it opens, from the paper
 * and the rights of that moment.
 */
#include "desktop/pages/paper_detail/paper_header.h"

#include "design/plain_text.h"
#include "design/quorvel_theme.h"

#include <QAccessibleActionInterface>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "data/api/presence_member.h"
#include "data/async/guard_callback.h"
#include "design/assets.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/imports/integration_send_dialogs.h"
#include "desktop/pages/library/library_menus.h"
#include "desktop/pages/paper_detail/paper_cite_popover.h"
#include "desktop/pages/paper_detail/paper_flow_row.h"
#include "desktop/pages/paper_detail/paper_summary_text.h"
#include "desktop/pages/paper_detail/paper_tags_row.h"
#include "desktop/pages/paper_detail/paper_widget_retire.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "features/library/library_citation.h"
#include "features/library/library_controller.h"
#include "features/library/library_paper_actions.h"
#include "features/projects/project_permissions.h"
#include "models/wire/papers_wire.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// Trailing slashes of the base are dropped, however many, so the path joins with just one. The
// project id is percent-encoded and stays a single path segment even with a slash or space in it.
// Project "p 1", paper 7 and tab "files" give "/workspace/p%201/library?paper=7&tab=files" after
// the base; without a tab the link ends at the paper.
QString paperLink(const QString& webBase, const QString& projectId, qint64 paperId,
                  const std::optional<QString>& tabKey) {
  QString base = webBase;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("paper"), QString::number(paperId));
  if (tabKey) query.addQueryItem(QStringLiteral("tab"), *tabKey);
  return base + QStringLiteral("/workspace/") + QString::fromLatin1(QUrl::toPercentEncoding(projectId)) +
         QStringLiteral("/library?") + query.toString(QUrl::FullyEncoded);
}

// Searches depth first, a folder before its children, and returns the first match. No value means
// that the id is not in this tree, which the header shows as "Not filed".
std::optional<QString> folderNameIn(const QList<FolderNode>& tree, qint64 id) {
  for (const FolderNode& node : tree) {
    if (node.id() == id) return node.name();
    if (auto below = folderNameIn(node.children(), id)) return below;
  }
  return std::nullopt;
}

// Turns rights and state into the menu's input and wires each entry to an action. The entries may
// be pressed long after this call, so they hold copies of the paper or its id, and weak pointers
// to the controllers, which are tested again at the press.
QList<DMenuItem> paperDetailMenuItems(const Paper& paper, const PaperMenuContext& context) {
  PaperMenuInput input;
  input.paper = paper;
  input.papers = {paper};
  input.canEdit = projectCan(context.project, QStringLiteral("library.edit"));
  input.canDelete = projectCan(context.project, QStringLiteral("library.delete"));
  input.canExport = projectCan(context.project, QStringLiteral("export"));
  input.styleShort = libraryCitationStyleShort(context.project);
  // The row names what it changes: the paper's own offline copy. A paper
  // kept only through its folder or project reads "Keep offline on its own"
  // rather than "Stop keeping offline", which it would not do.
  const QPointer<LibraryController> library(context.library);
  if (library) {
    const QString key = QString::number(paper.id());
    input.keptOffline = library->isKept(QStringLiteral("paper"), key);
    // The flag was set on the line before, so it can be dereferenced. A paper that is kept itself
    // doesn't count as kept through a scope, even if its folder is kept too. Without a library
    // both flags and the toggle stay as they were.
    input.offlineThroughScope = !*input.keptOffline && library->isAvailableOffline(paper);
    input.toggleKeep = [library, key] {
      if (library) startDetached(library->toggleKeep(QStringLiteral("paper"), key));
    };
  }
  // The paper actions may go away while a menu is open; an entry pressed after that does nothing.
  const QPointer<LibraryPaperActions> actions(context.actions);
  // The bulk actions take a list of papers, so the single paper is passed as a list of one.
  const QList<qint64> ids{paper.id()};
  PaperMenuActions a;
  // The paper is open already.
  a.open = [onMetadata = context.onMetadata](std::optional<QString> tab) {
    if (tab && *tab == QLatin1String("metadata") && onMetadata) onMetadata();
  };
  // No value is passed on, as this entry has no particular place in the paper to open.
  a.read = [onRead = context.onRead] {
    if (onRead) onRead(std::nullopt);
  };
  a.ask = [actions, ids] {
    if (actions) actions->ask(ids);
  };
  a.cite = [actions, ids, title = paper.title()] {
    if (actions) actions->cite(ids, title);
  };
  a.copyReferences = [actions, ids] {
    if (actions) startDetached(actions->copyReferences(ids));
  };
  a.setRead = [actions, ids](const QString& state) {
    if (actions) startDetached(actions->setRead(ids, state));
  };
  a.move = [actions, ids] {
    if (actions) startDetached(actions->moveDialog(ids));
  };
  a.tag = [actions, ids] {
    if (actions) startDetached(actions->tagDialog(ids));
  };
  // Starring and removing take the whole paper, as it was when the menu was built; most of the
  // other entries need only its id.
  a.star = [actions, paper] {
    if (actions) startDetached(actions->toggleStar(paper));
  };
  a.archive = [actions, ids](bool archived) {
    if (actions) startDetached(actions->setArchived(ids, archived));
  };
  a.remove = [actions, paper] {
    if (actions) startDetached(actions->deleteDialog({paper}));
  };
  a.restore = [actions, ids] {
    if (actions) startDetached(actions->restore(ids));
  };
  a.findSimilar = [actions, id = paper.id()] {
    if (actions) actions->findSimilar(id);
  };
  // Without a sender both actions are left empty.
  if (context.send) {
    a.sendToZotero = [send = context.send] { send(PaperSendTarget::zotero); };
    a.sendToNotion = [send = context.send] { send(PaperSendTarget::notion); };
  }
  return paperMenuItems(input, a);
}

namespace {

// More authors than this fold behind the toggle: five give three names and "+2", while exactly
// three give no toggle. The names, the toggle and `factTexts` all read this one number.
constexpr int kShownAuthors = 3;

// One item of the facts line: a muted icon, 7 of space, one line of text.
class HeaderFact : public QWidget {
 public:
  HeaderFact(const std::optional<Icon>& icon, const QString& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    if (icon) {
      auto* glyph = plainLabel({}, this);
      glyph->setPixmap(iconPixmap(*icon, 15, QuorvelTokens::of(this).inkMeta, devicePixelRatioF()));
      glyph->setFixedSize(15, 15);
      row->addWidget(glyph, 0, Qt::AlignVCenter);
    }
    auto* label = new TextLabel(
        text,
        [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkSecondary, .height = 1.4}); },
        this);
    // Holds a fact to one line, so a long text can be cut; the caller sets a tooltip where the
    // full text matters.
    label->setMaxLines(1);
    row->addWidget(label);
    setAccessibleName(text);
  }
};

// The capsule of the paper's language.
class LanguagePill : public QWidget {
 public:
  LanguagePill(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
    setToolTip(QStringLiteral("Detected or corrected paper language"));
    setAccessibleName(_text);
  }
  // Leaves 8 at either side and 4 above and below the text, rounded up so that a fraction of a
  // pixel doesn't clip it: a text 21.3 wide gives 37.3 and so 38. Measuring and painting take the
  // same `textStyle`, and must go on doing so.
  [[nodiscard]] QSize sizeHint() const override {
    const QFontMetricsF metrics(textStyle().font());
    return {int(std::ceil(metrics.horizontalAdvance(_text) + 16)),
            int(std::ceil(textStyle().lineHeight() + 8))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    // Moves the outline in by half a pixel, so that the 1 wide pen stays inside the widget and
    // falls on whole pixels. A radius of half the height makes the ends round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(t.border, 1));
    painter.setBrush(t.fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(textStyle().font());
    painter.setPen(textStyle().colour);
    painter.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  // Worked out on every call rather than stored, so the next paint after a theme switch uses the
  // new colour.
  [[nodiscard]] QuorvelTextStyle textStyle() const {
    const QuorvelType type = QuorvelType::of(this);
    return type.mono(
        10, {.colour = type.tokens().inkSecondary, .height = 1.0, .letterSpacing = 0.04, .weight = 600});
  }
  QString _text;
};

// Another member who has this paper open: an avatar and "Ada is reading
// this" in a capsule.
class ReadingMemberChip : public QWidget {
 public:
  ReadingMemberChip(const QString& name, const std::optional<QString>& colour, QWidget* parent)
      : QWidget(parent) {
    setObjectName(QStringLiteral("paper-reader-chip"));
    // Qt shows a tooltip that looks like markup as rich text, so a name that comes from another
    // member goes through `plainToolTip`.
    setToolTip(plainToolTip(name + QStringLiteral(" has this paper open")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 2, 9, 2);
    row->setSpacing(8);
    auto* avatar = DAvatar::forName(name, 20, colour, {}, {}, this);
    row->addWidget(avatar);
    // Takes the first word of the name. Empty parts are skipped, so " Ada B" gives "Ada" and not
    // an empty string for the leading space. The tooltip keeps the full name.
    const QString first = name.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    _label = new TextLabel(
        first + QStringLiteral(" is reading this"),
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkSecondary}); }, this);
    _label->setMaxLines(1);
    row->addWidget(_label);
    setAccessibleName(_label->text());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(t.border, 1));
    painter.setBrush(t.canvas);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }

 private:
  TextLabel* _label = nullptr;
};

// An author's name, or the "+N" / "Show less" toggle, in the facts line:
// sans 13 at regular weight (the names are facts, not headings), underlined
// in the hover colour under the pointer, pressed by click, Return or Space.
class HeaderTextButton : public KitWidget {
 public:
  HeaderTextButton(QString text, ColourRef colour, std::function<void()> onTap, QWidget* parent)
      : KitWidget(parent), _text(std::move(text)), _colour(colour), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFocusRingShape(4, 2, 0.5);
  }
  // No value means an ordinary button, such as an author's name; a value makes assistive tools
  // announce it as expandable, open or closed.
  void setExpanded(std::optional<bool> expanded) { _expanded = expanded; }
  [[nodiscard]] QSize sizeHint() const override {
    const QuorvelTextStyle s = style();
    return {int(std::ceil(textWidth(_text, s))), int(std::ceil(s.lineHeight()))};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    if (_expanded) {
      state.expandable = true;
      state.expanded = *_expanded;
    }
    return state;
  }
  [[nodiscard]] QString accessibleFallbackName() const override { return _text; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  // Ends in the same `press` as the mouse and the keyboard, so all three behave alike.
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) press();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QuorvelTextStyle s = style();
    if (isHovered()) s.colour = tokens().accentHover;
    paintText(painter, QRectF(rect()), _text, s,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    if (isHovered()) {
      const QFontMetricsF metrics(s.font());
      // The text is centred vertically, so its baseline follows from the font: with height 18,
      // ascent 12 and descent 4 it is (18 - 16) / 2 + 12 = 13. The line goes at least 1 below
      // that, here at 14, and is no longer than the text or the widget.
      const double baseline = (height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
      const double underline = baseline + std::max(1.0, metrics.underlinePos());
      painter.fillRect(QRectF(0, std::round(underline), std::min(textWidth(_text, s), double(width())), 1),
                       s.colour);
    }
  }
  // Accepting the press makes Qt send the release here as well; an ignored press would pass to the
  // parent and no click would come about.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // Letting go outside the button calls the press off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      press();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  void press() {
    // The toggle rebuilds the header, which retires this widget: copy first.
    const auto onTap = _onTap;
    if (onTap) onTap();
  }
  [[nodiscard]] QuorvelTextStyle style() const {
    return type().sans(13,
                       {.colour = _colour.resolve(tokens(), &QuorvelTokens::inkSecondary), .height = 1.4});
  }
  QString _text;
  ColourRef _colour;
  std::function<void()> _onTap;
  std::optional<bool> _expanded;
};

// The favourite star: Lucide's star is an outline only, so a set star is
// drawn over the button as the same glyph with its shape filled.
class StarButton : public DIconButton {
 public:
  StarButton(bool set, const QString& tooltip, Action action, QWidget* parent)
      : DIconButton(icons::star, tooltip, std::move(action), parent), _set(set) {}
  [[nodiscard]] bool filled() const { return _set; }

 protected:
  // The base class paints first, so its outline and background lie under the filled shape. An
  // unset star needs nothing more.
  void paintEvent(QPaintEvent* event) override {
    DIconButton::paintEvent(event);
    if (!_set) return;
    QPainter painter(this);
    const QPixmap glyph = filledStar(17, QuorvelTokens::of(this).accent, devicePixelRatioF());
    const QRectF box(0, 0, width(), height());
    // Centres a square of 17 by going back half of it from the middle: in a button of 32 it runs
    // from 7.5 to 24.5. The size must match the icon size that `actionsRow` gives the star, or
    // fill and outline drift apart. The source rectangle is in the pixmap's own pixels.
    painter.drawPixmap(QRectF(box.center().x() - 8.5, box.center().y() - 8.5, 17, 17), glyph,
                       QRectF(glyph.rect()));
  }

 private:
  static QPixmap filledStar(double size, const QColor& colour, double ratio) {
    // Read and altered once, then shared by all stars. If the file can't be opened the text is
    // empty, the renderer is invalid and the pixmap stays transparent, which leaves just the
    // outline.
    static QByteArray svg = [] {
      QFile file(assetPath(QStringLiteral("icons/star.svg")));
      QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
      // Any opaque colour would do here, because only the coverage of the shape is used below.
      text.replace(R"(fill="none")", R"(fill="#000")");
      return text;
    }();
    QSvgRenderer renderer(svg);
    // Renders in device pixels: 17 at a ratio of 1.5 is 25.5, rounded up to 26. At least one pixel
    // is kept so that the image is not null.
    const int side = std::max(1, int(std::ceil(size * ratio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter, QRectF(0, 0, side, side));
      // Source-in keeps the alpha already drawn and replaces the colour, which tints the shape and
      // its soft edges while the surroundings stay clear.
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(image.rect(), colour);
    }
    // Set after the painting, so that the steps above could count in raw pixels.
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(image));
  }
  bool _set;
};

// Gives the header's icon buttons one size and colour. The parent may be null when the button goes
// straight into a flow row, whose `add` takes it over.
DIconButton* headerButton(const Icon& icon, const QString& tooltip, Action action, QWidget* parent) {
  auto* button = new DIconButton(icon, tooltip, std::move(action), parent);
  button->setButtonSize(32);
  button->setIconSize(17);
  button->setColour(&QuorvelTokens::inkSecondary);
  return button;
}

class Divider : public QWidget {
 public:
  // The line is 1 wide at x = 4, which leaves 4 free on either side of it.
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedSize(9, 20); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(4, 0, 1, height()), QuorvelTokens::of(this).divider);
  }
};

}  // namespace

// Spells out the facts line as text, in the order and with the conditions `titleBlock` uses for
// its widgets; a change to one needs the same change in the other. Five authors read "A, B, C +2"
// folded, and all five names followed by "Show less" when unfolded. The chips of other readers are
// not part of it.
QStringList PaperHeader::factTexts(const Paper& paper, const std::optional<QString>& folder,
                                   bool allAuthors) {
  QStringList facts;
  const QList<QString>& authors = paper.authors();
  if (!authors.isEmpty()) {
    const QList<QString> shown = allAuthors ? authors : authors.mid(0, kShownAuthors);
    QString line = QStringList(shown).join(QStringLiteral(", "));
    if (authors.size() > kShownAuthors)
      line += allAuthors ? QStringLiteral(" Show less")
                         : QStringLiteral(" +") + QString::number(authors.size() - kShownAuthors);
    facts << line;
  }
  if (paper.year()) facts << QString::number(*paper.year());
  if (const auto venue = paper.venue(); venue && !venue->isEmpty()) facts << *venue;
  // The folder is the one fact that is listed whatever the paper lacks.
  facts << folder.value_or(QStringLiteral("Not filed"));
  const PaperWire wire(paper.raw());
  if (const auto area = wire.researchArea(); area && !area->isEmpty())
    facts << *area + (wire.topicsInferred().value_or(false) ? QStringLiteral(" (inferred)") : QString());
  if (const auto code = paper.language(); code && !code->isEmpty())
    facts << languageLabel(languageName(*code), *code).toUpper();
  return facts;
}

PaperHeader::PaperHeader(const Paper& paper, Inputs inputs, QWidget* parent)
    : QWidget(parent), _paper(paper), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-header"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(26, 19, 26, 12);
  column->setSpacing(0);
  // Starts empty, since `toggleMenu` fills it before each opening. It has to exist before the
  // first `rebuild`, which asks whether it is open.
  _menu = std::make_unique<DMenu>(QList<DMenuItem>{},
                                  DMenuOptions{.width = 240, .alignmentOffset = QPoint(0, 6)});
  // Every session change comes through here, but `rebuild` returns early as long as its key is the
  // same.
  connect(&_in.session, &ChangeNotifier::changed, this, [this] { rebuild(); });
  // Uses the width the widget has before it is laid out; `resizeEvent` builds again if the real
  // width falls on the other side of a threshold.
  rebuild();
  // The row keeps its own popovers and drafts, so it lives outside the
  // content that redraws: 12 below the title and actions, 17 above the tabs.
  if (_in.tags) {
    // The factory may return null, in which case neither the row nor its spacing is added.
    _tags = _in.tags(_paper);
    if (_tags) {
      column->addSpacing(12);
      column->addWidget(_tags);
      // Together with the column's bottom margin of 12 this makes the 17 above the tabs.
      column->addSpacing(5);
    }
  }
}

PaperHeader::~PaperHeader() = default;

PaperCitePopover* PaperHeader::cite() const { return _cite; }

PaperTagsRow* PaperHeader::tagsRow() const { return _tags; }

// Another paper folds the authors again and drops the citation popover, which was created for the
// old one; `actionsRow` then makes a new one. An update of the same paper keeps both.
void PaperHeader::setPaper(const Paper& paper, const QString& link) {
  if (paper.id() != _paper.id()) {
    _allAuthors = false;
    // Deleted from the event loop, so a handler of the popover that is still running can return
    // first.
    if (_cite) _cite->deleteLater();
    _cite = nullptr;
  }
  _paper = paper;
  // The link is part of the key that `rebuild` compares, so it has to be stored before that call.
  _in.link = link;
  // The tags row lies outside the rebuilt content and must be told directly.
  if (_tags) _tags->setPaper(paper);
  rebuild();
}

// Reads the paper, the project and the callbacks at the time of the call, so the result is meant
// for immediate use, not for keeping.
QList<DMenuItem> PaperHeader::menuItems() const {
  return paperDetailMenuItems(_paper, {.project = _in.session.project(),
                                       .actions = _in.actions,
                                       .library = &_in.library,
                                       .onMetadata = _in.onMetadata,
                                       .onRead = _in.onRead,
                                       .send = guardCallback(this, [this](PaperSendTarget target) {
                                         startPapersSend(window(), _in.session, {_paper.id()}, _paper.title(),
                                                         target);
                                       })});
}

// Colours the label through its palette, where a `QLabel` finds its text colour. It is used when
// the title is built and again on a theme switch.
void PaperHeader::colourTitle(QLabel* title) const {
  const QuorvelTextStyle style =
      QuorvelType::of(this).serif(20, {.height = 1.3, .letterSpacing = -0.2, .weight = 600});
  title->setFont(style.font());
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, style.colour);
  title->setPalette(palette);
}

bool PaperHeader::event(QEvent* event) {
  // A theme switch keeps the widgets (nothing shown changed) but not the
  // title's own colour.
  if (event->type() == ThemeChangeEvent::eventType() && _content) {
    // Found by its object name, so renaming the title means changing it here as well.
    if (auto* title = _content->findChild<QLabel*>(QStringLiteral("paper-title"))) colourTitle(title);
  }
  return QWidget::event(event);
}

void PaperHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = width() >= kWide;
  const bool labels = width() >= kLabels;
  // Resizing happens often, so a rebuild follows only when the width crosses one of the two
  // thresholds since the last build. Within a band the layouts adapt by themselves.
  if (wide != _wide || labels != _labels) rebuild();
}

void PaperHeader::rebuild() {
  // Both flags come first, as the key and the two rows built below read them.
  _wide = width() >= kWide;
  _labels = width() >= kLabels;
  const auto& project = _in.session.project();
  // Redraws that change nothing shown keep the widgets (and an open popover).
  const QString built =
      QString::fromStdString(_paper.raw() ? _paper.raw()->dump() : std::string()) + _in.link +
      QString::number(_wide) + QString::number(_labels) + QString::number(_allAuthors) +
      QString::number(_in.library.showScores()) +
      (_paper.folderIds().isEmpty()
           ? QString()
           : folderNameIn(_in.library.folders(), _paper.folderIds().first()).value_or(QString())) +
      (project ? QStringList(project->permissions()).join(u',') + project->role() : QString());
  // The key joins the paper's raw data, the link, the width flags, the authors' fold, the score
  // setting, the name of the first folder, and the project's permissions and role. A call in which
  // none of these changed ends here and leaves focus, selection and popovers alone.
  if (_content && built == _built) return;
  _built = built;
  if (_cite) {
    _cite->hide();
    // The popover sits in the old actions row and would be destroyed along with it. Moving it to
    // the header saves it; it stays hidden unless `actionsRow` puts it into the new row.
    _cite->setParent(this);
  }
  // The open menu hangs on the old "More" button, which is about to go.
  if (_menu->isOpen()) _menu->close();
  // The old content must not be deleted on the spot: the authors toggle calls `rebuild` from its
  // own click handler and is a child of that content.
  retireLater(_content);
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  top->addWidget(titleBlock(), 1);
  const auto close = guardCallback(this, [this] {
    if (_in.onClose) _in.onClose();
  });
  // Wide, the actions stand beside the title and `actionsRow` adds the close button at their end.
  // Narrow, the close button stays next to the title and the actions move to a line of their own.
  if (_wide) {
    top->addSpacing(17);
    top->addWidget(actionsRow(), 0, Qt::AlignTop);
    column->addLayout(top);
  } else {
    top->addSpacing(9);
    auto* closeButton = headerButton(icons::x, QStringLiteral("Close paper"), close, _content);
    closeButton->setObjectName(QStringLiteral("paper-close"));
    top->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addSpacing(13);
    column->addWidget(actionsRow());
  }
  // Index 0 keeps the content above the tags row, which was added once and stays. The constructor
  // installed a `QVBoxLayout`, so the cast holds.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, _content);
}

QWidget* PaperHeader::titleBlock() {
  auto* block = new QWidget(_content);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = plainLabel(_paper.title(), block);
  title->setObjectName(QStringLiteral("paper-title"));
  title->setWordWrap(true);
  // A title may contain markup characters; as plain text they are shown, not interpreted.
  title->setTextFormat(Qt::PlainText);
  title->setTextInteractionFlags(Qt::TextSelectableByMouse);
  colourTitle(title);
  title->setAccessibleName(_paper.title());
  column->addWidget(title);
  // Both the factory and the widget it returns are optional.
  if (_in.versions) {
    if (QWidget* versions = _in.versions(_paper)) {
      versions->setParent(block);
      column->addWidget(versions);
    }
  }
  column->addSpacing(12);

  auto* facts = new PaperFlowRow(17, 7, false, block);
  facts->setObjectName(QStringLiteral("paper-facts"));
  const QList<QString>& authors = _paper.authors();
  _facts.clear();
  // A paper in several folders shows the first one only. An id missing from the tree gives no name
  // and so reads "Not filed", like a paper without folders.
  const std::optional<QString> folder = _paper.folderIds().isEmpty()
                                            ? std::nullopt
                                            : folderNameIn(_in.library.folders(), _paper.folderIds().first());
  _facts = factTexts(_paper, folder, _allAuthors);
  // The authors go in as a single item, so they wrap to another line together and not name by
  // name.
  if (!authors.isEmpty()) facts->add(authorNames());
  if (_paper.year()) facts->add(new HeaderFact(icons::calendar, QString::number(*_paper.year()), nullptr));
  if (const auto venue = _paper.venue(); venue && !venue->isEmpty()) {
    auto* item = new HeaderFact(icons::bookmark, *venue, nullptr);
    // The fact's label has one line, so the tooltip holds the venue in full.
    item->setToolTip(plainToolTip(*venue));
    facts->add(item);
  }
  facts->add(new HeaderFact(icons::folder, folder.value_or(QStringLiteral("Not filed")), nullptr));
  const PaperWire wire(_paper.raw());
  if (const auto area = wire.researchArea(); area && !area->isEmpty()) {
    // A missing flag counts as not inferred.
    const bool inferred = wire.topicsInferred().value_or(false);
    auto* item = new HeaderFact(icons::flaskConical,
                                *area + (inferred ? QStringLiteral(" (inferred)") : QString()), nullptr);
    item->setToolTip(inferred ? QStringLiteral("Inferred from title and abstract")
                              : QStringLiteral("Classified by OpenAlex"));
    facts->add(item);
  }
  if (const auto code = _paper.language(); code && !code->isEmpty())
    facts->add(new LanguagePill(languageLabel(languageName(*code), *code).toUpper(), nullptr));
  // The other members who have this paper open, in roster order.
  for (const PresenceMember& member : _in.session.others()) {
    const PresenceMemberWire presence(member.raw());
    bool parsed = false;
    // The roster carries the paper id as text. " 42 " is trimmed and read as 42; an empty or
    // non-numeric value fails to parse and the member is passed over, as is one who is in another
    // paper.
    const qint64 paperId = presence.paperId().value_or(QString()).trimmed().toLongLong(&parsed);
    if (!parsed || paperId != _paper.id()) continue;
    const QString name = presence.name().value_or(QString()).trimmed();
    // A member whose name is missing or blank still gets a chip.
    facts->add(
        new ReadingMemberChip(name.isEmpty() ? QStringLiteral("Someone") : name, presence.colour(), nullptr));
  }
  column->addWidget(facts);
  return block;
}

// The authors as links to their profiles, the first few unless all are
// asked for, with the toggle between the two.
QWidget* PaperHeader::authorNames() {
  const QuorvelType type = QuorvelType::of(this);
  const QList<QString>& authors = _paper.authors();
  auto* names = new QWidget;
  auto* row = new QHBoxLayout(names);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* glyph = plainLabel({}, names);
  glyph->setPixmap(iconPixmap(icons::users, 15, type.tokens().inkMeta, devicePixelRatioF()));
  glyph->setFixedSize(15, 15);
  row->addWidget(glyph);
  row->addSpacing(7);
  // The smaller number guards papers with fewer authors than the limit: two authors give two
  // names.
  const qsizetype shown = _allAuthors ? authors.size() : std::min<qsizetype>(authors.size(), kShownAuthors);
  for (qsizetype i = 0; i < shown; ++i) {
    if (i > 0)
      row->addWidget(new TextLabel(
          QStringLiteral(", "),
          [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkSecondary, .height = 1.4}); },
          names));
    // Positions count from 1, both in the object name and in what `onAuthor` receives, so the
    // first author is "paper-author-1".
    const int position = int(i) + 1;
    // Copied into the handler, so a later change of the paper can't alter which name a click
    // reports.
    const QString name = authors.at(i);
    auto* link = new HeaderTextButton(name, &QuorvelTokens::inkSecondary,
                                      guardCallback(this,
                                                    [this, position, name] {
                                                      if (_in.onAuthor) _in.onAuthor(position, name);
                                                    }),
                                      names);
    link->setAccessibleName(name);
    link->setToolTip(plainToolTip(name + QStringLiteral(": profile and other work")));
    link->setObjectName(QStringLiteral("paper-author-") + QString::number(position));
    row->addWidget(link);
  }
  // The toggle is there in both states, since the unfolded list needs the way back.
  if (authors.size() > kShownAuthors) {
    row->addSpacing(7);
    const QString more = QString::number(authors.size() - kShownAuthors);
    auto* toggle = new HeaderTextButton(
        _allAuthors ? QStringLiteral("Show less") : QStringLiteral("+") + more, &QuorvelTokens::accent,
        guardCallback(this,
                      [this] {
                        // The fold is part of the key, so flipping it is enough for `rebuild` to
                        // go ahead.
                        _allAuthors = !_allAuthors;
                        rebuild();
                        // Keyboard users keep their place on the toggle.
                        // (Searched in the new content: the old one lingers until deleted.)
                        if (auto* again =
                                _content->findChild<QWidget*>(QStringLiteral("paper-authors-toggle")))
                          again->setFocus(Qt::TabFocusReason);
                      }),
        names);
    // The handler above looks for the new toggle by this name; without it the keyboard focus would
    // be lost after each press.
    toggle->setObjectName(QStringLiteral("paper-authors-toggle"));
    toggle->setExpanded(_allAuthors);
    toggle->setAccessibleName(_allAuthors ? QStringLiteral("Show fewer authors")
                                          : QStringLiteral("Show all ") + QString::number(authors.size()) +
                                                QStringLiteral(" authors"));
    row->addWidget(toggle);
  }
  return names;
}

// Makes the buttons from left to right in a row that wraps and is aligned to the end. Handlers
// copy the paper as it is now, which holds because a changed paper leads to a new row.
QWidget* PaperHeader::actionsRow() {
  auto* row = new PaperFlowRow(4, 6, true, _content);
  row->setObjectName(QStringLiteral("paper-actions"));
  const auto& project = _in.session.project();
  const QPointer<LibraryPaperActions> actions(_in.actions);
  // Shown only with scores switched on and a factory that returns a widget.
  if (_in.library.showScores() && _in.significance) {
    if (QWidget* significance = _in.significance(nullptr)) row->add(significance);
  }
  if (projectCan(project, QStringLiteral("export"))) {
    // Created once and then reused across rebuilds, with the header as its parent until the row
    // takes it in. Without the export right it isn't added, and one made earlier stays hidden.
    if (!_cite)
      _cite = new PaperCitePopover({.paper = _paper, .services = _in.services, .session = _in.session}, this);
    // Set on every build, because the reused popover would otherwise keep the label state of the
    // previous width.
    _cite->setRoomForLabels(_labels);
    row->add(_cite);
  }
  auto* similar =
      new DButton(_labels ? QStringLiteral("Find similar") : QString(), [actions, id = _paper.id()] {
        if (actions) actions->findSimilar(id);
      });
  similar->setObjectName(QStringLiteral("paper-find-similar"));
  similar->setVariant(DButtonVariant::secondary);
  similar->setHeight(32);
  similar->setIcon(icons::sparkles);
  // When the width leaves no room for the label, the tooltip is what tells the purpose of the bare
  // icon.
  similar->setTooltip(QStringLiteral("Find papers like this one that are not in your library"));
  row->add(similar);

  const bool read = _paper.readState() == u"read";
  auto* readToggle = headerButton(
      icons::circleCheck, read ? QStringLiteral("Mark as unread") : QStringLiteral("Mark as read"),
      [actions, paper = _paper] {
        if (actions) startDetached(actions->toggleRead(paper));
      },
      nullptr);
  // The colour shows the present state, while the tooltip names what a press will do.
  readToggle->setColour(read ? &QuorvelTokens::accent : &QuorvelTokens::inkMeta);
  readToggle->setObjectName(QStringLiteral("paper-read-toggle"));
  row->add(readToggle);

  auto* copy = headerButton(icons::link, QStringLiteral("Copy link to this paper and tab"),
                            guardCallback(this, [this] { copyLink(); }), nullptr);
  copy->setObjectName(QStringLiteral("paper-copy-link"));
  row->add(copy);

  const bool starred = _paper.isStarred();
  auto* star = new StarButton(
      starred, starred ? QStringLiteral("Remove from favourites") : QStringLiteral("Add to favourites"),
      [actions, paper = _paper] {
        if (actions) startDetached(actions->toggleStar(paper));
      },
      nullptr);
  star->setButtonSize(32);
  // The filled star is painted at a fixed 17, so this size and the one in `StarButton` change
  // together.
  star->setIconSize(17);
  star->setColour(starred ? &QuorvelTokens::accent : &QuorvelTokens::inkSecondary);
  star->setObjectName(QStringLiteral("paper-star"));
  row->add(star);

  _more = headerButton(icons::ellipsis, QStringLiteral("More actions"), {}, nullptr);
  _more->setObjectName(QStringLiteral("paper-more"));
  // The handler needs the button as its anchor, so the button is created first and the handler set
  // afterwards. The local copy ties it to this very button; the member points to another one after
  // the next rebuild.
  DIconButton* more = _more;
  _more->setOnPressed(guardCallback(this, [this, more] { toggleMenu(more); }));
  row->add(_more);

  auto* readButton = new DButton(QStringLiteral("Read"),
                                 _paper.hasFile() ? Action(guardCallback(this,
                                                                         [this] {
                                                                           if (_in.onRead)
                                                                             _in.onRead(std::nullopt);
                                                                         }))
                                                  : Action());
  readButton->setObjectName(QStringLiteral("paper-read"));
  readButton->setIcon(icons::bookOpen);
  readButton->setHeight(32);
  if (!_paper.hasFile()) readButton->setTooltip(QStringLiteral("This paper has no PDF"));
  row->add(readButton);

  if (_wide) {
    row->add(new Divider(nullptr));
    auto* closeButton = headerButton(icons::x, QStringLiteral("Close paper"),
                                     guardCallback(this,
                                                   [this] {
                                                     if (_in.onClose) _in.onClose();
                                                   }),
                                     nullptr);
    closeButton->setObjectName(QStringLiteral("paper-close"));
    row->add(closeButton);
  }
  return row;
}

// A second press on the button closes the menu. The items are made just before opening, so changes
// to the paper or the rights since the last time are included.
void PaperHeader::toggleMenu(QWidget* anchor) {
  if (_menu->isOpen()) {
    _menu->close();
    return;
  }
  _menu->setItems(menuItems());
  _menu->open(anchor);
}

void PaperHeader::copyLink() {
  ToastController& toasts = _in.services.toasts();
  try {
    // The link is read at the press, so it is the one last given to `setPaper`. Copying may throw;
    // whatever is thrown becomes an error message, and the return keeps the success message from
    // following it.
    _in.services.copyText(_in.link);
  } catch (...) {
    toasts.error(QStringLiteral("Could not copy the link. Try again."));
    return;
  }
  toasts.show(QStringLiteral("Paper link copied"));
}

}  // namespace quorvel

#include "moc_paper_header.cpp"
