/*
 * Builds the credits area of the account pages: a side nav beside one panel that holds the balance
 * overview, the Lab pool, the price list or the activity ledger. AccountCreditsTab::refresh()
 * takes the section from the current route and rebuilds the whole widget tree when its state key
 * has changed; picking a nav item just replaces the route. The pool, price and activity sections
 * each get a controller from the services, redraw when it signals a change, start its load
 * themselves and dispose it in their destructor. Ledger rows go from that controller through
 * LedgerModel to LedgerDelegate, which paints them straight from the model. The overview is worked
 * out from the account's credit summary, and its cards are positioned by hand in placeGrid().
 */
#include "desktop/pages/account/account_credits_tab.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "data/clock.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/chrome/credit_meter_text.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/account/account_frames.h"
#include "desktop/pages/account/account_settings_tab.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_navigation.h"
#include "features/account/app_controllers.h"
#include "features/account/credit_activity_controller.h"
#include "features/account/lab_pool_controller.h"
#include "features/account/plan_wording.h"
#include "features/account/price_list_controller.h"
#include "models/english_dates.h"
#include "state/sync_status.h"
#include "widgets/display.h"
#include "widgets/native_plan_details.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Pixels between overview cards, across and down. creditPanelColumns() has the same 17 as a
// literal, so the two must change together.
constexpr int kPanelGap = 17;

// The switch has no default, so compilers that check enum switches can report a newly added
// section; the return after it only serves values outside the enum.
Icon creditsSectionIcon(CreditsSection section) {
  switch (section) {
    case CreditsSection::overview:
      return icons::wallet;
    case CreditsSection::pool:
      return icons::users;
    case CreditsSection::costs:
      return icons::coins;
    case CreditsSection::activity:
      return icons::activity;
  }
  return icons::coins;
}

QString sectionLabel(CreditsSection section) {
  switch (section) {
    case CreditsSection::overview:
      return QStringLiteral("Overview");
    case CreditsSection::pool:
      return QStringLiteral("Lab pool");
    case CreditsSection::costs:
      return QStringLiteral("What things cost");
    case CreditsSection::activity:
      return QStringLiteral("Activity");
  }
  return {};
}

// Lays the parts out left to right, where a null entry becomes a stretch: {nullptr, x, nullptr}
// centres x and a trailing nullptr packs the rest to the left. An optional widget that is absent
// therefore turns into a stretch too. The box has no parent until a caller puts it in a layout.
QWidget* hbox(QList<QWidget*> parts, int spacing = 8, QMargins margins = {}) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(margins);
  row->setSpacing(spacing);
  for (QWidget* part : parts) {
    if (part) {
      row->addWidget(part);
    } else {
      row->addStretch(1);
    }
  }
  return box;
}

// Stacks the parts top to bottom. Null has no stretch meaning here as it has in hbox(), so pass
// real widgets and leave optional ones out of the list.
QWidget* vbox(QList<QWidget*> parts, int spacing = 4, QMargins margins = {}) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  for (QWidget* part : parts) column->addWidget(part);
  return box;
}

// A figure over its label.
QWidget* stat(const QString& value, const QString& label, bool warns = false) {
  return vbox(
      {new TextLabel(value, accountMono(18, warns ? &QuorvelTokens::danger : &QuorvelTokens::ink, 600)),
       accountMonoNote(label)},
      2);
}

// A bar chart of days; the bars themselves are hidden from assistive
// technology, the chart is described as a whole.
class DayBars final : public KitWidget {
 public:
  // highlightLast is how many bars at the right end get the accent colour; oneColour gives it to
  // all bars that are not empty and makes highlightLast irrelevant. With 30 bars and highlightLast
  // 3, indexes 27 to 29 are accented and 0 to 26 are muted.
  DayBars(QList<DayValue> days, int height, QString description, std::function<QString(const DayValue&)> tip,
          int highlightLast, bool oneColour)
      : _bars(chartBars(days)),
        _days(std::move(days)),
        _tip(std::move(tip)),
        _last(highlightLast),
        _one(oneColour) {
    // The 18 extra pixels hold the caption line under the bars; paintEvent() takes the same number
    // off again.
    setFixedHeight(height + 18);
    setAccessibleName(std::move(description));
    setMouseTracking(true);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Chart; }

 protected:
  // Swaps the tip text just before the base class shows it, which lets one widget give a different
  // tip for each bar. Without bars the index is -1 and the tip is cleared.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      const int index = barAt(mapFromGlobal(QCursor::pos()).x());
      setToolTip(plainToolTip(index >= 0 ? _tip(_days.at(index)) : QString()));
    }
    return KitWidget::event(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const double chart = height() - 18;
    const qsizetype count = _bars.size();
    if (count > 0) {
      // Each day gets an equal slot with a pixel free on either side: 300 pixels over 30 days make
      // slots of 10 and bars 8 wide. Once slots shrink below 3 pixels the bar stays 1 wide instead
      // of vanishing.
      const double slot = double(width()) / double(count);
      for (qsizetype i = 0; i < count; ++i) {
        const ChartBar& bar = _bars.at(i);
        QColor colour = t.accent;
        // Emptiness is tested first, so an empty day stays faint even among the highlighted last
        // ones.
        if (bar.empty) {
          colour = t.inkFaint;
        } else if (!_one && i < count - _last) {
          colour = t.borderHeavy;
        }
        const double x = i * slot + 1;
        const double w = std::max(1.0, slot - 2);
        // This asks whether a height is present, not whether it is zero. A day without one gets a
        // 2 pixel stub on the baseline, so its place in the row stays visible.
        if (!bar.height) {
          painter.fillRect(QRectF(x, chart - 2, w, 2), colour);
          continue;
        }
        // The bar's height is a fraction of the chart area: 0.5 in a 120 pixel chart is 60 pixels.
        const double h = *bar.height * chart;
        QPainterPath path;
        // The rectangle runs 2 pixels past the baseline, which puts the lower rounded corners
        // below it and keeps the bar at full width where it meets the line.
        path.addRoundedRect(QRectF(x, chart - h, w, h + 2), 2, 2);
        painter.fillPath(path, colour);
      }
    }
    const QuorvelTextStyle caption = type().mono(10, {.colour = t.inkTertiary});
    // The left caption needs a first day to name; the right one is fixed text and is painted for
    // an empty chart as well.
    if (!_days.isEmpty())
      paintText(painter, QRectF(0, chart + 4, width(), 14), upperDay(parseDay(_days.first().day)), caption,
                {.maxLines = 1});
    paintText(painter, QRectF(0, chart + 4, width(), 14), QStringLiteral("TODAY"), caption,
              {.alignment = Qt::AlignRight | Qt::AlignTop, .maxLines = 1});
  }

 private:
  // Turns a widget x into a bar index, or -1 when there are no bars or no width to divide by. In a
  // 300 pixel chart with 30 bars, x 45 gives 4.5 and so bar 4. The clamp maps positions beyond
  // either edge to the first or last bar.
  int barAt(int x) const {
    if (_bars.isEmpty() || width() <= 0) return -1;
    return std::clamp(int(double(x) / width() * _bars.size()), 0, int(_bars.size()) - 1);
  }
  // Must stay declared before _days: members are initialised in declaration order, and
  // chartBars(days) has to read the list before it is moved into _days.
  QList<ChartBar> _bars;
  QList<DayValue> _days;
  std::function<QString(const DayValue&)> _tip;
  int _last;
  bool _one;
};

