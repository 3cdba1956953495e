/*
 * Shows the state of the offline copy as five cards: the sync figures, the saved scopes, papers
 * that failed to download, writes waiting to be sent, and conflicts. refresh() is the centre: it
 * runs on each change notice of the controller or the app, condenses each card's state into a text
 * key, and has place() swap in a new card where the key differs from the last one. The cards are
 * never updated in place. Their buttons start work on the controller, directly or through the
 * page's coroutines, and the outcome returns to the cards through refresh(). The page's own state
 * is the open discard question and the texts of the last refresh.
 */
#include "desktop/pages/offline/offline_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "desktop/widgets/d_navigation.h"
#include "features/offline/offline_controller.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// rowInsetH is used by the card rows, the footer and the cells of the sync figures alike, so that
// their texts start on the same line.
struct OfflinePageStyle {
  int columnMaxWidth = 880;
  int paddingH = 40;
  int paddingTop = 32;
  int gap = 20;
  int rowInsetH = 20;
  int rowInsetV = 14;
  double buttonHeight = 32;
  double iconTile = 32;
};
constexpr OfflinePageStyle kStyle;

const QString kKeptFooter = QStringLiteral(
    "A saved project or folder is a scope: new papers that land in it download on the next sync. Drafts, "
    "notes "
    "and Ask threads in a saved project are kept too; asking and drafting still need a connection.");

// `colour` is a pointer to a member of the tokens and is resolved when the style runs, not when
// the label is made. The capture is by value because the style outlives this call.
StyleFn sans(double size, ColourRole colour, int weight = QFont::Normal, double height = 1.4) {
  return [=](const QuorvelType& t) {
    return t.sans(size, {.colour = t.tokens().*colour, .height = height, .weight = weight});
  };
}
StyleFn mono(double size, ColourRole colour) {
  return [=](const QuorvelType& t) { return t.mono(size, {.colour = t.tokens().*colour}); };
}

// Returns the label it was given so that the call can be nested inside addWidget().
TextLabel* oneLine(TextLabel* label) {
  label->setWrap(false);
  label->setMaxLines(1);
  return label;
}

// An icon on a tinted tile, for the kind of a row.
class KindTile final : public KitWidget {
 public:
  // The icon is copied into the tile, so a temporary may be passed.
  KindTile(const Icon& icon, QWidget* parent = nullptr) : KitWidget(parent), _icon(icon) {
    setFixedSize(int(kStyle.iconTile), int(kStyle.iconTile));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), 8, tokens().fill, tokens().border);
    paintIcon(painter, QRectF(rect()), _icon, 16, tokens().inkSecondary);
  }

 private:
  Icon _icon;
};

// There is no default label, so that a compiler can warn when a new kind is left out. The return
// after the switch covers a value outside the listed ones.
Icon iconFor(OfflineRowKind kind) {
  switch (kind) {
    case OfflineRowKind::project:
      return icons::bookOpen;
    case OfflineRowKind::folder:
      return icons::folder;
    case OfflineRowKind::paper:
      return icons::fileText;
    case OfflineRowKind::annotation:
      return icons::messageSquare;
    case OfflineRowKind::capture:
      return icons::upload;
    case OfflineRowKind::api:
      return icons::refreshCw;
  }
  return icons::file;
}

// Replaces whatever margins the layout had. setLayout() hands the layout and the widgets already
// in it to the new row, which itself has no parent until the caller places it.
QWidget* padded(QLayout* content) {
  auto* row = new QWidget;
  content->setContentsMargins(kStyle.rowInsetH, kStyle.rowInsetV, kStyle.rowInsetH, kStyle.rowInsetV);
  row->setLayout(content);
  return row;
}

// A line with a check icon, for a card with nothing in it.
QWidget* statusRow(const QString& text) {
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  auto* mark = new KindTile(icons::circleCheck);
  // Overrides the 32 by 32 set in the tile's constructor; the icon is still drawn at 16, which
  // leaves a margin of 2.
  mark->setFixedSize(20, 20);
  line->addWidget(mark);
  line->addWidget(new TextLabel(text, sans(13, &QuorvelTokens::inkSecondary)), 1);
  return padded(line);
}

