/*
 * Maps each call to one request under the paper's path and its answer to a model type. The
 * endpoint helpers do the sending and reading, while byte downloads and the figure extraction use
 * the client directly. Most calls accept an empty answer and build a default value from it; the
 * upload and the unlinking use the strict helpers, which fail instead. Edits of authors and
 * funding are cleaned before they are sent. The group keeps no state between calls, and the client
 * must outlive it.
 */
#include "data/api/paper_detail_api.h"

#include <chrono>

#include "data/api/endpoint_support.h"
#include "models/json_helpers.h"
#include "models/paper.h"
#include "models/paper_citation.h"
#include "models/paper_files.h"
#include "models/paper_record.h"
#include "models/paper_record_patch.h"
#include "models/paper_references.h"
#include "models/paper_summaries.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

// Starts from the default "queued" and replaces it only when "status" is present and can be read
// as text. A number counts as text here: {"status": 3} gives "3", while {} stays "queued".
FiguresTablesResult FiguresTablesResult::fromJson(const Json& answer) {
  FiguresTablesResult result;
  const auto it = answer.find("status");
  if (it != answer.end()) {
    if (std::optional<QString> status = jsonString(*it)) result.status = *status;
  }
  return result;
}

QCoro::Task<PaperRecord> PaperDetailApi::record(qint64 paperId) {
  co_return co_await endpoint::getValue<PaperRecord>(_client, apiPath("/papers/", paperId, "/record"));
}

QCoro::Task<PaperRecord> PaperDetailApi::updateRecord(qint64 paperId, Json patchObject, qint64 baseVersion,
                                                      QString idempotencyKey) {
  // The patch is the caller's copy (taken by value), so setting the version
  // here never changes the object the caller keeps.
  Json body = patchObject.is_object() ? std::move(patchObject) : Json::object();
  // Written after the patch is taken over, so it replaces a version the patch already holds: a
  // patch with "base_version" 1 sent with `baseVersion` 3 goes out with 3. A patch that is no
  // object was replaced by an empty one above, so this assignment always has an object to write
  // to.
  body["base_version"] = static_cast<std::int64_t>(baseVersion);
  endpoint::RequestOptions options;
  options.idempotencyKey = std::move(idempotencyKey);
  co_return co_await endpoint::sendValue<PaperRecord>(_client, verb::patch,
                                                      apiPath("/papers/", paperId, "/record"),
                                                      std::move(body), nullptr, std::move(options));
}

QCoro::Task<PaperRecord> PaperDetailApi::setAuthors(qint64 paperId, QList<AuthorInput> authors) {
  // Cleaned as the record shows it at once: no nameless entry, one space
  // between words, blank affiliations and roles as null.
  Json body = authorsRequestBody(authors);
  co_return co_await endpoint::sendValue<PaperRecord>(
      _client, verb::put, apiPath("/papers/", paperId, "/authors"), std::move(body));
}

QCoro::Task<PaperRecord> PaperDetailApi::setFunding(qint64 paperId, QList<FundingInput> funding) {
  // A blank funder is no entry: it is left out, never sent as "".
  Json rows = Json::array();
  // Keeps the order of the rows that remain. For example, "  NSF " with a grant of "  " is sent as
  // funder "NSF" and grant null.
  for (const FundingInput& row : funding) {
    const QString funder = row.funder.trimmed();
    if (funder.isEmpty()) continue;
    // An absent grant and a blank one both end as the empty string here, so the single check below
    // turns either into null.
    const QString grant = row.grant.value_or(QString()).trimmed();
    rows.push_back(
        FundingInput{funder, grant.isEmpty() ? std::nullopt : std::optional<QString>(grant)}.toJson());
  }
  // An empty list, or one with only blank funders, still sends "funding":[] and does not skip the
  // request.
  Json body = Fields().set("funding", rows);
  co_return co_await endpoint::sendValue<PaperRecord>(
      _client, verb::put, apiPath("/papers/", paperId, "/funding"), std::move(body));
}

