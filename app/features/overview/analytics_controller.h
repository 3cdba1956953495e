#pragma once

// The library analytics of one project for the overview page: the analytics
// of the current scope (the whole library, a folder or a tag) and the options
// of the scope selects. The options are fetched with the first load only; a
// scope change fetches the analytics alone. An answer for a scope that was
// replaced meanwhile is dropped, so a chart never shows one folder's shape
// under another's label.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/folder_node.h"
#include "models/library_analytics.h"

namespace quorvel {

class QuorvelApi;

// One entry of the folder select, in tree order.
struct FolderOption {
  qint64 id = 0;
  QString name;
  int depth = 0;  // 0 for a top-level folder

  friend bool operator==(const FolderOption&, const FolderOption&) = default;
};

// The tree depth first, parents before their children, siblings in order.
QList<FolderOption> folderOptionsOf(const QList<FolderNode>& roots);
// The text of the folder select's entry: two spaces per level, then the name.
QString folderOptionText(const FolderOption& option);

class AnalyticsController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr double kYearBarMaxHeight = 150;

  AnalyticsController(QuorvelApi& api, QString projectId, QObject* parent = nullptr);

  // The analytics of the current scope together with the folder and tag
  // options; does nothing while an analytics request runs. Never fails: a
  // failure becomes the error text and the last analytics stay.
  QCoro::Task<> load();
  // Stores the scope (none clears a part) and fetches its analytics only.
  QCoro::Task<> setScope(std::optional<qint64> folderId, std::optional<QString> tag);
  // The scope of the first load (the page's route); sends nothing.
  void setFolderId(std::optional<qint64> folderId) { _folderId = folderId; }
  void setTag(std::optional<QString> tag) { _tag = std::move(tag); }
  void dispose();

  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<LibraryAnalytics>& analytics() const { return _analytics; }
  [[nodiscard]] const QList<FolderOption>& folders() const { return _folders; }
  [[nodiscard]] const QStringList& tags() const { return _tags; }
  [[nodiscard]] const std::optional<qint64>& folderId() const { return _folderId; }
  [[nodiscard]] const std::optional<QString>& tag() const { return _tag; }
  [[nodiscard]] bool disposed() const { return _disposed; }

  // "All" without a folder scope or when the folder is not among the options.
  [[nodiscard]] QString folderLabel() const;
  // The largest publication-year count, at least 1.
  [[nodiscard]] qint64 yearMax() const;
  // The bar of a bucket in logical pixels: count over yearMax of 150, 0 to 150.
  [[nodiscard]] double yearBarHeight(const PublicationYearBucket& bucket) const;

 private:
  void notify();
  // Fetches the analytics of the current scope as the newest request.
  QCoro::Task<> fetchAnalytics();
  QCoro::Task<> loadFolders();
  QCoro::Task<> loadTags();

  QuorvelApi& _api;
  QString _projectId;
  bool _loading = false;
  std::optional<QString> _error;
  std::optional<LibraryAnalytics> _analytics;
  QList<FolderOption> _folders;
  QStringList _tags;
  std::optional<qint64> _folderId;
  std::optional<QString> _tag;
  bool _disposed = false;
  // Grows with every analytics request; an answer of an older one is stale.
  qint64 _generation = 0;
};

}  // namespace quorvel
