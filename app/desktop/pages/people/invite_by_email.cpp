/*
 * Builds the card on which a user drafts email addresses and sends project invitations to them.
 * Typed or pasted text becomes entries of `_emails`, and refresh() then rebuilds the chips, the
 * role menu, the send button and the extras from that list and from the members the controller
 * holds. ChipField measures its chips with chipWidthOf() and places them with placeChips(), so
 * those numbers must agree with the layout InviteChip builds. send() posts the addresses that have
 * no problem, and after a success the draft keeps those the answer did not report as sent.
 */
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/people/people_format.h"
#include "desktop/pages/people/people_parts.h"
#include "desktop/pages/people/people_sections.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tab_chain.h"
#include "features/people/people_controller.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

// Sizes shared by measuring, placing and painting. The chip fonts in particular are used both to
// draw a chip and to compute its width, so a size changed in only one of the places would cut the
// text or leave a gap.
struct ChipStyle {
  double addressSize = 12;
  double problemSize = 10;
  double chipHeight = 24;
  double gap = 7;
  double lineGap = 5;
  double minInput = 180;
  int fieldMinHeight = 36;
  int radius = 8;
  int inset = 6;
};
constexpr ChipStyle kChip;

}  // namespace

// Fills rows from left to right and puts the input after the last chip, or on a row of its own
// when less than `minInput` is left. With widths 200 and 150, a width of 400 and a height of 24,
// the chips land at x 0 and 207. The next x is 364, which leaves 36, so the input moves to y 29
// and the total height is 53.
ChipPlacement placeChips(const QList<double>& chipWidths, double width, double chipHeight) {
  ChipPlacement placement;
  double x = 0;
  double y = 0;
  for (const double w : chipWidths) {
    // The test for x > 0 keeps a chip wider than the whole row on the current row; wrapping it
    // would only leave an empty row above.
    if (x > 0 && x + w > width) {
      x = 0;
      y += chipHeight + kChip.lineGap;
    }
    placement.chips.append(QPointF(x, y));
    x += w + kChip.gap;
  }
  if (width - x >= kChip.minInput) {
    placement.input = QRectF(x, y, width - x - 1, chipHeight);
  } else {
    // Without chips the input stays on the first row even when the field is narrower than
    // `minInput`.
    y += chipWidths.isEmpty() ? 0 : chipHeight + kChip.lineGap;
    placement.input = QRectF(0, y, width - 1, chipHeight);
  }
  placement.height = y + chipHeight;
  return placement;
}

// Adds up the parts of InviteChip's row: 9 for the left margin, 7 before the problem text, then 7
// before the button, 18 for the button, 4 for the right margin and 2 to spare. An address 100 wide
// without a problem gives 140. Any change to the margins or spacing in InviteChip has to be
// repeated here.
double chipWidthOf(const QFontMetricsF& address, const QFontMetricsF& problem, const QString& email,
                   std::optional<DraftProblem> problemOf) {
  double width = address.horizontalAdvance(email) + 9;
  if (problemOf)
    width += problem.horizontalAdvance((QStringLiteral("· ") + draftProblemLabel(*problemOf)).toUpper()) + 7;
  return width + 7 + 18 + 4 + 2;
}

