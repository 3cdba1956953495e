/*
 * Builds the tab in two layers: an outer widget that lasts, and a content widget that rebuild()
 * makes afresh from the current inputs. Each linked note becomes a card that computes its three
 * texts once, when constructed, and then only measures and paints them. Presses go outward through
 * the callbacks held in the inputs, while newer state comes back in through setInputs(). The
 * template menu belongs to the outer widget, so it outlives the buttons that are replaced on every
 * rebuild.
 */
#include "desktop/pages/paper_detail/paper_notes_tab.h"
#include "data/async/guard_callback.h"
#include "desktop/pages/paper_detail/paper_widget_retire.h"

#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/paper_text_format.h"
#include "models/paper_note_refs.h"
#include "widgets/display.h"
#include "widgets/markdown_text.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr double kInsetX = 15;
constexpr double kInsetY = 13;
constexpr double kIcon = 15;
constexpr double kArrow = 16;
// Works out to 15 + 15 + 11 = 41, the left edge shared by all three text rows.
constexpr double kTextLeft = kInsetX + kIcon + 11;

// Measuring and painting both take their styles from these three functions. A style changed in
// only one of those places would give a card whose height no longer fits its text.
QuorvelTextStyle titleStyle(const QuorvelType& t) { return t.sans(14, {.weight = 500}); }
QuorvelTextStyle excerptStyle(const QuorvelType& t) {
  return t.readingFont(13, 1.55, t.tokens().inkSecondary);
}
QuorvelTextStyle metaStyle(const QuorvelType& t) {
  return t.sans(12, {.colour = t.tokens().inkMeta, .height = 1.25});
}

}  // namespace

// Waiting takes precedence over the age, and a note with neither shows the folder alone with no
// trailing separator. "All papers" updated 180 seconds before now gives "ALL PAPERS · 3 MIN AGO".
QString noteCardMeta(const QString& folder, const std::optional<QDateTime>& updatedAt, const QDateTime& now,
                     bool waiting) {
  QStringList parts{folder};
  if (waiting)
    parts << QStringLiteral("Waiting to send");
  else if (updatedAt)
    parts << timeAgo(updatedAt, now);
  return parts.join(QStringLiteral(" \u00B7 ")).toUpper();
}

// ---- The card

PaperNoteCard::PaperNoteCard(const PaperNoteSummary& note, const QString& folderLabel, Action onTap,
                             QWidget* parent, bool waiting)
    : KitWidget(parent), _onTap(std::move(onTap)) {
  const QString title = note.title().value_or(QString());
  // Trimming only decides whether the title counts as empty; a title with other text keeps its
  // surrounding spaces.
  _title = title.trimmed().isEmpty() ? QStringLiteral("Untitled note") : title;
  // Receives the title as shown, so an untitled note passes the fallback text here. _title must
  // therefore be set first.
  const QString excerpt = noteExcerptBelowTitle(note.excerpt(), _title);
  _excerpt = excerpt.isEmpty() ? QStringLiteral("Empty note") : excerpt;
  // The age is fixed at this moment. It moves on only when a rebuild makes a new card.
  _meta = noteCardMeta(folderLabel, note.updatedAt(), QDateTime::currentDateTime(), waiting);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Capped at two lines, so a card with a short excerpt comes out lower than one whose excerpt
// wraps.
double PaperNoteCard::excerptHeight(double width) const {
  return measureText(_excerpt, excerptStyle(type()), width, {.maxLines = 2}).height();
}

// Adds up the same rows and gaps that paintEvent() walks through, so the two must change together.
// At width 400 the text gets 400 - 41 - 11 - 16 - 15 = 317; below a width of 123 it stays at the
// 40 minimum.
int PaperNoteCard::heightForWidth(int width) const {
  const double textWidth = std::max(40.0, width - kTextLeft - 11 - kArrow - kInsetX);
  const QuorvelType& t = type();
  return int(std::ceil(kInsetY + titleStyle(t).lineHeight() + 4 + excerptHeight(textWidth) + 9 +
                       metaStyle(t).lineHeight() + kInsetY));
}

QSize PaperNoteCard::sizeHint() const { return {400, heightForWidth(400)}; }

void PaperNoteCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType& ty = type();
  // The half-pixel inset keeps the outline inside the widget. Keyboard focus gets the same darker
  // border as hovering.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, t.surface,
           isHovered() || hasFocus() ? t.inkFaint : t.border);
  const QPixmap note = iconPixmap(icons::stickyNote, kIcon, t.inkMeta, devicePixelRatioF());
  // The pixmap's full rect is the source and the 15-unit square the target, so the icon keeps its
  // size whatever the screen's pixel ratio.
  painter.drawPixmap(QRectF(kInsetX, kInsetY + 2, kIcon, kIcon), note, note.rect());
  const QPixmap arrow = iconPixmap(icons::arrowRight, kArrow, t.inkFaint, devicePixelRatioF());
  painter.drawPixmap(QRectF(width() - kInsetX - kArrow, kInsetY + 2, kArrow, kArrow), arrow, arrow.rect());
  const double textWidth = std::max(40.0, width() - kTextLeft - 11 - kArrow - kInsetX);
  double y = kInsetY;
  const QuorvelTextStyle title = titleStyle(ty);
  paintText(painter, QRectF(kTextLeft, y, textWidth, title.lineHeight()), _title, title, {.maxLines = 1});
  y += title.lineHeight() + 4;
  const double excerpt = excerptHeight(textWidth);
  paintText(painter, QRectF(kTextLeft, y, textWidth, excerpt), _excerpt, excerptStyle(ty), {.maxLines = 2});
  y += excerpt + 9;
  const QuorvelTextStyle meta = metaStyle(ty);
  paintText(painter, QRectF(kTextLeft, y, textWidth, meta.lineHeight()), _meta, meta, {.maxLines = 1});
}

