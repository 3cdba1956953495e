/*
 * Holds at most one document and uses a counter to decide which of several overlapping opens may
 * set it. open() and release() both advance the counter, so either one makes an earlier open
 * stale.
 */
#include "features/reader/reflow_document_slot.h"

#include <QPointer>

namespace quorvel {

ReflowDocumentSlot::ReflowDocumentSlot(Opener opener, QObject* parent)
    : QObject(parent), _opener(std::move(opener)) {}

ReflowDocumentSlot::~ReflowDocumentSlot() { release(); }

QCoro::Task<std::shared_ptr<ReflowDocument>> ReflowDocumentSlot::open(QByteArray bytes) {
  const qint64 generation = ++_generation;
  const QPointer<ReflowDocumentSlot> self(this);
  std::shared_ptr<ReflowDocument> document = co_await _opener(std::move(bytes));
  // self is tested first, because reading _generation needs the slot to be alive.
  if (!self || generation != _generation) {
    // Overtaken, or the screen has gone: nobody will close it later.
    if (document) document->close();
    co_return std::shared_ptr<ReflowDocument>();
  }
  // If the opener answers the document already held, closing it would hand back a closed one.
  if (_document && _document != document) _document->close();
  _document = document;
  co_return document;
}

void ReflowDocumentSlot::release() {
  ++_generation;
  if (_document) _document->close();
  _document.reset();
}

}  // namespace quorvel

#include "moc_reflow_document_slot.cpp"
