#include "data/pdf/pdf_document_registry.h"

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"

namespace quorvel {

namespace {

QCoro::Task<PdfOpening> loadAndOpen(PdfDocumentRegistry::Loader load, int page, PdfWidthOf widthOf) {
  // Each task is named before it is awaited (see store/background_task.h).
  QCoro::Task<QByteArray> loading = load();
  QByteArray bytes = co_await std::move(loading);
  if (widthOf) {
    // Not cancelled when the asking view goes: the open is shared, and the
    // drawing is one page.
    QCoro::Task<PdfOpening> drawing = openPdfDocumentDrawing(std::move(bytes), page, std::move(widthOf));
    PdfOpening opening = co_await std::move(drawing);
    co_return opening;
  }
  QCoro::Task<PdfDocumentRegistry::Document> opening = openPdfDocument(std::move(bytes));
  PdfOpening opened;
  opened.document = co_await std::move(opening);
  co_return opened;
}

}  // namespace

PdfSource PdfSource::paper(qint64 paperId) { return PdfSource(QStringLiteral("paper:%1").arg(paperId)); }

PdfSource PdfSource::file(const QString& path) { return PdfSource(QStringLiteral("file:") + path); }

PdfSource PdfSource::compile(const QString& compileId) {
  return PdfSource(QStringLiteral("compile:") + compileId);
}

PdfDocumentRegistry::PdfDocumentRegistry(QObject* parent) : QObject(parent) {}

PdfDocumentRegistry::~PdfDocumentRegistry() = default;

QCoro::Task<PdfDocumentRegistry::Document> PdfDocumentRegistry::acquire(PdfSource source, Loader load) {
  QCoro::Task<PdfOpening> acquiring = acquireDrawing(std::move(source), std::move(load), 1, {});
  PdfOpening opening = co_await std::move(acquiring);
  co_return opening.document;
}

QCoro::Task<PdfOpening> PdfDocumentRegistry::acquireDrawing(PdfSource source, Loader load, int page,
                                                            PdfWidthOf widthOf) {
  const QString key = source.key();
  if (const auto held = _open.constFind(key); held != _open.cend()) {
    if (Document document = held->lock()) {
      PdfOpening opened;
      opened.document = std::move(document);
      co_return opened;
    }
    _open.erase(held);
  }
  Run run;
  if (const auto running = _opening.constFind(key); running != _opening.cend()) {
    run = *running;
  } else {
    _opening.insert(key, run);
    startDetached(open(key, std::move(load), page, std::move(widthOf), run));
  }
  // The run's state is shared: waiting on it needs nothing of the registry.
  PdfOpening opening = co_await run.result();
  co_return opening;
}

QCoro::Task<> PdfDocumentRegistry::open(QString key, Loader load, int page, PdfWidthOf widthOf, Run run) {
  const OwnerGuard guard(this, _generation);
  QCoro::Task<PdfOpening> opening = loadAndOpen(std::move(load), page, std::move(widthOf));
  Outcome<PdfOpening> outcome = co_await capture(std::move(opening));
  // The waiters are resumed whatever became of the registry; only a current
  // registry records the document.
  if (guard) {
    _opening.remove(key);
    if (outcome.ok()) _open.insert(key, outcome.value().document);
  }
  if (!outcome.ok()) {
    run.fail(outcome.error());
  } else if (guard) {
    run.finish(outcome.value());
  } else {
    // Cleared (signed out) or gone while it opened: the document is dropped
    // here rather than handed to a view of the session that ended.
    run.finish(PdfOpening{});
  }
}

bool PdfDocumentRegistry::isOpen(const PdfSource& source) const {
  const auto held = _open.constFind(source.key());
  return held != _open.cend() && !held->expired();
}

void PdfDocumentRegistry::clear() {
  ++_generation;
  _open.clear();
  _opening.clear();
}

}  // namespace quorvel

#include "moc_pdf_document_registry.cpp"