// Acts on release, and only inside the card, so dragging off before letting go cancels the press.
void PaperNoteCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void PaperNoteCard::keyPressEvent(QKeyEvent* event) {
  // Without a callback these keys fall through to the base class like any other key.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      _onTap) {
    _onTap();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void PaperNoteCard::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction() && _onTap) _onTap();
}

// ---- The tab

PaperNotesTab::PaperNotesTab(PaperNotesTabInputs inputs, QWidget* parent)
    : QWidget(parent),
      _in(std::move(inputs)),
      _menu(std::make_unique<DMenu>(QList<DMenuItem>{}, DMenuOptions{.width = 256})) {
  setObjectName(QStringLiteral("paper-notes-tab"));
  setMaximumWidth(kMaxWidth);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  // rebuild() adds to _column, so the layout has to exist before this call.
  rebuild();
}

PaperNotesTab::~PaperNotesTab() = default;

void PaperNotesTab::setInputs(PaperNotesTabInputs inputs) {
  _in = std::move(inputs);
  // The open menu is refreshed in place; a closed one gets its items when it is next opened.
  if (_menu->isOpen()) _menu->setItems(templateItems());
  rebuild();
}

QList<DMenuItem> PaperNotesTab::templateItems() const {
  QList<DMenuItem> items;
  for (const NoteTemplate& each : _in.templates) {
    DMenuItem item;
    item.label = each.name;
    // The callback and the template are copied into the item, so it still works after setInputs()
    // has replaced _in.
    item.onSelected = [use = _in.onUseTemplate, each] {
      if (use) use(each);
    };
    items << item;
  }
  // The divider appears only below templates. Two templates put the manage entry at index 3, none
  // put it at index 0.
  if (!items.isEmpty()) items << DMenuItem::rule();
  DMenuItem manage;
  manage.label = QStringLiteral("Manage templates\u2026");
  manage.onSelected = _in.onManageTemplates;
  manage.enabled = bool(_in.onManageTemplates);
  items << manage;
  return items;
}

// Searches only the current content, so cards from an earlier rebuild that still await removal are
// not returned.
QList<PaperNoteCard*> PaperNotesTab::cards() const {
  return _content ? _content->findChildren<PaperNoteCard*>() : QList<PaperNoteCard*>();
}

