/*
 * Shows a paper's authors as a grid of cards and saves changes to them through the paper's
 * controller. setRecord() stores the recorded authors and redraw() matches cards to them by
 * identity, keeping those that still fit and making the rest anew. An edit runs from a card's
 * input through its onCommit to commitDraft() or changeSaved(), which send the whole author list
 * with one change in it. New authors are drafts with a number of their own, shown after the saved
 * ones and dropped once saved or cancelled. Saves are awaited under an OwnerGuard, because the
 * editor may be gone before they end.
 */
#include "desktop/pages/paper_detail/paper_authors_editor.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/paint.h"
#include "desktop/pages/paper_detail/paper_column_grid.h"
#include "desktop/pages/paper_detail/paper_record_drafts.h"
#include "desktop/pages/paper_detail/paper_record_input.h"
#include "desktop/pages/paper_detail/paper_widget_retire.h"
#include "desktop/widgets/d_button.h"
#include "features/paper/paper_detail_controller.h"
#include "models/record_sections.h"
#include "state/app_host.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr int kAuthorGap = 10;
constexpr int kTileHeight = 82;
constexpr double kAvatar = 32;
// One line of a bare field: the card stays compact.
constexpr double kFieldHeight = 26;

// Has no full stop, as the messages built from it add their own ending.
const QString kNeedsName = QStringLiteral("An author needs a name");
// The drafts of the authors not saved yet, by draft number.
const QString kNewAuthorDraft = QStringLiteral("author-draft-");

// Draft 3 is kept under "author-draft-3/name". The prefix is the same one the constructor asks
// newEntries() for, so a change to it must reach both.
QString newAuthorKey(int draft) { return kNewAuthorDraft + QString::number(draft) + QStringLiteral("/name"); }

// An empty recorded text and a missing one both become missing, so saved() does not hand on empty
// strings.
std::optional<QString> noneWhenEmpty(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

void showError(AppHost& host, const QString& message) {
  AppHost::MessageOptions options;
  options.error = true;
  host.showMessage(message, options);
}

}  // namespace

// --- The editor -----------------------------------------------------------------------------

PaperAuthorsEditor::PaperAuthorsEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("authors-editor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kAuthorGap);
  _grid = new PaperColumnGrid(&PaperAuthorsEditor::columnsFor, kAuthorGap, this);
  _grid->setObjectName(QStringLiteral("authors-grid"));
  column->addWidget(_grid);
  _empty = new TextLabel(
      QStringLiteral("No authors recorded."),
      [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkMeta, .height = 1.45}); },
      this);
  _empty->setObjectName(QStringLiteral("authors-none"));
  column->addWidget(_empty);
  if (_in.canEdit) {
    // Made without a parent; redraw() hands it to the grid as the last cell. It stays null for a
    // reader who may not edit, which redraw() checks.
    _tile = new PaperAddAuthorTile([this] { openDraft(); }, nullptr);
    _tile->setObjectName(QStringLiteral("author-add"));
    // The authors being typed before this editor was made come back.
    if (_in.drafts) {
      _drafts = _in.drafts->newEntries(_in.controller.paper().id(), kNewAuthorDraft);
      // Numbering goes on after the last kept draft, so with 1 and 3 kept the next is 4 and no two
      // drafts share a key. This counts on newEntries() giving the numbers in rising order.
      if (!_drafts.isEmpty()) _nextDraft = _drafts.last() + 1;
    }
  }
  redraw();
}

PaperAuthorsEditor::~PaperAuthorsEditor() = default;

// A column needs 260 pixels and a gap of 10, and adding one gap to the width makes up for the last
// column having none. 529 gives 539 / 270 = 1 column, 530 gives 2, and from 1070 on it is 4. A
// very narrow width would give 0 and is raised to 1.
int PaperAuthorsEditor::columnsFor(int width) { return std::clamp((width + kAuthorGap) / 270, 1, 4); }

QList<PaperAuthorCard*> PaperAuthorsEditor::cards() const { return _cards; }

