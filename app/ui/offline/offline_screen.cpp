/*
 * Draws the offline page from the application and the OfflineController and runs the actions
 * started on it. Change notifications from either one reach refresh(), which joins the shown
 * values into a key and calls rebuild() when that key differs from the last. rebuild() makes a
 * whole new body from the build functions, so widgets and row references do not outlive a change;
 * callbacks hold copies and a QPointer to the screen. Buttons start coroutines such as sync(),
 * resolve() and discard(), which wait on the controller under an OwnerGuard and then report
 * through MobileServices.
 */
#include "ui/offline/offline_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/paint.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/mobile_library/mobile_library_texts.h"
#include "features/offline/offline_controller.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/offline/offline_scope_picker.h"
#include "ui/shell/device_settings_screen.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// There is no default case, so a compiler can warn when a new kind lacks an icon; a value outside
// the enumerators falls through to the paper icon.
Icon offlineScreenIcon(OfflineRowKind kind) {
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
  return icons::fileText;
}

StyleFn offlineScreenSans(double size, ColourRole colour = &QuorvelTokens::ink, int weight = 400,
                          double height = 1.35) {
  // Captures by value because the function outlives this call. The colour is a pointer to a token
  // member, looked up when the style is evaluated, so it follows the tokens in force at that time.
  return [=](const QuorvelType& t) {
    return t.sans(size, {.colour = t.tokens().*colour, .height = height, .weight = weight});
  };
}

// Hands the same label back so the call can be nested inside addWidget().
TextLabel* offlineScreenLine(TextLabel* label) {
  label->setWrap(false);
  label->setMaxLines(1);
  return label;
}

// A bordered box, filled with `fill`.
class OfflineBox : public KitWidget {
 public:
  OfflineBox(double radius, ColourRole fill, ColourRole border, QWidget* parent = nullptr)
      : KitWidget(parent), _radius(radius), _fill(fill), _border(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel border on pixel centres and inside the widget: at a
    // width of 100 the box runs from 0.5 to 99.5.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, tokens().*_fill,
             tokens().*_border);
  }

 private:
  double _radius;
  ColourRole _fill;
  ColourRole _border;
};

// A section caption with the count at its end.
QWidget* offlineScreenCaption(const QString& text, std::optional<qsizetype> count) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(4, 22, 4, 8);
  line->addWidget(new TSectionLabel(text, QMargins(0, 0, 0, 0)), 1);
  // An absent count leaves the number out, while a count of zero is drawn as 0.
  if (count) {
    line->addWidget(new TextLabel(QString::number(*count), [](const QuorvelType& t) {
      return t.mono(10, {.colour = t.tokens().inkTertiary, .letterSpacing = 0.08, .weight = 600});
    }));
  }
  return row;
}

// A box at least 52 high with a check and the text.
QWidget* offlineScreenStatus(const QString& text) {
  auto* box = new OfflineBox(12, &QuorvelTokens::surface, &QuorvelTokens::border);
  box->setMinimumHeight(52);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(16, 12, 16, 12);
  line->setSpacing(10);
  line->addWidget(new TIconTile(icons::circleCheck, 18, &QuorvelTokens::success));
  // Centred beside its icon, which stands taller than the line.
  line->addWidget(new TextLabel(text, offlineScreenSans(14)), 1, Qt::AlignVCenter);
  return box;
}

QWidget* offlineScreenTile(const QString& caption, const QString& value, const QString& sub,
                           bool highlighted) {
  auto* tile = new OfflineBox(12, &QuorvelTokens::surface, &QuorvelTokens::border);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(0);
  column->addWidget(new TSectionLabel(caption, QMargins(0, 0, 0, 0)));
  column->addSpacing(10);
  column->addWidget(offlineScreenLine(new TextLabel(value, [highlighted](const QuorvelType& t) {
    return t.mono(22, {.colour = highlighted ? t.tokens().warningInk : t.tokens().ink, .weight = 500});
  })));
  column->addSpacing(6);
  auto* under = new TextLabel(sub, offlineScreenSans(13, &QuorvelTokens::inkMeta));
  under->setMaxLines(2);
  column->addWidget(under);
  // Tiles in one row share the height of the tallest, so the spare space goes below the text
  // instead of between its lines.
  column->addStretch(1);
  // Reads the tile as one phrase, for example "Kept: 0, Nothing kept".
  tile->setAccessibleName(caption + QStringLiteral(": ") + value + QStringLiteral(", ") + sub);
  return tile;
}

