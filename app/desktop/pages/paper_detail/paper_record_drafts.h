#pragma once

// The record texts typed into the metadata tab and not saved yet, by paper and
// field. The detail pane owns them, so a draft outlives the tab that showed
// it: whatever makes the pane's body again (a failed PDF load, a retry) makes
// a new tab, and its editors take their drafts back. A successful save or
// Cancel drops a field's draft; another paper in the pane drops them all.
// The fields are the record's own keys, and for the list editors the
// entry's and the part's names ("author-3-1/affiliation", "funding-f2/grant",
// "keywords/new"); a new entry not saved yet goes by its draft number
// ("author-draft-2/name", "funding-draft-1/funder").

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QObject;

namespace quorvel {

class RecordInput;

class PaperRecordDrafts {
 public:
  [[nodiscard]] std::optional<QString> draft(qint64 paperId, const QString& key) const;
  void keep(qint64 paperId, const QString& key, const QString& text);
  void drop(qint64 paperId, const QString& key);
  void clear() { _drafts.clear(); }
  // The numbers of a paper's new entries that hold a draft under
  // "<prefix><number>/...", in order ("author-draft-" gives the new authors).
  [[nodiscard]] QList<int> newEntries(qint64 paperId, const QString& prefix) const;

 private:
  QHash<std::pair<qint64, QString>, QString> _drafts;
};

// Gives `input` its kept draft back (as if typed: it compares the text
// against the stored value and offers Cancel and Save) and keeps what is
// typed into it from now on, while `owner` lives. No drafts: nothing.
void keepRecordDraft(PaperRecordDrafts* drafts, QObject* owner, qint64 paperId, const QString& key,
                     RecordInput& input);

}  // namespace quorvel