// The starting point of each save: the controller takes the full list, so a change is made to a
// copy of what is recorded. Drafts are not part of it.
QList<AuthorInput> PaperAuthorsEditor::saved() const {
  QList<AuthorInput> list;
  list.reserve(_authors.size());
  for (const auto& author : _authors)
    list.append({author.name(), noneWhenEmpty(author.affiliation()), noneWhenEmpty(author.role())});
  return list;
}

void PaperAuthorsEditor::setRecord(const PaperRecord& record) {
  _authors = record.authors();
  // Set before redraw(), which reads it to note that a recorded list has been drawn.
  _hasRecord = true;
  redraw();
}

void PaperAuthorsEditor::openDraft() {
  if (!_in.canEdit) return;
  // The number is never given out again by this editor, so a dropped draft's key cannot pass to a
  // later one.
  _drafts.append(_nextDraft++);
  redraw();
}

void PaperAuthorsEditor::dropDraft(int draft) {
  // A draft that is already gone is ignored, so cancelling and removing the same one does no harm.
  if (!_drafts.removeOne(draft)) return;
  // The kept text goes as well; otherwise the next editor of this paper would bring the draft
  // back.
  if (_in.drafts) _in.drafts->drop(_in.controller.paper().id(), newAuthorKey(draft));
  redraw();
}

// A draft number of 0 stands for a saved author, so real drafts must be numbered from 1 up. The
// number decides which callbacks the card gets and under which key its text is kept.
PaperAuthorCard* PaperAuthorsEditor::makeCard(int index, const QString& identity, int draft) {
  QPointer<PaperAuthorsEditor> self(this);
  PaperAuthorCard::Options options{.identity = identity,
                                   .index = index,
                                   .editable = _in.canEdit,
                                   .draft = draft > 0,
                                   .focusName = draft > 0};
  if (draft > 0) {
    // The captures belong to the lambda and not to the coroutine's frame, so they are used before
    // the first co_await and not after it. self is checked because the card may call when the
    // editor has gone.
    options.onCommit = [self, draft](int, QString, QString text) -> QCoro::Task<> {
      if (!self) co_return;
      auto saving = self->commitDraft(draft, std::move(text));
      co_await std::move(saving);
    };
    options.onRemove = guardCallback(this, [this, draft](int) { dropDraft(draft); });
    options.onCancel = guardCallback(this, [this, draft] { dropDraft(draft); });
  } else {
    // The place comes from the card at the time of the commit, not from when the card was made, so
    // it follows later setStored() calls.
    options.onCommit = [self](int at, QString field, QString text) -> QCoro::Task<> {
      if (!self) co_return;
      auto saving = self->changeSaved(at, std::move(field), std::move(text));
      co_await std::move(saving);
    };
    options.onRemove = guardCallback(this, [this](int at) { removeSaved(at); });
    options.onOpenProfile = guardCallback(this, [this](int at) {
      // The list may have become shorter than the place the card still holds.
      if (_in.onOpenAuthor && at < _authors.size()) _in.onOpenAuthor(_authors.at(at));
    });
  }
  auto* card = new PaperAuthorCard(std::move(options), _grid);
  // A saved author's fields keep their text under the card's identity, which
  // holds while the author stays at that place in the same list.
  const qint64 paperId = _in.controller.paper().id();
  if (draft == 0) {
    for (const QString& part :
         {QStringLiteral("name"), QStringLiteral("affiliation"), QStringLiteral("role")}) {
      // A card that cannot be edited has no inputs, so field() gives null and nothing is kept for
      // it.
      if (RecordInput* input = card->field(part))
        keepRecordDraft(_in.drafts, this, paperId, identity + u'/' + part, *input);
    }
  } else if (RecordInput* name = card->field(QStringLiteral("name"))) {
    // A new author keeps its name under its draft number.
    keepRecordDraft(_in.drafts, this, paperId, newAuthorKey(draft), *name);
  }
  return card;
}