// One side of a conflict, tinted when it is the newer one.
class ConflictSide final : public KitWidget {
 public:
  // `newest` affects the tint alone. The header arrives ready made, so the caller must derive both
  // from the same comparison.
  ConflictSide(const QString& header, const QString& text, bool newest, QWidget* parent = nullptr)
      : KitWidget(parent), _newest(newest) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    column->addWidget(oneLine(new TextLabel(header, [](const QuorvelType& t) {
      return t.mono(10, {.colour = t.tokens().inkTertiary, .letterSpacing = 0.06, .weight = 600});
    })));
    column->addWidget(new TextLabel(text, sans(13, &QuorvelTokens::ink, QFont::Normal, 1.45)));
    // Both sides of a conflict share one row and its height; the stretch keeps the shorter text at
    // the top.
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    // The half pixel inset keeps a one pixel border inside the widget instead of having its outer
    // half cut off.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, _newest ? t.successTint : t.canvas,
             _newest ? t.successBorder : t.border);
  }

 private:
  bool _newest;
};

}  // namespace

// Builds the fixed frame (scroll area, centred column, header, empty card list) and leaves the
// cards to refresh(). An empty onBack gives a header without a back button.
OfflinePage::OfflinePage(AppController& app, ToastController& toasts, Clock& clock, Action onBack,
                         QWidget* parent)
    : KitWidget(parent), _app(app), _toasts(toasts) {
  setObjectName(QStringLiteral("offlinePage"));
  _offline = new OfflineController(app, clock, this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  // Lets the content follow the width of the scroll area, which the centring below depends on.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* viewport = new QWidget(scroll);
  auto* centring = new QHBoxLayout(viewport);
  _centring = centring;
  centring->setContentsMargins(kStyle.paddingH, kStyle.paddingTop, kStyle.paddingH, kStyle.paddingTop);
  auto* column = new QWidget(viewport);
  // The column grows up to 880 and is centred beyond that. A viewport 1200 wide leaves 1120 after
  // the side padding of 40 each; the column takes 880, with 120 more on either side.
  column->setMaximumWidth(kStyle.columnMaxWidth);
  centring->addWidget(column, 1);
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(kStyle.gap);

  _header = new QWidget(column);
  auto* header = new QHBoxLayout(_header);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(12);
  if (onBack) {
    auto* back = new DIconButton(icons::arrowLeft, QStringLiteral("Back"), std::move(onBack));
    header->addWidget(back);
  }
  auto* title = new TextLabel(QStringLiteral("Offline and sync"), [](const QuorvelType& t) {
    return t.serif(28, {.colour = t.tokens().ink, .weight = 500});
  });
  title->setAccessibleRole(QAccessible::Heading);
  header->addWidget(title, 1);
  stack->addWidget(_header);
  _cards = new QVBoxLayout;
  _cards->setSpacing(kStyle.gap);
  stack->addLayout(_cards);
  stack->addStretch(1);
  scroll->setWidget(viewport);
  outer->addWidget(scroll);

  // Both sources are needed: the rows come from the controller, while the connection and the
  // library's figures come from the app.
  connect(_offline, &ChangeNotifier::changed, this, &OfflinePage::refresh);
  connect(&app, &ChangeNotifier::changed, this, &OfflinePage::refresh);
  // Fills the cards with what is known now, before the load starts, so the page is not empty
  // meanwhile. _cards has to exist by this point.
  refresh();
  startDetached(_offline->load());
}

// As a child of the page the controller is deleted later, by the QObject base destructor.
// dispose() runs first, while the page's members still exist.
OfflinePage::~OfflinePage() { _offline->dispose(); }

void OfflinePage::sitInFrame(int top, int bottom) {
  // The frame's aside names the page and leads back; the cards start level
  // with this computer's.
  _header->hide();
  // The side padding goes too, since the frame sets the sides; the column keeps its maximum width.
  // A hidden header takes neither height nor spacing in the layout, so `top` is the exact distance
  // to the first card.
  _centring->setContentsMargins(0, top, 0, bottom);
}

// The index is both the slot in _shown and _keys and the position in the layout. Each slot must
// therefore hold a widget, if need be a hidden one, or the cards after it would move up.
void OfflinePage::place(int index, QWidget* card, QString key) {
  if (_shown[index]) {
    _cards->removeWidget(_shown[index]);
    // The old card may hold the very button whose press led here, so it is deleted later and not
    // at once. Hiding it keeps it from being painted until then, and also keeps its buttons out of
    // buttonsLabelled().
    _shown[index]->hide();
    _shown[index]->deleteLater();
  }
  _shown[index] = card;
  _keys[index] = std::move(key);
  _cards->insertWidget(index, card);
}

// Under the last sync: offline since when, how many writes it could not
// send, or that the change feed is up to date; never "up to date" beside
// writes that failed.
QString OfflinePage::lastSyncSub(bool online, const QList<OfflineQueueRow>& queue) const {
  // Offline comes first: without a connection the line tells about the last sync even if some
  // writes have failed.
  if (!online) return offlineLastSyncSub(false, _app.library().lastSyncAt());
  const bool failed = std::any_of(queue.begin(), queue.end(),
                                  [](const OfflineQueueRow& row) { return row.lastError.has_value(); });
  return failed ? offlineLastSyncSub(true, queue) : offlineLastSyncSub(true, _app.library().lastSyncAt());
}

// Each part builds a key from the texts and flags its card depends on and compares it with the
// last one. This spares the cards a rebuild on every notice. A change that alters no key rebuilds
// nothing, so a new value shown on a card needs a place in that card's key.
void OfflinePage::refresh() {
  const OfflineLibrary& library = _app.library();
  const bool online = _app.online();
  const auto& queue = _offline->queueRows();
  const QString lastSync = offlineLastSyncValue(_offline->justSynced(), library.lastSyncAt());

  // Sync card.
  _stats = {QStringLiteral("PDF storage|") + formatMegabytes(library.storageBytes()) + u'|' +
                offlinePdfSub(_offline->pdfCount()),
            QStringLiteral("Saved scopes|") + QString::number(_offline->scopeRows().size()) + u'|' +
                offlineKeptSub(_offline->scopeRows()),
            QStringLiteral("Waiting|") + QString::number(queue.size()) + u'|' + offlineWaitingSub(queue),
            QStringLiteral("Last sync|") + lastSync + u'|' + lastSyncSub(online, queue)};
  // The three flags change the buttons but not the figures. Online, idle and just synced ends the
  // key in "101". The key is never empty, so the first refresh always builds the card.
  const QString syncKey = _stats.join(u'\n') + (online ? "1" : "0") + (_offline->syncing() ? "1" : "0") +
                          (_offline->justSynced() ? "1" : "0");
  if (syncKey != _keys[syncCard]) place(syncCard, buildSync(), syncKey);

  // Saved scopes.
  QStringList scopes;
  for (const OfflineScopeRow& row : _offline->scopeRows())
    scopes << row.title + u'|' + row.detail + u'|' + row.size.value_or(QString());
  // The "#" keeps the key of an empty list different from the empty key a slot starts with.
  if (scopes.join(u'\n') + "#" != _keys[scopesCard] || !_shown[scopesCard]) {
    _scopeTexts = scopes;
    place(scopesCard, buildScopes(), scopes.join(u'\n') + "#");
  }

  // Not downloaded: shown only while a kept paper could not be stored.
  QStringList missing;
  for (const OfflinePaperFailure& failure : _offline->failedPapers())
    missing << failure.title + u'|' + offlineNotDownloadedLine(failure.reason);
  // The connection and the running retry are part of the key because they decide whether the Retry
  // buttons work, look busy or explain themselves in a tooltip.
  const QString missingKey =
      missing.join(u'\n') + "#" + (online ? "1" : "0") + (_offline->retryingPapers() ? "1" : "0");
  if (missingKey != _keys[notDownloadedCard] || !_shown[notDownloadedCard]) {
    _notDownloadedTexts = missing;
    place(notDownloadedCard, buildNotDownloaded(), missingKey);
  }

  // Waiting to send; a failed write's buttons follow the connection, the
  // sync and the discard question.
  QStringList waiting;
  for (const OfflineQueueRow& row : queue) waiting << row.label + u'|' + offlineQueueDetail(row);
  // The bar keeps the two ids apart. Online and idle, a question about write "w7" ends the key in
  // "#10w7|", while "w7" being discarded without a question would end it in "#10|w7".
  const QString waitingKey = waiting.join(u'\n') + "#" + (online ? "1" : "0") +
                             (_offline->syncing() ? "1" : "0") + _askingDiscard.value_or(QString()) + u'|' +
                             _offline->discarding().value_or(QString());
  if (waitingKey != _keys[waitingCard] || !_shown[waitingCard]) {
    _waitingTexts = waiting;
    place(waitingCard, buildWaiting(), waitingKey);
  }

  // Conflicts.
  QStringList conflicts;
  for (const OfflineConflictRow& row : _offline->conflictRows()) {
    // The newer side is part of each header, so a change of which side is newer alters the key as
    // well.
    const OfflineNewerSide newer = offlineNewerSide(row);
    conflicts << row.title + u'|' +
                     offlineConflictSideHeader(QStringLiteral("This computer"), row.localTime,
                                               newer == OfflineNewerSide::local) +
                     u'|' + row.localText + u'|' +
                     offlineConflictSideHeader(QStringLiteral("Server"), row.serverTime,
                                               newer == OfflineNewerSide::server) +
                     u'|' + row.serverText;
  }
  // The line for the empty state goes into the list too, so a new notice rebuilds the card. The
  // list, and with it the key, is never empty.
  if (conflicts.isEmpty()) conflicts << _offline->notice().value_or(QStringLiteral("No conflicts."));
  const QString conflictKey = conflicts.join(u'\n') + (_offline->resolving() ? "1" : "0");
  if (conflictKey != _keys[conflictsCard]) {
    _conflictTexts = conflicts;
    place(conflictsCard, buildConflicts(), conflictKey);
  }
}

// Reads the figures from _stats and the rest from the controller and the app. Offline, both
// buttons get a tooltip and no press handler; they get one when the connection returns, because
// that changes the card's key.
QWidget* OfflinePage::buildSync() {
  const bool online = _app.online();
  const bool syncing = _offline->syncing();
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _rebuild = new DButton(QStringLiteral("Rebuild offline copy"));
  _rebuild->setVariant(DButtonVariant::ghost);
  // "Synced" needs an empty queue as well as a recent sync; with writes still waiting the button
  // goes on offering "Sync now".
  _sync = new DButton(_offline->justSynced() && _offline->queueRows().isEmpty() ? QStringLiteral("Synced")
                                                                                : QStringLiteral("Sync now"));
  _sync->setVariant(DButtonVariant::primary);
  _sync->setIcon(icons::refreshCw);
  for (DButton* button : {_rebuild, _sync}) {
    button->setHeight(kStyle.buttonHeight);
    button->setBusy(syncing);
    row->addWidget(button);
  }
  // The handlers hold the controller through a QPointer and do not use the page, so a press after
  // the controller is gone does nothing.
  QPointer<OfflineController> offline(_offline);
  if (online) {
    _rebuild->setOnPressed([offline] {
      if (!offline) return;
      startDetached(offline->syncNow(true));
    });
    _sync->setOnPressed([offline] {
      if (!offline) return;
      startDetached(offline->syncNow());
    });
  } else {
    _rebuild->setTooltip(QStringLiteral("Rebuilding needs a connection"));
    _sync->setTooltip(QStringLiteral("Syncing needs a connection"));
  }

  auto* stats = new QWidget;
  auto* cells = new QHBoxLayout(stats);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setSpacing(0);
  for (qsizetype i = 0; i < _stats.size(); ++i) {
    const QStringList parts = _stats[i].split(u'|');
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(kStyle.rowInsetH, 16, kStyle.rowInsetH, 16);
    column->setSpacing(6);
    column->addWidget(new MonoLabel(parts[0]));
    // Index 2 is the "Waiting" entry of the list made in refresh(); a new order there must be
    // followed here. "Waiting|3|…" gets the warning colour, "Waiting|0|…" the normal ink.
    const bool attention = i == 2 && parts[1] != u"0";
    auto* value = oneLine(new TextLabel(parts[1], [attention](const QuorvelType& t) {
      return t.mono(22, {.colour = attention ? t.tokens().warningInk : t.tokens().ink, .weight = 500});
    }));
    column->addWidget(value);
    column->addWidget(oneLine(new TextLabel(parts[2], sans(12, &QuorvelTokens::inkTertiary))));
    cells->addWidget(cell, 1);
    // Rules stand between the cells, with none after the last: four figures get three rules.
    if (i + 1 < _stats.size()) {
      auto* rule = new QWidget;
      rule->setFixedWidth(1);
      // A plain child widget does not paint its palette's background by itself; without this the
      // rule would be invisible.
      rule->setAutoFillBackground(true);
      QPalette palette = rule->palette();
      palette.setColor(QPalette::Window, tokens().divider);
      rule->setPalette(palette);
      cells->addWidget(rule);
    }
  }
  return new DSectionCard(QStringLiteral("Sync"), {stats}, buttons);
}

// With nothing saved a hint takes the place of the rows; the footer stays in both cases.
QWidget* OfflinePage::buildScopes() {
  QList<QWidget*> rows;
  if (_offline->scopeRows().isEmpty()) {
    auto* line = new QHBoxLayout;
    line->addWidget(
        new TextLabel(QStringLiteral("Nothing is kept offline yet. Save a project or folder from the "
                                     "library to keep it available without a connection."),
                      sans(13, &QuorvelTokens::inkSecondary)));
    rows << padded(line);
  }
  QPointer<OfflineController> offline(_offline);
  for (const OfflineScopeRow& scope : _offline->scopeRows()) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new KindTile(iconFor(scope.kind)));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(oneLine(new TextLabel(scope.title, sans(14, &QuorvelTokens::ink, 500))));
    text->addWidget(oneLine(new TextLabel(scope.detail, sans(12, &QuorvelTokens::inkTertiary))));
    line->addLayout(text, 1);
    // The size is optional, and a scope without one simply has no label there.
    if (scope.size) line->addWidget(new TextLabel(*scope.size, mono(11, &QuorvelTokens::inkMeta)));
    // The handler needs its own copy: the loop variable refers to the controller's list, which may
    // have changed by the time the button is pressed.
    const OfflineScope kept = scope.scope;
    auto* remove = new DButton(QStringLiteral("Remove"), [offline, kept] {
      if (!offline) return;
      startDetached(offline->toggleScope(kept));
    });
    remove->setVariant(DButtonVariant::secondary);
    remove->setHeight(kStyle.buttonHeight);
    line->addWidget(remove);
    rows << padded(line);
  }
  auto* footerLine = new QHBoxLayout;
  footerLine->addWidget(
      new TextLabel(kKeptFooter, sans(12, &QuorvelTokens::inkTertiary, QFont::Normal, 1.5)));
  return new DSectionCard(QStringLiteral("Saved scopes"), rows, nullptr, padded(footerLine));
}

