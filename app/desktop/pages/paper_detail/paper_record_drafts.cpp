/*
 * Keeps unsaved record texts in a hash keyed by paper id and field key, and ties an editor to its
 * entry. keepRecordDraft first gives the editor its kept text, then registers the callback through
 * which later changes reach keep and drop.
 */
#include "desktop/pages/paper_detail/paper_record_drafts.h"

#include <QObject>

#include <algorithm>

#include "data/async/guard_callback.h"
#include "desktop/pages/paper_detail/paper_record_input.h"

namespace quorvel {

std::optional<QString> PaperRecordDrafts::draft(qint64 paperId, const QString& key) const {
  const auto it = _drafts.constFind({paperId, key});
  if (it == _drafts.constEnd()) return std::nullopt;
  return *it;
}

void PaperRecordDrafts::keep(qint64 paperId, const QString& key, const QString& text) {
  _drafts.insert({paperId, key}, text);
}

void PaperRecordDrafts::drop(qint64 paperId, const QString& key) { _drafts.remove({paperId, key}); }

QList<int> PaperRecordDrafts::newEntries(qint64 paperId, const QString& prefix) const {
  QList<int> numbers;
  for (auto it = _drafts.constBegin(); it != _drafts.constEnd(); ++it) {
    if (it.key().first != paperId || !it.key().second.startsWith(prefix)) continue;
    bool ok = false;
    // With the prefix "author-draft-", the key "author-draft-2/name" leaves "2/name", and the part
    // before the slash gives 2. An entry with drafts in two fields is listed once.
    const int number = it.key().second.mid(prefix.size()).section(u'/', 0, 0).toInt(&ok);
    if (ok && number > 0 && !numbers.contains(number)) numbers.append(number);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

void keepRecordDraft(PaperRecordDrafts* drafts, QObject* owner, qint64 paperId, const QString& key,
                     RecordInput& input) {
  if (!drafts) return;
  // Done before the callback below is set, so giving a draft back does not go through that
  // callback.
  if (const auto draft = drafts->draft(paperId, key)) input.setText(*draft);
  // The drafts belong to the pane, which outlives every editor of its tab.
  input.setOnDraft(guardCallback(owner, [drafts, paperId, key](const std::optional<QString>& draft) {
    if (draft)
      drafts->keep(paperId, key, *draft);
    else
      drafts->drop(paperId, key);
  }));
}

}  // namespace quorvel