// One side of a conflict.
QWidget* offlineScreenSide(const QString& caption, const std::optional<QDateTime>& time, bool newest,
                           const QString& text) {
  // The side that is not the newest has its border in the fill colour, so just the newest one
  // shows an outline.
  auto* side = new OfflineBox(10, newest ? &QuorvelTokens::successTint : &QuorvelTokens::fill,
                              newest ? &QuorvelTokens::successBorder : &QuorvelTokens::fill);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(6);
  // Parts that are missing leave no stray separator: with a time and the newest mark the line
  // reads "SERVER · 14:05 · NEWEST", with neither it reads "SERVER".
  QStringList parts{caption};
  if (time) parts << time->toLocalTime().toString(QStringLiteral("HH:mm"));
  if (newest) parts << QStringLiteral("NEWEST");
  column->addWidget(
      offlineScreenLine(new TextLabel(parts.join(QStringLiteral(" · ")), [newest](const QuorvelType& t) {
        return t.mono(10, {.colour = newest ? t.tokens().success : t.tokens().inkTertiary,
                           .letterSpacing = 0.06,
                           .weight = 600});
      })));
  column->addWidget(new TextLabel(text, offlineScreenSans(14, &QuorvelTokens::ink, 400, 1.5)));
  return side;
}

}  // namespace

// ---- Tiles

