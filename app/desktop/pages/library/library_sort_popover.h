#pragma once

// The sort button of the paper list header and its popover: the primary key,
// its direction, a tiebreaker and the significance scores. Every choice goes
// straight to the library's view; the popover redraws from it.

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

#include "desktop/pages/library/library_popover_parts.h"
#include "features/library/offline_library_filter.h"
#include "models/change_notifier.h"

namespace quorvel {

class LibraryViewState;

// The six keys offered, in order, with their labels.
const QList<std::pair<LibrarySort, QString>>& librarySortKeys();
QString librarySortLabel(LibrarySort sort);
// "Sort: Year · descending".
QString sortButtonTooltip(LibrarySort sort, const QString& direction);
// The pieces of the header line after "SORT BY": the key with its arrow and
// the tiebreaker ("then title") or "no tiebreaker".
QString sortHeaderKey(LibrarySort sort, const QString& direction);
QString sortHeaderThen(LibrarySort sort, std::optional<LibrarySort> then);

class LibrarySortButton : public LibraryPopoverButton {
  Q_OBJECT
 public:
  // Reads and sets the view's sort only. It redraws on every change of
  // `library`: the view takes a restored or a smart folder's sort without a
  // change of its own, and the library's load that follows tells it.
  LibrarySortButton(LibraryViewState& view, ChangeNotifier& library, QWidget* parent = nullptr);

 protected:
  [[nodiscard]] ChromePopover* makePopover() override;
  void refresh() override;

 private:
  LibraryViewState& _view;
  QPointer<ChangeNotifier> _changes;
};

}  // namespace quorvel
