#pragma once

// The endpoint group of one paper's detail resources: its metadata record with
// authors and funding, references and their matches, citation statistics and
// the formatted citation, summaries and their translation, significance,
// exhibits, figures and extracted media, attached files, the processing queue,
// the notes that cite it, methodology labels and unlinking a version. Holds
// only the shared client; calls may overlap, several uploads included.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
class AuthorProfile;
class CitationStats;
class Paper;
class PaperAttachment;
class PaperAttachments;
class PaperCitation;
class PaperMedia;
class PaperNoteSummary;
class PaperQueue;
class PaperRecord;
class PaperReference;
class PaperSignificance;
class PaperSummaries;
struct AuthorInput;
struct FundingInput;
struct PaperExhibits;
struct SetMainResult;

// The answer to a request to extract a paper's figures and tables.
struct FiguresTablesResult {
  // The service's status text; "queued" when it gives none.
  QString status = QStringLiteral("queued");

  static FiguresTablesResult fromJson(const Json& answer);
  [[nodiscard]] bool completed() const { return status == QLatin1String("completed"); }
};

class PaperDetailApi {
 public:
  // Told of an upload's progress: bytes sent so far and bytes in all.
  using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

  explicit PaperDetailApi(ApiClient& client) : _client(client) {}

  QCoro::Task<PaperRecord> record(qint64 paperId);
  // Sends a copy of `patch` whose "base_version" is `baseVersion`; the key
  // makes a repeated send of the same edit harmless.
  QCoro::Task<PaperRecord> updateRecord(qint64 paperId, Json patch, qint64 baseVersion,
                                        QString idempotencyKey);
  QCoro::Task<PaperRecord> setAuthors(qint64 paperId, QList<AuthorInput> authors);
  QCoro::Task<PaperRecord> setFunding(qint64 paperId, QList<FundingInput> funding);
  // `position` is the author's place in the record, counted from 1.
  QCoro::Task<AuthorProfile> authorProfile(qint64 paperId, qint64 position);

  QCoro::Task<QList<PaperReference>> references(qint64 paperId);
  QCoro::Task<> parseReferences(qint64 paperId);
  // No matched paper clears the match.
  QCoro::Task<PaperReference> matchReference(qint64 paperId, qint64 referenceId,
                                             std::optional<qint64> matchedPaperId);
  QCoro::Task<CitationStats> citationStats(qint64 paperId);
  QCoro::Task<PaperCitation> citation(qint64 paperId);

  QCoro::Task<PaperSummaries> summaries(qint64 paperId);
  QCoro::Task<> translateSummary(qint64 paperId, QString summaryId);
  QCoro::Task<PaperSignificance> significance(qint64 paperId);

  QCoro::Task<PaperExhibits> exhibits(qint64 paperId);
  QCoro::Task<QList<PaperMedia>> media(qint64 paperId);
  QCoro::Task<> extractMedia(qint64 paperId);
  QCoro::Task<QByteArray> mediaBytes(qint64 mediaId, bool thumbnail);
  QCoro::Task<FiguresTablesResult> extractFiguresTables(qint64 paperId);

  QCoro::Task<PaperAttachments> attachments(qint64 paperId);
  QCoro::Task<QByteArray> attachmentBytes(qint64 paperId, QString attachmentId);
  // Streams the file from disk with no send time-out, however long it takes.
  QCoro::Task<PaperAttachment> uploadAttachment(qint64 paperId, QString filePath, UploadProgress progress,
                                                QString role);
  QCoro::Task<SetMainResult> setMainAttachment(qint64 paperId, QString attachmentId);
  QCoro::Task<> deleteAttachment(qint64 paperId, QString attachmentId);

  QCoro::Task<PaperQueue> queue(qint64 paperId);
  QCoro::Task<QList<PaperNoteSummary>> notes(qint64 paperId);
  QCoro::Task<Paper> setMethodologies(qint64 paperId, QStringList labels);
  QCoro::Task<Paper> unlinkVersion(qint64 paperId);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