OfflineTileGrid::OfflineTileGrid(QList<QWidget*> tiles, QWidget* parent)
    : KitWidget(parent), _tiles(std::move(tiles)) {
  // Taking the tiles as children gives the grid their ownership, so they are deleted with it when
  // a page is replaced.
  for (QWidget* tile : _tiles) tile->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The height depends on how many columns fit, so the enclosing layout has to ask
  // heightForWidth() instead of relying on the size hint.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Measuring and placing share this one pass so the reported height cannot differ from the height
// used. With apply false no tile is moved, and the total height is returned in both cases.
int OfflineTileGrid::place(int width, bool apply) const {
  const int columns = offlineTileColumns(width);
  // Remembers the columns of the latest call, and measuring calls count too.
  _columns = columns;
  // Gaps of 8 lie between columns: with two columns at a width of 600 a cell is (600 - 8) / 2 =
  // 296 and the second tile starts at 304. The lower bound keeps a very narrow width from giving a
  // negative cell.
  const double cell = std::max(0.0, (width - 8.0 * (columns - 1)) / columns);
  int y = 0;
  for (qsizetype start = 0; start < _tiles.size(); start += columns) {
    const qsizetype end = std::min<qsizetype>(start + columns, _tiles.size());
    int rowHeight = 0;
    for (qsizetype at = start; at < end; ++at) {
      QWidget* tile = _tiles.at(at);
      const int h = tile->hasHeightForWidth() ? tile->heightForWidth(int(cell)) : tile->sizeHint().height();
      // The row takes its tallest tile, and the minimum sizes act as a floor in case the preferred
      // height is smaller.
      rowHeight = std::max({rowHeight, h, tile->minimumSizeHint().height(), tile->minimumHeight()});
    }
    if (apply) {
      // A second loop is needed because the row's height is known only after all its tiles have
      // been measured.
      for (qsizetype at = start; at < end; ++at) {
        const int column = int(at - start);
        _tiles.at(at)->setGeometry(int(column * (cell + 8)), y, int(cell), rowHeight);
      }
    }
    y += rowHeight + 8;
  }
  // Every row adds a gap of 8 after itself, so the last one is taken off: rows of 100 and 120
  // bring y to 236 and the result to 228. Without tiles y stays 0 and the bound keeps the result
  // from being -8.
  return std::max(0, y - 8);
}

int OfflineTileGrid::heightForWidth(int width) const { return place(width, false); }

QSize OfflineTileGrid::sizeHint() const { return {600, heightForWidth(600)}; }

// The grid has no layout of its own, so tiles get their geometry here and nowhere else.
void OfflineTileGrid::resizeEvent(QResizeEvent*) { place(width(), true); }

// ---- Page

OfflineScreen::OfflineScreen(MobileServices& services, Clock& clock, QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _controller(new OfflineController(services.core(), clock, this)),
      _tablet(services.navigator().formFactor() == mobile::FormFactor::tablet) {
  setAccessibleName(QStringLiteral("Offline and sync"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _frame = new NativeScreen(
      services, QStringLiteral("Offline and sync"),
      QStringLiteral("What this ") + deviceWord() + QStringLiteral(" keeps, and what it still has to send."));
  layout->addWidget(_frame);
  // Both sources are needed: sync, retry and conflict state come from the controller, while the
  // online state and library figures come from the application.
  connect(_controller, &ChangeNotifier::changed, this, &OfflineScreen::refresh);
  connect(&services.core(), &ChangeNotifier::changed, this, &OfflineScreen::refresh);
  // Draws a first page from what is known already, before the load begins. The stored key is still
  // empty and a joined key never is, so this call does build.
  refresh();
  startDetached(_controller->load());
}

// The controller is a child of the screen and is deleted later, by the QObject destructor; it is
// disposed here while it still exists.
OfflineScreen::~OfflineScreen() { _controller->dispose(); }

QString OfflineScreen::deviceWord() const {
  return _tablet ? QStringLiteral("tablet") : QStringLiteral("phone");
}

void OfflineScreen::refresh() {
  // Rebuilt only when something shown changed: the application notifies far
  // more often than the page's figures move.
  const AppController& app = _services.core();
  const OfflineController& c = *_controller;
  // Holds the values the page depends on. Anything new that a build function shows needs an entry
  // here as well, or a change to it alone leaves the old page standing.
  QStringList key;
  key << QString::number(app.online()) << QString::number(app.library().storageBytes())
      << (app.library().lastSyncAt() ? app.library().lastSyncAt()->toString(Qt::ISODateWithMs) : QString())
      << QString::number(c.syncing()) << QString::number(c.justSynced()) << QString::number(c.resolving())
      << QString::number(c.pdfCount()) << c.notice().value_or(QString());
  for (const OfflineScopeRow& row : c.scopeRows())
    key << row.scope.kind + row.scope.scopeId + row.title + row.detail + row.size.value_or(QString());
  for (const OfflineQueueRow& row : c.queueRows())
    key << row.writeId + row.label + offlineQueueDetail(row) + row.lastError.value_or(QString());
  for (const OfflinePaperFailure& failure : c.failedPapers())
    key << QString::number(failure.paperId) + failure.title + failure.reason;
  // The open discard question is state of this screen and not of the controller, but it changes
  // which buttons a row has, so it counts too.
  key << QString::number(c.retryingPapers()) << c.discarding().value_or(QString())
      << _askingDiscard.value_or(QString());
  // The whole conflict is dumped into the key because the buttons capture it and send it back; a
  // change in its content must renew those copies even if the visible texts stay the same.
  for (const OfflineConflictRow& row : c.conflictRows())
    key << QString::fromStdString(row.conflict.dump()) + row.title + row.localText + row.serverText;
  // The separator keeps neighbouring values apart: without it "1" and "23" would join to the same
  // key as "12" and "3".
  const QString joined = key.join(QChar(0x1F));
  if (joined == _key) return;
  _key = joined;
  rebuild();
}

// Builds the complete body in reading order. The section for failed downloads is left out when
// there are none, while the waiting and conflict sections stay and show a status box when empty.
void OfflineScreen::rebuild() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildTiles());
  column->addSpacing(10);
  column->addWidget(buildButtons());
  column->addWidget(offlineScreenCaption(QStringLiteral("Kept on this ") + deviceWord(), std::nullopt));
  column->addWidget(buildKept());
  auto* note =
      new TextLabel(QStringLiteral("Kept papers stay readable and searchable offline. Highlights and "
                                   "comments made offline send on the next sync."),
                    offlineScreenSans(13, &QuorvelTokens::inkTertiary, 400, 1.45));
  note->setContentsMargins(4, 8, 4, 0);
  column->addWidget(note);
  // The controller's lists are read again by the build functions, so the counts in the captions
  // and the rows below them come from the same state.
  if (!_controller->failedPapers().isEmpty()) {
    column->addWidget(
        offlineScreenCaption(QStringLiteral("Not downloaded"), _controller->failedPapers().size()));
    column->addWidget(buildNotDownloaded());
  }
  column->addWidget(offlineScreenCaption(QStringLiteral("Waiting to send"), _controller->queueRows().size()));
  column->addWidget(buildWaiting());
  column->addWidget(offlineScreenCaption(QStringLiteral("Conflicts"), _controller->conflictRows().size()));
  column->addWidget(buildConflicts());
  _frame->setBody(body);
  // A layout shows a new child of a shown parent only on a later turn; shown
  // now, the page never stands without its body between the two.
  body->show();
}

QWidget* OfflineScreen::buildTiles() {
  const AppController& app = _services.core();
  const OfflineController& c = *_controller;
  const auto lastSync = app.library().lastSyncAt();
  const qint64 pdfs = c.pdfCount();
  struct Tile {
    QString caption, value, sub;
    bool highlighted;
  };
  const QList<Tile> tiles{
      {QStringLiteral("Storage"), formatMegabytes(app.library().storageBytes()),
       QString::number(pdfs) + QStringLiteral(" PDF") + (pdfs == 1 ? QString() : QStringLiteral("s")), false},
      {QStringLiteral("Kept"), QString::number(c.scopeRows().size()),
       c.scopeRows().isEmpty() ? QStringLiteral("Nothing kept") : offlineKeptSub(c.scopeRows()), false},
      {QStringLiteral("Waiting"), QString::number(c.queueRows().size()), offlineWaitingSub(c.queueRows()),
       !c.queueRows().isEmpty()},
      {QStringLiteral("Last sync"), offlineLastSyncValue(c.justSynced(), lastSync),
       offlineLastSyncSub(app.online(), c.queueRows()), false},
  };
  // A plain text record of the tiles in the form caption|value|sub, renewed with each build so
  // that it matches the grid on show.
  _tiles.clear();
  QList<QWidget*> widgets;
  for (const Tile& tile : tiles) {
    _tiles << tile.caption + u'|' + tile.value + u'|' + tile.sub;
    widgets << offlineScreenTile(tile.caption, tile.value, tile.sub, tile.highlighted);
  }
  // Points at the newest grid. The body owns it, so the pointer has to be replaced on every
  // rebuild.
  _grid = new OfflineTileGrid(widgets);
  return _grid;
}

QWidget* OfflineScreen::buildButtons() {
  const bool online = _services.core().online();
  const bool syncing = _controller->syncing();
  QPointer<OfflineScreen> self(this);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // Both buttons start the same sync and so turn busy together; they differ in the flag passed on,
  // which is true for rebuilding the offline copy.
  TButtonOptions primary;
  primary.icon = icons::refreshCw;
  primary.height = 52;
  primary.expand = true;
  primary.busy = syncing;
  // Offline the button gets an empty function, so it has no action. The online state is part of
  // the refresh key, and that is how the action comes back once there is a connection.
  auto* sync = new TButton(_controller->justSynced() ? QStringLiteral("Synced") : QStringLiteral("Sync now"),
                           online ? std::function<void()>([self] {
                             if (self) startDetached(self->sync(false));
                           })
                                  : std::function<void()>(),
                           primary);
  TButtonOptions ghost;
  ghost.variant = TButtonVariant::ghost;
  ghost.height = 44;
  ghost.expand = true;
  ghost.busy = syncing;
  auto* again = new TButton(QStringLiteral("Rebuild offline copy"),
                            online ? std::function<void()>([self] {
                              if (self) startDetached(self->sync(true));
                            })
                                   : std::function<void()>(),
                            ghost);
  column->addWidget(sync);
  column->addWidget(again);
  return holder;
}

QWidget* OfflineScreen::buildKept() {
  auto* group = new TGroup;
  QPointer<OfflineScreen> self(this);
  for (const OfflineScopeRow& row : _controller->scopeRows()) {
    auto* trailing = new QWidget;
    auto* line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    if (row.size) {
      line->addWidget(new TextLabel(
          *row.size, [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().inkMeta}); }));
    }
    // Copied because the row belongs to the controller's list, which may be replaced before the
    // button is pressed.
    const OfflineScope scope = row.scope;
    TIconButtonOptions small;
    small.size = 36;
    small.iconSize = 16;
    small.color = &QuorvelTokens::inkSecondary;
    auto* remove = new TIconButton(
        icons::x, QStringLiteral("Remove ") + row.title,
        [self, scope] {
          if (self) startDetached(self->remove(scope));
        },
        small);
    // The button shows just an icon, so its spoken name includes the title to tell one row's
    // button from the next.
    remove->setSemanticLabel(QStringLiteral("Remove ") + row.title);
    remove->setObjectName(QStringLiteral("remove:") + row.title);
    line->addWidget(remove);
    TListRowOptions options;
    options.subtitle = row.detail;
    options.icon = offlineScreenIcon(row.kind);
    options.trailing = trailing;
    // Even the last scope has a divider, because the row for keeping another one follows it.
    options.divider = true;
    options.titleWeight = 500;
    options.maxLines = 2;
    options.minHeight = 52;
    // The row itself has no action; removing happens through the trailing button alone.
    group->addChild(new TListRow(row.title, {}, options));
  }
  TListRowOptions add;
  add.icon = icons::plus;
  add.titleColor = &QuorvelTokens::accent;
  add.titleWeight = 500;
  // Added after the loop, so it is present even when nothing is kept and the group is never empty.
  group->addChild(new TListRow(
      QStringLiteral("Keep another project or folder"),
      [self] {
        if (self) self->openPicker();
      },
      add));
  return group;
}