// The spend shares as one rounded bar.
class ShareBar final : public KitWidget {
 public:
  // Weights are thousandths of the bar's width, drawn from left to right, and colours are matched
  // to them by index, so there must be at least one colour per weight.
  ShareBar(QList<int> weights, QList<QColor> colours)
      : _weights(std::move(weights)), _colours(std::move(colours)) {
    setFixedHeight(8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    // The segments are plain rectangles; this clip is what rounds the outer ends of the bar.
    painter.setClipPath(clip);
    // The background shows wherever the segments leave room or are transparent.
    painter.fillRect(rect(), tokens().fill);
    double x = 0;
    for (qsizetype i = 0; i < _weights.size(); ++i) {
      // A weight of 250 on a 720 pixel bar covers 180 pixels. Positions stay fractional, so
      // rounding does not add up from segment to segment.
      const double w = width() * _weights.at(i) / 1000.0;
      painter.fillRect(QRectF(x, 0, w, height()), _colours.at(i));
      x += w;
    }
  }

 private:
  QList<int> _weights;
  QList<QColor> _colours;
};

// buildOverview() caps its index into this list at 5, so the sixth and all later spend rows share
// the last colour. Dropping an entry here means lowering that cap too.
QList<QColor> chartPalette(const QuorvelTokens& t) {
  return {t.accent, t.accentHover, t.success, t.warning, t.violetInk, t.inkFaint};
}

// A square colour dot.
class Dot final : public QWidget {
 public:
  explicit Dot(QColor colour) : _colour(std::move(colour)) { setFixedSize(8, 8); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), _colour);
  }

 private:
  QColor _colour;
};

