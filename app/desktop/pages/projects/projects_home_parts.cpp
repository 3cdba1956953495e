/*
 * Builds the invitations panel, with a row for each received invitation, and the card that leads
 * back to a project. A row keeps its own copy of the invitation and of two coroutine handlers; a
 * button press starts run() detached, which locks the row, awaits the handler and unlocks the row
 * if it still exists. The panel hands the same handlers to its rows and draws dividers from their
 * laid-out positions. The resume card opens its project from its surface or its button, and its
 * border colour follows hovering and the theme.
 */
#include "desktop/pages/projects/projects_home_parts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/paint.h"
#include "desktop/pages/projects/project_card.h"
#include "features/projects/projects_home_text.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

struct PartsStyle {
  double radius = 12;
  int panelPadding = 18;
  int rowPaddingV = 14;
  double resumeTile = 56;
  double smallSize = 12;
  double metaSize = 11;
  double textSize = 13;
  double textHeight = 1.45;
  // An invitation row and the panel around the rows.
  int rowSpacing = 16;
  int textSpacing = 4;
  double sentenceSize = 14;
  double sentenceHeight = 1.4;
  int buttonHeight = 32;
  QMargins panelMargins{0, 14, 0, 4};
  int headerBottom = 8;
  int headerSpacing = 8;
  double titleSize = 14;
  // The resume card.
  QMargins resumeMargins{20, 20, 20, 20};
  int resumeSpacing = 18;
  double resumeNameSize = 20;
  int resumeNameWeight = 500;
  int resumeAboutLines = 2;
  double resumeRadius = 14;
};
constexpr PartsStyle kPartsStyle;

// Fits the label callback signature, so it is passed directly for the resume card's detail line
// and also serves as the base for the italic note.
QuorvelTextStyle smallStyle(const QuorvelType& t) {
  return t.sans(kPartsStyle.smallSize, {.colour = t.tokens().inkTertiary});
}

}  // namespace

// ---- Invitations --------------------------------------------------------------------

InvitationRow::InvitationRow(const ReceivedInvitation& invitation, const QDateTime& now, Handler onAccept,
                             Handler onDecline, QWidget* parent)
    : KitWidget(parent),
      _invitation(invitation),
      _onAccept(std::move(onAccept)),
      _onDecline(std::move(onDecline)) {
  setObjectName(QStringLiteral("invitationRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPartsStyle.panelPadding, kPartsStyle.rowPaddingV, kPartsStyle.panelPadding,
                          kPartsStyle.rowPaddingV);
  row->setSpacing(kPartsStyle.rowSpacing);
  auto* text = new QVBoxLayout;
  text->setSpacing(kPartsStyle.textSpacing);
  _sentence = new TextLabel(invitationSentence(invitation), [](const QuorvelType& t) {
    return t.sans(kPartsStyle.sentenceSize, {.colour = t.tokens().ink, .height = kPartsStyle.sentenceHeight});
  });
  text->addWidget(_sentence);
  const QString note = invitationNote(invitation);
  if (!note.isEmpty()) {
    const bool italic = invitation.role != u"owner";
    _note = new TextLabel(note, [italic](const QuorvelType& t) { return smallStyle(t).withItalic(italic); });
    text->addWidget(_note);
  }
  // The label is worked out once against the given time and does not count down. With no expiry
  // _expiry stays null, and expiry() returns an empty string.
  if (invitation.expiresAt) {
    _expiry = new TextLabel(expiresLabel(*invitation.expiresAt, now), [](const QuorvelType& t) {
      return t.mono(kPartsStyle.metaSize, {.colour = t.tokens().inkMeta});
    });
    text->addWidget(_expiry);
  }
  // The labels were made without a parent; joining their layout to the row's makes them children
  // of this widget.
  row->addLayout(text, 1);
  _decline = new DButton(QStringLiteral("Decline"));
  _decline->setVariant(DButtonVariant::ghost);
  _accept = new DButton(QStringLiteral("Accept"));
  _accept->setVariant(DButtonVariant::primary);
  for (DButton* button : {_decline, _accept}) {
    button->setHeight(kPartsStyle.buttonHeight);
    row->addWidget(button, 0, Qt::AlignTop);
  }
  // This call connects the buttons, so it must come after both exist. Without it a press would do
  // nothing.
  setBusy(false, false);
  setAccessibleName(_sentence->text());
}

QString InvitationRow::sentence() const { return _sentence->text(); }
QString InvitationRow::note() const { return _note ? _note->text() : QString(); }
QString InvitationRow::expiry() const { return _expiry ? _expiry->text() : QString(); }

// While busy both buttons lose their callbacks, so a second answer cannot start during the first.
// Only accepting shows the busy look, on Accept; a decline leaves both looking normal but inert.
// Leaving the busy state connects them again.
void InvitationRow::setBusy(bool busy, bool accepting) {
  _busy = busy;
  _accept->setBusy(busy && accepting);
  if (busy) {
    _accept->setOnPressed({});
    _decline->setOnPressed({});
    return;
  }
  _accept->setOnPressed([this] { startDetached(run(true)); });
  _decline->setOnPressed([this] { startDetached(run(false)); });
}

// The handler must not throw, because an exception would leave before the row is unlocked.
QCoro::Task<> InvitationRow::run(bool accept) {
  // This copy and that of the invitation live in the coroutine's frame, so they stay valid if the
  // row is deleted during the await.
  const Handler action = accept ? _onAccept : _onDecline;
  // Checked before locking, so a missing handler leaves the row as it was.
  if (_busy || !action) co_return;
  // Taken before the await and cleared by Qt when the row is destroyed. After the await, members
  // may be reached only through it.
  QPointer<InvitationRow> self(this);
  setBusy(true, accept);
  const ReceivedInvitation invitation = _invitation;
  // The page's handlers catch their own failures.
  co_await action(invitation);
  // The row may be gone when the handler's work ends.
  if (self) self->setBusy(false, false);
}

InvitationsPanel::InvitationsPanel(const QList<ReceivedInvitation>& invitations, const QDateTime& now,
                                   InvitationRow::Handler onAccept, InvitationRow::Handler onDecline,
                                   QWidget* parent)
    : KitWidget(parent) {
  setObjectName(QStringLiteral("invitationsPanel"));
  setAccessibleName(QStringLiteral("Invitations"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPartsStyle.panelMargins);
  // Rows touch each other and the panel has no side margins, so a divider at a row's top edge is
  // the boundary and can run the full width. The rows bring their own padding.
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(kPartsStyle.panelPadding, 0, kPartsStyle.panelPadding, kPartsStyle.headerBottom);
  header->setSpacing(kPartsStyle.headerSpacing);
  auto* title = new TextLabel(QStringLiteral("Invitations"), [](const QuorvelType& t) {
    return t.sans(kPartsStyle.titleSize, {.colour = t.tokens().ink, .weight = QFont::DemiBold});
  });
  title->setAccessibleRole(QAccessible::Heading);
  header->addWidget(title);
  auto* badge = new TextLabel(QString::number(invitations.size()), [](const QuorvelType& t) {
    return t.mono(kPartsStyle.metaSize, {.colour = t.tokens().inkSecondary});
  });
  badge->setObjectName(QStringLiteral("invitationsCount"));
  header->addWidget(badge);
  header->addStretch(1);
  column->addLayout(header);
  for (const ReceivedInvitation& invitation : invitations) {
    // The handlers are copied, not moved, because the next row needs them too.
    auto* row = new InvitationRow(invitation, now, onAccept, onDecline, this);
    column->addWidget(row);
    _rows.append(row);
  }
}

void InvitationsPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPartsStyle.radius, t.surface, t.border);
  // Row geometry is in panel coordinates, as the rows are direct children. The first row gets a
  // line as well, which parts it from the header. Children paint over their parent, so a row with
  // an opaque background would hide its line.
  for (const InvitationRow* row : _rows) {
    painter.fillRect(QRectF(0, row->geometry().top(), width(), 1), t.divider);
  }
}

