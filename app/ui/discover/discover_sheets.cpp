/*
 * Builds the contents of the Discover sheets (folder, seed and filters), the empty state, and the
 * choice between bottom sheet and form sheet. A builder returns a widget without a parent, which
 * the caller hands to showDiscoverSheet. Choices go straight to the DiscoverController, the
 * DiscoverActions or a callback, and the sheet then closes through the layer found around it, with
 * an empty result. The seed sheet redraws itself when its step changes, the filter sheet on each
 * change of the controller, and the folder sheet is built once.
 */
#include "ui/discover/discover_sheets.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <memory>

#include "design/icons.h"
#include "design/quorvel_tokens.h"
#include "features/discover/discover_list_plan.h"
#include "ui/discover/discover_paint.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "widgets/text_label.h"

namespace quorvel::mobile {

namespace {

// The accent check of the current choice.
class DiscoverSheetCheck final : public KitWidget {
 public:
  DiscoverSheetCheck() { setFixedSize(20, 20); }
  // A row places its trailing part by its size hint; without one the check
  // would start past the row's padding and run over its edge.
  [[nodiscard]] QSize sizeHint() const override { return {20, 20}; }
  // The check is only painted, so the role and the name are what a screen reader has to tell the
  // chosen row by.
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Chosen"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The accent is looked up at each paint, so a repaint after a change of look uses the new
    // colour.
    paintIcon(painter, QRectF(0, 0, 20, 20), icons::check, 20, QuorvelTokens::of(this).accent);
  }
};

// Finds the layer from any widget inside the sheet, so contents need no pointer to what shows
// them. Outside a layer it does nothing.
void discoverSheetFinish(QWidget* inside) {
  if (TSheetLayer* layer = TSheetLayer::of(inside)) layer->finish(QVariant());
}

// Returns null rather than an empty box when there is nothing to show, so the row gets no trailing
// part. With both flags the badge comes first and the check sits at the edge, 8 apart.
QWidget* discoverSheetTrailing(bool suggested, bool chosen) {
  if (!suggested && !chosen) return nullptr;
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  if (suggested) row->addWidget(new TBadge(QStringLiteral("SUGGESTED")));
  if (chosen) row->addWidget(new DiscoverSheetCheck);
  return box;
}

// The seed sheet: its one state is the kind of the second step.
class DiscoverSeedSheet final : public QWidget {
 public:
  // Builds the first step at once, so the controller needs its view by now: there is no connection
  // to its changes, and a view that arrives later would not fill the sheet.
  DiscoverSeedSheet(DiscoverController& controller, QString words,
                    std::function<void(const DiscoverSeed&)> onSeed)
      : _controller(&controller), _words(std::move(words)), _onSeed(std::move(onSeed)) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    show(std::nullopt);
  }

 private:
  // The callback runs before the close, while the sheet and its captured words still exist.
  // Without a callback the sheet just closes.
  void choose(const DiscoverSeed& seed) {
    if (_onSeed) _onSeed(seed);
    discoverSheetFinish(this);
  }

