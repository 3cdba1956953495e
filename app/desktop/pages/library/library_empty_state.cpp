/*
 * Picks the words, icon and button for an empty paper list from the controller's current state.
 * The tests run from the most pressing reason to the most general and the first match returns, so
 * their order is part of the result. The action is only named here; carrying it out is left to the
 * caller.
 */
#include "desktop/pages/library/library_empty_state.h"

#include "features/library/library_controller.h"

namespace quorvel {

LibraryEmptyState libraryEmptyState(const LibraryController& library, bool canAdd) {
  using Action = LibraryEmptyState::Action;
  // An error comes before loading, so it is shown even if the controller also reports a load.
  if (const auto& error = library.error())
    return {QStringLiteral("The library didn’t load"), *error, QStringLiteral("Retry"), Action::retry,
            icons::circleAlert};
  if (library.loading())
    return {QStringLiteral("Loading papers…"), {}, {}, Action::none, icons::loaderCircle};
  // Tested before the shelves: an empty shelf under a filter may still hold papers, so it must not
  // be called empty.
  if (library.filtering()) {
    return {QStringLiteral("No papers match"),
            QStringLiteral("Loosen the filter or clear the selected tags to see this folder again."),
            QStringLiteral("Clear filters"),
            library.smartFolderId() ? Action::openBuilder : Action::clearFilters, icons::listFilter};
  }
  // A shelf other than these three falls through to the general texts below.
  if (const auto& shelf = library.shelf()) {
    if (*shelf == u"favourites")
      return {QStringLiteral("No favourites yet"),
              QStringLiteral("Star a paper in the list and it collects here."),
              {},
              Action::none,
              icons::star};
    if (*shelf == u"archived")
      return {QStringLiteral("Nothing archived"),
              QStringLiteral("Archived papers stay searchable but leave your folders."),
              {},
              Action::none,
              icons::folderInput};
    if (*shelf == u"deleted")
      return {QStringLiteral("Nothing deleted recently"),
              QStringLiteral("Deleted papers are recoverable here until they are deleted for good."),
              {},
              Action::none,
              icons::trash2};
  }
  const QString title = QStringLiteral("Nothing here yet");
  // Comes before the online test, so someone who cannot add papers gets this text offline as well.
  if (!canAdd)
    return {title,
            QStringLiteral("Nothing has been filed here yet. Pick another folder on the left."),
            {},
            Action::none,
            icons::bookOpen};
  if (library.online())
    return {title, QStringLiteral("Add a paper or a note to this folder, or pick another one on the left."),
            QStringLiteral("Add a paper"), Action::addPaper, icons::bookOpen};
  // Offline, an empty list only means that nothing is kept locally, so the text claims no more
  // than that.
  return {title,
          QStringLiteral("Nothing in this folder is kept on this computer."),
          {},
          Action::none,
          icons::cloudOff};
}

}  // namespace quorvel
