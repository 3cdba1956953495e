#pragma once

// Searches everything the signed-in user reaches from this device: the papers
// of every known project (by title and authors, or in their full text) and
// the comments kept on the device. Online, papers are searched by the service
// four projects at a time; a project whose service search fails, and every
// project while offline, is searched in the offline copy. Comments are always
// searched offline. Typing is debounced, and each search takes a sequence
// number so that only the newest one writes its results.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/clock.h"
#include "features/search/search_snippet.h"
#include "models/change_notifier.h"

namespace quorvel {

class AppController;
class QuorvelApi;

enum class SearchScope { all, titles, fullText, comments };

enum class SearchResultKind { paper, fullText, comment };

struct SearchResult {
  SearchResultKind kind = SearchResultKind::paper;
  QString label;
  QString projectId;
  qint64 paperId = 0;
  QString title;
  SearchSnippet snippet;
  // The comment that opens the thread, also for a match in one of its replies.
  std::optional<QString> annotationId;

  bool operator==(const SearchResult&) const = default;
};

class SearchController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration typingDelay = std::chrono::milliseconds(300);
  static constexpr qsizetype projectsInFlight = 4;
  static constexpr qsizetype maxRecents = 5;
  static inline const QString kRecentsKey = QStringLiteral("search_recents");

  SearchController(QuorvelApi& api, AppController& app, QObject* parent = nullptr);

  // The query field changed: a search 300 ms after the last edit.
  void queryChanged(const QString& text);
  // Searches now; completes when the search is over or dropped for a newer one.
  QCoro::Task<> search(QString query);
  // Another scope searches again.
  void setScope(SearchScope scope);
  void clear();
  QCoro::Task<> loadRecents();
  // Records the current query as the newest recent search.
  QCoro::Task<> recordOpened();
  void dispose();

  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] SearchScope scope() const { return _scope; }
  [[nodiscard]] bool searching() const { return _searching; }
  [[nodiscard]] const QList<SearchResult>& results() const { return _results; }
  [[nodiscard]] const QStringList& recents() const { return _recents; }
  [[nodiscard]] bool hasQuery() const { return !_query.trimmed().isEmpty(); }
  [[nodiscard]] bool noResults() const { return hasQuery() && !_searching && _results.isEmpty(); }
  // "3 RESULTS · ALL PROJECTS".
  [[nodiscard]] QString resultLine() const;
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  void notify();

  QuorvelApi& _api;
  AppController& _app;
  Clock& _clock;
  QString _query;
  SearchScope _scope = SearchScope::all;
  bool _searching = false;
  QList<SearchResult> _results;
  QStringList _recents;
  std::unique_ptr<TimerHandle> _debounce;
  qint64 _sequence = 0;
  bool _disposed = false;
};

}  // namespace quorvel
