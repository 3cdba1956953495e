/*
 * Sends requests about comparisons and their analyses through the one client reference the object
 * holds. Each coroutine builds its path with apiPath, gathers a query or body in Fields and hands
 * both to an endpoint helper, which yields the typed answer; exportBytes asks the client directly
 * for raw bytes. Control passes from quote to run or rerun by way of the caller, who supplies the
 * credits figure again as quoted_credits. Nothing is kept between calls. Coroutine parameters are
 * taken by value so that they live in the coroutine's frame while it is suspended.
 */
#include "data/api/compare_api.h"

#include "data/api/endpoint_support.h"
#include "data/api_client.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

// Takes a reference because it is no coroutine: the path is complete before the argument can go
// away. The id 7 gives /analyses/7/events.
QString CompareApi::analysisEventsPath(const QString& analysisId) {
  return apiPath("/analyses/", analysisId, "/events");
}

QCoro::Task<QList<ComparisonSummary>> CompareApi::list(QString projectId, std::optional<QString> view) {
  Json query = Fields().setWhenGiven("view", view).json();
  co_return co_await endpoint::getValues<ComparisonSummary>(
      _client, apiPath("/projects/", projectId, "/comparisons"), std::move(query));
}

QCoro::Task<ComparisonWorkspace> CompareApi::get(QString comparisonId) {
  co_return co_await endpoint::getValue<ComparisonWorkspace>(_client, apiPath("/comparisons/", comparisonId));
}

QCoro::Task<ComparisonWorkspace> CompareApi::create(QString projectId, QList<qint64> paperIds,
                                                    std::optional<QString> title) {
  // An absent title still goes through set here, while update passes it through setWhenGiven, so
  // the two calls are not interchangeable.
  Json body = Fields().set("paper_ids", paperIds).set("title", title).json();
  co_return co_await endpoint::sendValue<ComparisonWorkspace>(
      _client, verb::post, apiPath("/projects/", projectId, "/comparisons"), std::move(body));
}

QCoro::Task<ComparisonWorkspace> CompareApi::update(QString comparisonId, std::optional<QString> title,
                                                    std::optional<QList<qint64>> paperIds,
                                                    std::optional<bool> pinned,
                                                    std::optional<bool> archived) {
  // Absent means "not given", which is different from false or an empty list: an optional holding
  // false still has a value, so pinned = false is passed on, while a missing pinned is not.
  Json body = Fields()
                  .setWhenGiven("paper_ids", paperIds)
                  .setWhenGiven("title", title)
                  .setWhenGiven("pinned", pinned)
                  .setWhenGiven("archived", archived)
                  .json();
  co_return co_await endpoint::sendValue<ComparisonWorkspace>(
      _client, verb::patch, apiPath("/comparisons/", comparisonId), std::move(body));
}

QCoro::Task<> CompareApi::deleteComparison(QString comparisonId) {
  // There is no value to return; the task ends when sendOnly does, and an exception from it
  // reaches whoever awaits the task.
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/comparisons/", comparisonId));
}

QCoro::Task<AnalysisQuote> CompareApi::quote(QString comparisonId, QString kind, Json parameters,
                                             bool force) {
  Json body = Fields().set("kind", kind).set("parameters", parameters).set("force", force).json();
  co_return co_await endpoint::sendValue<AnalysisQuote>(
      _client, verb::post, apiPath("/comparisons/", comparisonId, "/analyses/quote"), std::move(body));
}

QCoro::Task<ComparativeAnalysis> CompareApi::run(QString comparisonId, QString kind, qint64 quotedCredits,
                                                 Json parameters) {
  // The credits come before the parameters in this signature, whereas quote takes its parameters
  // third; check the argument order when turning a quote call into a run.
  Json body =
      Fields().set("kind", kind).set("parameters", parameters).set("quoted_credits", quotedCredits).json();
  co_return co_await endpoint::sendValue<ComparativeAnalysis>(
      _client, verb::post, apiPath("/comparisons/", comparisonId, "/analyses"), std::move(body), nullptr,
      endpoint::writtenWhileAsked());
}

QCoro::Task<ComparativeAnalysis> CompareApi::rerun(QString analysisId, qint64 quotedCredits) {
  Json body = Fields().set("quoted_credits", quotedCredits).json();
  // Uses the same trailing arguments as run. The nullptr fills the position before
  // writtenWhileAsked(), so it cannot simply be dropped.
  co_return co_await endpoint::sendValue<ComparativeAnalysis>(
      _client, verb::post, apiPath("/analyses/", analysisId, "/rerun"), std::move(body), nullptr,
      endpoint::writtenWhileAsked());
}

QCoro::Task<ComparativeAnalysis> CompareApi::updateCell(QString analysisId, qint64 paperId, QString columnKey,
                                                        QString value) {
  Json body = Fields().set("value", value).json();
  // Paper and column address the cell in the path, and only the new value travels in the body:
  // analysis 7, paper 42, column "method" gives /analyses/7/cells/42/method.
  co_return co_await endpoint::sendValue<ComparativeAnalysis>(
      _client, verb::patch, apiPath("/analyses/", analysisId, "/cells/", paperId, "/", columnKey),
      std::move(body));
}

QCoro::Task<QByteArray> CompareApi::exportBytes(QString analysisId, QString format) {
  Json query = Fields().set("format", format).json();
  co_return co_await _client.getBytes(apiPath("/analyses/", analysisId, "/export"), std::nullopt, verb::get,
                                      std::move(query));
}

}  // namespace quorvel
