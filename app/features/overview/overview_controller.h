#pragma once

// The attention feed of one project's overview: the items that need the
// user's attention, how many of them the user dismissed, and what happened
// since the last visit, for the page's folder or tag scope. It keeps the
// service's objects and reads them through the wire records. Nothing is
// removed or counted here: a dismissal or a restore shows once the feed the
// service answers after it arrives.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/wire/analytics_wire.h"

namespace quorvel {

class ProjectSession;
class QuorvelApi;

class OverviewController : public ChangeNotifier {
  Q_OBJECT

 public:
  OverviewController(QuorvelApi& api, QString projectId, QObject* parent = nullptr);

  // The session's controller, made on first use.
  static OverviewController& of(ProjectSession& session, QuorvelApi& api);

  // "/projects/<id>/overview".
  [[nodiscard]] QString path() const;

  // Replaces both scope values (none clears one) and fetches at once, also
  // while another fetch runs; the older answer is then dropped.
  QCoro::Task<> setScope(std::optional<qint64> folderId, std::optional<QString> tag);
  // Fetches the feed unless a fetch runs. Never fails: a failure becomes the
  // error text and the last lists stay.
  QCoro::Task<> load();
  // The requests below pass a failure on and then leave the feed alone; on
  // success the feed is fetched again, as the newest request.
  QCoro::Task<> dismiss(QString key);
  QCoro::Task<> restoreAll();
  void dispose();

  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] const QList<OverviewAttentionItemWire>& attention() const { return _attention; }
  [[nodiscard]] const QList<OverviewEventWire>& events() const { return _events; }
  [[nodiscard]] qint64 dismissedCount() const { return _dismissedCount; }
  [[nodiscard]] const std::optional<QString>& lastVisitAt() const { return _lastVisitAt; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<qint64>& folderId() const { return _folderId; }
  [[nodiscard]] const std::optional<QString>& tag() const { return _tag; }
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  void notify();
  // One feed request as the newest; an answer of an older one is dropped.
  QCoro::Task<> fetch();

  QuorvelApi& _api;
  QString _projectId;
  QList<OverviewAttentionItemWire> _attention;
  QList<OverviewEventWire> _events;
  qint64 _dismissedCount = 0;
  std::optional<QString> _lastVisitAt;
  bool _loading = false;
  std::optional<QString> _error;
  std::optional<qint64> _folderId;
  std::optional<QString> _tag;
  bool _disposed = false;
  qint64 _generation = 0;
};

}  // namespace quorvel