QWidget* OfflinePage::buildNotDownloaded() {
  const QList<OfflinePaperFailure>& failures = _offline->failedPapers();
  // A place keeper keeps the cards in their order while nothing failed.
  if (failures.isEmpty()) {
    // An explicitly hidden widget stays hidden when the layout takes it in, and uses no height or
    // spacing. It also fills the slot in _shown, so refresh() does not build it again each time.
    auto* none = new QWidget;
    none->hide();
    return none;
  }
  const bool online = _app.online();
  QList<QWidget*> rows;
  for (const OfflinePaperFailure& failure : failures) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new KindTile(icons::fileText), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addWidget(oneLine(new TextLabel(failure.title, sans(14, &QuorvelTokens::ink, 500))));
    auto* why = new TextLabel(offlineNotDownloadedLine(failure.reason), mono(11, &QuorvelTokens::danger));
    why->setMaxLines(2);
    text->addWidget(why);
    line->addLayout(text, 1);
    // One retry goes over every paper that failed: the reasons are often
    // shared (a busy service, a full disk), and each row names its own.
    auto* retry = new DButton(QStringLiteral("Retry"));
    retry->setVariant(DButtonVariant::secondary);
    retry->setHeight(kStyle.buttonHeight);
    // One run covers all the failed papers, so each row's button turns busy together.
    retry->setBusy(_offline->retryingPapers());
    // The buttons share one visible label; the title tells a screen reader's user which row each
    // belongs to.
    retry->setAccessibleName(QStringLiteral("Retry ") + failure.title);
    if (online) {
      retry->setOnPressed(guardCallback(this, [this] { startDetached(retryPapers()); }));
    } else {
      retry->setTooltip(QStringLiteral("Downloading needs a connection"));
    }
    line->addWidget(retry, 0, Qt::AlignTop);
    rows << padded(line);
  }
  auto* count = new TextLabel(QString::number(failures.size()), mono(11, &QuorvelTokens::danger));
  return new DSectionCard(QStringLiteral("Not downloaded"), rows, count);
}

