// Any bytes as a PDF file, as the reader opens it and walks its outline: a
// file may nest its outline without end or loop it back on itself, so the
// walk is bounded, and every page an entry leads to is a page of the file.

#include <QByteArray>

#include "data/pdf/pdf_document.h"
#include "fuzz_target.h"

namespace {

int walk(const QList<quorvel::PdfOutlineNode>& nodes, int pages, int depth) {
  quorvel::require(depth <= 64);
  int count = 0;
  for (const quorvel::PdfOutlineNode& node : nodes) {
    if (node.page) quorvel::require(*node.page >= 1 && *node.page <= pages);
    count += 1 + walk(node.children, pages, depth + 1);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  std::shared_ptr<quorvel::PdfDocument> document;
  try {
    document = quorvel::PdfDocument::open(bytes);
  } catch (...) {
    return 0;
  }
  if (!document) return 0;
  quorvel::require(walk(document->outline(), document->pageCount(), 1) <= 20'000);
  return 0;
}
