/*
 * Decides from text, names, first bytes and directory entries what can be imported. A text is
 * tried as a web link, then as a DOI, then as an arXiv identifier, and the first match wins;
 * identifiers cut out of a sentence lose their trailing punctuation on the way. A dropped folder
 * is walked once into a plan that lists its PDFs by sub-folder and the folders to create, parents
 * before children. The asynchronous variant runs the same walk on a worker and carries a failure
 * back to the caller as a value.
 */
#include "features/capture/reference_recognition.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "data/store/background_task.h"

namespace quorvel {

namespace {

constexpr qsizetype kMaxReferenceLength = 2000;

// The arXiv identifier of both schemes: yymm.nnnnn, or an old archive name
// with an optional subject class and seven digits.
const QString kArxivId = QStringLiteral(
    "(?:\\d{2}(?:0[1-9]|1[0-2])\\.\\d{4,5}|(?:acc-phys|adap-org|alg-geom|ao-sci|astro-ph|atom-ph|bayes-an|"
    "chao-dyn|chem-ph|cmp-lg|comp-gas|cond-mat|cs|dg-ga|funct-an|gr-qc|hep-ex|hep-lat|hep-ph|hep-th|math|"
    "math-ph|mtrl-th|nlin|nucl-ex|nucl-th|patt-sol|physics|plasm-ph|q-alg|q-bio|quant-ph|solv-int|supr-con)"
    "(?:\\.[a-z]{2})?/\\d{7})(?:v\\d+)?");

// Matches only when the whole text is one DOI, with or without "doi:". As nothing surrounds it,
// every character up to the end belongs to it, including "?", "#" and quotes, which anyDoi stops
// at.
const QRegularExpression& bareDoi() {
  static const QRegularExpression pattern(QStringLiteral("^(?:doi\\s*:\\s*)?(10\\.\\d{4,9}/\\S+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// Finds a DOI inside running text. It ends at white space, angle brackets, quotes, "?" or "#", so
// "<10.1234/x-y>" gives "10.1234/x-y"; a closing bracket or full stop is still captured and is
// left to trimIdentifierPunctuation.
const QRegularExpression& anyDoi() {
  static const QRegularExpression pattern(QStringLiteral("\\b10\\.\\d{4,9}/[^\\s<>\"'?#]+"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression& wholeArxiv() {
  static const QRegularExpression pattern(
      QStringLiteral("^(?:arxiv\\s*:?\\s*)?") + kArxivId + QStringLiteral("$"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// Group 1 is the identifier alone, without any "arXiv:" before it. The word boundaries keep it
// from matching inside a longer run of digits.
const QRegularExpression& anyArxiv() {
  static const QRegularExpression pattern(QStringLiteral("\\b(") + kArxivId + QStringLiteral(")\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

bool isWebLink(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == u"http" || scheme == u"https") && url.host().contains(u'.');
}

// Both conversions go through UTF-16, so a file name does not depend on the 8-bit encoding of the
// locale.
std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }
QString qtPath(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

}  // namespace

std::optional<QString> importableReference(const std::optional<QString>& text) {
  const QString trimmed = text.value_or(QString()).trimmed();
  // Length and line breaks are judged after trimming, so surrounding blanks and a final newline do
  // not disqualify a text.
  if (trimmed.isEmpty() || trimmed.size() > kMaxReferenceLength || trimmed.contains(u'\n'))
    return std::nullopt;
  // Links come before DOIs so that a link with a DOI in its path is kept whole. The text is
  // returned as typed, not in the form QUrl would give it.
  if (isWebLink(trimmed)) return trimmed;
  if (const auto bare = bareDoi().match(trimmed); bare.hasMatch()) {
    return trimIdentifierPunctuation(bare.captured(1));
  }
  if (const auto doi = anyDoi().match(trimmed); doi.hasMatch())
    return trimIdentifierPunctuation(doi.captured(0));
  const QString cleaned = trimIdentifierPunctuation(trimmed);
  // A text that is nothing but an identifier keeps its prefix: "arxiv 2101.00001." gives "arxiv
  // 2101.00001". One found inside a sentence, below, comes back without it.
  if (wholeArxiv().match(cleaned).hasMatch()) return cleaned;
  if (const auto arxiv = anyArxiv().match(trimmed); arxiv.hasMatch()) return arxiv.captured(1);
  return std::nullopt;
}

QString trimIdentifierPunctuation(const QString& text) {
  QString out = text.trimmed();
  qsizetype end = out.size();
  while (end > 0 && QStringView(u".,;:").contains(out[end - 1])) --end;
  out.truncate(end);
  while (!out.isEmpty()) {
    const QChar last = out.back();
    const QChar opening = last == u')' ? u'(' : last == u']' ? u'[' : last == u'}' ? u'{' : QChar();
    if (opening.isNull()) break;
    // A balanced bracket is part of the identifier. "10.1000/a(b))" has one opening and two
    // closings, so one ")" goes; then the counts are equal and the loop ends.
    if (out.count(opening) >= out.count(last)) break;
    out.chop(1);
    // Removing a bracket can bare a blank: "10.1000/x] )" becomes "10.1000/x] " and must be
    // trimmed before the "]" is seen.
    out = out.trimmed();
  }
  return out;
}

bool hasPdfSignature(const QByteArray& bytes) { return bytes.size() >= 5 && bytes.startsWith("%PDF-"); }

bool isCandidatePdfPath(const QString& path) {
  // Only the last part of the path is judged, so "/a/.b/c.pdf" passes although its folder is
  // hidden. The disk is not consulted.
  const QString name = QFileInfo(path).fileName();
  if (name.isEmpty() || name.startsWith(u'.')) return false;
  const QString lower = name.toLower();
  for (const char16_t* partial : {u".crdownload", u".part", u".download"}) {
    if (lower.endsWith(QStringView(partial))) return false;
  }
  return lower.endsWith(u".pdf");
}

qsizetype FolderImportPlan::fileCount() const {
  qsizetype count = 0;
  for (const QStringList& list : files) count += list.size();
  return count;
}

qsizetype PendingDrop::fileCount() const {
  qsizetype count = files.size();
  for (const FolderImportPlan& plan : folders) count += plan.fileCount();
  return count;
}

FolderImportPlan planFolderImport(const QString& folder) {
  namespace fs = std::filesystem;
  const fs::path root = fsPath(folder);
  FolderImportPlan plan;
  // cleanPath drops a trailing slash, after which fileName() would be empty: "/x/Papers/" gives
  // "Papers".
  plan.name = QFileInfo(QDir::cleanPath(folder)).fileName();

  // Links are neither followed nor taken: a link to a folder would let the
  // walk leave the dropped tree or run in a circle.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    const QString name = qtPath(entry.path().filename());
    if (name.startsWith(u'.')) {
      // Hidden files, and nothing inside hidden folders.
      std::error_code ignored;
      if (entry.is_directory(ignored)) it.disable_recursion_pending();
      continue;
    }
    std::error_code unreadable;
    // symlink_status describes the link itself, not its target, so a link to a PDF is not a
    // regular file here. An entry whose status cannot be read is skipped too, without ending the
    // walk.
    if (entry.symlink_status(unreadable).type() != fs::file_type::regular) continue;
    if (!name.toLower().endsWith(u".pdf")) continue;
    const fs::path relative = entry.path().parent_path().lexically_relative(root);
    QString directory = relative == fs::path(".") ? QString() : QDir::toNativeSeparators(qtPath(relative));
    plan.files[directory].append(qtPath(entry.path()));
  }

  QSet<QString> seen;
  const QChar separator = QDir::separator();
  for (auto it = plan.files.cbegin(); it != plan.files.cend(); ++it) {
    if (it.key().isEmpty()) continue;
    const QStringList parts = it.key().split(separator);
    // Adds each ancestor of a folder that holds PDFs, even one that holds none itself: a PDF in b
    // inside a adds a first, then b. The set keeps an ancestor shared by several folders from
    // being listed twice.
    for (qsizetype depth = 1; depth <= parts.size(); ++depth) {
      const QString path = parts.first(depth).join(separator);
      if (!seen.contains(path)) {
        seen.insert(path);
        plan.folders.append(path);
      }
    }
  }
  // Sorting by depth puts each parent before its children, which ImportRequests::folderTree needs
  // to find the parent's id.
  std::sort(plan.folders.begin(), plan.folders.end(), [separator](const QString& a, const QString& b) {
    const qsizetype depthA = a.count(separator);
    const qsizetype depthB = b.count(separator);
    return depthA != depthB ? depthA < depthB : a < b;
  });
  // The directory iterator promises no order, so sorting is what makes two walks of an unchanged
  // tree compare equal.
  for (QStringList& list : plan.files) std::sort(list.begin(), list.end());
  return plan;
}

namespace {

// What the worker hands back: the plan, or the failure as it was thrown (a
// future would wrap a standard exception into one that says nothing).
struct WalkedFolder {
  std::optional<FolderImportPlan> plan;
  std::exception_ptr failure;
};

// Catches everything, so that no exception leaves the worker; exactly one of the two members is
// set on return.
WalkedFolder walkFolder(const QString& path) {
  WalkedFolder result;
  try {
    result.plan = planFolderImport(path);
  } catch (...) {
    result.failure = std::current_exception();
  }
  return result;
}

}  // namespace

QCoro::Task<FolderImportPlan> planFolderImportOffLoop(QString folder) {
  // The worker gets its own copy of the path and nothing else.
  auto walk = [folder] { return walkFolder(folder); };
  WalkedFolder walked = co_await runInBackground(std::move(walk));
  // Throws again in the awaiting coroutine with the original type, so callers can catch
  // filesystem_error just as with the synchronous walk. Past this line the plan is certain to be
  // set.
  if (walked.failure) std::rethrow_exception(walked.failure);
  co_return std::move(*walked.plan);
}

}  // namespace quorvel
