#pragma once

// Ending this computer's connection from the desktop. Signing out always
// asks first (askBeforeSignOut) with the sign-out dialog, while the view
// that asked is still shown; reconnecting keeps the unsent writes for the
// same account, so it does not ask. Both end on the connect page with a
// history that holds only it; a failure leaves the user signed in, on the
// same page, with the controller's message as an error toast.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

#include "data/app_config.h"
#include "features/account/sign_out_guard.h"

namespace quorvel {

class DesktopServices;
class ModalRoute;

inline const QString kSignOutFailed = QStringLiteral("Quorvel could not sign out this computer.");
inline const QString kReconnectFailed = QStringLiteral("Quorvel could not reconnect this computer.");

// The question's content for a modal route: closes it with the choice as an
// int (SignOutChoice); a click outside closes it without one.
QWidget* buildSignOutDialog(ModalRoute& route, const SignOutWaiting& waiting, const QString& confirmLabel);
// Shows the question over the window of `view`.
QCoro::Task<std::optional<SignOutChoice>> askSignOutQuestion(QWidget* view, SignOutWaiting waiting,
                                                             QString confirmLabel);

// Guard, question, sign-out, connect page. Nothing is signed out when the
// view went away before the answer.
QCoro::Task<> signOutOfThisComputer(DesktopServices& services, QPointer<QWidget> view,
                                    QString confirmLabel = QStringLiteral("Sign out"));
QCoro::Task<> reconnectThisComputer(DesktopServices& services, QPointer<QWidget> view);
// For callers that hold the services rather than a view: always acts.
QCoro::Task<> reconnectWithServices(QPointer<DesktopServices> services);
// Opens the account's web page at `path` (relative to the web address);
// answers whether the browser opened (when not, the address is offered to copy).
bool openWebAccountPage(DesktopServices& services, const QString& path = QStringLiteral("/settings"),
                        const WebQuery& query = {});

}  // namespace quorvel
