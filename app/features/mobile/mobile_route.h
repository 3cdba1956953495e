#pragma once

// The places of the phone and tablet screens, as small immutable values. Every
// tab keeps a stack of them (MobileNavigator); two routes are equal only when
// they are of the same kind with equal fields, and each knows the tab whose
// stack it belongs to. These are the phone and tablet's own types, apart from
// the desktop's routes of the same names, so they live in their own namespace.
//
// Also here: the form factor and how a window's size decides it, which tabs
// and routes each form has, and how the tab stacks are rebuilt when the form
// changes (a tablet split or rotated into a narrow window).

#include <QHashFunctions>
#include <QList>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <variant>

namespace quorvel::mobile {

enum class FormFactor { phone, tablet };

// Every tab has its own stack on either form; on tablets `account` holds the
// pages opened from the "More" area.
enum class MobileTab { library, discover, notifications, account, projects, ask, writing };
inline constexpr std::array<MobileTab, 7> allMobileTabs{
    MobileTab::library,  MobileTab::discover, MobileTab::notifications, MobileTab::account,
    MobileTab::projects, MobileTab::ask,      MobileTab::writing};

// The shell's side panels; at most one is open.
enum class MobilePanel { folders, projects, more };
// The places a tablet hands over to the web application.
enum class WebPlace { graph, compare, projectSettings, profile, settings };
// The section a paper screen opens on.
enum class PaperTab { summary, comments, highlights };
// What a search covers.
enum class SearchScope { all, titles, fullText, comments };

QString mobileTabName(MobileTab tab);
QString webPlaceName(WebPlace place);

struct LibraryRoute {
  std::optional<qint64> folderId;
  friend bool operator==(const LibraryRoute&, const LibraryRoute&) = default;
};

struct PaperRoute {
  qint64 paperId = 0;
  PaperTab paperTab = PaperTab::summary;
  MobileTab tab = MobileTab::library;
  // An annotation, comment or reply to bring into view.
  std::optional<QString> anchor;
  friend bool operator==(const PaperRoute&, const PaperRoute&) = default;
};

struct ReaderRoute {
  qint64 paperId = 0;
  MobileTab tab = MobileTab::library;
  std::optional<int> page;  // from 1
  std::optional<QString> anchor;
  friend bool operator==(const ReaderRoute&, const ReaderRoute&) = default;
};

struct SearchRoute {
  SearchScope scope = SearchScope::all;
  MobileTab tab = MobileTab::library;
  friend bool operator==(const SearchRoute&, const SearchRoute&) = default;
};

struct DiscoverRoute {
  std::optional<QString> query;
  friend bool operator==(const DiscoverRoute&, const DiscoverRoute&) = default;
};

struct DiscoverWorkRoute {
  QString workId;
  friend bool operator==(const DiscoverWorkRoute&, const DiscoverWorkRoute&) = default;
};

// The activity list: the phone's own tab, or on tablets a page of "More".
struct NotificationsRoute {
  bool inMore = false;
  friend bool operator==(const NotificationsRoute&, const NotificationsRoute&) = default;
};

struct AccountRoute {
  friend bool operator==(const AccountRoute&, const AccountRoute&) = default;
};
struct OfflineRoute {
  friend bool operator==(const OfflineRoute&, const OfflineRoute&) = default;
};
struct DeviceRoute {
  friend bool operator==(const DeviceRoute&, const DeviceRoute&) = default;
};
struct ProjectsRoute {
  friend bool operator==(const ProjectsRoute&, const ProjectsRoute&) = default;
};

// `threadId` "new" asks for a new thread; none is the Ask start.
struct AskRoute {
  std::optional<QString> threadId;
  friend bool operator==(const AskRoute&, const AskRoute&) = default;
};

struct WritingRoute {
  friend bool operator==(const WritingRoute&, const WritingRoute&) = default;
};
struct NotesRoute {
  friend bool operator==(const NotesRoute&, const NotesRoute&) = default;
};
struct NoteRoute {
  QString noteId;
  friend bool operator==(const NoteRoute&, const NoteRoute&) = default;
};
struct NoteComposeRoute {
  std::optional<qint64> paperId;
  friend bool operator==(const NoteComposeRoute&, const NoteComposeRoute&) = default;
};
struct ProgressRoute {
  friend bool operator==(const ProgressRoute&, const ProgressRoute&) = default;
};
struct PeopleRoute {
  friend bool operator==(const PeopleRoute&, const PeopleRoute&) = default;
};
struct CreditsRoute {
  friend bool operator==(const CreditsRoute&, const CreditsRoute&) = default;
};
struct WebRoute {
  WebPlace place = WebPlace::profile;
  friend bool operator==(const WebRoute&, const WebRoute&) = default;
};

// Any one of the routes above. Built implicitly from each of them:
//   navigator.push(PaperRoute{5, PaperTab::comments, MobileTab::library, {}});
class MobileRoute {
 public:
  using Value = std::variant<LibraryRoute, PaperRoute, ReaderRoute, SearchRoute, DiscoverRoute,
                             DiscoverWorkRoute, NotificationsRoute, AccountRoute, OfflineRoute, DeviceRoute,
                             ProjectsRoute, AskRoute, WritingRoute, NotesRoute, NoteRoute, NoteComposeRoute,
                             ProgressRoute, PeopleRoute, CreditsRoute, WebRoute>;