// Two states, chosen by _askingDiscard: either the question with Keep and Discard change, or Retry
// with Discard where that is allowed. Since one id is held, asking about a second write closes the
// question on the first.
QWidget* OfflinePage::buildFailedWriteActions(const OfflineQueueRow& row) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  // Copied because `row` refers to the controller's list and the handlers run later.
  const QString id = row.writeId;
  // Captures the layout by reference, which is fine since the helper is used within this call
  // alone. It returns the button so that the caller can add the handler or the busy state.
  const auto button = [&buttons](const QString& label, DButtonVariant variant) {
    auto* made = new DButton(label);
    made->setVariant(variant);
    made->setHeight(kStyle.buttonHeight);
    buttons->addWidget(made);
    return made;
  };
  if (_askingDiscard == id) {
    column->addWidget(new TextLabel(kOfflineDiscardQuestion, sans(13, &QuorvelTokens::ink)));
    button(QStringLiteral("Keep"), DButtonVariant::secondary)->setOnPressed(guardCallback(this, [this] {
      askDiscard(std::nullopt);
    }));
    DButton* yes = button(QStringLiteral("Discard change"), DButtonVariant::danger);
    yes->setBusy(_offline->discarding() == id);
    yes->setOnPressed(guardCallback(this, [this, id] { startDetached(discard(id)); }));
  } else {
    DButton* retry = button(QStringLiteral("Retry"), DButtonVariant::secondary);
    retry->setBusy(_offline->syncing());
    if (_app.online()) {
      QPointer<OfflineController> offline(_offline);
      // Retry is not limited to this write: it starts the same sync as the Sync now button, and
      // turns busy with it.
      retry->setOnPressed([offline] {
        if (offline) startDetached(offline->syncNow());
      });
    } else {
      retry->setTooltip(QStringLiteral("Sending needs a connection"));
    }
    // Notes queue chains of writes: one taken out would break the rest.
    if (row.discardable) {
      button(QStringLiteral("Discard"), DButtonVariant::ghost)->setOnPressed(guardCallback(this, [this, id] {
        askDiscard(id);
      }));
    }
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
  return holder;
}

