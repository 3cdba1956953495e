#include "desktop/pages/paper_detail/paper_record_drafts.h"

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

}  // namespace quorvel