// One address of the draft; marked in the danger tones when it has a problem.
class InviteChip final : public KitWidget {
 public:
  InviteChip(const QString& email, std::optional<DraftProblem> problem, std::function<void()> onRemove)
      : _problem(problem) {
    setObjectName(QStringLiteral("inviteChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 4, 0);
    row->setSpacing(0);
    const bool danger = problem.has_value();
    row->addWidget(new TextLabel(email, [danger](const QuorvelType& t) {
      return t.sans(kChip.addressSize, {.colour = danger ? t.tokens().danger : t.tokens().ink});
    }));
    if (problem) {
      row->addSpacing(7);
      row->addWidget(peopleMono((QStringLiteral("· ") + draftProblemLabel(*problem)).toUpper(),
                                kChip.problemSize, &QuorvelTokens::danger, 600));
      setToolTip(plainToolTip(draftProblemLabel(*problem)));
    }
    row->addSpacing(7);
    auto* remove = new DIconButton(icons::x, QStringLiteral("Remove ") + email, std::move(onRemove));
    remove->setButtonSize(18);
    remove->setIconSize(12);
    row->addWidget(remove);
    setFixedHeight(int(kChip.chipHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    painter.setPen(QPen(_problem ? t.dangerBorder : t.border, 1));
    painter.setBrush(_problem ? t.dangerTint : t.fill);
    // The half pixel inset keeps the 1 pixel outline wholly inside the widget, where it would
    // otherwise be clipped at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kChip.radius, kChip.radius);
  }

 private:
  std::optional<DraftProblem> _problem;
};

// The box of chips with the input after them; chips are laid out by their
// measured widths, so the input's place is known without a layout pass.
class ChipField final : public KitWidget {
 public:
  explicit ChipField(QWidget* parent = nullptr) : KitWidget(parent) {
    _input = new QLineEdit(this);
    _input->setFrame(false);
    _input->setObjectName(QStringLiteral("inviteInput"));
    _input->setAccessibleName(QStringLiteral("Email addresses to invite"));
    _input->setPlaceholderText(QStringLiteral("ada.lovelace@university.edu"));
    _input->setAttribute(Qt::WA_MacShowFocusRect, false);
    _input->setStyleSheet(QStringLiteral("background: transparent;"));
    // The field paints the focus ring itself, so it has to watch the focus of the input, which is
    // a separate widget.
    _input->installEventFilter(this);
    setMinimumHeight(kChip.fieldMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  [[nodiscard]] QLineEdit* input() const { return _input; }

  // Replaces all chips. `problemOf` is called only before this returns, so it may refer to the
  // caller's locals; `onRemove` is copied into every chip and must stay valid for as long as the
  // chips do.
  void setChips(const QStringList& emails,
                const std::function<std::optional<DraftProblem>(const QString&)>& problemOf,
                const std::function<void(const QString&)>& onRemove) {
    // The old chips are retired, not deleted on the spot, because the remove button of one of them
    // may be what led here.
    for (QWidget* chip : _chips) retireWidget(chip, _input);
    _chips.clear();
    _widths.clear();
    // These must be the fonts the chip draws with, as the widths measured from them fix the chip's
    // geometry.
    QFont addressFont = QuorvelType::of(this).sans(kChip.addressSize).font();
    QFont problemFont = QuorvelType::of(this).mono(kChip.problemSize, {.weight = 600}).font();
    const QFontMetricsF address(addressFont);
    const QFontMetricsF problem(problemFont);
    for (const QString& email : emails) {
      const std::optional<DraftProblem> mark = problemOf(email);
      auto* chip = new InviteChip(email, mark, [onRemove, email] { onRemove(email); });
      chip->setParent(this);
      chip->show();
      _chips.append(chip);
      // `_chips` and `_widths` grow together; place() uses one index for both.
      _widths.append(chipWidthOf(address, problem, email, mark));
    }
    _input->setPlaceholderText(emails.isEmpty() ? QStringLiteral("ada.lovelace@university.edu")
                                                : QStringLiteral("Add another…"));
    place();
    // A different set of chips may need another number of rows, so the parent layout has to ask
    // for the height again.
    updateGeometry();
  }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  // Runs the same placement as place() for a width that is only proposed, so the height the layout
  // grants fits the rows that will be drawn. The inset is taken off the width on both sides and
  // added back to the height.
  [[nodiscard]] int heightForWidth(int width) const override {
    return std::max(kChip.fieldMinHeight,
                    int(std::ceil(placeChips(_widths, width - 2 * kChip.inset).height)) + 2 * kChip.inset);
  }
  [[nodiscard]] QSize sizeHint() const override { return {400, heightForWidth(400)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  // The box looks like one text field, so a click beside the input must also put the cursor into
  // it.
  void mousePressEvent(QMouseEvent*) override { _input->setFocus(Qt::MouseFocusReason); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
      update();
    return KitWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const bool focused = _input->hasFocus();
    // The focus ring is 3 wide and centred on this box, so an inset of 1.5 lets it reach exactly
    // to the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (focused) {
      QColor ring = t.focusRing;
      ring.setAlphaF(0.12);
      painter.setPen(QPen(ring, 3));
      painter.drawRoundedRect(box, kChip.radius, kChip.radius);
    }
    painter.setPen(QPen(focused ? t.focusRing : t.border, 1));
    // The filled box is painted after the ring and covers its inner half, leaving the outer half
    // as a halo.
    painter.setBrush(t.surface);
    painter.drawRoundedRect(box, kChip.radius, kChip.radius);
  }

 private:
  // placeChips() works in coordinates inside the inset, so every result is shifted by it. Widths
  // are rounded up so that a fraction of a pixel does not cut a chip's text.
  void place() {
    const double width = this->width() - 2 * kChip.inset;
    const ChipPlacement placement = placeChips(_widths, width);
    for (qsizetype i = 0; i < _chips.size(); ++i) {
      const QPointF at = placement.chips[i] + QPointF(kChip.inset, kChip.inset);
      _chips[i]->setGeometry(QRect(at.toPoint(), QSize(int(std::ceil(_widths[i])), int(kChip.chipHeight))));
    }
    _input->setGeometry(placement.input.translated(kChip.inset, kChip.inset).toRect());
  }

  QLineEdit* _input;
  QList<QWidget*> _chips;
  QList<double> _widths;
};

InviteByEmailSection::InviteByEmailSection(DesktopServices& services, PeopleController& people,
                                           QWidget* parent)
    : QWidget(parent), _services(services), _people(&people) {
  setObjectName(QStringLiteral("inviteByEmail"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(kPeopleSection.rowInsetH, kPeopleSection.rowInsetV, kPeopleSection.rowInsetH,
                             kPeopleSection.rowInsetV);
  column->setSpacing(10);
  _field = new ChipField;
  // textEdited reports only the user's edits, so the setText() and clear() calls in this class do
  // not come back into onChanged().
  connect(_field->input(), &QLineEdit::textEdited, this, &InviteByEmailSection::onChanged);
  // This second filter on the input is installed after ChipField's own, and Qt asks the latest one
  // first. Keys swallowed here never reach the field's filter, while focus events are passed on so
  // that its ring is repainted.
  _field->input()->installEventFilter(this);
  auto* hint =
      peopleText(QStringLiteral("Comma or Enter separates addresses. Invitations expire after 14 days."), 12,
                 &QuorvelTokens::inkTertiary);
  auto* fieldColumn = new QWidget;
  auto* fieldLayout = new QVBoxLayout(fieldColumn);
  fieldLayout->setContentsMargins(0, 0, 0, 0);
  fieldLayout->setSpacing(6);
  fieldLayout->addWidget(_field);
  fieldLayout->addWidget(hint);
  _roleButton = new DButton({}, {});
  _roleButton->setVariant(DButtonVariant::secondary);
  _roleButton->setHeight(36);
  _roleButton->setIcon(icons::users);
  _roleButton->setTrailingIcon(icons::chevronDown);
  _roleButton->setObjectName(QStringLiteral("inviteRole"));
  _send = new DButton({}, guardCallback(this, [this] { startDetached(send()); }));
  _send->setIcon(icons::mail);
  _send->setHeight(36);
  _send->setObjectName(QStringLiteral("inviteSend"));
  auto* top = new QWidget;
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(fieldColumn, 1);
  row->addWidget(_roleButton, 0, Qt::AlignTop);
  row->addWidget(_send, 0, Qt::AlignTop);
  column->addWidget(top);
  auto* extras = new QWidget;
  _extras = new QVBoxLayout(extras);
  _extras->setContentsMargins(0, 0, 0, 0);
  _extras->setSpacing(8);
  column->addWidget(extras);
  outer->addWidget(new PeopleSection(QStringLiteral("Invite by email"), body));
  // Comes last because refresh() writes to the field, both buttons and the extras layout.
  refresh();
}

QLineEdit* InviteByEmailSection::input() const { return _field->input(); }

// Empty until the controller has members, so until then no address can be marked as belonging to
// one.
QStringList InviteByEmailSection::memberEmails() const {
  QStringList emails;
  if (_people && _people->members())
    for (const ProjectMemberRow& member : _people->members()->members) emails.append(member.email);
  return emails;
}

// Only pending invitations count; an address whose invitation has any other status can be invited
// again.
QStringList InviteByEmailSection::invitedEmails() const {
  QStringList emails;
  if (_people && _people->members())
    for (const Invitation& invitation : _people->members()->invitations)
      if (invitation.status == QLatin1String("pending")) emails.append(invitation.email);
  return emails;
}

// The user's pick wins. Without one the default is "editor" if it may be assigned, else the last
// assignable role, else "viewer", which also covers the time before the members are loaded. A list
// of "admin" and "viewer" gives "viewer".
QString InviteByEmailSection::role() const {
  if (_role) return *_role;
  const QStringList assignable =
      _people && _people->members() ? _people->members()->assignableRoles : QStringList();
  if (assignable.contains(QStringLiteral("editor"))) return QStringLiteral("editor");
  if (!assignable.isEmpty()) return assignable.last();
  return QStringLiteral("viewer");
}

// Judged afresh on each call against the current members and invitations, so an address can drop
// out of the sendable ones while it stays in the draft.
QStringList InviteByEmailSection::sendable() const {
  const QStringList members = memberEmails();
  const QStringList invited = invitedEmails();
  QStringList out;
  for (const QString& email : _emails)
    if (!draftProblem(email, members, invited)) out.append(email);
  return out;
}

// Brings everything shown in line with the draft and the controller. Whatever changes `_emails`,
// the role or the sending state has to call this afterwards, as the parts keep no link to that
// state themselves.
void InviteByEmailSection::refresh() {
  if (!_people) return;
  const QStringList members = memberEmails();
  const QStringList invited = invitedEmails();
  _field->setChips(
      _emails, [&](const QString& email) { return draftProblem(email, members, invited); },
      guardCallback(this, [this](const QString& email) { removeChip(email); }));
  const QString current = role();
  _roleButton->setLabel(roleTitle(current));
  delete _roleMenu;
  _roleMenu =
      new RolePickerMenu(current, _people->members() ? _people->members()->assignableRoles : QStringList(),
                         guardCallback(this,
                                       [this](const QString& picked) {
                                         _role = picked;
                                         refresh();
                                       }),
                         {}, {}, 296, this);
  QPointer<DButton> anchor(_roleButton);
  RolePickerMenu* menu = _roleMenu;
  // The handler holds a plain pointer to the menu just made. Since each refresh deletes the
  // previous menu, the handler has to be replaced in the same pass.
  _roleButton->setOnPressed([menu, anchor] {
    if (anchor) menu->toggle(anchor);
  });
  const qsizetype count = sendable().size();
  _send->setLabel(inviteSendLabel(count));
  _send->setBusy(_people->inviting());
  // The button gets an action only when something can be sent and no invitation is under way,
  // which keeps a second press from sending the draft twice.
  _send->setOnPressed(count >= 1 && !_people->inviting()
                          ? Action(guardCallback(this, [this] { startDetached(send()); }))
                          : Action());
  rebuildExtras();
}

// Rebuilds what stands below the field: the note or the link that opens it, the summary, and the
// controller's notice. The note needs at least one address and the summary at least one sendable
// address, while the notice shows even with an empty draft.
void InviteByEmailSection::rebuildExtras() {
  // The note field is about to be retired, so its text is saved first and put into the new field
  // below.
  if (_note) _noteText = _note->text();
  _note = nullptr;
  while (QLayoutItem* item = _extras->takeAt(0)) {
    retireWidget(item->widget(), this);
    // takeAt() hands over the layout item, and deleting that item does not delete its widget, so
    // the two are disposed of separately.
    delete item;
  }
  const qsizetype count = sendable().size();
  if (!_emails.isEmpty()) {
    if (_noteOpen) {
      DTextField::Options options;
      options.hint = QStringLiteral("What they are being invited to help with.");
      options.semanticLabel = QStringLiteral("A note to go with the invitation");
      options.maxLines = 3;
      options.minLines = 3;
      options.maxLength = 1000;
      _note = new DTextField(options);
      _note->setObjectName(QStringLiteral("inviteNote"));
      _note->setText(_noteText);
      auto* remove = new DLink(QStringLiteral("Remove"), guardCallback(this, [this] { setNoteOpen(false); }));
      auto* header = new QWidget;
      auto* row = new QHBoxLayout(header);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(peopleText(QStringLiteral("Note"), 12, &QuorvelTokens::inkSecondary, 600));
      row->addStretch(1);
      row->addWidget(remove);
      _extras->addWidget(header);
      _extras->addWidget(_note);
    } else {
      auto* open = new DLink(QStringLiteral("Add a note to the invitation"),
                             guardCallback(this, [this] { setNoteOpen(true); }));
      open->setIcon(icons::plus);
      open->setObjectName(QStringLiteral("inviteAddNote"));
      _extras->addWidget(open, 0, Qt::AlignLeft);
    }
    if (count >= 1) {
      auto* summary =
          peopleText(inviteDraftSummary(count, roleTitle(role())), 12, &QuorvelTokens::inkSecondary);
      summary->setObjectName(QStringLiteral("inviteSummary"));
      _extras->addWidget(summary);
    }
  }
  if (_people && _people->inviteNotice()) {
    auto* notice = new PeopleChip(*_people->inviteNotice(), PeopleTone::warning);
    notice->setObjectName(QStringLiteral("inviteNotice"));
    _extras->addWidget(notice);
  }
}

// Saves the text before the field goes, so closing the note and opening it again brings the text
// back. While it is closed, send() leaves the note out.
void InviteByEmailSection::setNoteOpen(bool open) {
  if (_note) _noteText = _note->text();
  _noteOpen = open;
  rebuildExtras();
}

void InviteByEmailSection::setNoteText(const QString& text) {
  // The same limit as the field's maxLength, applied here too because the text may be set while no
  // field exists.
  _noteText = text.left(1000);
  if (_note) _note->setText(_noteText);
}

// Turns the whole input text into addresses and tells whether there was any; eventFilter() uses
// the answer to decide if a key was consumed.
bool InviteByEmailSection::commit(const QString& text) {
  if (text.trimmed().isEmpty()) return false;
  _emails = addEmails(_emails, text);
  // Cleared before refresh(), so if rebuilding moves the focus, the commit on focus loss finds
  // nothing left to add.
  _field->input()->clear();
  refresh();
  return true;
}

void InviteByEmailSection::removeChip(const QString& email) {
  _emails.removeAll(email);
  refresh();
}

void InviteByEmailSection::onChanged(const QString& text) {
  static const QRegularExpression separator(QStringLiteral("[,;\\s]"));
  static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
  if (text.contains(separator) && text.trimmed().contains(u'@')) {
    QStringList pieces = text.split(separators);
    // The piece after the last separator may still be being typed, so it goes back into the input
    // instead of the draft.
    const QString last = pieces.takeLast();
    _emails = addEmails(_emails, pieces.join(u','));
    _field->input()->setText(last);
    _field->input()->setCursorPosition(int(last.size()));
    refresh();
  }
}

bool InviteByEmailSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field->input()) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const int code = key->key();
      if (code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Tab) {
        const bool made = commit(_field->input()->text());
        if (made) return true;
        // With nothing to commit, Tab goes on to move the focus as usual, while Enter is
        // swallowed.
        return code != Qt::Key_Tab;
      }
      // Backspace removes a whole address only when the input is already empty; otherwise it edits
      // the text as usual.
      if (code == Qt::Key_Backspace && _field->input()->text().isEmpty() && !_emails.isEmpty()) {
        _emails.removeLast();
        refresh();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the field any other way, such as by a click or Shift+Tab, also keeps what was
      // typed. The event itself is not consumed.
      commit(_field->input()->text());
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Works in two halves around the wait for the server. Everything needed from the card is read
// before it, and after it the card may be gone, so members are used again only once `guard` has
// been checked.
QCoro::Task<> InviteByEmailSection::send() {
  const QStringList addresses = sendable();
  if (addresses.isEmpty() || !_people) co_return;
  const OwnerGuard guard(this);
  if (_note) _noteText = _note->text();
  const QString trimmed = _noteText.trimmed();
  const std::optional<QString> message =
      _noteOpen && !trimmed.isEmpty() ? std::optional<QString>(trimmed) : std::nullopt;
  // Copied to a local so that the toasts can be reached after the wait without going through
  // `this`.
  DesktopServices* services = &_services;
  // The busy button lets the focus go; a keyboard user gets it back where
  // the next step is: the address field after a send, the button after a
  // refusal.
  const std::optional<QString> focused = focusWithin(this, this);
  auto inviting = _people->invite(addresses, message, role());
  // A QCoro task starts running when it is called, so this refresh already sees the state invite()
  // has set, and the task is awaited only afterwards.
  refresh();
  const Outcome<InviteResponse> answer = co_await capture(std::move(inviting));
  if (!answer) {
    // Shown even when the card went meanwhile; the draft stays for another try.
    services->toasts().error(apiErrorMessage(answer.error()));
    if (guard) {
      refresh();
      refocusWithin(this, focused);
    }
    co_return;
  }
  // Told even when the card went meanwhile, as a failure is.
  const QList<QString> sent = answer.value().sent();
  if (sent.isEmpty()) {
    services->toasts().show(QStringLiteral("Nobody new was invited"));
  } else if (sent.size() == 1) {
    services->toasts().show(QStringLiteral("Invitation sent"));
  } else {
    services->toasts().show(QString::number(sent.size()) + QStringLiteral(" invitations sent"));
  }
  if (!guard) co_return;
  if (focused) refocusWithin(this, QStringLiteral("inviteInput"));
  _emails.removeIf([&](const QString& email) { return sent.contains(email.toLower()); });
  if (!sent.isEmpty()) {
    _noteText.clear();
    _noteOpen = false;
  }
  refresh();
}

}  // namespace quorvel
