#pragma once

// "Send feedback" from anywhere in the desktop application: the context is
// read from the current route, and the feedback form opens in a dialog over
// the window with the draft the desktop services keep for the whole process,
// so a message that was not sent is still there the next time.

#include <QString>

#include <optional>

#include <QCoroTask>

#include "desktop/navigation/desktop_route.h"

class QWidget;

namespace quorvel {

class DesktopServices;

// Where the user was: the page title, the route's project and the paper
// open in it.
struct FeedbackPlace {
  QString page;
  std::optional<QString> projectId;
  std::optional<qint64> paperId;
  friend bool operator==(const FeedbackPlace&, const FeedbackPlace&) = default;
};

// A workspace route gives its mode's label, " · " and its place; any other
// route the name of its kind ("ProjectsRoute").
FeedbackPlace feedbackPlaceOf(const DesktopRoute& route);

// Opens the dialog over `window` and returns once it has closed. At most one
// opens at a time, and only while someone is signed in; when the account
// changes while the context is read, nothing opens.
QCoro::Task<> sendDesktopFeedback(DesktopServices& services, QWidget* window);

}  // namespace quorvel