QWidget* OfflineScreen::buildWaiting() {
  const QList<OfflineQueueRow>& rows = _controller->queueRows();
  if (rows.isEmpty()) return offlineScreenStatus(QStringLiteral("Everything has been sent."));
  auto* group = new TGroup;
  for (qsizetype at = 0; at < rows.size(); ++at) {
    const OfflineQueueRow& row = rows.at(at);
    // An error takes precedence over the queue time. A row without either says just "Queued".
    QString detail;
    if (row.lastError) {
      detail = QStringLiteral("Last error: ") + *row.lastError;
    } else if (row.created) {
      detail = QStringLiteral("Queued ") + row.created->toLocalTime().toString(QStringLiteral("HH:mm"));
    } else {
      detail = QStringLiteral("Queued");
    }
    auto* item = new QWidget;
    auto* line = new QHBoxLayout(item);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    line->addWidget(new TIconTile(offlineScreenIcon(row.kind), 18, &QuorvelTokens::inkSecondary), 0,
                    Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        offlineScreenLine(new TextLabel(row.label, offlineScreenSans(15, &QuorvelTokens::ink, 500))));
    // The flag is captured by value because the style function outlives the reference to the row.
    auto* under = new TextLabel(detail, [failed = row.lastError.has_value()](const QuorvelType& t) {
      return t.mono(11, {.colour = failed ? t.tokens().danger : t.tokens().inkMeta, .weight = 500});
    });
    // An error may need up to three lines to be understood, while a queue time fits on one.
    under->setMaxLines(row.lastError ? 3 : 1);
    texts->addWidget(under);
    if (row.lastError) {
      texts->addSpacing(8);
      texts->addWidget(buildFailedWriteActions(row));
    }
    line->addLayout(texts, 1);
    item->setAccessibleName(row.label + QStringLiteral(", ") + detail);
    group->addChild(item);
    // Rules go between rows only: three rows get two.
    if (at + 1 < rows.size()) {
      auto* rule = new OfflineBox(0, &QuorvelTokens::divider, &QuorvelTokens::divider);
      rule->setFixedHeight(1);
      group->addChild(rule);
    }
  }
  return group;
}

