#pragma once

// The PDF library's one entry: linked into the test and benchmark programs,
// and into the module the application loads on demand (pdf_module.cpp).

#include "data/pdf/pdf_file.h"

namespace quorvel {

// Null when poppler cannot read `bytes`.
std::unique_ptr<PdfFile> openPopplerFile(const QByteArray& bytes);

// The name the module exports its entry under, as an unmangled C symbol.
inline constexpr char pdfModuleEntry[] = "quorvel_open_pdf_file";
using PdfModuleEntry = PdfFile* (*)(const QByteArray& bytes);

}  // namespace quorvel