  // Draws one step from scratch: no kind gives the list of seed options, a kind gives the items of
  // that kind. The name hides QWidget::show() inside this class, so a plain show() would not
  // compile here.
  void show(std::optional<QString> kind) {
    while (QLayoutItem* item = _column->takeAt(0)) {
      // The call may come from the tap of a row or of Back that is being removed here. Deleting it
      // at once would destroy the handler while it runs, so the widget goes later, from the event
      // loop. The layout item is not a QObject and belongs to the caller after takeAt, hence the
      // plain delete.
      if (QWidget* widget = item->widget()) widget->deleteLater();
      delete item;
    }
    // Checked after the clearing, so without a controller or a view the sheet stays empty instead
    // of keeping old rows.
    if (!_controller || !_controller->view()) return;
    const DiscoverView view = *_controller->view();
    const DiscoverSeed current = _controller->seed();
    QList<QWidget*> rows;
    QWidget* link = nullptr;
    QString title = QStringLiteral("Look for papers like");
    if (!kind) {
      const QList<SeedOption> options = view.seeds();
      for (qsizetype i = 0; i < options.size(); ++i) {
        const SeedOption option = options[i];
        TListRowOptions look;
        look.icon = discoverSeedIcon(option.kind());
        look.subtitle = discoverSeedSub(option, current, view, _words);
        look.minHeight = 60;
        look.titleWeight = 500;
        look.maxLines = 1;
        // Dividers go between rows only: with three options, rows 0 and 1 get one and row 2 does
        // not.
        look.divider = i + 1 < options.size();
        look.trailing = option.kind() == current.seed ? new DiscoverSheetCheck : nullptr;
        std::function<void()> tap;
        if (option.available()) {
          // The option is captured by value because the row outlives this loop. The answer is
          // either a finished seed, which closes the sheet, or a further step, which redraws it
          // with that step's kind.
          tap = [this, option] {
            const DiscoverSeedTap step = discoverSeedTap(*_controller->view(), option, _words);
            if (const auto* seed = std::get_if<DiscoverSeed>(&step)) {
              choose(*seed);
            } else if (const auto* next = std::get_if<DiscoverSeedStep>(&step)) {
              show(next->kind);
            }
          };
        }
        auto* row = new TListRow(option.label(), tap, look);
        // An option the project cannot use yet is dimmed and does nothing.
        if (!option.available()) {
          // The row takes ownership of the effect. Dimming alone would not stop a tap; the empty
          // handler above does that.
          auto* dim = new QGraphicsOpacityEffect(row);
          dim->setOpacity(0.45);
          row->setGraphicsEffect(dim);
        }
        rows << row;
      }
    } else {
      title = discoverSeedStepTitle(*kind);
      auto* back = new TButton(
          QStringLiteral("Back"), [this] { show(std::nullopt); },
          TButtonOptions{.variant = TButtonVariant::ghost, .height = 36, .inset = 4});
      link = back;
      const QList<DiscoverPickOption> items = discoverSeedItems(view, *kind);
      for (qsizetype i = 0; i < items.size(); ++i) {
        const DiscoverPickOption item = items[i];
        TListRowOptions look;
        look.icon = discoverSeedIcon(*kind);
        look.subtitle = item.detail();
        look.maxLines = 1;
        look.divider = i + 1 < items.size();
        look.trailing = discoverSeedItemChosen(current, *kind, item.id()) ? new DiscoverSheetCheck : nullptr;
        // The tap runs after this call has returned, so it carries its own copy of the kind rather
        // than a reference to the parameter.
        const QString chosenKind = *kind;
        rows << new TListRow(
            item.name(), [this, chosenKind, item] { choose(discoverSeedFor(chosenKind, item.id(), _words)); },
            look);
      }
    }
    auto* group = new TGroup(rows);
    _column->addWidget(new TSheetBody(group, title, link));
  }

  // Turns null when the controller is destroyed, which the check in show() relies on.
  QPointer<DiscoverController> _controller;
  QString _words;
  std::function<void(const DiscoverSeed&)> _onSeed;
  QVBoxLayout* _column;
};

// The filter sheet: rebuilt whenever the controller changes, so the chips and
// the count on its button follow the filters and any scan that ends.
class DiscoverFilterSheet final : public QWidget {
 public:
  DiscoverFilterSheet(DiscoverController& controller, DiscoverActions actions)
      : _controller(&controller), _actions(std::move(actions)) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // With the sheet as context the connection ends when the sheet is destroyed. The signal covers
    // later changes only, so the first build is called directly.
    connect(&controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
    rebuild();
  }

 private:
  // Nothing is redrawn here. The chips change when the controller reports the change and rebuild()
  // runs.
  void set(const DiscoverFilters& filters) {
    if (_controller) _controller->setFilters(filters);
  }