// Called when at least one paper failed. The busy state and the online state are shared by all
// rows, since each button starts the same retry.
QWidget* OfflineScreen::buildNotDownloaded() {
  auto* group = new TGroup;
  QPointer<OfflineScreen> self(this);
  const bool online = _services.core().online();
  const QList<OfflinePaperFailure>& failures = _controller->failedPapers();
  for (qsizetype at = 0; at < failures.size(); ++at) {
    const OfflinePaperFailure& failure = failures.at(at);
    TButtonOptions small;
    small.variant = TButtonVariant::outline;
    small.height = 36;
    small.inset = 14;
    small.busy = _controller->retryingPapers();
    // One retry goes over every paper that failed: the reasons are often
    // shared (a busy service, a full disk), and each row names its own.
    auto* retry = new TButton(QStringLiteral("Retry"),
                              online ? std::function<void()>([self] {
                                if (self) startDetached(self->retryPapers());
                              })
                                     : std::function<void()>(),
                              small);
    // Every button is labelled "Retry", so the paper's title is added for screen readers.
    retry->setAccessibleName(QStringLiteral("Retry ") + failure.title);
    TListRowOptions options;
    options.subtitle = offlineNotDownloadedLine(failure.reason);
    options.subtitleColor = &QuorvelTokens::danger;
    options.icon = icons::fileText;
    options.trailing = retry;
    options.divider = at + 1 < failures.size();
    options.titleWeight = 500;
    options.maxLines = 2;
    options.minHeight = 52;
    group->addChild(new TListRow(failure.title, {}, options));
  }
  return group;
}

