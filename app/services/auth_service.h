#pragma once

// Connects this computer to an account through the service's browser
// hand-off: the application asks for a hand-off, the user approves it on the
// service's web page in the default browser, and the approved hand-off is
// exchanged for an access token. No password ever passes through here.
//
// The token lives in the operating system's secure storage and is handed to
// the service client; at sign-out it is revoked on the service first, then
// cleared from the client, then the account's data are cleared, then the
// stored token is deleted, so that no request goes out under a token whose
// data are being removed. A rejected token is forgotten without a request and
// leaves what a renewal with the same scopes needs.
//
// A secure storage that cannot answer (a locked key ring) throws; it never
// reads as "no token", so a locked key ring never signs the device out.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "data/clock.h"
#include "models/json.h"
#include "models/queued_write.h"

namespace quorvel {

class ApiClient;
class CacheKeyStore;
class LocalStore;

// An operation asked for in a state that does not allow it.
class AuthStateError : public std::logic_error {
 public:
  explicit AuthStateError(const QString& message)
      : std::logic_error(message.toStdString()), _message(message) {}
  [[nodiscard]] const QString& message() const { return _message; }

 private:
  QString _message;
};

struct HandoffSession {
  QString id;
  QString secret;
  QUrl approvalUrl;
  QDateTime expiresAt;
  // Shown on the connect page so the user can match it with the browser page.
  QString userCode;

  friend bool operator==(const HandoffSession&, const HandoffSession&) = default;
};

enum class HandoffOutcome { approved, expired, abandoned };

struct HandoffPoll {
  bool complete = false;
  // Zero when complete.
  Clock::Duration wait{0};
};

// Writes held from a previous account, shown while signed out.
struct AccountRecovery {
  qint64 count = 0;
  // A discard of held changes was started and did not finish.
  bool unfinishedDiscard = false;
  // False when no account was known when the writes were kept: the user
  // says which account sends them.
  bool ownerKnown = true;
  // How the user knows the account they belong to (its e-mail address or
  // name), when it was known.
  std::optional<QString> ownerLabel;

  friend bool operator==(const AccountRecovery&, const AccountRecovery&) = default;
};

// Whether an address may be handed to the system's browser: http or https
// with a host. Anything else (file:, custom schemes that start programs) is
// refused whatever asked for it; both forms' browsers check with this.
[[nodiscard]] bool isBrowserAddress(const QUrl& address);

// Opens an address in the user's default browser. The desktop form lives with
// the views; tests replace it.
class ApprovalBrowser {
 public:
  virtual ~ApprovalBrowser() = default;
  // False when the platform could not open it.
  virtual bool open(const QUrl& address) = 0;
};

// Where an approval page may come from: the configured web application. The
// address the service sends is opened only when it is https on that host and
// port; a development build that points at a loopback web host also accepts
// plain http there.
struct ApprovalSite {
  QUrl webBase;
  bool acceptLoopback = false;

  [[nodiscard]] bool allows(const QUrl& address) const;
};

class AuthService : public QObject {
  Q_OBJECT

 public:
  static inline const QString tokenKey = QStringLiteral("quorvel.access_token");
  static inline const QString tokenIdKey = QStringLiteral("quorvel.access_token_id");
  static inline const QString detailsKey = QStringLiteral("access_token_details");
  static inline const QString renewalKey = QStringLiteral("access_token_renewal");
  static inline const QString discardKey = QStringLiteral("account_recovery_discard");

  // Everything the desktop connect page asks for.
  static QStringList desktopScopes();

  // The service lives as long as the application controller that owns it,
  // which lives for the process; every call comes from the event loop.
  AuthService(std::shared_ptr<CacheKeyStore> secureStorage, ApiClient& client, LocalStore& store,
              ApprovalBrowser& browser, ApprovalSite site, QObject* parent = nullptr);

  QCoro::Task<HandoffSession> start(QString clientName, QStringList scopes);
  QCoro::Task<> openApproval(HandoffSession session);
  QCoro::Task<HandoffPoll> poll(HandoffSession session);
  // Polls until the hand-off is approved (the token is then saved), expires,
  // or `stillWanted` answers false; it is asked before and after every poll
  // and wait, before anything here is touched again, so a caller that is gone
  // or moved on ends the loop silently. Waits the service's retry time, but
  // never less than 6 s between polls.
  QCoro::Task<HandoffOutcome> awaitApproval(HandoffSession session, std::function<bool()> stillWanted);

  // True when a non-empty stored token was given to the client.
  QCoro::Task<bool> restore();
  QCoro::Task<std::optional<Json>> tokenDetails();
  QCoro::Task<> rememberUserId(QString userId);
  QCoro::Task<std::optional<QString>> userId();

  QCoro::Task<> signOut();
  // `userLabel` names the account to the user when the writes are asked about;
  // without `userId` they are kept for an owner not known.
  QCoro::Task<KeptWrites> signOutKeepingUnsent(std::optional<QString> userId,
                                               std::optional<QString> userLabel = std::nullopt);
  // Keeps the unsent writes for the signed-in user: the stored one, else
  // `knownUser` (the one the service last named; `knownLabel` is how the
  // user knows it), else the owner of writes kept before, else for an owner
  // not known.
  QCoro::Task<KeptWrites> forgetRejectedKey(std::optional<QString> knownUser = std::nullopt,
                                            std::optional<QString> knownLabel = std::nullopt);
  QCoro::Task<std::optional<AccountRecovery>> recovery();
  QCoro::Task<> discardRecovery();

  [[nodiscard]] const ApprovalSite& approvalSite() const { return _site; }

 private:
  QCoro::Task<> saveToken(Json answer);
  QCoro::Task<> revoke();
  QCoro::Task<> forgetKey();

  std::shared_ptr<CacheKeyStore> _secureStorage;
  ApiClient& _client;
  LocalStore& _store;
  ApprovalBrowser& _browser;
  ApprovalSite _site;
};

}  // namespace quorvel
