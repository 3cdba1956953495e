/*
 * Sends a tag change to the service and, once it has succeeded, brings the view's tag filter and
 * the library's lists into line. A failed request throws out of the coroutine before either is
 * touched. The tag's version goes with each request, and the owner guard is checked after the wait
 * because this object may be gone by then.
 */
#include "features/library/library_tags.h"

#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "features/library/library_paper_writes.h"
#include "features/library/library_view_state.h"
#include "services/local_error_log.h"

namespace quorvel {

LibraryTags::LibraryTags(QuorvelApi& api, LibraryViewState& view, LibraryPaperWrites& writes, QObject* parent)
    : QObject(parent), _api(api), _view(view), _writes(writes) {}

void LibraryTags::tagChanged(const QString& before, const std::optional<QString>& after) {
  // The filter moves first, so the refresh already asks with the new tag name. The refresh is
  // detached: the caller's task ends without waiting for it.
  _view.followTag(before, after);
  startDetached(_writes.refreshAfterWrite());
}

// Each request is built in a named task before it is awaited: GCC 12 may
// destroy the temporaries of an awaited expression twice.

QCoro::Task<> LibraryTags::renameTag(TagCount tag, QString name) {
  const OwnerGuard guard(this);
  auto request = _api.tags.rename(tag.id, name.trimmed(), tag.version);
  const PaperTag renamed = co_await std::move(request);
  if (!guard) co_return;
  // The name in the service's answer is used, not the typed one, so the filter matches what papers
  // now carry.
  tagChanged(tag.name, renamed.name());
}

QCoro::Task<> LibraryTags::recolourTag(TagCount tag, QString colour) {
  const OwnerGuard guard(this);
  auto request = _api.tags.setColor(tag.id, std::move(colour), tag.version);
  co_await std::move(request);
  if (!guard) co_return;
  // The name is unchanged, so the filter needs no step; this refresh is awaited, unlike the one in
  // tagChanged().
  co_await _writes.refreshAfterWrite();
}

QCoro::Task<> LibraryTags::mergeTag(TagCount source, TagCount target) {
  const OwnerGuard guard(this);
  auto request = _api.tags.merge(source.id, target.id, source.version);
  co_await std::move(request);
  if (!guard) co_return;
  tagChanged(source.name, target.name);
}

QCoro::Task<> LibraryTags::deleteTag(TagCount tag) {
  const OwnerGuard guard(this);
  auto request = _api.tags.deleteTag(tag.id, tag.version);
  co_await std::move(request);
  if (!guard) co_return;
  tagChanged(tag.name, std::nullopt);
}

}  // namespace quorvel

#include "moc_library_tags.cpp"