  // Puts the caption, upper-cased here, above its strip of chips. The box has no parent until the
  // caller adds it to a layout.
  QWidget* chipRow(const QString& label, QList<QWidget*> chips) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* caption = new TextLabel(label.toUpper(), [](const QuorvelType& type) {
      return discoverLabelStyle(type, type.tokens().inkMeta);
    });
    column->addWidget(caption);
    // A row wider than a phone scrolls sideways rather than squeezing its
    // chips until their labels are cut ("Any y…").
    // The sheet's body already insets its content as far as its title.
    column->addWidget(new TChipStrip(std::move(chips), QMargins()));
    return box;
  }

  void rebuild() {
    // A rebuild can start inside the tap of a chip that belongs to the old content, so that
    // content is deleted later, not on the spot.
    if (_content) _content->deleteLater();
    // The guarded pointer would clear itself only at the actual deletion, so it is reset by hand;
    // otherwise the early return below would leave it on content about to go.
    _content = nullptr;
    if (!_controller) return;
    // The handlers below copy this snapshot and send it back whole with one field changed. They
    // stay right because a change rebuilds the sheet, giving the next tap a fresh snapshot; a
    // handler kept across changes would undo the other filters.
    const DiscoverFilters filters = _controller->filters();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(18);

    QList<QWidget*> since;
    for (const DiscoverSince value : discoverSinceValues()) {
      since << new TChip(
          discoverLabel(value), filters.since == value,
          [this, filters, value] { set(filters.copyWith({.since = value})); }, {}, 36);
    }
    column->addWidget(chipRow(QStringLiteral("Published since"), since));
    QList<QWidget*> cites;
    for (const DiscoverMinCites value : discoverMinCitesValues()) {
      cites << new TChip(
          discoverLabel(value), filters.minCites == value,
          [this, filters, value] { set(filters.copyWith({.minCites = value})); }, {}, 36);
    }
    column->addWidget(chipRow(QStringLiteral("Citations"), cites));
    QList<QWidget*> match;
    // With a threshold of 75 only that chip is on, and tapping 60 sends the same filters with 60.
    // A threshold outside these four leaves the row with no chip on.
    for (const int value : {50, 60, 75, 85}) {
      match << new TChip(
          QString::number(value), filters.threshold == value,
          [this, filters, value] { set(filters.copyWith({.threshold = value})); }, {}, 36);
    }
    column->addWidget(chipRow(QStringLiteral("Match above"), match));

    TListRowOptions open;
    open.minHeight = 56;
    // The switch passes on the value it reports, while a tap on the row around it sends the
    // opposite of the snapshot's value. Both end in the same filter field.
    open.trailing = new TSwitch(
        filters.openAccessOnly,
        [this, filters](bool value) { set(filters.copyWith({.openAccessOnly = value})); },
        QStringLiteral("Open access only"));
    column->addWidget(new TListRow(
        QStringLiteral("Open access only"),
        [this, filters] { set(filters.copyWith({.openAccessOnly = !filters.openAccessOnly})); }, open));

    // Without a view or without sources the whole section is left out, caption included.
    if (_controller->view() && !_controller->view()->sources().isEmpty()) {
      const QList<SourceOption> sources = _controller->view()->sources();
      const QSet<QString> chosen = _controller->chosenSources();
      // While an active alert's sources are being stored, a tap does nothing.
      const bool storing = _controller->savingSources();
      QList<QWidget*> rows;
      for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString id = sources[i].id();
        TListRowOptions look;
        look.minHeight = 48;
        look.subtitle = sources[i].size();
        look.divider = i + 1 < sources.size();
        look.trailing = chosen.contains(id) ? new DiscoverSheetCheck : nullptr;
        std::function<void()> tap;
        if (!storing) {
          // The tap holds its own copy of the actions and the id, so it does not reach back into
          // the sheet.
          const DiscoverActions actions = _actions;
          tap = [actions, id] { discoverFire(actions.toggleSource(id)); };
        }
        auto* row = new TListRow(sources[i].name(), tap, look);
        row->setSelected(chosen.contains(id));
        rows << row;
      }
      auto* box = new QWidget;
      auto* boxColumn = new QVBoxLayout(box);
      boxColumn->setContentsMargins(0, 0, 0, 0);
      boxColumn->setSpacing(8);
      boxColumn->addWidget(new TextLabel(QStringLiteral("SEARCHING"), [](const QuorvelType& type) {
        return discoverLabelStyle(type, type.tokens().inkMeta);
      }));
      boxColumn->addWidget(new TGroup(rows));
      column->addWidget(box);
    }

    // The count is read at build time and stays current through the rebuilds. The button has
    // nothing to apply, it only closes.
    auto* show = new TButton(
        discoverShowLabel(_controller->buckets().results.size()), [this] { discoverSheetFinish(this); },
        TButtonOptions{.height = 52, .expand = true});
    column->addWidget(show);

    QWidget* reset = nullptr;
    if (filters.dirtyCount() >= 1) {
      // Every filter back to its default, hiding library papers included.
      reset = new TButton(
          QStringLiteral("Reset"), [this] { set(DiscoverFilters{}); },
          TButtonOptions{.variant = TButtonVariant::ghost, .height = 36, .inset = 4});
    }
    _content = new TSheetBody(content, QStringLiteral("Narrow it down"), reset);
    _column->addWidget(_content);
  }

  QPointer<DiscoverController> _controller;
  DiscoverActions _actions;
  QVBoxLayout* _column;
  QPointer<QWidget> _content;
};

}  // namespace

