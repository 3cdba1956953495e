/*
 * Builds a row of bulk-action controls from one input snapshot, wraps it onto as many rows as the
 * width needs, and paints its background and rules. The constructor runs the add steps in visual
 * order, and they append to `_controls`, the list that measuring and placing both read. `arrange`
 * does the line breaking for both jobs: `heightForWidth` runs it without moving anything,
 * `resizeEvent` runs it to set geometry. The input is not kept, so a changed selection needs a new
 * bar.
 */
#include "desktop/pages/library/selection_bar.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/library/library_tag_picker.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The bar's geometry; the flow's gap and padding are the class's own.
struct SelectionBarStyle {
  int buttonSize = 30;
  int iconSize = 16;
  int statusMinWidth = 40;
  int statusMaxWidth = 150;
  QSize rule{1, 20};
  int tagPanelWidth = 240;
  int tagPanelGap = 8;
  // Compare takes two papers at least and twenty at most.
  qsizetype compareMin = 2;
  qsizetype compareMax = 20;
};
// The Compare button's state and its tooltip both read the limits from here, so a changed limit
// reaches both.
constexpr SelectionBarStyle kSelectionBarStyle;

}  // namespace

// An empty view does not count as fully picked: with `total` 0 and `picked` 0 this is false, so
// the button reads "Select all" rather than "Clear".
bool selectionAllPicked(const SelectionBarInput& input) {
  return input.total >= 1 && input.total == input.picked;
}

QString selectionStatusText(const SelectionBarInput& input) {
  // Tested before the count, so a partial number is not shown while the rest is still being
  // picked: `picked` 5 with `selectingAll` gives "SELECTING ALL…", not "5 PAPERS SELECTED".
  if (input.selectingAll) return QStringLiteral("SELECTING ALL…");
  if (input.picked == 0) return QStringLiteral("NONE SELECTED");
  return QString::number(input.picked) +
         (input.picked == 1 ? QStringLiteral(" PAPER") : QStringLiteral(" PAPERS")) +
         QStringLiteral(" SELECTED");
}

QString selectionCompareTooltip(qsizetype picked) {
  // Both bounds are allowed values: 1 gives the first hint, 21 the second, while 2 and 20 fall
  // through to the count.
  if (picked < kSelectionBarStyle.compareMin) return QStringLiteral("Select two or more papers to compare");
  if (picked > kSelectionBarStyle.compareMax) return QStringLiteral("Compare supports up to 20 papers");
  return QStringLiteral("Compare the ") + QString::number(picked) + QStringLiteral(" selected papers");
}

QString selectAllLabel(const SelectionBarInput& input) {
  if (input.selectingAll) return QStringLiteral("Selecting…");
  return selectionAllPicked(input) ? QStringLiteral("Clear") : QStringLiteral("Select all");
}

namespace {

// A disabled button is built with an empty action instead of the handler, so the caller's function
// is not attached to it. The tip doubles as the accessible name, since the button has no text.
DIconButton* iconButton(const Icon& icon, const QString& tip, bool enabled, std::function<void()> action,
                        QWidget* parent) {
  auto* button = new DIconButton(icon, tip, enabled ? Action(std::move(action)) : Action(), parent);
  button->setButtonSize(kSelectionBarStyle.buttonSize);
  button->setIconSize(kSelectionBarStyle.iconSize);
  button->setAccessibleName(tip);
  return button;
}

QWidget* rule(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedSize(kSelectionBarStyle.rule);
  // This name is the rule's only mark: `isRule` tests it when breaking lines and `paintEvent`
  // looks rules up by it. Change it in all three places together.
  line->setObjectName(QStringLiteral("selectionBarRule"));
  return line;
}

}  // namespace

