/*
 * Turns one tab's route stack into the pages to show, bottom first. On a phone each route becomes
 * a page; on a tablet a list and the detail directly above it share one. pagesFor() takes the
 * screen from phoneScreenFor() or tabletScreenFor() and the key from a counter made anew for each
 * call, so an unchanged stack gives equal keys again. The page's accessors then read from its own
 * route and, for kinds that can be folded in, from the detail.
 */
#include "features/mobile/mobile_pages.h"

#include <QHash>

namespace quorvel::mobile {

namespace {

// The place of a route given no key of its own: a paper or a reader keeps its
// page while only its section, page or anchor changes, and Ask keeps its
// screen (the thread rail where it was scrolled) while another thread opens.
std::variant<QString, MobileRoute> mobilePagePlace(const MobileRoute& route) {
  // Paper 5 at its summary and paper 5 at its comments both give "paper-5", so replacing one by
  // the other leaves the key equal.
  if (const auto* paper = route.as<PaperRoute>()) return QStringLiteral("paper-%1").arg(paper->paperId);
  if (const auto* reader = route.as<ReaderRoute>()) return QStringLiteral("reader-%1").arg(reader->paperId);
  if (route.is<AskRoute>()) return QStringLiteral("ask");
  // Any other route is its own place, compared with all its fields: two notes with different ids
  // are two places.
  return route;
}

// Only picks a bucket. MobilePageKeys compares the places themselves, so two places with the same
// hash still get separate counts.
size_t mobilePagePlaceHash(const std::variant<QString, MobileRoute>& place) {
  if (const auto* text = std::get_if<QString>(&place)) return ::qHash(*text);
  return qHash(std::get<MobileRoute>(place), 1);
}

// Counts each place so that the n-th later page of a place gets (place, n).
class MobilePageKeys {
 public:
  // Must be called once per page, from the bottom up, because the call itself advances the count.
  // Papers 5, 7 and 5 give (paper-5, 0), (paper-7, 0) and (paper-5, 1).
  PageKey next(std::variant<QString, MobileRoute> place) {
    const size_t hash = mobilePagePlaceHash(place);
    QList<std::pair<std::variant<QString, MobileRoute>, int>>& bucket = _seen[hash];
    for (auto& [seen, count] : bucket) {
      if (seen == place) return PageKey{std::move(place), ++count};
    }
    // Stores a copy first; the next line moves the original into the key. The stored number is the
    // repeat of the latest page, hence 0 and not 1.
    bucket.append({place, 0});
    return PageKey{std::move(place), 0};
  }