// Has two forms for one failed write: normally Retry and, where allowed, Discard; after Discard
// was pressed, the question with Keep and Discard change. _askingDiscard decides which form is
// built, and pressing a button there changes it through askDiscard().
QWidget* OfflineScreen::buildFailedWriteActions(const OfflineQueueRow& row) {
  QPointer<OfflineScreen> self(this);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  TButtonOptions small;
  small.variant = TButtonVariant::outline;
  small.height = 36;
  small.inset = 14;
  // The callbacks need their own copy of the id, as the row reference does not last beyond this
  // build.
  const QString id = row.writeId;
  // One optional id is held for the whole screen, so at most one write id is being asked about,
  // and asking about another withdraws the first question. An empty optional equals no id.
  if (_askingDiscard == id) {
    auto* question =
        new TextLabel(kOfflineDiscardQuestion, offlineScreenSans(13, &QuorvelTokens::ink, 400, 1.45));
    column->addWidget(question);
    buttons->addWidget(new TButton(
        QStringLiteral("Keep"),
        [self] {
          if (self) self->askDiscard(std::nullopt);
        },
        small));
    // Copied from the shared options before the busy state is set, so that Keep does not turn busy
    // during a discard.
    TButtonOptions danger = small;
    danger.variant = TButtonVariant::danger;
    danger.busy = _controller->discarding() == id;
    buttons->addWidget(new TButton(
        QStringLiteral("Discard change"),
        [self, id] {
          if (self) startDetached(self->discard(id));
        },
        danger));
  } else {
    // Retry is an ordinary sync of the whole queue and needs a connection. Discard has no such
    // condition and keeps its action offline.
    const bool mayRetry = _services.core().online();
    small.busy = _controller->syncing();
    buttons->addWidget(new TButton(QStringLiteral("Retry"),
                                   mayRetry ? std::function<void()>([self] {
                                     if (self) startDetached(self->sync(false));
                                   })
                                            : std::function<void()>(),
                                   small));
    if (row.discardable) {
      TButtonOptions quiet = small;
      quiet.variant = TButtonVariant::ghost;
      // The options were copied after busy was set for Retry, so it is cleared again here;
      // otherwise Discard would look busy during a sync.
      quiet.busy = false;
      buttons->addWidget(new TButton(
          QStringLiteral("Discard"),
          [self, id] {
            if (self) self->askDiscard(id);
          },
          quiet));
    }
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
  return holder;
}

// Passing an id opens the question and passing nothing withdraws it; no write is touched. The id
// is part of the refresh key, so the call redraws the page by itself.
void OfflineScreen::askDiscard(std::optional<QString> writeId) {
  _askingDiscard = std::move(writeId);
  refresh();
}

QCoro::Task<> OfflineScreen::retryPapers() {
  const OwnerGuard guard(this);
  auto retrying = _controller->retryFailedPapers();
  const auto outcome = co_await awaitFor(guard, std::move(retrying));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    _services.showMessage(apiErrorMessage(outcome->error()), {.error = true});
    co_return;
  }
  // A successful call can still leave papers behind, so the result is judged by the list that
  // remains: zero confirms, anything else reports how many are left.
  const qsizetype left = _controller->failedPapers().size();
  if (left == 0) {
    _services.notify(QStringLiteral("Downloaded"), offlinePapersKeptText(deviceWord()), false);
  } else {
    _services.showMessage(offlinePapersLeftText(left), {.error = true});
  }
}