// The order of the calls below is the order on screen. Nothing is placed here; the controls get
// their positions from the first resize event.
LibrarySelectionBar::LibrarySelectionBar(const SelectionBarInput& input, const SelectionBarHandlers& h,
                                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("selection-bar"));
  setAccessibleName(QStringLiteral("Selection"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Nothing picked, or the whole view still being picked: the actions wait.
  const bool busy = input.picked == 0 || input.selectingAll;
  addStatus(input, h);
  addEdits(input, h, busy);
  add(rule(this));
  addExports(input, h, busy);
  addFinish(input, h, busy);
}

void LibrarySelectionBar::addStatus(const SelectionBarInput& input, const SelectionBarHandlers& h) {
  // One handler serves both "Select all" and "Clear", and it is not told which label was showing,
  // so it has to work that out from its own state. With nothing in the view, or while selecting
  // all, the button has no action.
  auto* all =
      new DButton(selectAllLabel(input),
                  !input.selectingAll && input.total != 0 ? Action(h.selectAllOrClear) : Action(), this);
  all->setVariant(DButtonVariant::ghost);
  all->setIcon(selectionAllPicked(input) ? icons::x : icons::listChecks);
  add(all);
  auto* status = new TextLabel(selectionStatusText(input), {}, this);
  // The label is cut to one line of limited width, so the tooltip carries the whole text.
  status->setToolTip(plainToolTip(selectionStatusText(input)));
  status->setMinimumWidth(kSelectionBarStyle.statusMinWidth);
  status->setMaximumWidth(kSelectionBarStyle.statusMaxWidth);
  status->setWrap(false);
  status->setMaxLines(1);
  add(status);
}

// Two kinds of restriction meet here: a missing permission leaves the control out altogether,
// while `busy` keeps it in place without its action, so the row does not change shape as papers
// are picked.
void LibrarySelectionBar::addEdits(const SelectionBarInput& input, const SelectionBarHandlers& h, bool busy) {
  if (input.canEdit) {
    add(iconButton(icons::folderInput, QStringLiteral("Move to folder"), !busy, h.move, this));
    auto* tag = iconButton(icons::tag, QStringLiteral("Add tag"), !busy, {}, this);
    // The tag button was created without an action; its press handler comes from this call, and
    // while busy it gets none.
    if (!busy) attachTagPicker(tag, input.tags, h.tag);
    add(tag);
  }
  add(iconButton(icons::mailOpen, QStringLiteral("Mark selected papers as read"), !busy, h.markRead, this));
  add(iconButton(icons::mail, QStringLiteral("Mark selected papers as unread"), !busy, h.markUnread, this));
  if (input.canDelete) {
    auto* remove = iconButton(icons::trash2, QStringLiteral("Delete"), !busy, h.remove, this);
    remove->setColour(ColourRef(&QuorvelTokens::danger));
    add(remove);
  }
  add(iconButton(icons::messageSquare, QStringLiteral("Ask about these papers"), !busy, h.ask, this));
}

// The tag button opens the tag picker above it.
void LibrarySelectionBar::attachTagPicker(DIconButton* tag, const QList<TagCount>& tags,
                                          const std::function<void(const QString&)>& onTag) {
  ChromePopoverOptions options;
  options.width = kSelectionBarStyle.tagPanelWidth;
  options.alignEnd = true;
  options.openAbove = true;
  options.gap = kSelectionBarStyle.tagPanelGap;
  options.semanticLabel = QStringLiteral("Add a tag");
  // The builder runs when the panel is needed, after this method has returned, so it holds its own
  // copies of the tags and the handler rather than the references passed in.
  _tagPopover = new ChromePopover(
      tag,
      [tags, onTag](QWidget* panel, std::function<void()> close) -> QWidget* {
        return new LibraryTagPicker(
            tags, {},
            [close, onTag](const QString& name) {
              // Closed first, so the action's own dialogs open over the page.
              close();
              if (onTag) onTag(name);
            },
            panel);
      },
      options, nullptr, this);
  // Guarded pointers, because the press callback may outlive either object; they turn null when
  // the object is destroyed.
  const QPointer<DIconButton> anchor(tag);
  const QPointer<ChromePopover> popover(_tagPopover);
  tag->setOnPressed([anchor, popover] {
    if (!anchor || !popover) return;
    popover->toggle();
    // The same press opens and closes the panel. If it has just closed it, there is no active look
    // to set.
    if (!popover->isOpen()) return;
    // The anchor keeps its active look while its panel shows.
    anchor->setBackground(ColourRef(&QuorvelTokens::fill));
    // The reset hangs on the panel's destruction, not on a particular way of closing it. Using the
    // anchor as context drops the connection if the button goes first.
    QObject::connect(popover->panel(), &QObject::destroyed, anchor, [anchor] {
      if (anchor) anchor->setBackground({});
    });
  });
}

void LibrarySelectionBar::addExports(const SelectionBarInput& input, const SelectionBarHandlers& h,
                                     bool busy) {
  add(iconButton(icons::copy, QStringLiteral("Copy every selected reference in ") + input.styleShort, !busy,
                 h.copyReferences, this));
  // Copying references needs no export right; whatever is added below this return does.
  if (!input.canExport) return;
  add(iconButton(icons::download, QStringLiteral("Export annotations from selected papers"), !busy,
                 h.exportAnnotations, this));
  // Without a send dialog in this build the buttons stay, greyed, and say why.
  add(iconButton(icons::send,
                 h.sendToNotion ? QStringLiteral("Send selected papers to Notion")
                                : QStringLiteral("Sending to Notion is not available yet"),
                 !busy, h.sendToNotion, this));
  add(iconButton(icons::bookOpen,
                 h.sendToZotero ? QStringLiteral("Send selected papers to Zotero")
                                : QStringLiteral("Sending to Zotero is not available yet"),
                 !busy, h.sendToZotero, this));
}

void LibrarySelectionBar::addFinish(const SelectionBarInput& input, const SelectionBarHandlers& h,
                                    bool busy) {
  if (input.canCompare) {
    // With `picked` at 1 or 21 the button stays visible without an action, and the tooltip gives
    // the reason.
    const bool comparable = !busy && input.picked >= kSelectionBarStyle.compareMin &&
                            input.picked <= kSelectionBarStyle.compareMax;
    auto* compare = new DButton(QStringLiteral("Compare"), comparable ? Action(h.compare) : Action(), this);
    compare->setVariant(DButtonVariant::secondary);
    compare->setIcon(icons::gitCompare);
    compare->setTooltip(selectionCompareTooltip(input.picked));
    add(compare);
  }
  auto* cite = new DButton(QStringLiteral("Cite"), !busy ? Action(h.cite) : Action(), this);
  cite->setVariant(DButtonVariant::primary);
  cite->setIcon(icons::quote);
  cite->setTooltip(QStringLiteral("Cite and export the selected papers"));
  add(cite);
  add(rule(this));
  // Not tied to `busy`, so selection mode can be left with nothing picked or while selecting all.
  auto* done = new DButton(QStringLiteral("Done"), h.done, this);
  done->setVariant(DButtonVariant::secondary);
  add(done);
}

void LibrarySelectionBar::add(QWidget* control) { _controls.append(control); }

int LibrarySelectionBar::naturalWidth(const QWidget* control) {
  // A rule is a plain widget whose size hint is invalid (-1), so its fixed width of 1 comes from
  // the lower bound. The status label is held the same way: a hint of 180 becomes 150.
  // `std::clamp` requires the minimum not to exceed the maximum, so keep a new control's bounds in
  // that order.
  return std::clamp(control->sizeHint().width(), control->minimumWidth(), control->maximumWidth());
}

namespace {

bool isRule(const QWidget* control) { return control->objectName() == QLatin1String("selectionBarRule"); }

}  // namespace

// Although const, it moves the child widgets when `apply` is set. Measuring and placing share the
// same breaks, so the height reported for a width is the height used at it. Two rows of height 30
// give 9 + 30 + 9 + 30 + 9 = 87; no controls give just the padding, 18.
int LibrarySelectionBar::arrange(int width, bool apply) const {
  const int inner = std::max(0, width - kPadding.left() - kPadding.right());
  // Lines first; a rule that would open or close a line separates nothing
  // and is left out.
  QList<QList<QWidget*>> lines(1);
  int x = 0;
  for (QWidget* control : _controls) {
    const int w = naturalWidth(control);
    // A reference into `lines`, which appending may invalidate; both branches that append
    // therefore continue without using it again.
    QList<QWidget*>& line = lines.last();
    if (line.isEmpty() && isRule(control)) continue;
    // `x` already includes the gap after the previous control. At width 300 `inner` is 276:
    // controls of 120, 100 and 30 end at 268 and fit, leaving `x` at 277, so a further one of 30
    // wraps.
    if (!line.isEmpty() && x + w > inner) {
      while (!lines.last().isEmpty() && isRule(lines.last().last())) lines.last().removeLast();
      // A rule that does not fit is dropped, but the line still breaks there: the next control
      // starts the fresh line.
      if (isRule(control)) {
        lines.append(QList<QWidget*>());
        x = 0;
        continue;
      }
      lines.append({control});
      x = w + kGap;
      continue;
    }
    line.append(control);
    x += w + kGap;
  }
  while (!lines.last().isEmpty() && isRule(lines.last().last())) lines.last().removeLast();
  if (apply) {
    for (QWidget* control : _controls) control->setGeometry(QRect());
  }
  int y = kPadding.top();
  bool first = true;
  for (const QList<QWidget*>& line : lines) {
    // A rule that overflowed as the last control leaves an empty line behind, which must add
    // neither height nor gap.
    if (line.isEmpty()) continue;
    if (!first) y += kGap;
    first = false;
    int height = 0;
    for (const QWidget* control : line) height = std::max(height, control->sizeHint().height());
    if (apply) {
      int lx = kPadding.left();
      for (QWidget* control : line) {
        // A control wider than the bar ends up alone on its line and is asked to take the inner
        // width instead.
        const int w = std::min(naturalWidth(control), inner);
        const int h = control->sizeHint().height();
        control->setGeometry(lx, y + (height - h) / 2, w, h);
        lx += w + kGap;
      }
    }
    y += height;
  }
  return y + kPadding.bottom();
}

QSize LibrarySelectionBar::sizeHint() const {
  int width = kPadding.left() + kPadding.right();
  for (const QWidget* control : _controls) width += naturalWidth(control) + kGap;
  // The loop adds a gap after each control, the last included, so one is taken off: widths 100, 30
  // and 60 give 24 + 190 + 27 - 9 = 232.
  width -= _controls.isEmpty() ? 0 : kGap;
  return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize LibrarySelectionBar::minimumSizeHint() const {
  int widest = 0;
  for (const QWidget* control : _controls) widest = std::max(widest, naturalWidth(control));
  const int width = widest + kPadding.left() + kPadding.right();
  // Measured at the full one-row width, where nothing wraps, so this is the height of a single row
  // even though the width fits just the widest control.
  return {width, heightForWidth(sizeHint().width())};
}

void LibrarySelectionBar::resizeEvent(QResizeEvent*) { arrange(width(), true); }

void LibrarySelectionBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  painter.fillRect(rect(), t.surface);
  painter.fillRect(QRect(0, 0, width(), 1), t.border);
  // Rules are plain widgets that draw nothing themselves, so the bar fills their rectangles and
  // the colour shows through.
  for (QWidget* line : findChildren<QWidget*>(QStringLiteral("selectionBarRule"))) {
    painter.fillRect(line->geometry(), t.divider);
  }
}

}  // namespace quorvel

#include "moc_selection_bar.cpp"