// Nothing is discarded here. The id is part of the waiting card's key, so refresh() redraws the
// card with the question, or without it when writeId is empty.
void OfflinePage::askDiscard(std::optional<QString> writeId) {
  _askingDiscard = std::move(writeId);
  refresh();
}

QCoro::Task<> OfflinePage::retryPapers() {
  const OwnerGuard guard(this);
  auto retrying = _offline->retryFailedPapers();
  const auto outcome = co_await awaitFor(guard, std::move(retrying));
  // An empty outcome means there is nothing left to report to, so the coroutine ends before it
  // touches a member.
  if (!outcome) co_return;
  if (!outcome->ok()) {
    _toasts.error(apiErrorMessage(outcome->error()));
    co_return;
  }
  // A call that succeeds may still leave papers behind, so the message follows the failures that
  // remain: none gives "Downloaded", two give the text for two papers left.
  const qsizetype left = _offline->failedPapers().size();
  if (left == 0) {
    ToastController::Options done;
    done.title = QStringLiteral("Downloaded");
    _toasts.show(offlinePapersKeptText(QStringLiteral("computer")), done);
  } else {
    _toasts.error(offlinePapersLeftText(left));
  }
}

// The id is taken by value because the coroutine outlives the call; a reference could dangle after
// the first wait.
QCoro::Task<> OfflinePage::discard(QString writeId) {
  const OwnerGuard guard(this);
  auto discarding = _offline->discardWrite(std::move(writeId));
  const auto outcome = co_await awaitFor(guard, std::move(discarding));
  if (!outcome) co_return;
  // The question closes whether or not the discard worked, so after a failure the row is back to
  // its Retry and Discard buttons, and the error appears as a toast.
  _askingDiscard.reset();
  refresh();
  if (!outcome->ok()) {
    _toasts.error(apiErrorMessage(outcome->error()));
    co_return;
  }
  // The source's refusal shows through its message.
  if (const std::optional<QString>& message = _app.message()) {
    _toasts.error(*message);
    co_return;
  }
  ToastController::Options done;
  done.title = QStringLiteral("Discarded");
  _toasts.show(offlineDiscardedText(QStringLiteral("computer")), done);
}

