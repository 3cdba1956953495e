#pragma once

// The filter button of the paper list header and its popover: chips for the
// reading status, research area, method and language and the has-notes
// switch take effect at once; the date section is a draft applied only with
// "Apply filter"; a link hands over to the advanced filter builder.

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

#include "desktop/pages/library/library_popover_parts.h"
#include "features/library/library_filter_tree.h"
#include "models/library_counts.h"

namespace quorvel {

class LibraryController;

// The date filter the draft stands for as shown, or the message refusing it.
std::variant<LibraryDateFilter, QString> applyDateDraft(const LibraryDateFilter& draft, const QString& from,
                                                        const QString& to);
// The draft the popover opens with.
LibraryDateFilter dateDraftFor(const std::optional<LibraryDateFilter>& inForce);
// The research-area chips: the first twelve topics, and the current one last
// when it is further down.
QList<TopicCount> topicChips(const QList<TopicCount>& topics, const QString& current);
// Whether any quick or advanced filter is in force (the button's active look).
bool filtersInForce(const LibraryController& library);

class LibraryFiltersButton : public LibraryPopoverButton {
  Q_OBJECT
 public:
  LibraryFiltersButton(LibraryController& library,
                       std::function<void(std::optional<LibraryDateFilter>)> onDate,
                       std::function<void()> onAdvanced, QWidget* parent = nullptr);

 protected:
  [[nodiscard]] ChromePopover* makePopover() override;
  void refresh() override;

 private:
  LibraryController& _library;
  std::function<void(std::optional<LibraryDateFilter>)> _onDate;
  std::function<void()> _onAdvanced;
};

}  // namespace quorvel
