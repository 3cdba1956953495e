#include "desktop/pages/library/selection_bar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/library/library_tag_picker.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "widgets/text_label.h"

namespace quorvel {

bool selectionAllPicked(const SelectionBarInput& input) {
  return input.total >= 1 && input.total == input.picked;
}

QString selectionStatusText(const SelectionBarInput& input) {
  if (input.selectingAll) return QStringLiteral("SELECTING ALL…");
  if (input.picked == 0) return QStringLiteral("NONE SELECTED");
  return QString::number(input.picked) +
         (input.picked == 1 ? QStringLiteral(" PAPER") : QStringLiteral(" PAPERS")) +
         QStringLiteral(" SELECTED");
}

QString selectionCompareTooltip(qsizetype picked) {
  if (picked < 2) return QStringLiteral("Select two or more papers to compare");
  if (picked > 20) return QStringLiteral("Compare supports up to 20 papers");
  return QStringLiteral("Compare the ") + QString::number(picked) + QStringLiteral(" selected papers");
}

QString selectAllLabel(const SelectionBarInput& input) {
  if (input.selectingAll) return QStringLiteral("Selecting…");
  return selectionAllPicked(input) ? QStringLiteral("Clear") : QStringLiteral("Select all");
}

namespace {

DIconButton* iconButton(const Icon& icon, const QString& tip, bool enabled, std::function<void()> action,
                        QWidget* parent) {
  auto* button = new DIconButton(icon, tip, enabled ? Action(std::move(action)) : Action(), parent);
  button->setButtonSize(30);
  button->setIconSize(16);
  button->setAccessibleName(tip);
  return button;
}

QWidget* rule(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedSize(1, 20);
  line->setObjectName(QStringLiteral("selectionBarRule"));
  return line;
}

}  // namespace

LibrarySelectionBar::LibrarySelectionBar(const SelectionBarInput& input, const SelectionBarHandlers& h,
                                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("selection-bar"));
  setAccessibleName(QStringLiteral("Selection"));
  const bool busy = input.picked == 0 || input.selectingAll;
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 9, 12, 9);
  layout->setSpacing(9);
  auto* all =
      new DButton(selectAllLabel(input),
                  !input.selectingAll && input.total != 0 ? Action(h.selectAllOrClear) : Action(), this);
  all->setVariant(DButtonVariant::ghost);
  all->setIcon(selectionAllPicked(input) ? icons::x : icons::listChecks);
  layout->addWidget(all);
  auto* status = new TextLabel(selectionStatusText(input), {}, this);
  status->setToolTip(plainToolTip(selectionStatusText(input)));
  status->setMinimumWidth(40);
  status->setMaximumWidth(150);
  layout->addWidget(status);
  if (input.canEdit) {
    layout->addWidget(iconButton(icons::folderInput, QStringLiteral("Move to folder"), !busy, h.move, this));
    auto* tag = iconButton(icons::tag, QStringLiteral("Add tag"), !busy, {}, this);
    if (!busy) {
      const QPointer<DIconButton> anchor(tag);
      const QList<TagCount> tags = input.tags;
      const auto onTag = h.tag;
      tag->setOnPressed([anchor, tags, onTag] {
        if (!anchor) return;
        // The picker opens over the bar; a picked name closes it first.
        auto run = showDDialog<QString>(anchor, [tags](ModalRoute& route) -> QWidget* {
          const QPointer<ModalRoute> target(&route);
          auto* picker = new LibraryTagPicker(tags, {}, [target](const QString& name) {
            if (target) target->closeWith(name);
          });
          return new DDialog(QStringLiteral("Add a tag"), picker, {}, 240, QMargins(12, 12, 12, 12));
        });
        [](QCoro::Task<std::optional<QString>> task,
           std::function<void(const QString&)> handler) -> QCoro::Task<> {
          const std::optional<QString> name = co_await std::move(task);
          if (name && handler) handler(*name);
        }(std::move(run), onTag);
      });
    }
    layout->addWidget(tag);
  }
  layout->addWidget(
      iconButton(icons::mailOpen, QStringLiteral("Mark selected papers as read"), !busy, h.markRead, this));
  layout->addWidget(
      iconButton(icons::mail, QStringLiteral("Mark selected papers as unread"), !busy, h.markUnread, this));
  if (input.canDelete) {
    auto* remove = iconButton(icons::trash2, QStringLiteral("Delete"), !busy, h.remove, this);
    remove->setColour(ColourRef(&QuorvelTokens::danger));
    layout->addWidget(remove);
  }
  layout->addWidget(
      iconButton(icons::messageSquare, QStringLiteral("Ask about these papers"), !busy, h.ask, this));
  layout->addWidget(rule(this));
  layout->addWidget(iconButton(icons::copy,
                               QStringLiteral("Copy every selected reference in ") + input.styleShort, !busy,
                               h.copyReferences, this));
  if (input.canExport) {
    layout->addWidget(iconButton(icons::download, QStringLiteral("Export annotations from selected papers"),
                                 !busy, h.exportAnnotations, this));
    // Without a send dialog in this build the buttons stay, greyed, and say why.
    layout->addWidget(iconButton(icons::send,
                                 h.sendToNotion ? QStringLiteral("Send selected papers to Notion")
                                                : QStringLiteral("Sending to Notion is not available yet"),
                                 !busy, h.sendToNotion, this));
    layout->addWidget(iconButton(icons::bookOpen,
                                 h.sendToZotero ? QStringLiteral("Send selected papers to Zotero")
                                                : QStringLiteral("Sending to Zotero is not available yet"),
                                 !busy, h.sendToZotero, this));
  }
  if (input.canCompare) {
    const bool comparable = !busy && input.picked >= 2 && input.picked <= 20;
    auto* compare = new DButton(QStringLiteral("Compare"), comparable ? Action(h.compare) : Action(), this);
    compare->setVariant(DButtonVariant::secondary);
    compare->setIcon(icons::gitCompare);
    compare->setTooltip(selectionCompareTooltip(input.picked));
    layout->addWidget(compare);
  }
  auto* cite = new DButton(QStringLiteral("Cite"), !busy ? Action(h.cite) : Action(), this);
  cite->setVariant(DButtonVariant::primary);
  cite->setIcon(icons::quote);
  cite->setTooltip(QStringLiteral("Cite and export the selected papers"));
  layout->addWidget(cite);
  layout->addWidget(rule(this));
  auto* done = new DButton(QStringLiteral("Done"), h.done, this);
  done->setVariant(DButtonVariant::secondary);
  layout->addWidget(done);
  layout->addStretch();
}

void LibrarySelectionBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  painter.fillRect(rect(), t.surface);
  painter.fillRect(QRect(0, 0, width(), 1), t.border);
  for (QWidget* line : findChildren<QWidget*>(QStringLiteral("selectionBarRule"))) {
    painter.fillRect(line->geometry(), t.divider);
  }
}

}  // namespace quorvel
