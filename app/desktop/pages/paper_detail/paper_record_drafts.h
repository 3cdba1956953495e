#pragma once

// The record texts typed into the metadata tab and not saved yet, by paper and
// field. The detail pane owns them, so a draft outlives the tab that showed
// it: whatever makes the pane's body again (a failed PDF load, a retry) makes
// a new tab, and its editors take their drafts back. A successful save or
// Cancel drops a field's draft; another paper in the pane drops them all.

#include <QHash>
#include <QString>

#include <optional>
#include <utility>

namespace quorvel {

class PaperRecordDrafts {
 public:
  [[nodiscard]] std::optional<QString> draft(qint64 paperId, const QString& key) const;
  void keep(qint64 paperId, const QString& key, const QString& text);
  void drop(qint64 paperId, const QString& key);
  void clear() { _drafts.clear(); }

 private:
  QHash<std::pair<qint64, QString>, QString> _drafts;
};

}  // namespace quorvel
