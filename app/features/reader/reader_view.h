#pragma once

// Where the reader is in one open paper: the page, the page count and the
// zoom. A part of ReaderController, which owns it; a page turn also tells
// the project's members which page this member reads.

#include <QObject>

namespace quorvel {

class ProjectSession;
class ReaderController;

class ReaderView : public QObject {
  Q_OBJECT

 public:
  // The session and the reader outlive the part.
  ReaderView(ProjectSession& session, ReaderController& reader);

  [[nodiscard]] qint64 page() const { return _page; }
  [[nodiscard]] qint64 pageCount() const { return _pageCount; }
  [[nodiscard]] double zoom() const { return _zoom; }

  void setPage(qint64 page);
  void setPageCount(qint64 count);
  void setZoom(double zoom);

 private:
  ProjectSession& _session;
  ReaderController& _reader;
  qint64 _page = 1;
  qint64 _pageCount = 0;
  double _zoom = 1.0;
};

}  // namespace quorvel
