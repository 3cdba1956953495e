/*
 * Builds plain result values from the service's JSON. A typed wire view reads the object, and
 * missing keys fall back to 0, false, an empty text or the struct's own default. papersOf and
 * pairFrom hold the steps that several results share. A page's paging object is the exception to
 * the lenient reading: a cursor of the wrong type throws.
 */
#include "data/api/library_results.h"

#include "models/json_helpers.h"
#include "models/wire/folders_wire.h"
#include "models/wire/papers_wire.h"

namespace quorvel {

namespace {

// A missing list gives an empty one. Each paper is built from its wire's shared object.
QList<Paper> papersOf(const std::optional<QList<PaperWire>>& wires) {
  QList<Paper> out;
  for (const PaperWire& wire : wires.value_or(QList<PaperWire>())) out.append(Paper::fromJson(wire.shared()));
  return out;
}

// A view over a copy of the answer: the values keep their objects shared.
template <class Wire>
Wire viewOf(const Json& object) {
  return Wire(shareJson(object));
}

// Used for a single pair and for the pairs of a page, so both read alike. A recommendedPaperId of
// 0 means that none was given.
DuplicatePair pairFrom(const DuplicatePaperPairWire& wire) {
  DuplicatePair pair;
  pair.id = wire.id().value_or(QString());
  pair.reason = wire.reason().value_or(QString());
  pair.recommendedPaperId = wire.recommendedPaperId().value_or(0);
  pair.versionCandidate = wire.versionCandidate().value_or(false);
  pair.papers = papersOf(wire.papers());
  return pair;
}

}  // namespace

PaperPage PaperPage::fromJson(const Json& object) {
  const auto wire = viewOf<PaperPageWire>(object);
  PaperPage page;
  page.papers = papersOf(wire.papers());
  // A first value, kept unless the paging object brings a numeric total.
  page.total = page.papers.size();
  // The paging object has no record of its own: its three keys are read here.
  if (const auto pagination = wire.pagination(); pagination && (*pagination)->is_object()) {
    const Json& paging = **pagination;
    const auto cursor = paging.find("next_cursor");
    // A null cursor is treated like a missing one.
    if (cursor != paging.end() && !cursor->is_null()) {
      if (!cursor->is_string()) throw JsonTypeError("The page's next cursor is not text.");
      page.nextCursor = QString::fromStdString(cursor->get<std::string>());
    }
    if (const auto total = paging.find("total"); total != paging.end() && total->is_number()) {
      page.total = *jsonInt(*total);
    }
    const auto more = paging.find("has_more");
    // Must come after the cursor is read. It guarantees that a caller who sees hasMore also has a
    // cursor to continue with.
    page.hasMore =
        more != paging.end() && more->is_boolean() && more->get<bool>() && page.nextCursor.has_value();
  }
  return page;
}

BulkResult BulkResult::fromJson(const Json& object) {
  const auto wire = viewOf<BulkResultWire>(object);
  BulkResult result;
  result.done = wire.done().value_or(0);
  for (const BulkFailureWire& failure : wire.failed().value_or(QList<BulkFailureWire>())) {
    // A failure without a paper id is kept with id 0, so the number of failures stays right.
    result.failed.append({failure.paperId().value_or(0), failure.reason().value_or(QString())});
  }
  return result;
}

DuplicatePair DuplicatePair::fromJson(const Json& object) {
  return pairFrom(viewOf<DuplicatePaperPairWire>(object));
}

DuplicatePage DuplicatePage::fromJson(const Json& object) {
  const auto wire = viewOf<DuplicatePaperPageWire>(object);
  DuplicatePage page;
  // Taken from the answer alone: unlike a paper page, a missing total stays 0 even when pairs are
  // present.
  page.total = wire.total().value_or(0);
  for (const DuplicatePaperPairWire& pair : wire.pairs().value_or(QList<DuplicatePaperPairWire>())) {
    page.pairs.append(pairFrom(pair));
  }
  return page;
}

// Takes a shared object and so needs no viewOf, which would copy it.
SmartFolder SmartFolder::fromJson(const JsonPtr& object) {
  const SmartFolderWire wire(object);
  SmartFolder folder;
  folder.id = wire.id().value_or(0);
  folder.name = wire.name().value_or(folder.name);
  // Anything but an object is ignored, and the filter stays an empty object.
  if (const auto filter = wire.filter(); filter && (*filter)->is_object()) folder.filter = **filter;
  if (const auto sort = wire.sort()) folder.sort = sort->json();
  folder.paperCount = wire.paperCount().value_or(0);
  return folder;
}

}  // namespace quorvel