void PaperAuthorsEditor::redraw() {
  const int count = int(_authors.size());
  QList<QString> identities;
  // The identity holds the length of the list and the author's position: "author-3-1" is position
  // 1 of three. Adding or removing an author changes the length and thereby every saved author's
  // identity, so text typed for one author cannot turn up under another who moved into the place.
  for (const auto& author : _authors)
    identities.append(QStringLiteral("author-%1-%2").arg(count).arg(author.position()));
  if (_in.canEdit) {
    for (int draft : _drafts) identities.append(QStringLiteral("draft-%1").arg(draft));
  }

  QList<PaperAuthorCard*> next;
  QList<PaperAuthorCard*> retired;
  for (int i = 0; i < identities.size(); ++i) {
    // A card is kept only where the same identity stands at the same index. With three authors and
    // drafts 1 and 2, dropping draft 1 moves "draft-2" from index 4 to 3, so its card is made
    // again.
    PaperAuthorCard* kept =
        i < _cards.size() && _cards.at(i)->identity() == identities.at(i) ? _cards.at(i) : nullptr;
    if (!kept) {
      // Identities from count on were added from _drafts in the same order, so i - count is the
      // draft's index there.
      const int draft = i < count ? 0 : _drafts.at(i - count);
      // A new author's card made again in this editor (it moved up) starts
      // afresh; only the drawings up to the first record take back what an
      // earlier editor of this paper kept.
      if (draft > 0 && _drawn && _in.drafts)
        _in.drafts->drop(_in.controller.paper().id(), newAuthorKey(draft));
      kept = makeCard(i, identities.at(i), draft);
    }
    next.append(kept);
  }
  // Cards that found no place in the new list are set aside here and retired at the end.
  for (PaperAuthorCard* card : _cards)
    if (!next.contains(card)) retired.append(card);
  _cards = next;

  for (int i = 0; i < _cards.size(); ++i) {
    PaperAuthorCard* card = _cards.at(i);
    if (i < count) {
      const RecordAuthor& author = _authors.at(i);
      card->setObjectName(QStringLiteral("author-%1").arg(i));
      // Kept cards get their values again too: a renamed author in a list of the same length keeps
      // the card and receives the new name here.
      card->setStored(i, author.name(), author.affiliation(), author.role());
    } else {
      card->setObjectName(QStringLiteral("draft-%1").arg(_drafts.at(i - count)));
      // A draft gets its place, which sets its tint, and no stored values.
      card->setStored(i, {}, std::nullopt, std::nullopt);
    }
  }
  QList<QWidget*> cells(_cards.begin(), _cards.end());
  if (_tile) cells.append(_tile);
  // The grid gets its new cells before the old cards are retired.
  _grid->setCells(cells);
  // A control of a retired card may be what asked for this redraw.
  for (PaperAuthorCard* card : retired) retireLater(card);
  // Where editing is allowed the add tile stands in the empty grid, so the text is for readers
  // only.
  _empty->setVisible(!_in.canEdit && _authors.isEmpty());
  // Set at the end, so the drawing that brings in the first record still takes back kept drafts;
  // later ones start a remade draft afresh.
  if (_hasRecord) _drawn = true;
}

// Saves a new author by sending the recorded list with this name at its end. Other open drafts are
// left out and stay open.
QCoro::Task<> PaperAuthorsEditor::commitDraft(int draft, QString text) {
  // Trimming is for the test alone; the text is sent as it was typed.
  if (text.trimmed().isEmpty()) {
    showError(_in.host, kNeedsName + QLatin1Char('.'));
    // The exception travels back through onCommit to the input, so a refused name does not look
    // like a finished save.
    throw std::runtime_error(kNeedsName.toStdString());
  }
  const OwnerGuard guard(this);
  QList<AuthorInput> list = saved();
  list.append({text, std::nullopt, std::nullopt});
  auto saving = _in.controller.setAuthors(std::move(list));
  auto outcome = co_await awaitFor(guard, std::move(saving));
  // No outcome means the editor is gone, so no member may be touched from here on.
  if (!outcome) co_return;
  if (!outcome->ok()) std::rethrow_exception(outcome->error());
  // Reached after a successful save only; a failed one leaves the draft's card and its text in
  // place.
  dropDraft(draft);
}

