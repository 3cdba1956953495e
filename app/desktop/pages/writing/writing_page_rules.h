#pragma once

// The writing page's decisions as pure functions over plain values, so the
// page only diffs and places what they answer: the save-status chip, the
// presence line, safe file names for exports and downloads, the browser
// address of a writing, the counts of the open file, the banners and warning
// strips of the editor column, and where the floating cards sit.

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

#include "desktop/state/workspace_chrome.h"
#include "features/writing/writing_controller.h"
#include "models/writing.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"

namespace quorvel {

// A Plain file stored in the older HTML form as the JSON of a document, read
// as a paste of the same HTML is (no container deeper than the shared
// document takes); none when nothing of it is content.
std::optional<QString> plainDocumentFromHtml(const QString& html);

// Every run of \ / : * ? " < > | becomes one space; the ends are trimmed.
QString safeFileName(const QString& text);

// "Ada is editing this file", "Ada and 2 more are editing this file": people
// are told apart by their whole trimmed name, shown by their first word.
std::optional<QString> presenceLabel(const QList<RemoteCursor>& cursors);

// What the save-status chip reads from.
struct SaveFacts {
  bool writingOpen = false;
  FileMode mode = FileMode::none;
  bool hasSession = false;
  CollabState state = CollabState::opening;
  std::optional<QString> storeError;
  std::optional<QString> error;
  bool storedLocally = false;
  // The session holds edits not yet stored on the service.
  bool dirty = false;
  // An update too large to send waits at the head of the queue.
  bool tooLarge = false;
  std::optional<QDateTime> savedAt;
  bool canEdit = false;
  bool online = true;
  std::optional<QString> readOnlyReason;
};
std::optional<ChromeStatus> saveStatus(const SaveFacts& facts);
bool sameStatus(const std::optional<ChromeStatus>& a, const std::optional<ChromeStatus>& b);

// The web application's page of the writing: the base's path replaced, and
// the open file as the only query parameter.
QUrl webWritingUri(const QUrl& webBase, const std::optional<QString>& fileId, const QString& projectId,
                   const QString& writingId);

// "Replaced 1 match", "Replaced 3 matches"; none for no match.
std::optional<QString> replacedText(int count);
// Replace all over a search that gave up before the end of the file.
inline const QString unfinishedReplaceMessage =
    QStringLiteral("Nothing was replaced: the search did not finish, so not every match is known.");

// The index the margin opens after stepping by ±1 from `current` (−1 when
// it is no longer listed); none for an empty list.
std::optional<int> steppedIndex(int current, int count, int step);

// Top-left corner of the cite picker in an editor area of `area` for the
// caret point (none: no caret).
QPointF citePickerPlace(std::optional<QPointF> caret, QSizeF area);
inline constexpr double kCitePickerWidth = 420;
inline constexpr double kCitePickerHeight = 330;

// Counts of the open file: distinct cited keys and words for a source;
// citation objects and run words for a Plain document.
struct FileCounts {
  qint64 citations = 0;
  qint64 words = 0;
  bool operator==(const FileCounts&) const = default;
};
FileCounts countSource(WritingFormat format, const QString& text);

// One banner of the editor column.
enum class BannerButton { none, recover, retry };
struct BannerRow {
  QString text;
  bool danger = false;
  BannerButton button = BannerButton::none;
  bool operator==(const BannerRow&) const = default;
};
struct BannerFacts {
  bool hasSession = false;
  CollabState state = CollabState::opening;
  std::optional<QString> storeError;
  std::optional<QString> error;
  bool storedLocally = false;
  bool blocked = false;
  bool dirty = false;
  bool tooLarge = false;
  bool openedFromCopy = false;
  std::optional<QString> fileError;
  // Another member's edit that could not be applied and was left out.
  std::optional<QString> skippedEdit;
};
QList<BannerRow> bannerRows(const BannerFacts& facts);

// One warning strip under the editor: its text, action label and the line a
// tap moves to.
struct StripRow {
  QString text;
  QString actionLabel;  // empty: no action
  bool danger = false;
  int line = 1;
  bool operator==(const StripRow&) const = default;
};
QList<StripRow> warningStrips(const QList<UncitedClaim>& claims, const QList<CompileDiagnostic>& diagnostics);

// The text over an empty editor area for the file mode none.
struct EmptyEditorCopy {
  QString title;
  QString body;
};
EmptyEditorCopy emptyEditorCopy(const WritingDetail& detail);

}  // namespace quorvel