// Takes the id by value: the button and the callback that hold the original may be deleted by a
// rebuild while this coroutine waits.
QCoro::Task<> OfflineScreen::discard(QString writeId) {
  const OwnerGuard guard(this);
  auto discarding = _controller->discardWrite(std::move(writeId));
  const auto outcome = co_await awaitFor(guard, std::move(discarding));
  if (!outcome) co_return;
  // The question is closed on failure as well as on success, before anything is reported. The
  // refresh is needed because this change raises no notification of its own.
  _askingDiscard.reset();
  refresh();
  if (!outcome->ok()) {
    _services.showMessage(apiErrorMessage(outcome->error()), {.error = true});
    co_return;
  }
  // The call can succeed while the application carries a message, so that is checked before the
  // discard is confirmed.
  if (_services.core().message()) {
    showFailure();
    co_return;
  }
  _services.notify(QStringLiteral("Discarded"), offlineDiscardedText(deviceWord()), false);
}

QWidget* OfflineScreen::buildConflicts() {
  const QList<OfflineConflictRow>& rows = _controller->conflictRows();
  // With no conflicts the box shows the controller's notice if there is one, and the plain text
  // otherwise.
  if (rows.isEmpty())
    return offlineScreenStatus(_controller->notice().value_or(QStringLiteral("No conflicts.")));
  auto* holder = new QWidget;
  auto* cards = new QVBoxLayout(holder);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(12);
  // While one conflict is being resolved, the buttons on all cards get empty functions, so a
  // second resolution cannot be started from this page.
  const bool resolving = _controller->resolving();
  QPointer<OfflineScreen> self(this);
  // Upper case to match the "SERVER" caption, giving "THIS PHONE" or "THIS TABLET".
  const QString device = deviceWord().toUpper();
  for (const OfflineConflictRow& row : rows) {
    auto* card = new OfflineBox(12, &QuorvelTokens::surface, &QuorvelTokens::border);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    column->addWidget(new TextLabel(row.title, offlineScreenSans(15, &QuorvelTokens::ink, 500)));
    column->addSpacing(10);
    // Compared once for the card so that both sides use the same verdict. If it names neither
    // side, no NEWEST mark appears.
    const OfflineNewerSide newer = offlineNewerSide(row);
    column->addWidget(offlineScreenSide(QStringLiteral("THIS ") + device, row.localTime,
                                        newer == OfflineNewerSide::local, row.localText));
    column->addSpacing(8);
    column->addWidget(offlineScreenSide(QStringLiteral("SERVER"), row.serverTime,
                                        newer == OfflineNewerSide::server, row.serverText));
    column->addSpacing(12);
    // A project note offers Keep both alone. The text explains what that does, or, once the
    // recovery is queued, that another sync or retry has to finish it.
    if (row.isProjectNote()) {
      column->addWidget(new TextLabel(
          row.recoveryQueued()
              ? QStringLiteral("Keep both is waiting for acknowledgement. Sync or retry to finish.")
              : QStringLiteral("Keep both saves this device’s draft as a second private note and keeps the "
                               "server note."),
          offlineScreenSans(13, &QuorvelTokens::inkTertiary, 400, 1.45)));
      column->addSpacing(12);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The callbacks send back the conflict exactly as it was when the card was built, so they need
    // a copy that does not depend on the row.
    const Json conflict = row.conflict;
    TButtonOptions outline;
    outline.variant = TButtonVariant::outline;
    outline.height = 48;
    outline.expand = true;
    buttons->addWidget(
        new TButton(row.recoveryQueued() ? QStringLiteral("Retry Keep both") : QStringLiteral("Keep both"),
                    resolving ? std::function<void()>() : std::function<void()>([self, conflict] {
                      if (self) startDetached(self->resolve(conflict, QStringLiteral("keep_both")));
                    }),
                    outline),
        1);
    // Other conflicts get a second button beside the first, and the equal stretch of 1 splits the
    // width evenly.
    if (!row.isProjectNote()) {
      TButtonOptions primary;
      primary.height = 48;
      primary.expand = true;
      buttons->addWidget(
          new TButton(QStringLiteral("Keep newest"),
                      resolving ? std::function<void()>() : std::function<void()>([self, conflict] {
                        if (self) startDetached(self->resolve(conflict, QStringLiteral("keep_newest")));
                      }),
                      primary),
          1);
    }
    column->addLayout(buttons);
    cards->addWidget(card);
  }
  return holder;
}

// Does nothing when the application has no message, so callers can use it after a success without
// checking first.
void OfflineScreen::showFailure() {
  if (const std::optional<QString>& message = _services.core().message())
    _services.showMessage(*message, {.error = true});
}

QCoro::Task<> OfflineScreen::sync(bool rebuildOfflineCopy) {
  // Sync now, Rebuild offline copy and the Retry of a failed write all come through here, so a
  // press during a running sync is dropped instead of starting another.
  if (_controller->syncing()) co_return;
  const OwnerGuard guard(this);
  auto running = _controller->syncNow(rebuildOfflineCopy);
  co_await awaitFor(guard, std::move(running));
  // The awaited result is not used, so the guard itself is asked whether the screen is still there
  // before its members are touched.
  if (!guard) co_return;
  // A shown sync clears the message when it starts and sets it on failure.
  showFailure();
}

// Owns its arguments, because the button whose callback passed them may be replaced during the
// wait: the resolving state is part of the refresh key.
QCoro::Task<> OfflineScreen::resolve(Json conflict, QString strategy) {
  const OwnerGuard guard(this);
  auto resolving = _controller->resolveConflict(std::move(conflict), std::move(strategy));
  const auto outcome = co_await awaitFor(guard, std::move(resolving));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    _services.showMessage(apiErrorMessage(outcome->error()), {.error = true});
    co_return;
  }
  showFailure();
}

