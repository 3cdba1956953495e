/*
 * Keeps the reading position and turns changes to it into viewChanged notifications on the owning
 * reader. A page turn also goes to the session as presence, before the reader's listeners hear of
 * it.
 */
#include "features/reader/reader_view.h"

#include "features/reader/reader_controller.h"
#include "models/json.h"
#include "state/project_session.h"

namespace quorvel {

ReaderView::ReaderView(ProjectSession& session, ReaderController& reader)
    : QObject(&reader), _session(session), _reader(reader) {}

void ReaderView::setPage(qint64 page) {
  // The view starts on page 1, so a first call with 1 sends no presence and no notification.
  if (page == _page) return;
  _page = page;
  Json presence = Json::object();
  presence["view"] = "reader";
  presence["paper_id"] = QString::number(_reader.paperId()).toStdString();
  presence["page"] = page;
  _session.updatePresence(std::move(presence));
  _reader.notify(ReaderController::viewChanged);
}

void ReaderView::setPageCount(qint64 count) {
  if (count == _pageCount) return;
  _pageCount = count;
  _reader.notify(ReaderController::viewChanged);
}

void ReaderView::setZoom(double zoom) {
  _zoom = zoom;
  _reader.notify(ReaderController::viewChanged);
}

}  // namespace quorvel

#include "moc_reader_view.cpp"
