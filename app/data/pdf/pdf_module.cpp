// The entry of the PDF module the application loads on demand. The caller
// owns the file it answers (null when poppler cannot read the bytes).

#include <QtGlobal>

#include "data/pdf/poppler_file.h"

extern "C" Q_DECL_EXPORT quorvel::PdfFile* quorvel_open_pdf_file(const QByteArray& bytes) {
  return quorvel::openPopplerFile(bytes).release();
}
