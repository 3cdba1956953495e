#pragma once

// The writes to a project's tags: rename, recolour, merge and delete. They
// need the service; after one the view's tag filter follows the tag and the
// library reloads what the tag's change touched.

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "data/api/library_results.h"
#include "models/library_counts.h"
#include "models/paper.h"

namespace quorvel {

class LibraryPaperWrites;
class LibraryViewState;
class QuorvelApi;

class LibraryTags : public QObject {
  Q_OBJECT

 public:
  // The service, the view and the writes outlive the tags.
  LibraryTags(QuorvelApi& api, LibraryViewState& view, LibraryPaperWrites& writes, QObject* parent = nullptr);

  // Failures pass to the caller, and nothing changes before the answer.
  QCoro::Task<> renameTag(TagCount tag, QString name);
  QCoro::Task<> recolourTag(TagCount tag, QString colour);
  QCoro::Task<> mergeTag(TagCount source, TagCount target);
  QCoro::Task<> deleteTag(TagCount tag);

 private:
  void tagChanged(const QString& before, const std::optional<QString>& after);

  QuorvelApi& _api;
  LibraryViewState& _view;
  LibraryPaperWrites& _writes;
};

}  // namespace quorvel