// Rows differ by lastError: a write that failed shows its detail in the danger colour on up to two
// lines and gets action buttons, while one that is merely waiting has one line and none.
QWidget* OfflinePage::buildWaiting() {
  const auto& queue = _offline->queueRows();
  QList<QWidget*> rows;
  if (queue.isEmpty()) rows << statusRow(QStringLiteral("Everything has been sent."));
  for (const OfflineQueueRow& row : queue) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new KindTile(iconFor(row.kind)), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addWidget(oneLine(new TextLabel(row.label, sans(14, &QuorvelTokens::ink, 500))));
    auto* detail = new TextLabel(offlineQueueDetail(row),
                                 mono(11, row.lastError ? &QuorvelTokens::danger : &QuorvelTokens::inkMeta));
    detail->setMaxLines(row.lastError ? 2 : 1);
    text->addWidget(detail);
    if (row.lastError) {
      text->addSpacing(8);
      text->addWidget(buildFailedWriteActions(row));
    }
    line->addLayout(text, 1);
    rows << padded(line);
  }
  // The count is shown for an empty queue too, as 0.
  auto* count = new TextLabel(QString::number(queue.size()), mono(11, &QuorvelTokens::inkTertiary));
  return new DSectionCard(QStringLiteral("Waiting to send"), rows, count);
}

