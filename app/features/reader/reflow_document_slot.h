#pragma once

// The phone reader's open reflow document. Each open is counted: an open
// that a newer one (a retry, another paper) overtook closes the document it
// brought instead of keeping it, and a replaced or released document is
// closed, so no document is left open behind the screen.

#include <QByteArray>
#include <QObject>

#include <QCoroTask>

#include <memory>

#include "data/pdf/reflow_source.h"

namespace quorvel {

class ReflowDocumentSlot : public QObject {
  Q_OBJECT

 public:
  using Opener = std::function<QCoro::Task<std::shared_ptr<ReflowDocument>>(QByteArray)>;

  explicit ReflowDocumentSlot(Opener opener = &ReflowSource::open, QObject* parent = nullptr);
  ~ReflowDocumentSlot() override;

  // Answers the document when this open is still the newest, else none (its
  // document closed). The engine's failure to open passes on.
  QCoro::Task<std::shared_ptr<ReflowDocument>> open(QByteArray bytes);
  // Closes the document held, and makes any open running stale.
  void release();
  [[nodiscard]] const std::shared_ptr<ReflowDocument>& document() const { return _document; }
  [[nodiscard]] qint64 generation() const { return _generation; }

 private:
  Opener _opener;
  std::shared_ptr<ReflowDocument> _document;
  qint64 _generation = 0;
};

}  // namespace quorvel
