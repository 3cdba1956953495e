/*
 * Lays out the formatting row and turns presses into editor commands. The free functions at the
 * top are pure: they turn a size, a file or a prompt's answer into a node, a command or a refusal,
 * and touch no widget. A press goes from a button or menu item to run(), or into a coroutine that
 * first asks in a prompt and then sends the result. In the other direction, the controller's
 * changed signal leads to refresh(), which sets labels and pressed states from one snapshot. The
 * toolbar may be destroyed while a prompt is open, so each coroutine checks its guard before it
 * touches a member again.
 */
#include "desktop/pages/writing/plain_toolbar.h"

#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUuid>

#include <cmath>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/format_icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/surface_colours.h"
#include "desktop/pages/writing/writing_bars.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_editor_host.h"
#include "desktop/widgets/text_prompt.h"
#include "models/safe_href.h"
#include "services/local_error_log.h"

namespace quorvel {

// Both the block menu and plainBlockLabel read this list, so they cannot disagree. The paragraph
// entry has to stay first with level 0, since plainBlockLabel falls back to the first entry. The
// list is built on the first call and the reference stays valid afterwards.
const QList<PlainBlockStyle>& plainBlockStyles() {
  static const QList<PlainBlockStyle> styles{{QStringLiteral("Paragraph"), 0},
                                             {QStringLiteral("Heading 1"), 1},
                                             {QStringLiteral("Heading 2"), 2},
                                             {QStringLiteral("Heading 3"), 3}};
  return styles;
}

// A level without an entry falls through to the first label: 2 gives "Heading 2", while 4 and -1
// match nothing and give "Paragraph".
QString plainBlockLabel(int heading) {
  for (const PlainBlockStyle& style : plainBlockStyles())
    if (style.level != 0 && style.level == heading) return style.label;
  return plainBlockStyles().first().label;
}

// Row index 0 selects the header type, so a size of 3 gives three header cells and six plain ones.
// The caption attribute is written even when it is empty.
Json plainTableNode(int size, const QString& caption) {
  Json rows = Json::array();
  for (int r = 0; r < size; ++r) {
    Json cells = Json::array();
    for (int c = 0; c < size; ++c)
      cells.push_back(Json{{"type", r == 0 ? "tableHeader" : "tableCell"},
                           {"content", Json::array({Json{{"type", "paragraph"}}})}});
    // The cells can be moved out because the next pass declares a new array.
    rows.push_back(Json{{"type", "tableRow"}, {"content", std::move(cells)}});
  }
  return Json{
      {"type", "table"}, {"attrs", {{"caption", caption.toStdString()}}}, {"content", std::move(rows)}};
}

// The alternative text comes from the file's name and not from the caption, so it is filled even
// when the caption is left empty.
Json plainImageNode(const PlainImageFile& image, const QString& caption) {
  return Json{{"type", "writingImage"},
              {"attrs",
               {{"fileId", image.id.toStdString()},
                {"path", image.path.toStdString()},
                {"src", image.url.toStdString()},
                {"alt", image.name.toStdString()},
                {"caption", caption.toStdString()},
                {"width", 100},
                {"align", "center"}}}};
}

// The order of the tests matters. The trimmed answer is checked first, so blanking the prompt
// removes a comment whether or not a body was active. With "Old" active, "New" updates the body
// and "   " removes the mark; with nothing active, "New" sets a mark with newId.
PlainCommand plainCommentCommand(const QString& activeBody, const QString& answer, const QString& newId) {
  const QString body = answer.trimmed();
  if (body.isEmpty()) return {QStringLiteral("unsetMark"), Json::array({"writingComment"})};
  // The update names the body alone, so newId goes unused here and the comment is not given
  // another identity.
  if (!activeBody.isEmpty())
    return {QStringLiteral("updateAttributes"),
            Json::array({"writingComment", Json{{"body", body.toStdString()}}})};
  return {QStringLiteral("setMark"),
          Json::array({"writingComment", Json{{"id", newId.toStdString()}, {"body", body.toStdString()}}})};
}

// Both chains start with extendMarkRange, which widens the selection to the whole link around it.
// Without that step, a caret inside a link or a partial selection would not cover the full link
// text.
std::variant<Json, PlainRefusal> plainLinkChain(const QString& answer) {
  const QString address = answer.trimmed();
  if (address.isEmpty())
    return Json::array({Json::array({"extendMarkRange", "link"}), Json::array({"unsetLink"})});
  // The check runs on the trimmed address, the same string that is set as the href below.
  if (!isSafeHref(address))
    return PlainRefusal{
        QStringLiteral("A link can go to an http, https or mailto address, or to #a-place in the document.")};
  return Json::array({Json::array({"extendMarkRange", "link"}),
                      Json::array({"setLink", Json{{"href", address.toStdString()}}})});
}

namespace {

// Used for both the fixed height and the size hint of the block button, which have to agree.
constexpr int kToolHeight = 28;

// Measuring and painting share this style. The callers vary just the colour, which does not change
// the width, so the size hint fits the painted label.
QuorvelTextStyle blockLabelStyle(const QuorvelType& type, const QColor& colour) {
  return type.sans(12, {.colour = colour, .weight = 500});
}

// A 1 × 18 line with 6 pixels either side.
class ToolbarRule : public KitWidget {
 public:
  explicit ToolbarRule(QWidget* parent) : KitWidget(parent) { setFixedSize(13, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(6, 0, 1, height()), tokens().chromeSelected);
  }
};

}  // namespace

// ---- the block style anchor

class PlainToolbar::BlockButton : public KitWidget {
 public:
  BlockButton(PlainToolbar* bar) : KitWidget(bar), _bar(bar) {
    setFixedHeight(kToolHeight);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key and not by a click, so a mouse press on the button does not
    // itself take the keyboard from the editor.
    setFocusPolicy(Qt::TabFocus);
    setFocusRingShape(8, 2, 0.22);
    setToolTip(plainToolTip(QStringLiteral("Block style")));
  }
  // refresh() calls this on every controller change, so an unchanged label returns early and costs
  // no layout. A new one changes the width, hence updateGeometry() as well as a repaint.
  void setLabel(const QString& label) {
    if (label == _label) return;
    _label = label;
    updateGeometry();
    update();
  }
  [[nodiscard]] const QString& label() const { return _label; }
  [[nodiscard]] QSize sizeHint() const override {
    // Left padding 8, the label, a gap of 7, the 13 pixel chevron and right padding 8, rounded up
    // so nothing is cut. A label 60.4 wide gives 96.4, so 97. paintEvent places the parts with the
    // same numbers.
    return {int(std::ceil(8 + textWidth(_label, blockLabelStyle(type(), tokens().ink)) + 7 + 13 + 8)),
            kToolHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Block style"); }
  [[nodiscard]] QString accessibleValue() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) toggle();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    if (isHovered()) paintBox(painter, QRectF(rect()), 8, t.fill);
    const QuorvelTextStyle style = blockLabelStyle(type(), isHovered() ? t.accentHover : t.inkSecondary);
    const double w = textWidth(_label, style);
    // The extra pixel of width keeps fractional text metrics from clipping the last letter.
    paintText(painter, QRectF(8, 0, w + 1, height()), _label, style,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    paintIcon(painter, QRectF(8 + w + 7, (height() - 13) / 2.0, 13, 13), icons::chevronDown, 13,
              t.inkTertiary);
  }
  // The press acts on release and just inside the button, so dragging off cancels it. Releases of
  // other mouse buttons are accepted but do nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (isActivationKey(event)) {
      event->accept();
      toggle();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  // Mouse, keyboard and accessibility presses all end here. The menu is looked up at press time,
  // and the toolbar's constructor has set it by then.
  void toggle() { _bar->_blockMenu->toggle(this); }
  PlainToolbar* _bar;
  QString _label;
};

// ---- PlainToolbar

PlainToolbar::PlainToolbar(PlainEditorController& controller, PlainToolbarInputs inputs, QWidget* parent)
    : KitWidget(parent), _controller(controller), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("plain-toolbar"));
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  QList<DMenuItem> blockItems;
  for (const PlainBlockStyle& style : plainBlockStyles()) {
    DMenuItem item;
    item.label = style.label;
    const int level = style.level;
    // The level is captured by value, so the action does not depend on the loop. Choosing the
    // heading the block already has turns it back into a paragraph, because the command toggles.
    item.onSelected = [this, level] {
      if (level == 0)
        run(QStringLiteral("setParagraph"));
      else
        run(QStringLiteral("toggleHeading"), Json::array({Json{{"level", level}}}));
    };
    blockItems << item;
  }
  _blockMenu = new DMenu(blockItems, {.width = 160, .alignmentOffset = QPoint(0, 6)}, this);
  _block = new BlockButton(this);