// Measures the window, not the screen or the widget. 768 by 1024 passes, and so does 1366 by 1024;
// a phone on its side at 844 by 390 is wide enough but fails on its shorter side. Without a widget
// the answer is the phone form.
bool discoverOnTablet(const QWidget* context) {
  const QWidget* window = context ? context->window() : nullptr;
  if (!window) return false;
  const QSize size = window->size();
  return size.width() >= 760 && std::min(size.width(), size.height()) >= 500;
}

// The form is chosen once, at opening; a later resize of the window is not looked at here.
void showDiscoverSheet(QWidget* context, QWidget* content,
                       std::function<void(std::optional<QVariant>)> onClosed) {
  if (discoverOnTablet(context)) {
    showTFormSheet(context, content, kDiscoverFormSheetWidth, std::move(onClosed));
  } else {
    showTSheet(context, content, true, std::move(onClosed));
  }
}

QWidget* discoverEmptyState(const DiscoverEmptyCopy& copy, std::function<void()> onAction) {
  QWidget* action = nullptr;
  // Both are needed: an action without a callback would give a dead button, and a callback without
  // an action has no label. The check also allows the dereferences below.
  if (copy.action && onAction) {
    TButtonOptions outline;
    outline.variant = TButtonVariant::outline;
    outline.icon = *copy.action == DiscoverEmptyAction::loosen ? icons::filter : icons::refreshCw;
    outline.height = 44;
    action = new TButton(discoverEmptyActionLabel(*copy.action), std::move(onAction), outline);
  }
  return new TEmpty(discoverSignIcon(copy.icon), copy.title, copy.message, action);
}

// The rows are a snapshot taken here, so the open sheet does not follow later changes of the
// controller.
QWidget* discoverFolderSheet(DiscoverController& controller, const Candidate& candidate) {
  const QList<DiscoverFolderRow> folders = discoverFolderRows(controller, candidate);
  QWidget* content = nullptr;
  if (folders.isEmpty()) {
    content = new TextLabel(
        QStringLiteral("This project has no folders yet. The paper goes to the library itself."),
        [](const QuorvelType& type) { return type.sans(14, {.colour = type.tokens().inkMeta}); });
    content->setContentsMargins(20, 8, 20, 16);
  } else {
    QList<QWidget*> rows;
    // The taps run later, when the controller may be gone, so they hold a guarded pointer instead
    // of the reference.
    const QPointer<DiscoverController> target(&controller);
    for (qsizetype i = 0; i < folders.size(); ++i) {
      const DiscoverFolderRow folder = folders[i];
      TListRowOptions look;
      look.icon = icons::folder;
      look.minHeight = 52;
      look.maxLines = 1;
      look.divider = i + 1 < folders.size();
      look.trailing = discoverSheetTrailing(folder.suggested, folder.chosen);
      // The tap is set in a second step because it captures the row itself, which it needs for
      // finding the layer to close.
      auto* row = new TListRow(folder.name, {}, look);
      row->setOnTap([target, candidate, folder, row] {
        bool isNumber = false;
        // An id of "12" picks folder 12; one that is not a number leaves isNumber false, so
        // nothing is picked and the sheet still closes. The pick comes first, before the close can
        // take down the row that owns this handler.
        const qint64 id = folder.id.toLongLong(&isNumber);
        if (target && isNumber) target->pickFolder(candidate, id);
        discoverSheetFinish(row);
      });
      rows << row;
    }
    content = new TGroup(rows);
  }
  return new TSheetBody(content, QStringLiteral("Add to folder"));
}

QWidget* discoverFilterSheet(DiscoverController& controller, DiscoverActions actions) {
  return new DiscoverFilterSheet(controller, std::move(actions));
}

QWidget* discoverSeedSheet(DiscoverController& controller, const QString& words,
                           std::function<void(const DiscoverSeed&)> onSeed) {
  return new DiscoverSeedSheet(controller, words, std::move(onSeed));
}

}  // namespace quorvel::mobile