QCoro::Task<AuthorProfile> PaperDetailApi::authorProfile(qint64 paperId, qint64 position) {
  co_return co_await endpoint::getValue<AuthorProfile>(
      _client, apiPath("/papers/", paperId, "/authors/", position, "/profile"));
}

QCoro::Task<QList<PaperReference>> PaperDetailApi::references(qint64 paperId) {
  co_return co_await endpoint::getValues<PaperReference>(_client,
                                                         apiPath("/papers/", paperId, "/references"));
}

// Yields nothing on success; the reference list has to be fetched with references() afterwards.
QCoro::Task<> PaperDetailApi::parseReferences(qint64 paperId) {
  co_await endpoint::sendOnly(_client, verb::post, apiPath("/papers/", paperId, "/references/parse"));
}

QCoro::Task<PaperReference> PaperDetailApi::matchReference(qint64 paperId, qint64 referenceId,
                                                           std::optional<qint64> matchedPaperId) {
  // The key is sent even without a paper, as an explicit null, because the null is what clears the
  // match; leaving the key out would not say so.
  co_return co_await endpoint::sendValue<PaperReference>(
      _client, verb::put, apiPath("/papers/", paperId, "/references/", referenceId, "/match"),
      Fields().set("matched_paper_id", matchedPaperId));
}

QCoro::Task<CitationStats> PaperDetailApi::citationStats(qint64 paperId) {
  co_return co_await endpoint::getValue<CitationStats>(_client,
                                                       apiPath("/papers/", paperId, "/citation-stats"));
}

QCoro::Task<PaperCitation> PaperDetailApi::citation(qint64 paperId) {
  co_return co_await endpoint::getValue<PaperCitation>(_client, apiPath("/papers/", paperId, "/citation"));
}

QCoro::Task<PaperSummaries> PaperDetailApi::summaries(qint64 paperId) {
  co_return co_await endpoint::getValue<PaperSummaries>(_client, apiPath("/papers/", paperId, "/summaries"));
}

// The summary id is text and is encoded as a single path segment: "s/1" becomes "s%2F1" and cannot
// add a level to the path.
QCoro::Task<> PaperDetailApi::translateSummary(qint64 paperId, QString summaryId) {
  co_await endpoint::sendOnly(_client, verb::post,
                              apiPath("/papers/", paperId, "/summaries/", summaryId, "/translate"));
}

QCoro::Task<PaperSignificance> PaperDetailApi::significance(qint64 paperId) {
  co_return co_await endpoint::getValue<PaperSignificance>(_client,
                                                           apiPath("/papers/", paperId, "/significance"));
}

QCoro::Task<PaperExhibits> PaperDetailApi::exhibits(qint64 paperId) {
  co_return co_await endpoint::getValue<PaperExhibits>(_client, apiPath("/papers/", paperId, "/exhibits"));
}

QCoro::Task<QList<PaperMedia>> PaperDetailApi::media(qint64 paperId) {
  co_return co_await endpoint::getValues<PaperMedia>(_client, apiPath("/papers/", paperId, "/media"));
}

QCoro::Task<> PaperDetailApi::extractMedia(qint64 paperId) {
  co_await endpoint::sendOnly(_client, verb::post, apiPath("/papers/", paperId, "/media/extract"));
}

QCoro::Task<QByteArray> PaperDetailApi::mediaBytes(qint64 mediaId, bool thumbnail) {
  // Media are addressed by their own id, without the paper's.
  QString path = thumbnail ? apiPath("/media/", mediaId, "/thumbnail") : apiPath("/media/", mediaId);
  co_return co_await _client.getBytes(std::move(path));
}