  // Makes one icon button owned by the toolbar. The action runs at press time, so it may refer to
  // members that are assigned later in the constructor.
  const auto tool = [this](Icon icon, const char* tooltip, Action action) {
    auto* button = new WritingBarButton(this);
    button->setLook({.icon = icon, .tooltip = QString::fromUtf8(tooltip), .tool = true});
    button->setAction(std::move(action));
    return button;
  };
  _bold = tool(icons::bold, "Bold", [this] { run(QStringLiteral("toggleBold")); });
  _italic = tool(icons::italic, "Italic", [this] { run(QStringLiteral("toggleItalic")); });
  _list = tool(icons::list, "List", [this] { run(QStringLiteral("toggleBulletList")); });
  _link = tool(icons::link, "Link", [this] { startDetached(editLink()); });

  QList<DMenuItem> tableItems;
  for (int size : {2, 3, 4}) {
    DMenuItem item;
    // One arg() call fills both places, as the same marker occurs twice: 3 gives "3 × 3 table".
    item.label = QStringLiteral("%1 × %1 table").arg(size);
    item.onSelected = [this, size] { startDetached(insertTable(size)); };
    tableItems << item;
  }
  _tableMenu = new DMenu(tableItems, {.width = 144, .alignmentOffset = QPoint(0, 6)}, this);
  // The action captures the toolbar and reads _table when pressed; the pointer is not yet assigned
  // while the action is being made.
  _table = tool(icons::layoutGrid, "Insert table", [this] { _tableMenu->toggle(_table); });
  _imageMenu = new DMenu({}, {.width = 224, .alignmentOffset = QPoint(0, 6)}, this);
  // The image menu is created empty and filled just before it toggles, so it shows the images of
  // the latest inputs.
  _image = tool(icons::image, "Insert uploaded image", [this] {
    _imageMenu->setItems(imageItems());
    _imageMenu->toggle(_image);
  });
  _comment = tool(icons::messageSquare, "Comment on selection", [this] { startDetached(editComment()); });