// ---- Resume card --------------------------------------------------------------------

ResumeCard::ResumeCard(const Project& project, const QDateTime& now, Action onOpen, QWidget* parent)
    : KitWidget(parent), _project(project), _onOpen(std::move(onOpen)) {
  setObjectName(QStringLiteral("resumeCard"));
  setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPartsStyle.resumeMargins);
  auto* row = new QHBoxLayout;
  row->setSpacing(kPartsStyle.resumeSpacing);
  row->addWidget(new ProjectTile(project, kPartsStyle.resumeTile, this), 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(kPartsStyle.textSpacing);
  auto* name = new TextLabel(project.name(), [](const QuorvelType& t) {
    return t.serif(kPartsStyle.resumeNameSize,
                   {.colour = t.tokens().ink, .weight = kPartsStyle.resumeNameWeight});
  });
  name->setWrap(false);
  name->setMaxLines(1);
  text->addWidget(name);
  // Trimmed first, so a description of only spaces adds no empty label and no extra spacing.
  const QString description = project.description().trimmed();
  if (!description.isEmpty()) {
    auto* about = new TextLabel(description, [](const QuorvelType& t) {
      return t.sans(kPartsStyle.textSize,
                    {.colour = t.tokens().inkSecondary, .height = kPartsStyle.textHeight});
    });
    about->setMaxLines(kPartsStyle.resumeAboutLines);
    text->addWidget(about);
  }
  _detail = new TextLabel(papersLabel(project.paperCount()) + QStringLiteral(" · Edited ") +
                              editedLabel(project.updatedAt(), now),
                          smallStyle);
  text->addWidget(_detail);
  row->addLayout(text, 1);
  _open = new DButton(QStringLiteral("Open workspace"), [this] {
    // _onOpen is read at press time and copied, so the callable survives if opening the workspace
    // removes this card.
    const Action open = _onOpen;
    if (open) open();
  });
  _open->setVariant(DButtonVariant::primary);
  _open->setTrailingIcon(icons::arrowRight);
  row->addWidget(_open, 0, Qt::AlignVCenter);
  column->addLayout(row);
  // Gives the border its resting colour without a transition, so the first hover starts from
  // there.
  _border.jumpTo(tokens().border);
}

QString ResumeCard::detailText() const { return _detail->text(); }

QString ResumeCard::accessibleFallbackName() const {
  return QStringLiteral("Pick up where you left off: ") + _project.name();
}

void ResumeCard::mouseReleaseEvent(QMouseEvent* event) {
  // Counts only a left release inside the card; other releases go to the base class.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onOpen) {
    const Action open = _onOpen;
    open();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void ResumeCard::themeChanged() {
  // The border follows the theme at once, as a new theme is no interaction.
  _border.jumpTo(isHovered() ? tokens().borderHeavy : tokens().border);
  update();
}

// Picks the colour by the same rule as themeChanged(), so the two must change together; only the
// way of getting there differs.
void ResumeCard::interactionChanged() {
  animate(_border, isHovered() ? tokens().borderHeavy : tokens().border);
  update();
}

void ResumeCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // An invalid animated colour is replaced by the theme's plain border.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPartsStyle.resumeRadius, t.surface,

           _border.value().isValid() ? _border.value() : t.border);
}

}  // namespace quorvel

#include "moc_projects_home_parts.cpp"
