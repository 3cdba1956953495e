/*
 * Translates between the drawer's rows and the navigator's tabs and routes, in both directions.
 * Choosing a row tries the rail tabs first, then the web places, then the remaining pages, and
 * answers false when none applies. The way back starts from the current tab and its top route and
 * yields the matching row. The two directions are separate switches, so a new rail row or web
 * place has to be added to both.
 */
#include "features/mobile_shell/more_navigation.h"

#include "data/async/start_detached.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/mobile_navigator.h"

namespace quorvel {

using namespace mobile;

std::optional<MobileTab> moreRailTab(MoreDestination destination) {
  switch (destination) {
    case MoreDestination::projects:
      return MobileTab::projects;
    case MoreDestination::library:
      return MobileTab::library;
    case MoreDestination::ask:
      return MobileTab::ask;
    case MoreDestination::writing:
      return MobileTab::writing;
    case MoreDestination::discover:
      return MobileTab::discover;
    // A rail destination without a case above lands here with no complaint from the compiler, and
    // chooseMoreDestination then treats it as an ordinary row.
    default:
      return std::nullopt;
  }
}

std::optional<WebPlace> moreWebPlace(MoreDestination destination) {
  switch (destination) {
    case MoreDestination::graph:
      return WebPlace::graph;
    case MoreDestination::compare:
      return WebPlace::compare;
    case MoreDestination::projectSettings:
      return WebPlace::projectSettings;
    case MoreDestination::profile:
      return WebPlace::profile;
    case MoreDestination::settings:
      return WebPlace::settings;
    default:
      return std::nullopt;
  }
}

std::optional<MoreDestination> currentMoreDestination(MobileTab tab, const MobileRoute& top) {
  // Tested before the tab, so an open reader answers "reader" on whichever tab it lies.
  if (top.is<ReaderRoute>()) return MoreDestination::reader;
  switch (tab) {
    case MobileTab::projects:
      return MoreDestination::projects;
    case MobileTab::ask:
      return MoreDestination::ask;
    case MobileTab::writing:
      return MoreDestination::writing;
    case MobileTab::library:
      return MoreDestination::library;
    case MobileTab::discover:
      return MoreDestination::discover;
    case MobileTab::notifications:
      return std::nullopt;
    // The only tab that goes on to the route tests below. A PeopleRoute on top of the library tab,
    // for example, has already been answered as library.
    case MobileTab::account:
      break;
  }
  if (const auto* web = top.as<WebRoute>()) {
    switch (web->place) {
      case WebPlace::graph:
        return MoreDestination::graph;
      case WebPlace::compare:
        return MoreDestination::compare;
      case WebPlace::projectSettings:
        return MoreDestination::projectSettings;
      case WebPlace::profile:
        return MoreDestination::profile;
      case WebPlace::settings:
        return MoreDestination::settings;
    }
  }
  if (top.is<CreditsRoute>()) return MoreDestination::credits;
  if (top.is<PeopleRoute>()) return MoreDestination::people;
  if (top.is<ProgressRoute>()) return MoreDestination::overview;
  // The list, a single note and the compose page all belong to the one Notes row.
  if (top.is<NotesRoute>() || top.is<NoteRoute>() || top.is<NoteComposeRoute>())
    return MoreDestination::notes;
  if (top.is<DeviceRoute>()) return MoreDestination::device;
  if (top.is<OfflineRoute>()) return MoreDestination::offline;
  return std::nullopt;
}

std::optional<qint64> readerPaperIn(const RouteStack& stack) {
  // Walks from the top of the stack down, so the nearest paper wins: with paper 4 below reader 7,
  // the answer is 7. An empty stack gives none.
  for (auto route = stack.crbegin(); route != stack.crend(); ++route) {
    if (const auto* reader = route->as<ReaderRoute>()) return reader->paperId;
    if (const auto* paper = route->as<PaperRoute>()) return paper->paperId;
  }
  return std::nullopt;
}

bool chooseMoreDestination(MoreDestination destination, MobileNavigator& navigator,
                           CaptureController& captures) {
  if (const auto tab = moreRailTab(destination)) {
    navigator.selectTab(*tab);
    return true;
  }
  if (const auto place = moreWebPlace(destination)) {
    navigator.showMore(WebRoute{*place});
    return true;
  }
  switch (destination) {
    case MoreDestination::reader: {
      // Held as a local value, so the reference to its last route stays valid while push changes
      // the navigator's own stack. Taking last() relies on the library stack having at least one
      // route.
      const RouteStack library = navigator.stack(MobileTab::library);
      const MobileRoute& top = library.last();
      const std::optional<qint64> paper = readerPaperIn(library);
      // A reader already on top is pushed as it is, which keeps its other fields; with no paper in
      // the stack, the library's top page is pushed instead. Otherwise a fresh reader route is
      // built from the paper id alone, so a paper page for 42 leads to the reader for 42.
      if (top.is<ReaderRoute>() || !paper) {
        navigator.push(top);
      } else {
        navigator.push(ReaderRoute{*paper, MobileTab::library, std::nullopt, std::nullopt});
      }
      return true;
    }
    case MoreDestination::notes:
      navigator.showMore(NotesRoute{});
      return true;
    case MoreDestination::overview:
      navigator.showMore(ProgressRoute{});
      return true;
    case MoreDestination::people:
      navigator.showMore(PeopleRoute{});
      return true;
    case MoreDestination::credits:
      navigator.showMore(CreditsRoute{});
      return true;
    case MoreDestination::offline:
      navigator.showMore(OfflineRoute{});
      return true;
    case MoreDestination::device:
      navigator.showMore(DeviceRoute{});
      return true;
    case MoreDestination::share:
      navigator.showPanel(std::nullopt);
      // The result does not depend on how the capture ends: true means that the row was handled
      // here.
      startDetached(captures.beginManual(navigator.projectId()));
      return true;
    // The rail and web rows have returned before this switch, which leaves the account actions. A
    // new destination without a case would also be answered with false.
    default:
      return false;
  }
}

}  // namespace quorvel
