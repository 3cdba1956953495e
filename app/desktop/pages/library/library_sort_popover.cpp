/*
 * Shows the view's sort in a button tooltip and a popover, and turns each press back into a setter
 * call on the view. librarySortKeys is the one table behind the labels, the primary rows and the
 * tiebreaker chips. No handler repaints anything itself: it changes the view, and a ChangeNotifier
 * signal brings the button and an open panel up to date. The popover's closures hold QPointers to
 * the view and the notifier and check them before use.
 */
#include "desktop/pages/library/library_sort_popover.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "desktop/pages/library/chip_flow.h"
#include "desktop/pages/library/library_popover_parts.h"
#include "desktop/shell/chrome_popover.h"
#include "features/library/library_view_state.h"
#include "models/change_notifier.h"
#include "widgets/text_label.h"

namespace quorvel {

// Built once on the first call and shared by reference after that. The order here is also the
// order of the rows and chips in the popover, so moving an entry moves it in both.
const QList<std::pair<LibrarySort, QString>>& librarySortKeys() {
  static const QList<std::pair<LibrarySort, QString>> keys = {
      {LibrarySort::significance, QStringLiteral("Significance")},
      {LibrarySort::added, QStringLiteral("Date added")},
      {LibrarySort::title, QStringLiteral("Title")},
      {LibrarySort::authors, QStringLiteral("First author")},
      {LibrarySort::year, QStringLiteral("Year")},
      {LibrarySort::citations, QStringLiteral("Citations")}};
  return keys;
}

QString librarySortLabel(LibrarySort sort) {
  for (const auto& [key, label] : librarySortKeys()) {
    if (key == sort) return label;
  }
  // A key that is not in the table ends up here, so a new LibrarySort value without an entry above
  // reads as Relevance.
  return QStringLiteral("Relevance");
}

QString sortButtonTooltip(LibrarySort sort, const QString& direction) {
  return QStringLiteral("Sort: ") + librarySortLabel(sort) + QStringLiteral(" · ") +
         (direction == u"asc" ? QStringLiteral("ascending") : QStringLiteral("descending"));
}

QString sortHeaderKey(LibrarySort sort, const QString& direction) {
  return librarySortLabel(sort) + (direction == u"asc" ? QStringLiteral(" ↑") : QStringLiteral(" ↓"));
}

QString sortHeaderThen(LibrarySort sort, std::optional<LibrarySort> then) {
  // A tiebreaker equal to the primary key cannot separate papers that tie on it, so Year then Year
  // reads as "no tiebreaker", while Year then Title gives "then title".
  if (!then || *then == sort) return QStringLiteral("no tiebreaker");
  return QStringLiteral("then ") + librarySortLabel(*then).toLower();
}

LibrarySortButton::LibrarySortButton(LibraryViewState& view, ChangeNotifier& library, QWidget* parent)
    : LibraryPopoverButton(icons::arrowUpDown, QString(), parent), _view(view), _changes(&library) {
  connect(&library, &ChangeNotifier::changed, this, &LibrarySortButton::refresh);
  // A base class constructor cannot reach this override, so the first tooltip and background are
  // set here.
  refresh();
}

void LibrarySortButton::refresh() {
  setTooltip(sortButtonTooltip(_view.sort(), _view.directionInForce()));
  setBackground(isOpen() ? ColourRef(&QuorvelTokens::fill) : ColourRef());
}

ChromePopover* LibrarySortButton::makePopover() {
  // The builder below can run after this method has returned, so it captures guarded pointers by
  // value.
  const QPointer<LibraryViewState> library(&_view);
  const QPointer<ChangeNotifier> changes = _changes;
  ChromePopoverOptions look;
  look.width = 252;
  look.alignEnd = true;
  look.padding = libraryPopoverPadding();
  look.semanticLabel = QStringLiteral("Sort papers");
  // The panel redraws itself from the controller while it is open.
  return new ChromePopover(
      this,
      [library, changes](QWidget*, std::function<void()> close) -> QWidget* {
        auto* panel = new QWidget;
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Only adds widgets and clears nothing, so each run needs an empty layout. The reference
        // to the view lasts for that run alone; the handlers keep the QPointer and check it at
        // each press.
        const auto fill = [library, layout, close] {
          if (!library) return;
          const LibraryViewState& l = *library;
          const QString direction = l.directionInForce();
          layout->addWidget(
              popoverHead(new TextLabel(QStringLiteral("SORT BY  ·  ") + sortHeaderKey(l.sort(), direction) +
                                        QStringLiteral("  ·  ") + sortHeaderThen(l.sort(), l.then())),
                          close));
          for (const auto& [key, label] : librarySortKeys()) {
            auto* row = new DButton(label, [library, key = key] {
              if (library) library->setSort(key);
            });
            row->setVariant(DButtonVariant::ghost);
            row->setIcon(key == l.sort() ? icons::check : Icon());
            row->setSelected(key == l.sort());
            layout->addWidget(row);
          }
          auto* order = new QWidget;
          auto* orderRow = new QHBoxLayout(order);
          orderRow->setContentsMargins(0, 0, 0, 0);
          orderRow->addWidget(popoverMicro(QStringLiteral("Order")));
          orderRow->addStretch();
          // Segment 0 stands for "desc" and segment 1 for "asc", both when the direction is shown
          // and when a press is sent back. The two mappings have to change together.
          orderRow->addWidget(new PopoverSegments(
              {QStringLiteral("High → low"), QStringLiteral("Low → high")}, direction == u"desc" ? 0 : 1,
              [library](int index) {
                if (library) {
                  library->setDirection(index == 0 ? QStringLiteral("desc") : QStringLiteral("asc"));
                }
              },
              false));
          layout->addWidget(popoverFoot(order));
          auto* thenBox = new QWidget;
          auto* thenLayout = new QVBoxLayout(thenBox);
          thenLayout->setContentsMargins(14, 10, 14, 10);
          thenLayout->addWidget(popoverMicro(QStringLiteral("Then by")));
          // The tiebreakers wrap at their own widths.
          auto* chips = new ChipFlow(5);
          const bool noThen = !l.then();
          (new PopoverChip(
               QStringLiteral("None"), noThen,
               [library] {
                 if (library) library->setThen(std::nullopt);
               },
               std::nullopt, true))
              ->setParent(chips);
          for (const auto& [key, label] : librarySortKeys()) {
            // The primary key is not offered as its own tiebreaker: with Year in force the chips
            // are None and the other five keys.
            if (key == l.sort()) continue;
            (new PopoverChip(
                 label, l.then() == key,
                 [library, key = key] {
                   if (library) library->setThen(key);
                 },
                 std::nullopt, true))
                ->setParent(chips);
          }
          thenLayout->addWidget(chips);
          layout->addWidget(thenBox);
          layout->addWidget(popoverFoot(popoverSwitchRow(
              QStringLiteral("Significance scores"), QStringLiteral("Show the score badge on every paper."),
              l.showScores(), [library](bool on) {
                if (library) library->setShowScores(on);
              })));
        };
        fill();
        if (changes) {
          // The panel is the connection's context, so the connection ends with it and the raw
          // panel and layout pointers are not used afterwards.
          QObject::connect(changes.data(), &ChangeNotifier::changed, panel,
                           [panel, layout, fill] { redrawPopoverPanel(panel, layout, fill); });
        }
        return panel;
      },
      look, nullptr, this);
}

}  // namespace quorvel

#include "moc_library_sort_popover.cpp"