QCoro::Task<> PaperAuthorsEditor::changeSaved(int index, QString field, QString text) {
  if (field == u"name" && text.trimmed().isEmpty()) {
    showError(_in.host, kNeedsName + QStringLiteral(". Use the bin to remove one."));
    throw std::runtime_error(kNeedsName.toStdString());
  }
  QList<AuthorInput> list = saved();
  // The list is read afresh at the commit and may be shorter than when the card was drawn, so the
  // place is checked before it is used.
  if (index < 0 || index >= list.size()) throw std::runtime_error("The author is no longer shown");
  AuthorInput& entry = list[index];
  // Anything that is neither the name nor the affiliation is taken as the role, so a new kind of
  // field needs a branch here.
  if (field == u"name")
    entry.name = text;
  else if (field == u"affiliation")
    entry.affiliation = text;
  else
    entry.role = text;
  const OwnerGuard guard(this);
  auto saving = _in.controller.setAuthors(std::move(list));
  auto outcome = co_await awaitFor(guard, std::move(saving));
  // A failure is passed on to the input that asked; if the editor has gone meanwhile there is
  // nobody to tell and the coroutine just ends.
  if (outcome && !outcome->ok()) std::rethrow_exception(outcome->error());
}

void PaperAuthorsEditor::removeSaved(int index) {
  QList<AuthorInput> list = saved();
  // Returns quietly, unlike changeSaved(), because no input is waiting for a result.
  if (index < 0 || index >= list.size()) return;
  list.removeAt(index);
  // The list is moved into the coroutine, which owns it while the save runs on its own.
  startDetached(sendRemoval(std::move(list)));
}

QCoro::Task<> PaperAuthorsEditor::sendRemoval(QList<AuthorInput> list) {
  // The controller puts the record back and reports a failure itself.
  const OwnerGuard guard(this);
  auto saving = _in.controller.setAuthors(std::move(list));
  co_await awaitFor(guard, std::move(saving));
}

// --- One card -------------------------------------------------------------------------------

PaperAuthorCard::PaperAuthorCard(Options options, QWidget* parent)
    : KitWidget(parent), _options(std::move(options)), _index(_options.index) {
  auto* outer = new QHBoxLayout(this);
  // The left margin is 12 + 32 + 10 = 54, which leaves room for the round badge that paintEvent()
  // draws; the badge is no widget, so the layout does not know of it.
  outer->setContentsMargins(12 + int(kAvatar) + 10, 10, 6, 10);
  outer->setSpacing(6);
  auto* fields = new QVBoxLayout;
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setSpacing(2);
  outer->addLayout(fields, 1);
  auto* tools = new QVBoxLayout;
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(2);
  outer->addLayout(tools);

  // A card has either inputs or labels and never both; setStored() tells the two apart by whether
  // _name is set.
  if (_options.editable)
    addInputs(fields);
  else
    addTexts(fields);
  fields->addStretch(1);
  addTools(tools);
}