QCoro::Task<FiguresTablesResult> PaperDetailApi::extractFiguresTables(qint64 paperId) {
  // Read like a GET of an object: an empty JSON answer is an empty object,
  // anything else that is not an object fails.
  std::optional<Json> answer =
      co_await _client.send(verb::post, apiPath("/papers/", paperId, "/figures-tables"));
  // No value means the service answered with an empty JSON body, which is taken as a request
  // accepted and still waiting: the default status "queued".
  if (!answer) co_return FiguresTablesResult{};
  // jsonMap throws for an answer such as [], so fromJson only ever gets an object from here.
  co_return FiguresTablesResult::fromJson(jsonMap(*answer));
}

QCoro::Task<PaperAttachments> PaperDetailApi::attachments(qint64 paperId) {
  co_return co_await endpoint::getValue<PaperAttachments>(_client,
                                                          apiPath("/papers/", paperId, "/attachments"));
}

QCoro::Task<QByteArray> PaperDetailApi::attachmentBytes(qint64 paperId, QString attachmentId) {
  // The last argument becomes the query, "?download=true". The attachment id is encoded, so "a 1"
  // is sent as "a%201".
  co_return co_await _client.getBytes(apiPath("/papers/", paperId, "/attachments/", attachmentId, "/file"),
                                      std::nullopt, QStringLiteral("GET"), Fields().set("download", true));
}

QCoro::Task<PaperAttachment> PaperDetailApi::uploadAttachment(qint64 paperId, QString filePath,
                                                              UploadProgress progress, QString role) {
  MultipartForm form;
  // The form keeps the order in which its parts are added: the role first, then the file.
  form.addField(QStringLiteral("role"), std::move(role));
  endpoint::addFilePart(form, QStringLiteral("file"), filePath);
  endpoint::RequestOptions options;
  options.sendTimeout = Clock::Duration::zero();  // none: a large file may take long to send
  options.onSendProgress = std::move(progress);
  // The strict form of sending fails on an empty answer, since an attachment without its id could
  // not be opened, made the main file or deleted later.
  Json answer = co_await endpoint::sendFormStrict(_client, apiPath("/papers/", paperId, "/attachments"),
                                                  std::move(form), std::move(options));
  co_return endpoint::build<PaperAttachment>(std::move(answer));
}

QCoro::Task<SetMainResult> PaperDetailApi::setMainAttachment(qint64 paperId, QString attachmentId) {
  // The request has nothing to say beyond its path, yet an empty object is sent as the body.
  co_return co_await endpoint::sendValue<SetMainResult>(
      _client, verb::post, apiPath("/papers/", paperId, "/attachments/", attachmentId, "/main"),
      Json::object());
}

QCoro::Task<> PaperDetailApi::deleteAttachment(qint64 paperId, QString attachmentId) {
  co_await endpoint::sendOnly(_client, verb::del,
                              apiPath("/papers/", paperId, "/attachments/", attachmentId));
}

QCoro::Task<PaperQueue> PaperDetailApi::queue(qint64 paperId) {
  co_return co_await endpoint::getValue<PaperQueue>(_client, apiPath("/papers/", paperId, "/queue"));
}

QCoro::Task<QList<PaperNoteSummary>> PaperDetailApi::notes(qint64 paperId) {
  co_return co_await endpoint::getValues<PaperNoteSummary>(_client, apiPath("/papers/", paperId, "/notes"));
}

// Sends the complete list of labels; an empty one goes out as "labels":[]. An empty answer gives a
// default paper with id 0, so callers should not take the result's id for granted.
QCoro::Task<Paper> PaperDetailApi::setMethodologies(qint64 paperId, QStringList labels) {
  co_return co_await endpoint::sendValue<Paper>(
      _client, verb::put, apiPath("/papers/", paperId, "/methodologies"), Fields().set("labels", labels));
}

QCoro::Task<Paper> PaperDetailApi::unlinkVersion(qint64 paperId) {
  // Strict, unlike setMethodologies: an empty answer throws instead of giving a paper with id 0
  // that looks like a result. The absent last argument means that no body is sent.
  co_return co_await endpoint::sendStrictValue<Paper>(
      _client, verb::del, apiPath("/papers/", paperId, "/versions"), std::nullopt);
}

}  // namespace quorvel