// The Lab pool: its figures, seats and report.
class CreditsLabPoolSection final : public KitWidget {
 public:
  // The change signal is connected before load() starts, so a change signalled right away is not
  // missed. The refresh() in between draws the state the controller has at that point.
  explicit CreditsLabPoolSection(DesktopServices& services) {
    _controller = services.controllers().labPool(services, services.clock(), this);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    connect(_controller, &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
    startDetached(_controller->load());
  }
  // This body runs before the base destructor, and so before Qt deletes the widget's child
  // objects.
  ~CreditsLabPoolSection() override { _controller->dispose(); }

 private:
  // Throws the card away and builds a new one from the controller's state on each change, so
  // nothing kept in the old widgets survives.
  void refresh() {
    // takeAt() hands over the layout item but leaves its widget alive, so both need removing. The
    // widget goes through deleteLater() because a change may arrive while a button in the old card
    // is still running its click handler.
    while (QLayoutItem* item = _column->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    // The click handlers capture this guarded pointer, which turns null once the controller is
    // deleted, instead of the raw member.
    QPointer<LabPoolController> controller(_controller);
    const auto& pool = _controller->pool();
    QList<QWidget*> rows;
    QWidget* note = nullptr;
    // Without a pool there are three cases: a spinner while loading, the error with a Retry link,
    // or the plain statement that the account is not in a Lab, which offers no Retry.
    if (!pool) {
      if (_controller->loading()) {
        rows << hbox({nullptr, new DSpinner(18), nullptr}, 0, QMargins(0, 24, 0, 24));
      } else {
        auto* text =
            new TextLabel(_controller->error().value_or(QStringLiteral("This account is not in a Lab.")),
                          accountSans(13, &QuorvelTokens::inkSecondary));
        QWidget* retry = nullptr;
        if (_controller->error()) {
          retry = new DLink(QStringLiteral("Retry"), [controller] {
            if (controller) startDetached(controller->load());
          });
        }
        rows << hbox(QList<QWidget*>{text, retry, nullptr}, 8, QMargins(20, 12, 20, 16));
      }
    } else {
      const LabPool& lab = *pool;
      // With one seat this starts "1 seat", otherwise for example "4 seats". The period is written
      // out only when both its start and its end are known.
      note = accountMonoNote(
          QString::number(lab.seatCount) +
          (lab.seatCount == 1 ? QStringLiteral(" seat") : QStringLiteral(" seats")) + QStringLiteral(" · ") +
          (lab.periodStart && lab.periodEnd
               ? upperDay(*lab.periodStart) + QStringLiteral(" – ") + upperDay(*lab.periodEnd)
               : QStringLiteral("CURRENT CYCLE")));
      auto* download = new DButton(QStringLiteral("Download report"), [controller] {
        if (controller) startDetached(controller->downloadReport());
      });
      download->setVariant(DButtonVariant::secondary);
      download->setIcon(icons::download);
      // The button is new after each refresh(), so its state has to be read from the controller.
      // Disabling it during a download keeps a second click from starting another one.
      download->setBusy(_controller->downloading());
      download->setEnabled(!_controller->downloading());
      rows << new SettingsRow(
          {.title = lab.name,
           .description = formatCount(lab.allowancePerSeat) +
                          QStringLiteral(" credits per seat flow into one balance. Billing is managed by ") +
                          lab.ownerName + u'.',
           .leading = new AccountIconTile(icons::users),
           .trailing = download});
      // A balance below zero is shown as zero; the trailing null pushes the three figures to the
      // left.
      rows << hbox({stat(formatCount(lab.monthlyAllowance), QStringLiteral("POOL THIS MONTH")),
                    stat(formatCount(std::max<qint64>(lab.balance, 0)), QStringLiteral("AVAILABLE")),
                    stat(formatCount(lab.seatCount), QStringLiteral("ACTIVE SEATS")), nullptr},
                   40, QMargins(20, 8, 20, 12));
      auto* table = new QWidget;
      auto* grid = new QVBoxLayout(table);
      grid->setContentsMargins(20, 4, 20, 8);
      grid->setSpacing(6);
      // The header and the member rows both go through this helper, so the shared stretch factors
      // 14, 8 and 9 keep their columns aligned. With 310 pixels to share out they come to 140, 80
      // and 90, as long as the contents fit.
      auto columns = [](QWidget* a, QWidget* b, QWidget* c) {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(a, 14);
        row->addWidget(b, 8);
        row->addWidget(c, 9);
        return line;
      };
      grid->addWidget(columns(accountMonoNote(QStringLiteral("MEMBER")),
                              accountMonoNote(QStringLiteral("SPENT")),
                              accountMonoNote(QStringLiteral("MONTHLY CAP"))));
      for (const LabMember& member : lab.members) {
        // Both marks as chips, centred on the name's line.
        QWidget* badge =
            member.isOwner   ? new SettingsStateChip(QStringLiteral("OWNER"), SettingsChipTone::neutral)
            : !member.active ? new SettingsStateChip(QStringLiteral("REMOVED"), SettingsChipTone::neutral)
                             : nullptr;
        auto* name = new TextLabel(member.name, accountSans(13, &QuorvelTokens::ink, QFont::Medium));
        name->setMaxLines(1);
        // An active member who is not the owner has a null badge, which hbox() turns into a
        // stretch.
        QWidget* who = vbox({hbox(QList<QWidget*>{name, badge, nullptr}, 8),
                             new TextLabel(member.email, accountSans(12, &QuorvelTokens::inkTertiary))},
                            2);
        QString spent = formatCount(member.spent);
        // Holds below one credit are left out. With 120 spent and 30 held the cell reads "120 + 30
        // held".
        if (member.held >= 1)
          spent += QStringLiteral(" + ") + formatCount(member.held) + QStringLiteral(" held");
        QList<QWidget*> spentParts{new TextLabel(spent, accountMono(12, &QuorvelTokens::ink))};
        // Without a remaining figure the line is dropped altogether, so a missing value is not
        // mistaken for zero left.
        if (member.remaining)
          spentParts << new TextLabel(formatCount(*member.remaining) + QStringLiteral(" left"),
                                      accountSans(12, &QuorvelTokens::inkTertiary));
        grid->addWidget(columns(who, vbox(spentParts, 2),
                                new TextLabel(member.monthlyCreditCap ? formatCount(*member.monthlyCreditCap)
                                                                      : QStringLiteral("No cap"),
                                              accountMono(12, &QuorvelTokens::inkSecondary))));
      }
      rows << table;
      rows << vbox({new TextLabel(
                       QStringLiteral("Caps include open holds, so simultaneous work cannot cross a member's "
                                      "limit. Removed seats stay in this cycle's report; their pool access "
                                      "ends immediately, while credits already granted remain until reset."),
                       accountSans(12, &QuorvelTokens::inkTertiary))},
                   0, QMargins(20, 4, 20, 16));
    }
    _column->addWidget(new DSectionCard(QStringLiteral("Lab pool"), rows, note));
  }

  LabPoolController* _controller;
  QVBoxLayout* _column;
};

// The published price list.
class CreditsPriceListSection final : public KitWidget {
 public:
  // Same order as the pool section: connect, draw once, then load.
  explicit CreditsPriceListSection(DesktopServices& services) {
    _controller = services.controllers().priceList(this);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    connect(_controller, &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
    startDetached(_controller->load());
  }
  ~CreditsPriceListSection() override { _controller->dispose(); }

 private:
  // Rebuilds the card from scratch on each change. The controller's list is checked before its
  // error, so an error does not hide prices that are already there.
  void refresh() {
    while (QLayoutItem* item = _column->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    QPointer<PriceListController> controller(_controller);
    QList<QWidget*> rows;
    const auto& list = _controller->priceList();
    // Having neither a list nor an error counts as loading; the controller is not asked for a
    // loading flag.
    if (!list && !_controller->error()) {
      rows << vbox({new TextLabel(QStringLiteral("Loading the price list…"),
                                  accountSans(13, &QuorvelTokens::inkSecondary))},
                   0, QMargins(20, 12, 20, 16));
    } else if (!list) {
      // The branch above took the case without an error, so there is a value to dereference here.
      rows << hbox({new TextLabel(*_controller->error(), accountSans(13, &QuorvelTokens::danger)),
                    new DLink(QStringLiteral("Retry"),
                              [controller] {
                                if (controller) startDetached(controller->load());
                              }),
                    nullptr},
                   8, QMargins(20, 12, 20, 16));
    } else {
      for (const PriceGroup& group : list->groups) {
        rows << vbox({new MonoLabel(group.title)}, 0, QMargins(20, 14, 20, 4));
        for (const PriceRow& row : group.rows) {
          QList<QWidget*> text{new TextLabel(row.label, accountSans(13, &QuorvelTokens::ink, QFont::Medium))};
          if (row.detail) text << new TextLabel(*row.detail, accountSans(12, &QuorvelTokens::inkTertiary));
          const QString note = priceRowNote(row);
          if (!note.isEmpty()) text << new TextLabel(note, accountMono(10, &QuorvelTokens::inkTertiary));
          auto* icon = new AccountIconTile(creditIcon(row.icon));
          // A free row says FREE whatever its credits value is; otherwise 5 credits read "5 CR".
          auto* chip = new SettingsStateChip(
              row.free ? QStringLiteral("FREE") : formatCount(row.credits) + QStringLiteral(" CR"),
              row.free ? SettingsChipTone::success : SettingsChipTone::neutral);
          auto* line = hbox({icon, vbox(text, 2), chip}, 14, QMargins(20, 10, 20, 10));
          // hbox() gives its box a QHBoxLayout, which is what the cast relies on. Index 1 is the
          // text column; giving it the stretch pushes the chip to the right edge.
          static_cast<QHBoxLayout*>(line->layout())->setStretch(1, 1);
          rows << line;
        }
      }
      if (list->footnote)
        rows << vbox({new TextLabel(*list->footnote, accountSans(12, &QuorvelTokens::inkTertiary))}, 0,
                     QMargins(20, 8, 20, 16));
    }
    _column->addWidget(
        new DSectionCard(QStringLiteral("What things cost"), rows,
                         accountMonoNote(QStringLiteral("Prices are the same on every plan"))));
  }

  PriceListController* _controller;
  QVBoxLayout* _column;
};

}  // namespace

// These words are written into the route by openSection() and read back by
// creditsSectionFromKey(). After renaming one, a route that still carries the old word opens the
// overview.
QString creditsSectionKey(CreditsSection section) {
  switch (section) {
    case CreditsSection::overview:
      return QStringLiteral("overview");
    case CreditsSection::pool:
      return QStringLiteral("pool");
    case CreditsSection::costs:
      return QStringLiteral("costs");
    case CreditsSection::activity:
      return QStringLiteral("activity");
  }
  return {};
}

// Looks the key up by comparing it with creditsSectionKey() of each listed section, so the words
// are spelled in one place. A missing or unknown key gives the overview, and so does "pool" for an
// account without a Lab. A new section has to be added to this list, or its key is treated as
// unknown.
CreditsSection creditsSectionFromKey(const std::optional<QString>& key, bool hasLab) {
  for (const CreditsSection section :
       {CreditsSection::overview, CreditsSection::pool, CreditsSection::costs, CreditsSection::activity}) {
    if (!key || creditsSectionKey(section) != *key) continue;
    if (section == CreditsSection::pool && !hasLab) return CreditsSection::overview;
    return section;
  }
  return CreditsSection::overview;
}

// Finds how many columns of at least 280 pixels fit with gaps of 17: n columns need 297n - 17
// pixels, hence (width + 17) / 297. A width of 577 gives 2, 576 gives 1. The inner max keeps the
// upper bound at 1 or more when there are no panels, since std::clamp needs its bounds in order.
int creditPanelColumns(int width, int panels) {
  return std::clamp((width + 17) / 297, 1, std::max(1, panels));
}

LedgerModel::LedgerModel(Clock& clock, QObject* parent) : QAbstractListModel(parent), _clock(clock) {}

// The rows stay the same at midnight but their WhenRole text depends on the current time, so views
// are told to ask for that role again. An empty model has no first and last index to name.
void LedgerModel::dayChanged() {
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1), {WhenRole});
}

// Announces an insertion when the new list carries on from the old one, which lets views keep
// their state, and resets the model otherwise. Going from 50 rows to 100 with a matching seam
// inserts 50 to 99; filling an empty model inserts them all. A list of equal or smaller length is
// a reset, even if nothing in it changed.
void LedgerModel::setRows(const QList<LedgerRow>& rows) {
  const qsizetype held = _rows.size();
  bool extends = rows.size() > held;
  // The ledger only grows at its end while a view pages on; the rows are
  // the same objects' copies, so compare the seam cheaply.
  if (extends && held > 0) {
    // This index is where the last old row must sit in the new list. The first rows are compared
    // too, so an entry added at the front normally shows up as a mismatch and leads to a reset.
    const LedgerRow& a = rows.at(held - 1);
    const LedgerRow& b = _rows.at(held - 1);
    extends = a.when == b.when && a.task == b.task && a.amount == b.amount &&
              a.balanceAfter == b.balanceAfter && rows.first().task == _rows.first().task &&
              rows.first().when == _rows.first().when;
  }
  if (extends) {
    beginInsertRows({}, int(held), int(rows.size() - 1));
    // The whole list is assigned although only its tail is announced, so the seam check above is
    // what vouches for the earlier rows.
    _rows = rows;
    endInsertRows();
    return;
  }
  beginResetModel();
  _rows = rows;
  endResetModel();
}

// A flat list: a valid parent is one of the rows, and rows have no children.
int LedgerModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_rows.size());
}