// Each conflict becomes a title, the two texts side by side and its buttons. A conflict on a
// project note also gets an explaining line, and has no Keep newest.
QWidget* OfflinePage::buildConflicts() {
  const auto& conflicts = _offline->conflictRows();
  QList<QWidget*> rows;
  if (conflicts.isEmpty()) rows << statusRow(_offline->notice().value_or(QStringLiteral("No conflicts.")));
  const bool resolving = _offline->resolving();
  for (const OfflineConflictRow& conflict : conflicts) {
    auto* block = new QVBoxLayout;
    block->setSpacing(10);
    block->addWidget(new TextLabel(conflict.title, sans(14, &QuorvelTokens::ink, 500)));
    // One comparison feeds both headers and both tints, so they cannot disagree. If it names
    // neither side, neither is tinted.
    const OfflineNewerSide newer = offlineNewerSide(conflict);
    auto* sides = new QHBoxLayout;
    sides->setSpacing(12);
    // Both sides have a stretch of 1 and so share the width evenly, however long their texts are.
    sides->addWidget(
        new ConflictSide(offlineConflictSideHeader(QStringLiteral("This computer"), conflict.localTime,
                                                   newer == OfflineNewerSide::local),
                         conflict.localText, newer == OfflineNewerSide::local),
        1);
    sides->addWidget(new ConflictSide(offlineConflictSideHeader(QStringLiteral("Server"), conflict.serverTime,
                                                                newer == OfflineNewerSide::server),
                                      conflict.serverText, newer == OfflineNewerSide::server),
                     1);
    block->addLayout(sides);
    if (conflict.isProjectNote()) {
      block->addWidget(new TextLabel(
          conflict.recoveryQueued()
              ? QStringLiteral("Keep both is waiting for acknowledgement. Sync or retry to finish.")
              : QStringLiteral(
                    "Keep both saves this computer’s draft as a second private note and keeps the server "
                    "note."),
          sans(12, &QuorvelTokens::inkTertiary)));
    }
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    // Once a recovery is queued the same button repeats the request under another label; the
    // strategy it sends stays "keep_both".
    auto* both = new DButton(conflict.recoveryQueued() ? QStringLiteral("Retry Keep both")
                                                       : QStringLiteral("Keep both"));
    both->setVariant(DButtonVariant::secondary);
    both->setHeight(kStyle.buttonHeight);
    // While one conflict is being resolved no button on the card has a handler, so a second choice
    // cannot start. The flag is in the card's key, so the rebuild after it clears brings the
    // handlers back.
    if (!resolving) {
      both->setOnPressed(guardCallback(
          this, [this, conflict] { startDetached(resolve(conflict, QStringLiteral("keep_both"))); }));
    }
    actions->addWidget(both);
    // Keep newest would drop one of the two texts, so for a project note it is not offered.
    if (!conflict.isProjectNote()) {
      auto* newest = new DButton(QStringLiteral("Keep newest"));
      newest->setVariant(DButtonVariant::primary);
      newest->setHeight(kStyle.buttonHeight);
      if (!resolving) {
        newest->setOnPressed(guardCallback(
            this, [this, conflict] { startDetached(resolve(conflict, QStringLiteral("keep_newest"))); }));
      }
      actions->addWidget(newest);
    }
    block->addLayout(actions);
    rows << padded(block);
  }
  auto* count = new TextLabel(QString::number(conflicts.size()), mono(11, &QuorvelTokens::inkTertiary));
  return new DSectionCard(QStringLiteral("Conflicts"), rows, count);
}

