/*
 * Answers questions about a route by its kind and fields (its tab, name, text and hash), and
 * rebuilds the tab stacks when the window changes between phone and tablet. The per-kind answers
 * come from visiting the variant, so a kind that no branch names takes the last one. For a change
 * of form, stacksForForm filters each stack with routeExistsOn, files the rest under the tab of
 * its first route, lets withRoot complete it and then settles the current tab with fallbackTab.
 * Nothing here keeps state: the functions work on values and return new ones.
 */
#include "features/mobile/mobile_route.h"

#include <QStringList>

#include <cmath>

namespace quorvel::mobile {

namespace {

template <class>
inline constexpr bool mobileRouteAlwaysFalse = false;

// Hashes of the fields; an absent value hashes apart from every present one.
size_t mobileRouteFieldHash(const std::optional<QString>& value, size_t seed) {
  // The conditional binds last, so the XOR touches a present value only; an absent one with seed 2
  // gives 2 * 31 + 7 = 69. The leading :: is needed because qHash of this namespace, declared for
  // MobileRoute, would otherwise hide Qt's overloads for numbers.
  return value ? ::qHash(*value, seed) ^ 0x9e3779b9U : seed * 31U + 7U;
}
size_t mobileRouteFieldHash(const std::optional<qint64>& value, size_t seed) {
  return value ? ::qHash(*value, seed) ^ 0x9e3779b9U : seed * 31U + 7U;
}
size_t mobileRouteFieldHash(const std::optional<int>& value, size_t seed) {
  return value ? ::qHash(*value, seed) ^ 0x9e3779b9U : seed * 31U + 7U;
}
// Takes part for enum types only, so the fields for paper tab, mobile tab, search scope and web
// place all hash by their number.
template <class E, class = std::enable_if_t<std::is_enum_v<E>>>
size_t mobileRouteFieldHash(E value, size_t seed) {
  return ::qHash(static_cast<int>(value), seed);
}
size_t mobileRouteFieldHash(const QString& value, size_t seed) { return ::qHash(value, seed); }
size_t mobileRouteFieldHash(qint64 value, size_t seed) { return ::qHash(value, seed); }
size_t mobileRouteFieldHash(bool value, size_t seed) { return ::qHash(value, seed); }

// The fold runs from left to right and each step mixes in the result so far, so the order in which
// a caller lists the fields is part of the hash. Each field itself is hashed with the same
// starting seed.
template <class... Fields>
size_t mobileRouteHashAll(size_t seed, const Fields&... fields) {
  QtPrivate::QHashCombine combine;
  size_t hash = seed;
  ((hash = combine(hash, mobileRouteFieldHash(fields, seed))), ...);
  return hash;
}

QString mobileRouteOptionalText(const std::optional<QString>& value) {
  return value ? *value : QStringLiteral("null");
}
template <class N>
QString mobileRouteOptionalNumber(const std::optional<N>& value) {
  return value ? QString::number(*value) : QStringLiteral("null");
}

// No default case: a compiler that warns about unhandled enumerators can then point here when one
// is added. The same holds for the other switches over enums below.
QString paperTabName(PaperTab tab) {
  switch (tab) {
    case PaperTab::summary:
      return QStringLiteral("summary");
    case PaperTab::comments:
      return QStringLiteral("comments");
    case PaperTab::highlights:
      return QStringLiteral("highlights");
  }
  return {};
}

QString searchScopeName(SearchScope scope) {
  switch (scope) {
    case SearchScope::all:
      return QStringLiteral("all");
    case SearchScope::titles:
      return QStringLiteral("titles");
    case SearchScope::fullText:
      return QStringLiteral("fullText");
    case SearchScope::comments:
      return QStringLiteral("comments");
  }
  return {};
}

}  // namespace

QString mobileTabName(MobileTab tab) {
  switch (tab) {
    case MobileTab::library:
      return QStringLiteral("library");
    case MobileTab::discover:
      return QStringLiteral("discover");
    case MobileTab::notifications:
      return QStringLiteral("notifications");
    case MobileTab::account:
      return QStringLiteral("account");
    case MobileTab::projects:
      return QStringLiteral("projects");
    case MobileTab::ask:
      return QStringLiteral("ask");
    case MobileTab::writing:
      return QStringLiteral("writing");
  }
  return {};
}

QString webPlaceName(WebPlace place) {
  switch (place) {
    case WebPlace::graph:
      return QStringLiteral("graph");
    case WebPlace::compare:
      return QStringLiteral("compare");
    case WebPlace::projectSettings:
      return QStringLiteral("projectSettings");
    case WebPlace::profile:
      return QStringLiteral("profile");
    case WebPlace::settings:
      return QStringLiteral("settings");
  }
  return {};
}

// A paper, reader or search route carries its tab in a field, so PaperRoute{5, PaperTab::comments,
// MobileTab::discover, {}} belongs to Discover; the activity list derives it from inMore; the
// other kinds have a fixed tab. The last branch takes the account, offline, device, notes,
// progress, people, credits and web kinds, and would also take a new kind without any compile
// error.
MobileTab MobileRoute::tab() const {
  return std::visit(
      [](const auto& route) -> MobileTab {
        using R = std::decay_t<decltype(route)>;
        // R has to be the bare type: decltype(route) is a const reference, which would match none
        // of these tests and send every route to the last branch.
        if constexpr (std::is_same_v<R, LibraryRoute>)
          return MobileTab::library;
        else if constexpr (std::is_same_v<R, PaperRoute> || std::is_same_v<R, ReaderRoute> ||
                           std::is_same_v<R, SearchRoute>)
          return route.tab;
        else if constexpr (std::is_same_v<R, DiscoverRoute> || std::is_same_v<R, DiscoverWorkRoute>)
          return MobileTab::discover;
        else if constexpr (std::is_same_v<R, NotificationsRoute>)
          return route.inMore ? MobileTab::account : MobileTab::notifications;
        else if constexpr (std::is_same_v<R, ProjectsRoute>)
          return MobileTab::projects;
        else if constexpr (std::is_same_v<R, AskRoute>)
          return MobileTab::ask;
        else if constexpr (std::is_same_v<R, WritingRoute>)
          return MobileTab::writing;
        else
          return MobileTab::account;
      },
      _value);
}

// Decided by the kind alone, whatever tab the route sits in.
bool MobileRoute::hidesTabBar() const {
  return is<PaperRoute>() || is<ReaderRoute>() || is<SearchRoute>() || is<DiscoverWorkRoute>();
}

QString MobileRoute::name() const {
  // Indexed by the variant's position, so the names must stay in the order of MobileRoute::Value:
  // DiscoverRoute is alternative 4 and takes names[4]. Too many names do not compile, but too few
  // would leave null pointers at the end.
  static const std::array<const char*, std::variant_size_v<Value>> names{
      "LibraryRoute",      "PaperRoute",         "ReaderRoute",  "SearchRoute",  "DiscoverRoute",
      "DiscoverWorkRoute", "NotificationsRoute", "AccountRoute", "OfflineRoute", "DeviceRoute",
      "ProjectsRoute",     "AskRoute",           "WritingRoute", "NotesRoute",   "NoteRoute",
      "NoteComposeRoute",  "ProgressRoute",      "PeopleRoute",  "CreditsRoute", "WebRoute"};
  return QString::fromLatin1(names.at(_value.index()));
}

// An absent field prints as "null", just as a field holding that word does, so routes should be
// compared with == and not by this text. ReaderRoute{5, MobileTab::library, 3, {}} gives
// "ReaderRoute(5, library, 3, null)".
QString MobileRoute::text() const {
  const QStringList fields = std::visit(
      [](const auto& route) -> QStringList {
        using R = std::decay_t<decltype(route)>;
        if constexpr (std::is_same_v<R, LibraryRoute>)
          return {mobileRouteOptionalNumber(route.folderId)};
        else if constexpr (std::is_same_v<R, PaperRoute>)
          return {QString::number(route.paperId), paperTabName(route.paperTab), mobileTabName(route.tab),
                  mobileRouteOptionalText(route.anchor)};
        else if constexpr (std::is_same_v<R, ReaderRoute>)
          return {QString::number(route.paperId), mobileTabName(route.tab),
                  mobileRouteOptionalNumber(route.page), mobileRouteOptionalText(route.anchor)};
        else if constexpr (std::is_same_v<R, SearchRoute>)
          return {searchScopeName(route.scope), mobileTabName(route.tab)};
        else if constexpr (std::is_same_v<R, DiscoverRoute>)
          return {mobileRouteOptionalText(route.query)};
        else if constexpr (std::is_same_v<R, DiscoverWorkRoute>)
          return {route.workId};
        else if constexpr (std::is_same_v<R, NotificationsRoute>)
          return {route.inMore ? QStringLiteral("inMore") : QStringLiteral("tab")};
        else if constexpr (std::is_same_v<R, AskRoute>)
          return {mobileRouteOptionalText(route.threadId)};
        else if constexpr (std::is_same_v<R, NoteRoute>)
          return {route.noteId};
        else if constexpr (std::is_same_v<R, NoteComposeRoute>)
          return {mobileRouteOptionalNumber(route.paperId)};
        else if constexpr (std::is_same_v<R, WebRoute>)
          return {webPlaceName(route.place)};
        else
          return {};
      },
      _value);
  // Tests for a kind without fields, not for empty values: ProjectsRoute prints bare, while a
  // DiscoverWorkRoute with an empty workId prints as "DiscoverWorkRoute()".
  return fields.isEmpty() ? name()
                          : name() + QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Must stay in step with operator==: equal routes have to hash alike, so a field left out of the
// comparison may not be hashed here.
size_t qHash(const MobileRoute& route, size_t seed) noexcept {
  // The kind always takes part, so a route without fields hashes as its kind.
  const size_t kind = ::qHash(static_cast<quint64>(route.value().index()), seed);
  // The kind's hash also seeds the fields. DiscoverRoute and AskRoute both hold one optional text,
  // but they start from index 4 and index 11.
  return std::visit(
      [kind](const auto& r) -> size_t {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, LibraryRoute>)
          return mobileRouteHashAll(kind, r.folderId);
        else if constexpr (std::is_same_v<R, PaperRoute>)
          return mobileRouteHashAll(kind, r.paperId, r.paperTab, r.tab, r.anchor);
        else if constexpr (std::is_same_v<R, ReaderRoute>)
          return mobileRouteHashAll(kind, r.paperId, r.tab, r.page, r.anchor);
        else if constexpr (std::is_same_v<R, SearchRoute>)
          return mobileRouteHashAll(kind, r.scope, r.tab);
        else if constexpr (std::is_same_v<R, DiscoverRoute>)
          return mobileRouteHashAll(kind, r.query);
        else if constexpr (std::is_same_v<R, DiscoverWorkRoute>)
          return mobileRouteHashAll(kind, r.workId);
        else if constexpr (std::is_same_v<R, NotificationsRoute>)
          return mobileRouteHashAll(kind, r.inMore);
        else if constexpr (std::is_same_v<R, AskRoute>)
          return mobileRouteHashAll(kind, r.threadId);
        else if constexpr (std::is_same_v<R, NoteRoute>)
          return mobileRouteHashAll(kind, r.noteId);
        else if constexpr (std::is_same_v<R, NoteComposeRoute>)
          return mobileRouteHashAll(kind, r.paperId);
        else if constexpr (std::is_same_v<R, WebRoute>)
          return mobileRouteHashAll(kind, r.place);
        else
          return kind;
      },
      route.value());
}

// The width is tested by itself as well as within the shorter side, so turning a window can change
// its form: 1000 x 700 is a tablet, 700 x 1000 a phone. 800 x 480 is a phone because of its short
// side.
FormFactor formFactorOf(QSizeF logicalSize) {
  const double width = logicalSize.width();
  const double height = logicalSize.height();
  // A comparison with a value that is not a number is false: such a size is a
  // phone.
  if (!(width >= tabletMinimumWidth)) return FormFactor::phone;
  if (!(std::min(width, height) >= tabletMinimumShortSide)) return FormFactor::phone;
  // Needed although the comparisons above reject a width that is not a number: std::min(width,
  // height) returns its first argument when height is NaN, so a width of 800 would pass both
  // tests.
  if (std::isnan(height)) return FormFactor::phone;
  return FormFactor::tablet;
}

QString mobileDeviceWord(FormFactor form) {
  return form == FormFactor::tablet ? QStringLiteral("tablet") : QStringLiteral("phone");
}

// Gives the phone four tabs (library, discover, notifications, account) and the tablet six, with
// projects, ask and writing in place of notifications.
bool tabExistsOn(MobileTab tab, FormFactor form) {
  switch (tab) {
    case MobileTab::account:
      return true;
    case MobileTab::library:
    case MobileTab::discover:
      return true;
    case MobileTab::notifications:
      return form == FormFactor::phone;
    case MobileTab::projects:
    case MobileTab::ask:
    case MobileTab::writing:
      return form == FormFactor::tablet;
  }
  return false;
}

bool routeExistsOn(const MobileRoute& route, FormFactor form) {
  const bool tablet = form == FormFactor::tablet;
  // The two forms of the activity list exclude each other: inMore true exists on the tablet only,
  // false on the phone only. A change of form therefore drops the route instead of converting it.
  if (const auto* notifications = route.as<NotificationsRoute>()) return notifications->inMore == tablet;
  // The tablet has the account tab but not this page, which is why withRoot and stacksForForm
  // treat that tab specially.
  if (route.is<AccountRoute>()) return !tablet;
  if (route.is<LibraryRoute>() || route.is<PaperRoute>() || route.is<ReaderRoute>() ||
      route.is<SearchRoute>() || route.is<DiscoverRoute>() || route.is<DiscoverWorkRoute>() ||
      route.is<OfflineRoute>() || route.is<DeviceRoute>())
    return true;
  // Projects, Ask, writing, notes, progress, people, credits and the web
  // hand-offs are the tablet's alone.
  return tablet;
}

bool isAccountWide(const MobileRoute& route) {
  if (route.is<AccountRoute>() || route.is<OfflineRoute>() || route.is<DeviceRoute>() ||
      route.is<CreditsRoute>())
    return true;
  // Graph, compare and project settings fall through to false.
  if (const auto* web = route.as<WebRoute>())
    return web->place == WebPlace::profile || web->place == WebPlace::settings;
  return false;
}

// Each root's own tab() gives back the tab it was made for. For notifications this needs inMore to
// be false, since true would place the route under account.
MobileRoute tabRoot(MobileTab tab) {
  switch (tab) {
    case MobileTab::library:
      return LibraryRoute{};
    case MobileTab::discover:
      return DiscoverRoute{};
    case MobileTab::notifications:
      return NotificationsRoute{false};
    case MobileTab::account:
      return AccountRoute{};
    case MobileTab::projects:
      return ProjectsRoute{};
    case MobileTab::ask:
      return AskRoute{};
    case MobileTab::writing:
      return WritingRoute{};
  }
  return LibraryRoute{};
}

// Fills all seven tabs, including those a form does not show, so a lookup by tab finds a stack
// that is not empty.
TabStacks rootStacks() {
  TabStacks stacks;
  for (const MobileTab tab : allMobileTabs) stacks[tab] = RouteStack{tabRoot(tab)};
  return stacks;
}

RouteStack withRoot(MobileTab tab, const RouteStack& kept, FormFactor form) {
  if (kept.isEmpty()) return RouteStack{tabRoot(tab)};
  if (tab == MobileTab::account) {
    // On the tablet the kept pages stand without a root, as AccountRoute does not exist there:
    // [OfflineRoute] stays as it is, while the phone gets [AccountRoute, OfflineRoute].
    if (form == FormFactor::tablet || kept.first().is<AccountRoute>()) return kept;
    RouteStack stack{AccountRoute{}};
    stack.append(kept);
    return stack;
  }
  const MobileRoute root = tabRoot(tab);
  // Compares the kind, not the fields: a stack that starts at LibraryRoute{7} already has its root
  // and keeps the open folder. One that starts with a paper gets LibraryRoute{} below it.
  if (kept.first().sameKind(root)) return kept;
  RouteStack stack{root};
  stack.append(kept);
  return stack;
}

MobileTab fallbackTab(const std::optional<MobileRoute>& route, FormFactor form) {
  if (form == FormFactor::tablet) return MobileTab::library;
  if (!route) return MobileTab::library;
  // Credits and the web profile and settings lead to the phone's account tab; the project's web
  // places, such as graph, go on to the library.
  if (isAccountWide(*route) && (route->is<CreditsRoute>() || route->is<WebRoute>()))
    return MobileTab::account;
  if (route->is<NotificationsRoute>()) return MobileTab::notifications;
  return MobileTab::library;
}

FormStacks stacksForForm(const TabStacks& stacks, MobileTab current, FormFactor form) {
  // Starting from the roots means that a tab which receives nothing below still has a valid stack.
  FormStacks result{rootStacks(), current};
  for (const auto& [key, stack] : stacks) {
    // Routes that do not exist on the form are dropped wherever they stand, and the others keep
    // their order: [CreditsRoute, OfflineRoute] becomes [OfflineRoute] on the phone.
    RouteStack kept;
    for (const MobileRoute& route : stack)
      if (routeExistsOn(route, form)) kept.append(route);
    if (kept.isEmpty()) continue;
    // The stack goes where its first surviving route belongs, not where it
    // stood.
    const MobileTab tab = kept.first().tab();
    // A paper opened from the phone's activity tab with that tab in its field has no place on the
    // tablet, so its stack is left out.
    if (tab != MobileTab::account && !tabExistsOn(tab, form)) continue;
    // Replaces the stack instead of adding to it: when two old stacks lead to the same tab, the
    // later one in tab order stays.
    result.stacks[tab] = withRoot(tab, kept, form);
  }

  // Read from the old stacks, because the result no longer holds a route that was dropped. It
  // stays empty when the current tab had no stack or an empty one.
  std::optional<MobileRoute> top;
  const auto old = stacks.find(current);
  if (old != stacks.end() && !old->second.isEmpty()) top = old->second.last();
  if (!tabExistsOn(current, form) || (top && !routeExistsOn(*top, form)))
    result.current = fallbackTab(top, form);

  // Nothing of the tablet's "More" area survived: show the library instead of
  // an account page the tablet does not have.
  if (form == FormFactor::tablet && result.current == MobileTab::account) {
    // Has to follow the steps above, as the current tab can pass them and still be left bare. With
    // [AccountRoute, PaperRoute{5}] on the account tab, the paper on top exists on the tablet, but
    // its stack moves to the library. A kept tablet stack cannot start with AccountRoute, so
    // finding it alone here means the untouched root.
    const RouteStack& account = result.stacks[MobileTab::account];
    if (account.size() == 1 && account.first().is<AccountRoute>()) result.current = MobileTab::library;
  }
  return result;
}

}  // namespace quorvel::mobile