QVariant LedgerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const LedgerRow& row = _rows.at(index.row());
  // Worked out from the clock at each request and never stored, which is why dayChanged() needs no
  // new rows.
  if (role == WhenRole) return ledgerWhen(row.when, _clock.now());
  // The delegate paints from the row itself, so this one-line text is for readers of the item
  // roles, such as assistive technology.
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return row.task + QStringLiteral(" · ") + signedAmount(row.amount);
  if (role == Qt::ToolTipRole)
    return row.when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  return {};
}

LedgerDelegate::LedgerDelegate(QWidget* view) : QStyledItemDelegate(view), _view(view) {}

// Every row has the same height. The list's uniform item sizes and the fixed height set in
// CreditsActivitySection::refresh() both rest on that.
QSize LedgerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kRowHeight};
}

// Paints a row in fixed columns measured from the left and right edges, with the task text taking
// what remains between them.
void LedgerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  // The cast holds only while the view is given a LedgerModel directly; a proxy model in between
  // would break it.
  const auto* model = static_cast<const LedgerModel*>(index.model());
  const LedgerRow& row = model->row(index.row());
  // Tokens and type are looked up from the view at each paint and not kept, so a repaint picks up
  // whatever the view has then.
  const QuorvelTokens& t = QuorvelTokens::of(_view);
  const QuorvelType type = QuorvelType::of(_view);
  const QRectF box = option.rect;
  // The view uses the same painter for the rows that follow, so the render hint is undone by
  // restore() at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (option.state & QStyle::State_MouseOver) painter->fillRect(box, t.rowHover);
  // A zero amount counts as not positive and gets the neutral colours.
  const bool positive = row.amount > 0;
  // The card's inset, so the rows line up with its header.
  const QRectF tile(box.left() + 20, box.top() + 10, 28, 28);
  paintBox(*painter, tile, 7, positive ? t.successTint : t.fill, positive ? t.successBorder : t.border);
  paintIcon(*painter, tile, creditIcon(row.icon), 14, positive ? t.success : t.inkSecondary);
  const QuorvelTextStyle mono = type.mono(11, {.colour = t.inkTertiary});
  paintText(*painter, QRectF(box.left() + 58, box.top(), 62, box.height()),
            index.data(LedgerModel::WhenRole).toString(), mono,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
  const double right = box.right() - 20;
  const QuorvelTextStyle amount = type.mono(13, {.colour = positive ? t.success : t.ink, .weight = 600});
  const QuorvelTextStyle after = type.mono(10, {.colour = t.inkTertiary});
  paintText(*painter, QRectF(right - 90, box.top() + 8, 90, 18), signedAmount(row.amount), amount,
            {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1});
  paintText(*painter, QRectF(right - 90, box.top() + 26, 90, 14), formatCount(row.balanceAfter), after,
            {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1});
  // Takes the space between the time column, which ends at 120, and the amounts. In a row 600 wide
  // starting at 0, right is 580, the amounts cover 490 to 580 and the text runs from 126 to 480.
  // In a very narrow row the width stops at zero instead of going negative.
  const QRectF text(box.left() + 126, box.top(), std::max(0.0, right - 100 - (box.left() + 126)),
                    box.height());
  const std::optional<QString> detail = row.detail();
  const QString task = row.held() ? row.task + QStringLiteral(" · held") : row.task;
  const QuorvelTextStyle taskStyle = type.sans(13, {.colour = t.ink, .weight = 500});
  // With a detail the task takes the upper of two lines; without one it is centred over the full
  // row height.
  paintText(*painter, detail ? QRectF(text.left(), box.top() + 7, text.width(), 18) : text, task, taskStyle,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
  if (detail)
    paintText(*painter, QRectF(text.left(), box.top() + 25, text.width(), 16), *detail,
              type.sans(11, {.colour = t.inkTertiary}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
  painter->fillRect(QRectF(box.left() + 20, box.bottom(), box.width() - 40, 1), t.divider);
  painter->restore();
}

CreditsActivitySection::CreditsActivitySection(DesktopServices& services, QWidget* parent)
    : KitWidget(parent), _clock(services.clock()) {
  setObjectName(QStringLiteral("creditsActivity"));
  _controller = services.controllers().creditActivity(services, services.clock(), this);
  // Guards the button handlers in the same way as in the other sections: they do nothing once the
  // controller is deleted.
  QPointer<CreditActivityController> controller(_controller);
  _export = new DButton(QStringLiteral("Export CSV"), [controller] {
    if (controller) startDetached(controller->exportCsv());
  });
  _export->setVariant(DButtonVariant::subtle);
  _export->setIcon(icons::download);
  _model = new LedgerModel(_clock, this);
  _list = new QListView;
  _list->setObjectName(QStringLiteral("ledgerList"));
  _list->setAccessibleName(QStringLiteral("Credit activity"));
  _list->setModel(_model);
  _list->setItemDelegate(new LedgerDelegate(_list));
  _list->setUniformItemSizes(true);
  _list->setFrameShape(QFrame::NoFrame);
  // The list never scrolls by itself. refresh() makes it as tall as all its rows, and the scroll
  // area around the page does the scrolling.
  _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setMouseTracking(true);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->viewport()->setAutoFillBackground(false);
  _note = new TextLabel(QString(), accountSans(13, &QuorvelTokens::inkSecondary));
  _retry = new DLink(QStringLiteral("Retry"), [controller] {
    if (controller) startDetached(controller->load());
  });
  _more = new DButton(QString(), [controller] {
    if (controller) startDetached(controller->showMore());
  });
  _more->setVariant(DButtonVariant::subtle);
  auto* footer = hbox({nullptr, _more, nullptr}, 0, QMargins(20, 8, 20, 8));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new DSectionCard(
      QStringLiteral("Activity"),
      // One row: a hidden note leaves no rule of its own.
      {vbox({hbox({_note, _retry, nullptr}, 8, QMargins(20, 8, 20, 8)), _list}, 0)}, _export, footer));
  // refresh() touches the model, the list, the note, the links and the buttons, and also the
  // parent boxes of the note and the footer button, so it can run only once all of them are built
  // and placed. The load starts last, when its changes already have a listener.
  connect(_controller, &ChangeNotifier::changed, this, &CreditsActivitySection::refresh);
  refresh();
  scheduleDaySeam();
  startDetached(_controller->load());
}

// Arms a single timer for just after the next local midnight, and the callback arms the following
// one. At 23:59:00 the wait is 60,000 + 50 milliseconds. Measuring the distance anew each day also
// gets days of 23 or 25 hours right.
void CreditsActivitySection::scheduleDaySeam() {
  const QDateTime now = _clock.now().toLocalTime();
  const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
  // A moment past it, so the rows read the new date; never a busy loop
  // should the zone's midnight not exist.
  const qint64 wait = std::max<qint64>(now.msecsTo(midnight), 0) + 50;
  // The timer may fire after the section has been replaced, so the callback checks this pointer
  // before it touches anything.
  QPointer<CreditsActivitySection> self(this);
  _daySeam = _clock.singleShot(std::chrono::milliseconds(wait), [self] {
    if (!self) return;
    self->_model->dayChanged();
    self->_list->viewport()->update();
    self->scheduleDaySeam();
  });
}

CreditsActivitySection::~CreditsActivitySection() { _controller->dispose(); }

// isVisibleTo(this) asks whether the note would show if this section did. A note row hidden by
// refresh() thus gives an empty string, while a section that is itself not on screen still reports
// its note.
QString CreditsActivitySection::noteText() const {
  return _note->isVisibleTo(this) ? _note->text() : QString();
}

// Copies the controller's state into widgets that stay in place, unlike the pool and price
// sections, which rebuild their card.
void CreditsActivitySection::refresh() {
  const CreditActivityController& c = *_controller;
  _model->setRows(c.rows());
  _list->setFixedHeight(int(c.rows().size()) * LedgerDelegate::kRowHeight);
  _list->setVisible(!c.rows().isEmpty());
  QString note;
  bool retry = false;
  // The order matters: a load with no rows yet hides an earlier error, an empty ledger without an
  // error gets its own wording, and an error comes last. Rows without an error leave the note
  // blank, even during a load.
  if (c.loading() && c.rows().isEmpty()) {
    note = QStringLiteral("Loading activity…");
  } else if (!c.error() && c.rows().isEmpty()) {
    note = QStringLiteral("Nothing has moved this cycle yet.");
  } else if (c.error()) {
    note = *c.error();
    // Retry is offered only when there is nothing to show; with rows on screen the error stands
    // alone.
    retry = c.rows().isEmpty();
  }
  _note->setText(note);
  // Hides the whole row and not just the label, because the row's margins would otherwise leave a
  // gap above the list.
  _note->parentWidget()->setVisible(!note.isEmpty());
  _retry->setVisible(retry);
  const std::optional<QString> label = activityFooterLabel(c.mode(), c.hasMore());
  // No label means there is nothing to offer, and the footer row goes away along with its button.
  _more->parentWidget()->setVisible(label.has_value());
  _more->setLabel(label.value_or(QString()));
  _more->setBusy(c.loadingMore());
  // Keeps a second click from asking for another page while one is still being fetched.
  _more->setEnabled(!c.loadingMore());
  _export->setBusy(c.exporting());
  _export->setEnabled(!c.exporting());
}

// Sets up nothing but an empty scroll area; the content is made by refresh().
AccountCreditsTab::AccountCreditsTab(DesktopServices& services, DesktopAccountController& account,
                                     QWidget* parent)
    : AccountTabView(parent), _services(services), _account(account) {
  setObjectName(QStringLiteral("accountCreditsTab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  outer->addWidget(_scroll);
}

// Leaves _section alone: refresh() reads it back from the route, so the route stays the single
// source for which section is open.
void AccountCreditsTab::openSection(CreditsSection section) {
  _services.navigator().replace(AccountRoute{AccountTab::credits, creditsSectionKey(section)});
}

// Joins what decides the page's look into one string that refresh() can compare. Storage and
// catalogue enter only as present or absent, while the credits enter through a dump of their raw
// data when they have it. Any further state the page is to react to has to be added here, or
// refresh() will return early.
QString AccountCreditsTab::stateKey() const {
  const auto& credits = _account.credits();
  QStringList key{creditsSectionKey(_section),
                  _account.scopeError().value_or(QString()),
                  QString::number(_account.creditsLoading()),
                  _account.creditsError().value_or(QString()),
                  QString::number(credits.has_value()),
                  _account.storageError().value_or(QString()),
                  QString::number(_account.storage().has_value()),
                  QString::number(_account.catalogue().has_value())};
  if (credits && credits->raw) key << QString::fromStdString(credits->raw->dump());
  return key.join(u'\n');
}

void AccountCreditsTab::refresh() {
  const bool hasLab = _account.credits() && _account.credits()->organization.has_value();
  // Has to come before stateKey(), which includes the section.
  _section = creditsSectionFromKey(accountSectionOf(_services.navigator().current()), hasLab);
  const QString key = stateKey();
  // A rebuild destroys the open section together with its loaded data and makes it load again, so
  // it is skipped while the key is unchanged. The widget check makes sure the first call builds
  // the page.
  if (key == _shownKey && _scroll->widget()) return;
  _shownKey = key;
  // Read before setWidget() destroys the old content, and put back after it.
  const int scrolled = _scroll->verticalScrollBar()->value();
  auto* viewport = new QWidget;
  auto* centring = new QHBoxLayout(viewport);
  centring->setContentsMargins(32, 32, 32, 48);
  auto* content = new QWidget;
  content->setMaximumWidth(1000);
  centring->addWidget(content, 1, Qt::AlignTop);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  if (_account.scopeError()) {
    stack->addWidget(reconnectBanner(_services, this));
    stack->addSpacing(20);
  }
  QList<DOption<CreditsSection>> items;
  for (const CreditsSection section :
       {CreditsSection::overview, CreditsSection::pool, CreditsSection::costs, CreditsSection::activity}) {
    // Follows the same rule as creditsSectionFromKey(), so the selected section is always among
    // the items.
    if (section == CreditsSection::pool && !hasLab) continue;
    items.append({section, sectionLabel(section), creditsSectionIcon(section)});
  }
  QWidget* left = nullptr;
  // Until credits are loaded, left stays null and the nav gets no balance block.
  if (const auto& credits = _account.credits()) {
    const QDateTime now = _services.clock().now().toLocalTime();
    // A balance below 1 is drawn in the danger colour, and a negative one is shown as zero.
    QList<QWidget*> parts{
        accountMonoNote(QStringLiteral("Credits left")),
        new TextLabel(
            formatCount(std::max<qint64>(credits->balance, 0)),
            accountMono(26, credits->balance < 1 ? &QuorvelTokens::danger : &QuorvelTokens::ink, 600)),
        new TextLabel(nativePlanName(*credits, now), accountSans(12, &QuorvelTokens::inkSecondary, 600))};
    if (const auto timing = nativePlanTiming(*credits, now))
      parts << new TextLabel(*timing, accountSans(11, &QuorvelTokens::inkTertiary));
    left = vbox(parts, 4, QMargins(12, 16, 12, 8));
    left->setObjectName(QStringLiteral("creditsLeft"));
  }
  QPointer<AccountCreditsTab> self(this);
  auto* nav = new SideNav<CreditsSection>(
      QStringLiteral("Plan & credits"),
      QStringLiteral(
          "Papers, questions, Discover and writing share one credit balance. Text extraction is free."),
      items, _section,
      [self](CreditsSection section) {
        if (self) self->openSection(section);
      },
      left);
  auto* row = new QHBoxLayout;
  row->setSpacing(35);
  row->addWidget(nav, 0, Qt::AlignTop);
  // setWidget() below destroys the old panels, so the pointers to them are dropped first. Only
  // buildOverview() sets them again; in the other sections they stay empty and placeGrid() does
  // nothing.
  _grid = nullptr;
  _gridPanels.clear();
  _panel = buildPanel();
  _panel->setMaximumWidth(720);
  row->addWidget(_panel, 1, Qt::AlignTop);
  stack->addLayout(row);
  stack->addStretch(1);
  _scroll->setWidget(viewport);
  _scroll->verticalScrollBar()->setValue(scrolled);
}

// Picks the panel for the current section. Credits come first: without them no section opens, not
// even the price list, which does not draw on them.
QWidget* AccountCreditsTab::buildPanel() {
  const auto& credits = _account.credits();
  if (!credits) {
    // The reconnect banner at the top of the page already covers this case, so the panel stays
    // blank.
    if (_account.scopeError()) return new QWidget;
    // Loading is checked before the error, so the spinner replaces the banner while a retry runs.
    if (_account.creditsLoading())
      return hbox({nullptr, new DSpinner(20), nullptr}, 0, QMargins(0, 48, 0, 48));
    QPointer<DesktopAccountController> account(&_account);
    auto* retry = new DLink(QStringLiteral("Retry"), [account] {
      if (account) startDetached(account->reload());
    });
    return new DBanner(_account.creditsError().value_or(QStringLiteral("Could not load your plan.")), true,
                       icons::triangleAlert, retry);
  }
  switch (_section) {
    case CreditsSection::costs:
      return new CreditsPriceListSection(_services);
    case CreditsSection::pool:
      return new CreditsLabPoolSection(_services);
    case CreditsSection::activity:
      return new CreditsActivitySection(_services);
    // Leaves the switch for the return below, which also gives a value outside the enum something
    // to show.
    case CreditsSection::overview:
      break;
  }
  return buildOverview();
}

// Needs loaded credits, which buildPanel() has checked. It builds the balance card and three
// smaller cards, and puts those three in _grid without a layout.
QWidget* AccountCreditsTab::buildOverview() {
  const CreditSummary& summary = *_account.credits();
  const QDateTime now = _services.clock().now().toLocalTime();
  const QuorvelTokens& t = tokens();

  // Balance.
  QList<QWidget*> balanceRows;
  QPointer<DesktopAccountController> account(&_account);
  balanceRows << vbox(
      {new NativePlanDetails(
          summary, nativePlanTextsFor(_account.catalogue()), _account.storage(), _account.storageError(),
          [account] {
            if (account) startDetached(account->loadStorage());
          },
          _services.clock())},
      0, QMargins(20, 16, 20, 12));
  const QList<CreditBucket> buckets = creditBuckets(summary, now);
  if (!buckets.isEmpty()) {
    // The card draws the rule between its rows.
    for (const CreditBucket& bucket : buckets) {
      QList<QWidget*> label{new TextLabel(bucket.label, accountSans(13, &QuorvelTokens::ink, 600))};
      if (bucket.note) label << new TextLabel(*bucket.note, accountSans(11, &QuorvelTokens::inkTertiary));
      auto* line = hbox({vbox(label, 2), new TextLabel(bucket.amount, accountMono(13, &QuorvelTokens::ink))},
                        12, QMargins(20, 8, 20, 8));
      // The label column takes the spare width, which lines the amounts up at the right edge.
      static_cast<QHBoxLayout*>(line->layout())->setStretch(0, 1);
      balanceRows << line;
    }
  }
  auto* balance =
      new DSectionCard(QStringLiteral("Balance"), balanceRows,
                       new SettingsStateChip(nativePlanName(summary, now), SettingsChipTone::neutral));

  // Where it went.
  const QList<SpendView> spend = spendRows(summary.spendByTask);
  const QList<QColor> palette = chartPalette(t);
  QList<int> weights;
  QList<QColor> colours;
  int total = 0;
  // Turns each share into thousandths for ShareBar: 0.25 becomes 250, and 0.0004 rounds to 0 but
  // is raised to 1 so that it still gets a sliver. Rows without a share are skipped, yet the
  // colour follows i and not the number of weights, so each segment matches its dot in the list
  // below.
  for (qsizetype i = 0; i < spend.size(); ++i) {
    if (spend[i].share <= 0) continue;
    const int weight = std::clamp(int(std::lround(spend[i].share * 1000)), 1, 1000);
    weights << weight;
    colours << palette.at(std::min<qsizetype>(i, 5));
    total += weight;
  }
  // Weights of 900 in total get a transparent remainder of 100, through which the bar's background
  // shows. Raising tiny shares to 1 can carry the total past 1000; there is no remainder then, and
  // the clip cuts off the excess.
  if (total < 1000) {
    weights << 1000 - total;
    colours << Qt::transparent;
  }
  QList<QWidget*> spendRowsShown{new ShareBar(weights, colours)};
  // Rows whose share is zero get no segment above but are still listed here.
  for (qsizetype i = 0; i < spend.size(); ++i) {
    auto* count = new TextLabel(spend[i].count, accountMono(10, &QuorvelTokens::inkTertiary));
    auto* line = hbox({new Dot(palette.at(std::min<qsizetype>(i, 5))),
                       new TextLabel(spend[i].label, accountSans(12, &QuorvelTokens::ink)), count, nullptr,
                       new TextLabel(spend[i].credits, accountMono(12, &QuorvelTokens::ink))},
                      8);
    // The smaller count sits on the label's line, not centred above it.
    line->layout()->setAlignment(count, Qt::AlignBottom);
    spendRowsShown << line;
  }
  if (spend.isEmpty())
    spendRowsShown << new TextLabel(QStringLiteral("Nothing spent this cycle yet."),
                                    accountSans(12, &QuorvelTokens::inkTertiary));
  auto* where =
      new DSectionCard(QStringLiteral("Where it went"), {vbox(spendRowsShown, 8, QMargins(20, 16, 20, 16))},
                       accountMonoNote(cycleLabel(summary.cycleStart, now)));

  // Daily burn.
  QList<DayValue> burn;
  for (const BurnDay& day : summary.dailyBurn) burn << DayValue{day.day, day.credits};
  const RunwayFigure runwayFigure = runway(summary);
  // The last three days stand out in the accent colour, the earlier ones are muted.
  auto* burnChart = new DayBars(
      burn, 120, QStringLiteral("Credits spent each day for the last 30 days"),
      [](const DayValue& day) {
        return formatCount(day.value) +
               (day.value == 1 ? QStringLiteral(" credit") : QStringLiteral(" credits")) +
               QStringLiteral(" · ") + englishDayMonth(parseDay(day.day).date());
      },
      3, false);
  auto* daily = new DSectionCard(
      QStringLiteral("Daily burn"),
      {vbox({burnChart, new AccountRule,
             hbox({stat(formatCount(summary.averagePerDay), QStringLiteral("CR / DAY AVG")),
                   stat(runwayFigure.value, runwayFigure.label, runwayFigure.warning), nullptr},
                  28)},
            12, QMargins(20, 16, 20, 16))},
      accountMonoNote(QStringLiteral("Last 30 days")));

  // Model usage.
  const ModelUsage& usage = summary.modelUsage;
  QList<DayValue> tokensByDay;
  // This sum over the days goes into the chart's description, whereas the sentence and figures in
  // the card use the totals that come with the usage.
  qint64 tokenTotal = 0;
  for (const ModelUsageDay& day : usage.daily) {
    tokensByDay << DayValue{day.day, day.inputTokens + day.outputTokens};
    tokenTotal += day.inputTokens + day.outputTokens;
  }
  auto* usageChart = new DayBars(
      tokensByDay, 72, formatCount(tokenTotal) + QStringLiteral(" model tokens used over the last 30 days"),
      [](const DayValue& day) {
        // The C locale keeps this format the same whatever the system language: 5 March gives 3/5
        // and then the year.
        return QLocale::c().toString(parseDay(day.day).date(), QStringLiteral("M/d/yyyy")) +
               QStringLiteral(": ") + formatCount(day.value) + QStringLiteral(" tokens");
      },
      0, true);
  // The cost is written with four decimals, so 0.5 reads $0.5000 and small sums do not round away
  // to zero as quickly.
  auto* model = new DSectionCard(
      QStringLiteral("Model usage"),
      {vbox(
          {new TextLabel(compactTokens(usage.inputTokens + usage.outputTokens) +
                             QStringLiteral(" provider-reported tokens across ") + formatCount(usage.calls) +
                             QStringLiteral(" model calls. Credits remain the amount you are billed."),
                         accountSans(12, &QuorvelTokens::inkSecondary)),
           usageChart, new AccountRule,
           hbox({stat(formatCount(usage.calls), QStringLiteral("MODEL CALLS")),
                 stat(compactTokens(usage.inputTokens), QStringLiteral("INPUT")),
                 stat(compactTokens(usage.outputTokens), QStringLiteral("OUTPUT")),
                 stat(u'$' + QString::number(usage.costUsd, 'f', 4), QStringLiteral("PROVIDER COST")),
                 nullptr},
                18)},
          12, QMargins(20, 16, 20, 16))},
      accountMonoNote(QStringLiteral("Last 30 days")));

  // A row's panels share the tallest height; their contents stay at the top.
  for (QWidget* panel : {where, daily, model}) {
    // The stretch goes into the layout of the card's first direct child. A card with no children,
    // or whose first child has no vertical box layout, is left as it is.
    const auto children = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (children.isEmpty()) continue;
    if (auto* column = qobject_cast<QVBoxLayout*>(children.first()->layout())) column->addStretch(1);
  }
  _grid = new QWidget;
  _grid->setObjectName(QStringLiteral("creditPanels"));
  _gridPanels = {where, daily, model};
  // The cards are made without a parent. This hands them to the grid and makes the positions set
  // in placeGrid() relative to it.
  for (QWidget* panel : _gridPanels) panel->setParent(_grid);
  auto* overview = vbox({balance, _grid}, 17);
  placeGrid();
  return overview;
}

// The grid has no layout to react to a new width, so it is placed again here, after the base class
// has handled the event.
void AccountCreditsTab::resizeEvent(QResizeEvent* event) {
  AccountTabView::resizeEvent(event);
  placeGrid();
}

// Places the cards row by row. At 720 pixels with three cards there are 2 columns, each (720 - 17)
// / 2 = 351 wide, and the third card starts a second row at x 0.
void AccountCreditsTab::placeGrid() {
  // In the other sections there is no grid, and a resize ends here.
  if (!_grid || _gridPanels.isEmpty()) return;
  // The grid's width is the panel's (it fills the column below the balance).
  const int width = _panel ? std::max(1, _panel->width()) : std::max(1, _grid->width());
  const int columns = creditPanelColumns(width, int(_gridPanels.size()));
  const int cell = (width - kPanelGap * (columns - 1)) / columns;
  int y = 0;
  for (qsizetype first = 0; first < _gridPanels.size(); first += columns) {
    // Each row has its own height, that of its tallest card: 200 next to 260 makes both 260.
    // heightForWidth() is not positive for a widget whose height does not depend on its width, and
    // the size hint is used then.
    int tallest = 0;
    for (qsizetype i = first; i < std::min<qsizetype>(first + columns, _gridPanels.size()); ++i)
      tallest =
          std::max(tallest, _gridPanels[i]->heightForWidth(cell) > 0 ? _gridPanels[i]->heightForWidth(cell)
                                                                     : _gridPanels[i]->sizeHint().height());
    for (qsizetype i = first; i < std::min<qsizetype>(first + columns, _gridPanels.size()); ++i)
      _gridPanels[i]->setGeometry(int(i - first) * (cell + kPanelGap), y, cell, tallest);
    y += tallest + kPanelGap;
  }
  // The loop adds a gap after the last row as well, which is taken off here. The height must be
  // set explicitly, because a widget without a layout has no size of its own to report to the
  // column around it.
  _grid->setFixedHeight(std::max(0, y - kPanelGap));
}

}  // namespace quorvel

#include "moc_account_credits_tab.cpp"