// The name, and for a stored author the affiliation and role, as inputs
// that save on commit.
void PaperAuthorCard::addInputs(QVBoxLayout* fields) {
  const QuorvelTokens& t = tokens();
  // Makes the commit handler for one field. The field's name is turned into a QString that the
  // handler holds itself.
  const auto commit = [this](const char* field) {
    const QString name = QString::fromLatin1(field);
    return [this, name](QString text) -> QCoro::Task<> {
      // A copy: the card may go while the save runs.
      const auto onCommit = _options.onCommit;
      if (!onCommit) co_return;
      // _index is read when the commit happens, so a card that has been given another place saves
      // to that one.
      auto saving = onCommit(_index, name, std::move(text));
      co_await std::move(saving);
    };
  };
  // Only a draft passes on onCancel, which drops the draft. A saved author gets an empty function
  // here, so cancelling the edit does not remove anyone.
  _name = new RecordInput({}, commit("name"),
                          {.label = QStringLiteral("Author name"),
                           .onCancel = _options.draft ? _options.onCancel : std::function<void()>(),
                           .hint = QStringLiteral("Author name"),
                           .fontSize = 13,
                           .fontWeight = 600,
                           .minHeight = kFieldHeight,
                           .style = RecordInputStyle::bare,
                           .autofocus = _options.focusName},
                          this);
  fields->addWidget(_name);
  // A draft has its name alone, as commitDraft() sends no affiliation or role. Those inputs appear
  // with the card that is made once the author is recorded.
  if (!_options.draft) {
    _affiliation = new RecordInput({}, commit("affiliation"),
                                   {.label = QStringLiteral("Affiliation"),
                                    .hint = QStringLiteral("Add affiliation"),
                                    .fontSize = 12,
                                    .fontWeight = 400,
                                    .minHeight = kFieldHeight,
                                    .style = RecordInputStyle::bare,
                                    .colour = t.inkSecondary},
                                   this);
    _role =
        new RecordInput({}, commit("role"),
                        {.label = QStringLiteral("Author role"),
                         .hint = QStringLiteral("Add role \u2014 corresponding, equal contribution\u2026"),
                         .mono = true,
                         .fontSize = 11,
                         .fontWeight = 500,
                         .minHeight = kFieldHeight,
                         .style = RecordInputStyle::bare,
                         .colour = t.inkMeta},
                        this);
    fields->addWidget(_affiliation);
    fields->addWidget(_role);
  }
}

void PaperAuthorCard::addTexts(QVBoxLayout* fields) {
  // Labels start empty and are filled by setStored(); each stays on one line, so a long
  // affiliation does not make the card taller.
  const auto line = [this](StyleFn style) {
    auto* label = new TextLabel({}, std::move(style), this);
    label->setWrap(false);
    label->setMaxLines(1);
    return label;
  };
  _nameText = line([](const QuorvelType& ty) { return ty.sans(13, {.height = 1.35, .weight = 600}); });
  _affiliationText =
      line([](const QuorvelType& ty) { return ty.sans(12, {.colour = ty.tokens().inkSecondary}); });
  _roleText = line([](const QuorvelType& ty) {
    return ty.mono(11, {.colour = ty.tokens().inkMeta, .height = 1.4, .weight = 500});
  });
  fields->addWidget(_nameText);
  fields->addWidget(_affiliationText);
  fields->addWidget(_roleText);
}

// Open the profile and, where editable, remove.
void PaperAuthorCard::addTools(QVBoxLayout* tools) {
  // A draft has no place in the record yet, so there is no profile to open.
  if (!_options.draft) {
    auto* profile = new DIconButton(
        icons::chevronRight, QStringLiteral("Open author profile"),
        [this] {
          const auto open = _options.onOpenProfile;
          if (open) open(_index);
        },
        this);
    profile->setObjectName(QStringLiteral("author-profile"));
    tools->addWidget(profile);
  }
  if (_options.editable) {
    auto* remove = new DIconButton(
        icons::trash2, QStringLiteral("Remove author"),
        [this] {
          // Copied first, because removing may redraw the editor and retire this very card while
          // its callback is still running.
          const auto onRemove = _options.onRemove;
          if (onRemove) onRemove(_index);
        },
        this);
    remove->setObjectName(QStringLiteral("author-remove"));
    tools->addWidget(remove);
  }
  tools->addStretch(1);
}

void PaperAuthorCard::setStored(int index, const QString& name, const std::optional<QString>& affiliation,
                                const std::optional<QString>& role) {
  // The place picks the card's tint and is what the callbacks hand to the editor, so it must be
  // current before the next tap or commit.
  _index = index;
  _initials = recordInitials(name);
  if (_name) {
    // A draft's stored name stays empty: what is typed is the draft.
    if (!_options.draft) _name->setValue(name);
    // Drafts have no affiliation or role input, hence the checks. A missing value becomes empty
    // text, which leaves the field's hint to show.
    if (_affiliation) _affiliation->setValue(affiliation.value_or(QString()));
    if (_role) _role->setValue(role.value_or(QString()));
    // The badge of a draft stays empty; it does not follow the name while it is typed.
    if (_options.draft) _initials = recordInitials(QString());
  } else {
    _nameText->setText(name);
    _affiliationText->setText(affiliation.value_or(QString()));
    // A missing or empty line is hidden, so the layout closes the gap it would leave.
    _affiliationText->setVisible(affiliation && !affiliation->isEmpty());
    _roleText->setText(role.value_or(QString()));
    _roleText->setVisible(role && !role->isEmpty());
  }
  // The initials and the tint are painted by the card itself, so a change to them needs a repaint.
  update();
}

