#include "data/pdf/pdf_document_registry.h"

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"

namespace quorvel {

namespace {

QCoro::Task<PdfDocumentRegistry::Document> loadAndOpen(PdfDocumentRegistry::Loader load) {
  // Each task is named before it is awaited (see store/background_task.h).
  QCoro::Task<QByteArray> loading = load();
  QByteArray bytes = co_await std::move(loading);
  PdfDocumentRegistry::Document document = co_await openPdfDocument(std::move(bytes));
  co_return document;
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
  const QString key = source.key();
  if (const auto held = _open.constFind(key); held != _open.cend()) {
    if (Document document = held->lock()) co_return document;
    _open.erase(held);
  }
  Run run;
  if (const auto running = _opening.constFind(key); running != _opening.cend()) {
    run = *running;
  } else {
    _opening.insert(key, run);
    startDetached(open(key, std::move(load), run));
  }
  // The run's state is shared: waiting on it needs nothing of the registry.
  Document document = co_await run.result();
  co_return document;
}

QCoro::Task<> PdfDocumentRegistry::open(QString key, Loader load, Run run) {
  const OwnerGuard guard(this, _generation);
  QCoro::Task<Document> opening = loadAndOpen(std::move(load));
  Outcome<Document> outcome = co_await capture(std::move(opening));
  // The waiters are resumed whatever became of the registry; only a current
  // registry records the document.
  if (guard) {
    _opening.remove(key);
    if (outcome.ok()) _open.insert(key, outcome.value());
  }
  if (!outcome.ok()) {
    run.fail(outcome.error());
  } else if (guard) {
    run.finish(outcome.value());
  } else {
    // Cleared (signed out) or gone while it opened: the document is dropped
    // here rather than handed to a view of the session that ended.
    run.finish(nullptr);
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