  MobileRoute() = default;  // the library's root
  template <class R, class = std::enable_if_t<std::is_constructible_v<Value, R> &&
                                              !std::is_same_v<std::decay_t<R>, MobileRoute>>>
  MobileRoute(R route) : _value(std::move(route)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] const Value& value() const { return _value; }
  template <class R>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<R>(_value);
  }
  // The route as R, or null when it is another kind.
  template <class R>
  [[nodiscard]] const R* as() const {
    return std::get_if<R>(&_value);
  }
  // Whether both are of the same kind, whatever their fields.
  [[nodiscard]] bool sameKind(const MobileRoute& other) const {
    return _value.index() == other._value.index();
  }

  // The tab whose stack the route belongs to.
  [[nodiscard]] MobileTab tab() const;
  // Whether the phone leaves out its bottom bar while the route is on top.
  [[nodiscard]] bool hidesTabBar() const;
  // The kind's name, such as "PaperRoute".
  [[nodiscard]] QString name() const;
  // For diagnostics and test output: "PaperRoute(5, comments, library, a1)".
  [[nodiscard]] QString text() const;

  friend bool operator==(const MobileRoute&, const MobileRoute&) = default;

 private:
  Value _value;
};

size_t qHash(const MobileRoute& route, size_t seed = 0) noexcept;

using RouteStack = QList<MobileRoute>;
// One stack per tab, in the tab order.
using TabStacks = std::map<MobileTab, RouteStack>;

// Tablet when the logical width is at least 760 and the shorter side at least
// 500; phone otherwise, also when a side is not a number.
FormFactor formFactorOf(QSizeF logicalSize);
inline constexpr double tabletMinimumWidth = 760;
inline constexpr double tabletMinimumShortSide = 500;
// "tablet" or "phone", as the device is named in texts.
QString mobileDeviceWord(FormFactor form);

bool tabExistsOn(MobileTab tab, FormFactor form);
bool routeExistsOn(const MobileRoute& route, FormFactor form);
// Whether the route does not depend on the chosen project (kept when it
// changes): the account, offline, device and credits pages, and the web
// profile and settings.
bool isAccountWide(const MobileRoute& route);

// The route a tab starts at.
MobileRoute tabRoot(MobileTab tab);
// Every tab at its root alone.
TabStacks rootStacks();

struct FormStacks {
  TabStacks stacks;
  MobileTab current = MobileTab::library;
  friend bool operator==(const FormStacks&, const FormStacks&) = default;
};

// The tab stacks for a new form factor: each stack keeps the routes that exist
// there, moves to the tab of its first kept route with that tab's root put in
// front when needed, and the current tab falls back when it or its top route
// is gone.
FormStacks stacksForForm(const TabStacks& stacks, MobileTab current, FormFactor form);
// The two steps of stacksForForm. withRoot: the kept routes of one tab with
// that tab's root in front when the form needs it. fallbackTab: where the
// current tab goes when its top route does not survive.
RouteStack withRoot(MobileTab tab, const RouteStack& kept, FormFactor form);
MobileTab fallbackTab(const std::optional<MobileRoute>& route, FormFactor form);

}  // namespace quorvel::mobile

template <>
struct std::hash<quorvel::mobile::MobileRoute> {
  size_t operator()(const quorvel::mobile::MobileRoute& route) const noexcept {
    return quorvel::mobile::qHash(route);
  }
};