// Replaces everything below the outer layout. The old content goes to retireLater() instead of
// being deleted on the spot, because a callback of one of its own buttons can lead back here. On
// the first call _content is still null.
void PaperNotesTab::rebuild() {
  retireLater(_content);
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* head = new QHBoxLayout;
  head->setSpacing(0);
  auto* words = new QVBoxLayout;
  words->setSpacing(3);
  words->addWidget(new TextLabel(
      QStringLiteral("Notes linking this paper"),
      [](const QuorvelType& t) { return t.sans(14, {.weight = 600}); }, _content));
  auto* lead = new TextLabel(
      QStringLiteral(
          "Notes live in the library alongside papers. Any note that links this paper shows here."),
      [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkMeta, .height = 1.4}); },
      _content);
  lead->setWrap(true);
  words->addWidget(lead);
  head->addLayout(words, 1);
  if (_in.canWrite) {
    head->addSpacing(11);
    auto* create =
        new DButton(QStringLiteral("New linked note"), _in.busy ? Action() : _in.onNewLinkedNote, _content);
    create->setObjectName(QStringLiteral("paper-new-linked-note"));
    create->setVariant(DButtonVariant::secondary);
    create->setIcon(icons::plus);
    create->setHeight(32);
    create->setBusy(_in.busy);
    head->addWidget(create, 0, Qt::AlignTop);
    head->addSpacing(6);
    auto* templates = new DButton({}, {}, _content);
    templates->setObjectName(QStringLiteral("paper-note-templates"));
    templates->setVariant(DButtonVariant::secondary);
    templates->setIcon(icons::fileText);
    templates->setHeight(32);
    templates->setTooltip(QStringLiteral("Start from a template"));
    // While busy no handler is attached, so the menu cannot be opened from here.
    if (!_in.busy) {
      // A rebuild may replace this button, so the handler holds a guarded pointer and does nothing
      // once the button is gone.
      QPointer<DButton> anchor(templates);
      templates->setOnPressed(guardCallback(this, [this, anchor] {
        if (!anchor) return;
        // A second press closes the menu. Opening always fills it from the inputs held at that
        // time.
        if (_menu->isOpen()) {
          _menu->close();
          return;
        }
        _menu->setItems(templateItems());
        _menu->open(anchor);
      }));
    }
    head->addWidget(templates, 0, Qt::AlignTop);
  }
  column->addLayout(head);
  column->addSpacing(15);

  // Notes already known win over the loading flag, so a reload keeps the cards on screen. The
  // spinner needs an empty list that is still loading, and the "none" line an empty list that is
  // not.
  if (_in.linkedNotes.isEmpty() && _in.notesLoading) {
    auto* spinning = new QHBoxLayout;
    spinning->setContentsMargins(24, 24, 24, 24);
    spinning->addStretch(1);
    // Made without a parent; adding the row to the column's layout hands it to _content.
    spinning->addWidget(new DSpinner(16, 2));
    spinning->addStretch(1);
    column->addLayout(spinning);
  } else if (!_in.linkedNotes.isEmpty()) {
    for (qsizetype i = 0; i < _in.linkedNotes.size(); ++i) {
      const PaperNoteSummary& note = _in.linkedNotes.at(i);
      if (i > 0) column->addSpacing(9);
      // The id is copied for the callback, since note refers into _in.linkedNotes, which the next
      // setInputs() replaces.
      const QString id = linkedNoteId(note);
      auto* card = new PaperNoteCard(
          note, _in.folderLabel ? _in.folderLabel(note) : QStringLiteral("All papers"),
          [open = _in.onOpenNote, id] {
            if (open) open(id);
          },
          _content, _in.waiting.contains(id));
      card->setObjectName(QStringLiteral("paper-note-") + id);
      column->addWidget(card);
    }
  } else {
    auto* none = new TextLabel(
        QStringLiteral("No notes link this paper yet."),
        [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkMeta}); }, _content);
    none->setObjectName(QStringLiteral("paper-notes-none"));
    none->setAlignment(Qt::AlignHCenter);
    none->setContentsMargins(0, 29, 0, 29);
    column->addWidget(none);
  }
  _column->addWidget(_content);
}

}  // namespace quorvel

#include "moc_paper_notes_tab.cpp"