// Gives null for an unknown name, for all three on a card that is only read, and for the
// affiliation and role of a draft, so callers must check.
RecordInput* PaperAuthorCard::field(const QString& name) const {
  if (name == u"name") return _name;
  if (name == u"affiliation") return _affiliation;
  if (name == u"role") return _role;
  return nullptr;
}

QStringList PaperAuthorCard::shownLines() const {
  QStringList lines;
  // isHidden() tells whether a line itself was hidden, so the answer does not depend on the card
  // being on screen, as isVisible() would. Inputs are not counted: an editable card gives an empty
  // list.
  for (const TextLabel* label : {_nameText, _affiliationText, _roleText})
    if (label && !label->isHidden()) lines.append(label->text());
  return lines;
}

void PaperAuthorCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const RecordTint tint = recordTint(tokens(), _index);
  // Drawing half a pixel inside the edge puts a one-pixel border on whole pixels, so it looks
  // sharp and is not cut off.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, tint.wash, tint.border);
  // Runs from 12 to 44, and the fields begin 10 further on, at the 54 of the layout's margin. A
  // change here must be made in the constructor too.
  const QRectF avatar(12, 12, kAvatar, kAvatar);
  paintBox(painter, avatar, kAvatar / 2, tint.fill);
  if (!_initials.isEmpty())
    paintText(painter, avatar, _initials, type().sans(12, {.colour = tint.ink, .weight = 600}),
              {.alignment = Qt::AlignCenter, .wrap = false});
}

// --- The add tile ---------------------------------------------------------------------------

PaperAddAuthorTile::PaperAddAuthorTile(std::function<void()> onTap, QWidget* parent)
    : PaperTapTarget(std::move(onTap), parent) {
  setMinimumHeight(kTileHeight);
}

QString PaperAddAuthorTile::accessibleFallbackName() const { return QStringLiteral("Add author"); }

// 260 is also the narrowest column that columnsFor() counts with.
QSize PaperAddAuthorTile::sizeHint() const { return {260, kTileHeight}; }

// No least width, so the tile does not keep a narrow grid from shrinking; the height stays fixed
// from below.
QSize PaperAddAuthorTile::minimumSizeHint() const { return {0, kTileHeight}; }

void PaperAddAuthorTile::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool hover = isHovered();
  // The hover fill goes first so that the dashed border lies on top of it.
  if (hover) paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, t.rowHover);
  // The colour is named as a member of the tokens and not as a value; paint() looks it up in the t
  // it is given.
  DashedBorderPainter border{.colour = hover ? &QuorvelTokens::inkTertiary : &QuorvelTokens::borderHeavy,
                             .radius = 10,
                             .strokeWidth = 1,
                             .dash = 5,
                             .gap = 4};
  border.paint(painter, QSizeF(size()), t);
  const QColor ink = hover ? t.ink : t.inkTertiary;
  const QuorvelTextStyle style = type().sans(13, {.colour = ink, .weight = 500});
  const QString label = QStringLiteral("Add author");
  const double textW = textWidth(label, style);
  // The icon, a gap of 6 and the label are centred as one group. For a label 60 wide in a tile of
  // 260, the total is 80, the icon starts at 90 and the label at 110.
  const double total = 14 + 6 + textW;
  const double x = (width() - total) / 2;
  paintIcon(painter, QRectF(x, (height() - 14) / 2.0, 14, 14), icons::plus, 14, ink);
  // The width is rounded up and given one pixel more, so a fraction lost in measuring does not
  // shorten the label.
  paintText(painter, QRectF(x + 20, 0, std::ceil(textW) + 1, height()), label, style,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

}  // namespace quorvel

#include "moc_paper_authors_editor.cpp"
