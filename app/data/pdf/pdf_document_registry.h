#pragma once

// The PDF documents open in this session, one per source: every view that
// shows a paper (the detail page, the reader, a preview) shares one parsed
// document and its memory, two views asking at once open it once, and the
// document goes when the last view lets go of it. The registry itself holds
// no document alive, and forgets every source at sign-out (clear()), so no
// paper of the last account outlives it.

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

#include "data/async/shared_run.h"
#include "data/pdf/pdf_document.h"

namespace quorvel {

// Where a document's bytes come from: a paper of the library, a local file or
// a writing's compile. Sources of different kinds never share a key.
class PdfSource {
 public:
  static PdfSource paper(qint64 paperId);
  static PdfSource file(const QString& path);
  // The PDF of one compile of a writing, held in memory.
  static PdfSource compile(const QString& compileId);
  [[nodiscard]] const QString& key() const { return _key; }
  friend bool operator==(const PdfSource&, const PdfSource&) = default;

 private:
  explicit PdfSource(QString key) : _key(std::move(key)) {}
  QString _key;
};

class PdfDocumentRegistry : public QObject {
  Q_OBJECT

 public:
  using Document = std::shared_ptr<const PdfDocument>;
  // Gives the source's bytes; runs only when the registry has to open it.
  using Loader = std::function<QCoro::Task<QByteArray>()>;

  explicit PdfDocumentRegistry(QObject* parent = nullptr);
  ~PdfDocumentRegistry() override;

  // The source's open document, opened (off the event loop) when no view holds
  // it yet; a caller that comes while it opens joins that open. Fails with the
  // loader's failure or a PdfOpenError, and a failed open is not remembered:
  // the next caller tries again. Gives no document when clear() came while it
  // opened.
  QCoro::Task<Document> acquire(PdfSource source, Loader load);
  // As acquire(), with the page a view opens at drawn for it: when this call
  // opens the document, `page` is drawn at the width `widthOf` gives while the
  // other pages' sizes are read (PdfDocument::openDrawing), so the page the
  // reader lands on does not wait behind them. The image is null when the
  // document was open already, when another caller's open was joined without
  // a drawing, or when the page could not be drawn; the view then draws it.
  QCoro::Task<PdfOpening> acquireDrawing(PdfSource source, Loader load, int page, PdfWidthOf widthOf);

  // Whether some view still holds the source's document.
  [[nodiscard]] bool isOpen(const PdfSource& source) const;
  [[nodiscard]] bool isOpening(const PdfSource& source) const { return _opening.contains(source.key()); }

  // Forgets every document and every open under way (at sign-out).
  void clear();

 private:
  using Run = SharedRun<PdfOpening>;
  // Draws `page` with the open when `widthOf` is set.
  QCoro::Task<> open(QString key, Loader load, int page, PdfWidthOf widthOf, Run run);

  QHash<QString, std::weak_ptr<const PdfDocument>> _open;
  QHash<QString, Run> _opening;
  qint64 _generation = 0;
};

}  // namespace quorvel