  _cite = new DButton(QStringLiteral("Cite"), {}, this);
  _cite->setVariant(DButtonVariant::secondary);
  _cite->setHeight(28);
  _cite->setHorizontalInset(11);
  _cite->setIcon(icons::quote);
  _cite->setIconSize(14);
  _cite->setFontSize(12);

  auto* row = new QHBoxLayout(this);
  // The bottom margin of 1 leaves room for the border line that paintEvent draws along the lower
  // edge.
  row->setContentsMargins(11, 0, 11, 1);
  row->setSpacing(0);
  row->addWidget(_block);
  row->addWidget(new ToolbarRule(this));
  row->addWidget(_bold);
  row->addWidget(_italic);
  row->addWidget(_list);
  row->addWidget(_link);
  row->addWidget(new ToolbarRule(this));
  row->addWidget(_table);
  row->addWidget(_image);
  row->addWidget(_comment);
  row->addWidget(new ToolbarRule(this));
  row->addWidget(_cite);
  // The stretch takes the spare width, so the tools stay packed to the left.
  row->addStretch(1);

  // Naming the toolbar as context ends the connection when it is destroyed. The direct call after
  // it sets the first state without waiting for a change, and it must come after all controls
  // exist because refresh() uses them unchecked.
  connect(&_controller, &PlainEditorController::changed, this, [this] { refresh(); });
  refresh();
}

PlainToolbar::~PlainToolbar() = default;

// Replaces the whole set: a field the caller leaves out is reset, not kept from before.
void PlainToolbar::setInputs(PlainToolbarInputs inputs) {
  _inputs = std::move(inputs);
  refresh();
}

QString PlainToolbar::blockLabel() const { return _block->label(); }
QWidget* PlainToolbar::blockButton() const { return _block; }

// With no images the list holds one disabled entry that tells the user what to do, so the menu
// does not open blank.
QList<DMenuItem> PlainToolbar::imageItems() const {
  QList<DMenuItem> items;
  if (_inputs.images.isEmpty()) {
    DMenuItem none;
    none.label = QStringLiteral("Upload an image in Files first.");
    none.enabled = false;
    items << none;
    return items;
  }
  // The menu item starts an upload on the toolbar, which this const list does not change.
  auto* toolbar = const_cast<PlainToolbar*>(this);
  for (const PlainImageFile& image : _inputs.images) {
    DMenuItem item;
    item.label = image.path;
    // The image is captured by value, so the entry still holds its file after setInputs() has
    // replaced the list.
    item.onSelected =
        guardCallback(toolbar, [toolbar, image] { startDetached(toolbar->insertImage(image)); });
    items << item;
  }
  return items;
}