// Row and strategy are taken by value, as the card and its handlers may be replaced during the
// wait. Only a failure is reported here. Unlike discard() it changes no state of the page and so
// does not call refresh(); the cards follow the controller's notice.
QCoro::Task<> OfflinePage::resolve(OfflineConflictRow row, QString strategy) {
  const OwnerGuard guard(this);
  auto resolving = _offline->resolveConflict(row.conflict, std::move(strategy));
  const auto outcome = co_await awaitFor(guard, std::move(resolving));
  if (outcome && !outcome->ok()) _toasts.error(apiErrorMessage(outcome->error()));
}

// The four getters return the texts of the last refresh, with the parts of a line joined by bars.
// With nothing to show, scopeTexts() and waitingTexts() are empty, but conflictTexts() still holds
// one line, the notice or "No conflicts."
QStringList OfflinePage::stats() const { return _stats; }
QStringList OfflinePage::scopeTexts() const { return _scopeTexts; }
QStringList OfflinePage::waitingTexts() const { return _waitingTexts; }
QStringList OfflinePage::conflictTexts() const { return _conflictTexts; }

// findChildren() also returns buttons on replaced cards that are still waiting to be deleted; the
// visibility test leaves those out. It is made relative to the page, so it also works while the
// page is not on screen.
QList<DButton*> OfflinePage::buttonsLabelled(const QString& label) const {
  QList<DButton*> found;
  for (DButton* button : findChildren<DButton*>()) {
    if (button->label() == label && button->isVisibleTo(this)) found << button;
  }
  return found;
}

}  // namespace quorvel

#include "moc_offline_page.cpp"