QCoro::Task<> OfflineScreen::remove(OfflineScope scope) {
  const OwnerGuard guard(this);
  // The rows on this page are scopes that are kept, so toggling one removes it. The picker uses
  // the same call in the other direction.
  auto toggling = _controller->toggleScope(std::move(scope));
  const auto outcome = co_await awaitFor(guard, std::move(toggling));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    _services.showMessage(apiErrorMessage(outcome->error()), {.error = true});
    co_return;
  }
  showFailure();
}

// Shares this screen's controller with the picker, so a scope kept there changes the state this
// page is drawn from.
void OfflineScreen::openPicker() { showOfflineScopePicker(this, _services, *_controller); }

// Collects the visible texts by widget type, not by position: labels first, then row titles,
// button labels and section captions. Visibility is judged relative to this screen, so it works
// even while the screen itself is not shown.
QStringList OfflineScreen::shownTexts() const {
  QStringList texts;
  // A page replaced by a rebuild stays until the event loop deletes it, hidden.
  for (const TextLabel* label : findChildren<TextLabel*>())
    if (label->isVisibleTo(this)) texts << label->text();
  for (const TListRow* row : findChildren<TListRow*>())
    if (row->isVisibleTo(this)) texts << row->title();
  for (const TButton* button : findChildren<TButton*>())
    if (button->isVisibleTo(this)) texts << button->label();
  for (const TSectionLabel* label : findChildren<TSectionLabel*>())
    if (label->isVisibleTo(this)) texts << label->accessibleFallbackName();
  return texts;
}

// Matches the label exactly and may return several, such as one "Retry" for each failed paper. The
// pointers belong to the current page and should not be held across a rebuild.
QList<TButton*> OfflineScreen::buttonsLabelled(const QString& label) const {
  QList<TButton*> found;
  for (TButton* button : findChildren<TButton*>())
    if (button->label() == label && button->isVisibleTo(this)) found << button;
  return found;
}

}  // namespace quorvel

#include "moc_offline_screen.cpp"