 private:
  QHash<size_t, QList<std::pair<std::variant<QString, MobileRoute>, int>>> _seen;
};

}  // namespace

QString mobileScreenName(MobileScreen screen) {
  switch (screen) {
    case MobileScreen::phoneLibrary:
      return QStringLiteral("PhoneLibraryScreen");
    case MobileScreen::library:
      return QStringLiteral("LibraryScreen");
    case MobileScreen::paper:
      return QStringLiteral("PaperScreen");
    case MobileScreen::phoneReader:
      return QStringLiteral("PhoneReaderScreen");
    case MobileScreen::reader:
      return QStringLiteral("ReaderScreen");
    case MobileScreen::search:
      return QStringLiteral("SearchScreen");
    case MobileScreen::phoneDiscover:
      return QStringLiteral("PhoneDiscoverScreen");
    case MobileScreen::discover:
      return QStringLiteral("DiscoverScreen");
    case MobileScreen::discoverWork:
      return QStringLiteral("DiscoverWorkScreen");
    case MobileScreen::activity:
      return QStringLiteral("ActivityScreen");
    case MobileScreen::account:
      return QStringLiteral("AccountScreen");
    case MobileScreen::offline:
      return QStringLiteral("OfflineScreen");
    case MobileScreen::deviceSettings:
      return QStringLiteral("DeviceSettingsScreen");
    case MobileScreen::projects:
      return QStringLiteral("ProjectsScreen");
    case MobileScreen::ask:
      return QStringLiteral("AskScreen");
    case MobileScreen::writing:
      return QStringLiteral("WritingScreen");
    case MobileScreen::notes:
      return QStringLiteral("NotesScreen");
    case MobileScreen::note:
      return QStringLiteral("NoteScreen");
    case MobileScreen::noteCompose:
      return QStringLiteral("NoteComposeScreen");
    case MobileScreen::progress:
      return QStringLiteral("ProgressScreen");
    case MobileScreen::people:
      return QStringLiteral("PeopleScreen");
    case MobileScreen::credits:
      return QStringLiteral("CreditsScreen");
    case MobileScreen::webHandoff:
      return QStringLiteral("WebHandoffScreen");
  }
  // Reached only by a value outside the enumeration. With no default above, compilers can warn
  // when a new screen has no name.
  return {};
}

QString PageKey::text() const {
  const QString base =
      std::holds_alternative<QString>(place) ? std::get<QString>(place) : std::get<MobileRoute>(place).text();
  // The first page of a place reads as "paper-5", the second as "(paper-5, 1)".
  return repeat == 0 ? base : QStringLiteral("(%1, %2)").arg(base).arg(repeat);
}

// Empty both for a page that is not the library and for a library without a folder; look at the
// route to tell them apart.
std::optional<qint64> MobilePage::folderId() const {
  if (const auto* library = route.as<LibraryRoute>()) return library->folderId;
  return std::nullopt;
}

// The page's own route comes before the detail. The pointer leads into this page, so it must not
// outlive it, and it is null when neither is a paper.
const PaperRoute* MobilePage::paper() const {
  if (const auto* own = route.as<PaperRoute>()) return own;
  return detail ? detail->as<PaperRoute>() : nullptr;
}

std::optional<QString> MobilePage::query() const {
  if (const auto* discover = route.as<DiscoverRoute>()) return discover->query;
  return std::nullopt;
}

std::optional<QString> MobilePage::workId() const {
  if (const auto* work = route.as<DiscoverWorkRoute>()) return work->workId;
  // On a tablet the work is usually the detail folded into the discover page; on a phone it is a
  // page of its own.
  if (detail)
    if (const auto* work = detail->as<DiscoverWorkRoute>()) return work->workId;
  return std::nullopt;
}

std::optional<QString> MobilePage::noteId() const {
  if (const auto* note = route.as<NoteRoute>()) return note->noteId;
  if (detail)
    if (const auto* note = detail->as<NoteRoute>()) return note->noteId;
  return std::nullopt;
}

// True for a compose page of its own and for one folded into the notes list.
bool MobilePage::composing() const {
  return route.is<NoteComposeRoute>() || (detail && detail->is<NoteComposeRoute>());
}

std::optional<qint64> MobilePage::composePaperId() const {
  if (const auto* compose = route.as<NoteComposeRoute>()) return compose->paperId;
  if (detail)
    if (const auto* compose = detail->as<NoteComposeRoute>()) return compose->paperId;
  return std::nullopt;
}

std::optional<QString> MobilePage::threadId() const {
  // The detail is not consulted: pagesFor() never folds an Ask route into another page.
  if (const auto* ask = route.as<AskRoute>()) return ask->threadId;
  return std::nullopt;
}

std::optional<WebPlace> MobilePage::webPlace() const {
  // The screen decides, not the route: an account route is a web page on a tablet but has its own
  // screen on a phone, where this gives none.
  if (screen != MobileScreen::webHandoff) return std::nullopt;
  if (const auto* web = route.as<WebRoute>()) return web->place;
  // The tablet has no account page: the web profile stands in for it.
  return WebPlace::profile;
}

MobileScreen tabletScreenFor(const MobileRoute& route) {
  // The visitor picks a branch by type at compile time. The last else takes web routes and also
  // any type not named above it, so a new route type compiles without a branch and shows as a web
  // page until it gets one.
  return std::visit(
      [](const auto& each) -> MobileScreen {
        using R = std::decay_t<decltype(each)>;
        // R has its const and reference removed; without that no comparison in this chain would
        // match.
        if constexpr (std::is_same_v<R, LibraryRoute>)
          return MobileScreen::library;
        else if constexpr (std::is_same_v<R, PaperRoute>)
          return MobileScreen::paper;
        else if constexpr (std::is_same_v<R, ReaderRoute>)
          return MobileScreen::reader;
        else if constexpr (std::is_same_v<R, SearchRoute>)
          return MobileScreen::search;
        else if constexpr (std::is_same_v<R, DiscoverRoute>)
          return MobileScreen::discover;
        else if constexpr (std::is_same_v<R, DiscoverWorkRoute>)
          return MobileScreen::discover;
        else if constexpr (std::is_same_v<R, NotificationsRoute>)
          return MobileScreen::activity;
        else if constexpr (std::is_same_v<R, AccountRoute>)
          return MobileScreen::webHandoff;
        else if constexpr (std::is_same_v<R, OfflineRoute>)
          return MobileScreen::offline;
        else if constexpr (std::is_same_v<R, DeviceRoute>)
          return MobileScreen::deviceSettings;
        else if constexpr (std::is_same_v<R, ProjectsRoute>)
          return MobileScreen::projects;
        else if constexpr (std::is_same_v<R, AskRoute>)
          return MobileScreen::ask;
        else if constexpr (std::is_same_v<R, WritingRoute>)
          return MobileScreen::writing;
        else if constexpr (std::is_same_v<R, NotesRoute>)
          return MobileScreen::notes;
        else if constexpr (std::is_same_v<R, NoteRoute>)
          return MobileScreen::note;
        else if constexpr (std::is_same_v<R, NoteComposeRoute>)
          return MobileScreen::noteCompose;
        else if constexpr (std::is_same_v<R, ProgressRoute>)
          return MobileScreen::progress;
        else if constexpr (std::is_same_v<R, PeopleRoute>)
          return MobileScreen::people;
        else if constexpr (std::is_same_v<R, CreditsRoute>)
          return MobileScreen::credits;
        else
          return MobileScreen::webHandoff;
      },
      route.value());
}

// Lists only the routes whose phone screen differs. The work page is one: a tablet shows it within
// the discover screen, a phone on a screen of its own.
MobileScreen phoneScreenFor(const MobileRoute& route) {
  if (route.is<LibraryRoute>()) return MobileScreen::phoneLibrary;
  if (route.is<ReaderRoute>()) return MobileScreen::phoneReader;
  if (route.is<DiscoverRoute>()) return MobileScreen::phoneDiscover;
  if (route.is<DiscoverWorkRoute>()) return MobileScreen::discoverWork;
  if (route.is<AccountRoute>()) return MobileScreen::account;
  // Paper, search, activity, offline and device pages are the same on both
  // forms; the tablet's own routes show as they do there.
  return tabletScreenFor(route);
}

// An empty stack gives an empty list; the navigator's stacks hold at least one route.
QList<MobilePage> pagesFor(const RouteStack& stack, FormFactor form) {
  QList<MobilePage> pages;
  // One counter for the whole stack, so that two pages of the same paper get different keys.
  MobilePageKeys keys;
  if (form == FormFactor::phone) {
    for (const MobileRoute& route : stack)
      pages.append(MobilePage{phoneScreenFor(route), route, std::nullopt, keys.next(mobilePagePlace(route))});
    return pages;
  }
  for (qsizetype at = 0; at < stack.size(); ++at) {
    const MobileRoute& route = stack[at];
    // Null at the top of the stack, where there is nothing left to fold in.
    const MobileRoute* next = at + 1 < stack.size() ? &stack[at + 1] : nullptr;
    if (route.is<LibraryRoute>() || route.is<DiscoverRoute>() || route.is<NotesRoute>()) {
      // Only the route directly above can fold. [library, paper 5, reader] gives two pages, the
      // library with paper 5 and then the reader; [library, search, paper 5] gives three.
      const bool folds =
          next != nullptr &&
          ((route.is<LibraryRoute>() && next->is<PaperRoute>()) ||
           (route.is<DiscoverRoute>() && next->is<DiscoverWorkRoute>()) ||
           (route.is<NotesRoute>() && (next->is<NoteRoute>() || next->is<NoteComposeRoute>())));
      // A fixed word instead of the route: another folder, query or detail keeps the list page's
      // key, so choosing a second paper does not make it a new page.
      const QString place = route.is<LibraryRoute>()    ? QStringLiteral("library")
                            : route.is<DiscoverRoute>() ? QStringLiteral("discover")
                                                        : QStringLiteral("notes");
      std::optional<MobileRoute> detail;
      if (folds) {
        detail = *next;
        // Steps over the detail just taken; otherwise the loop would add it again as a page of its
        // own.
        ++at;
      }
      pages.append(MobilePage{tabletScreenFor(route), route, detail, keys.next(place)});
      continue;
    }
    // Also takes papers, works and notes that have no matching list directly below them, such as a
    // lone paper in a tablet's account stack.
    pages.append(MobilePage{tabletScreenFor(route), route, std::nullopt, keys.next(mobilePagePlace(route))});
  }
  return pages;
}

}  // namespace quorvel::mobile
