#pragma once

// How one tab's route stack becomes its list of pages, described without
// views: which screen stands for each route on a phone and on a tablet, how a
// tablet folds a list and its detail into one split screen (Library with a
// paper, Discover with a work, Notes with a note), and the page keys that let
// the shell keep a screen's state while the stack changes around it. The
// shell maps each description to its widget.

#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "features/mobile/mobile_route.h"

namespace quorvel::mobile {

// The screens of the phone and tablet forms.
enum class MobileScreen {
  phoneLibrary,  // the phone's library list (its folder comes from the panel)
  library,       // the tablet's library, with the paper of `detail` beside it
  paper,         // a paper on its own page (never embedded)
  phoneReader,
  reader,
  search,
  phoneDiscover,  // the phone's Discover with `query`
  discover,       // the tablet's Discover: `query`, and the work of `detail`
  discoverWork,   // the phone's page of one work
  activity,
  account,
  offline,
  deviceSettings,
  projects,
  ask,
  writing,
  notes,  // the tablet's notes, with the note or the compose form of `detail`
  note,
  noteCompose,
  progress,
  people,
  credits,
  webHandoff  // the page that sends the user to `webPlace` on the web
};

QString mobileScreenName(MobileScreen screen);

// A page's identity in its list: a place text ("library", "discover",
// "notes", "paper-5", "reader-5") or the route itself, and for the n-th later
// page of the same place, n.
struct PageKey {
  std::variant<QString, MobileRoute> place;
  int repeat = 0;

  [[nodiscard]] QString text() const;
  friend bool operator==(const PageKey&, const PageKey&) = default;
};

struct MobilePage {
  MobileScreen screen = MobileScreen::phoneLibrary;
  // The page's arguments: the route it stands for (for a split screen, its
  // list's route). The shell reads it back when a page is taken away.
  MobileRoute route;
  // The route a split screen folded in beside its list, if any.
  std::optional<MobileRoute> detail;
  PageKey key;

  // The name of the route's kind, such as "LibraryRoute".
  [[nodiscard]] QString name() const { return route.name(); }

  // The screen's arguments, read from the routes.
  [[nodiscard]] std::optional<qint64> folderId() const;  // library (tablet)
  [[nodiscard]] const PaperRoute* paper() const;         // paper; library's open paper
  [[nodiscard]] std::optional<QString> query() const;    // Discover
  [[nodiscard]] std::optional<QString> workId() const;   // Discover, a work
  [[nodiscard]] std::optional<QString> noteId() const;   // notes, a note
  [[nodiscard]] bool composing() const;                  // notes with the compose form
  [[nodiscard]] std::optional<qint64> composePaperId() const;
  [[nodiscard]] std::optional<QString> threadId() const;   // Ask
  [[nodiscard]] std::optional<WebPlace> webPlace() const;  // the web hand-off

  friend bool operator==(const MobilePage&, const MobilePage&) = default;
};

// The pages of one tab's stack on a form factor, bottom first, each with a
// key no other page of the list has.
QList<MobilePage> pagesFor(const RouteStack& stack, FormFactor form);
// The screen of one route on its own page.
MobileScreen phoneScreenFor(const MobileRoute& route);
MobileScreen tabletScreenFor(const MobileRoute& route);

}  // namespace quorvel::mobile