void PlainToolbar::refresh() {
  const PlainActive active = _controller.active();
  _block->setLabel(plainBlockLabel(active.heading));
  _bold->setActive(active.has(QStringLiteral("bold")));
  _italic->setActive(active.has(QStringLiteral("italic")));
  _list->setActive(active.bulletList);
  _link->setActive(active.has(QStringLiteral("link")));
  _table->setActive(active.table);
  _comment->setActive(active.has(QStringLiteral("writingComment")));
  _cite->setTooltip(_inputs.citeTooltip);
  // Without a cite callback an empty action takes its place, so a press does nothing and an
  // earlier callback does not linger.
  _cite->setOnPressed(_inputs.onCite ? _inputs.onCite : Action([] {}));
  // An open menu is updated in place. A closed one can wait, since the button fills it on the next
  // press.
  if (_imageMenu->isOpen()) _imageMenu->setItems(imageItems());
}

// The focus call comes last because the press or prompt may have taken the keyboard. editLink()
// does not use this, as it sends a chain of commands.
void PlainToolbar::run(const QString& name, const Json& args) {
  _controller.command(name, args);
  _controller.focus();
}

// The guard is made before the first suspension. After co_await the toolbar may be gone, so
// alive() has to be asked before _controller or run() is touched. The other prompt coroutines keep
// the same order.
QCoro::Task<> PlainToolbar::insertTable(int size) {
  const OwnerGuard guard(this);
  auto asking = promptText(this, QStringLiteral("Table caption (optional)"), QStringLiteral("Caption"),
                           QString(), QStringLiteral("Insert"), true);
  const std::optional<QString> caption = co_await std::move(asking);
  if (!guard.alive()) co_return;
  // No answer inserts nothing and just returns the focus. An empty answer is still an answer and
  // inserts the table without a caption.
  if (!caption) {
    _controller.focus();
    co_return;
  }
  run(QStringLiteral("insertContent"), Json::array({plainTableNode(size, *caption)}));
}

// The image is taken by value, so the coroutine frame owns a copy. A reference could dangle once
// the prompt suspends and the caller's object is gone.
QCoro::Task<> PlainToolbar::insertImage(PlainImageFile image) {
  const OwnerGuard guard(this);
  auto asking = promptText(this, QStringLiteral("Image caption (optional)"), QStringLiteral("Caption"),
                           QString(), QStringLiteral("Insert"), true);
  const std::optional<QString> caption = co_await std::move(asking);
  if (!guard.alive()) co_return;
  if (!caption) {
    _controller.focus();
    co_return;
  }
  run(QStringLiteral("insertContent"), Json::array({plainImageNode(image, *caption)}));
}

// The body is read before the prompt and decides three things: whether a selection is needed,
// which wording the prompt uses, and whether the answer sets or updates the comment.
QCoro::Task<> PlainToolbar::editComment() {
  const OwnerGuard guard(this);
  const PlainActive active = _controller.active();
  const QString body = active.comment ? active.comment->body : QString();
  // A caret inside an existing comment is enough to edit it. With neither a selection nor a
  // comment body, there is nothing to attach an answer to, so no prompt opens.
  if (!_controller.hasSelection() && body.isEmpty()) {
    if (_inputs.showMessage) _inputs.showMessage(QStringLiteral("Select the text you want to comment on."));
    co_return;
  }
  const bool editing = !body.isEmpty();
  auto asking = promptText(this, editing ? QStringLiteral("Edit comment") : QStringLiteral("Comment"),
                           QStringLiteral("Comment"), body,
                           editing ? QStringLiteral("Save") : QStringLiteral("Comment"), true);
  const std::optional<QString> answer = co_await std::move(asking);
  if (!guard.alive()) co_return;
  if (!answer) {
    _controller.focus();
    co_return;
  }
  const PlainCommand command =
      plainCommentCommand(body, *answer, QUuid::createUuid().toString(QUuid::WithoutBraces));
  run(command.name, command.args);
}

QCoro::Task<> PlainToolbar::editLink() {
  const OwnerGuard guard(this);
  const QString current = _controller.active().link.value_or(QString());
  auto asking =
      promptText(this, QStringLiteral("Link to"), QStringLiteral("Address"),
                 current.isEmpty() ? QStringLiteral("https://") : current, QStringLiteral("Apply"), true);
  const std::optional<QString> answer = co_await std::move(asking);
  if (!guard.alive()) co_return;
  if (answer) {
    const std::variant<Json, PlainRefusal> outcome = plainLinkChain(*answer);
    if (const auto* chain = std::get_if<Json>(&outcome))
      _controller.chain(*chain);
    else if (_inputs.showMessage)
      _inputs.showMessage(std::get<PlainRefusal>(outcome).message);
  }
  _controller.focus();
}

void PlainToolbar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = tokens();
  painter.fillRect(rect(), writingBarColor(t));
  painter.fillRect(QRect(0, height() - 1, width(), 1), t.border);
}

}  // namespace quorvel

#include "moc_plain_toolbar.cpp"
