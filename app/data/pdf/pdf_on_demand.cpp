// openPdfFile for the application: the PDF module is loaded from beside the
// application's own library when the first PDF is opened.

#include "data/on_demand_module.h"
#include "data/pdf/poppler_file.h"

namespace quorvel {

std::unique_ptr<PdfFile> openPdfFile(const QByteArray& bytes) {
  // Resolved once for the process, from whichever thread opens first.
  static const auto entry = reinterpret_cast<PdfModuleEntry>(
      resolveOnDemand(QStringLiteral("pdf"), pdfModuleEntry, QStringLiteral("The PDF reader")));
  return std::unique_ptr<PdfFile>(entry(bytes));
}

}  // namespace quorvel
