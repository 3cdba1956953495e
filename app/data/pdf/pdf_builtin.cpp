// openPdfFile for the programs that link the PDF library in.

#include "data/pdf/poppler_file.h"

namespace quorvel {

std::unique_ptr<PdfFile> openPdfFile(const QByteArray& bytes) { return openPopplerFile(bytes); }

}  // namespace quorvel
