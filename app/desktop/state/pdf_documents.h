#pragma once

// The PDF documents open for the signed-in account: one registry shared by
// every view that shows a paper, kept beside the desktop services and
// forgotten at sign-out, so no document of the last account outlives it.

namespace quorvel {

class DesktopServices;
class PdfDocumentRegistry;

PdfDocumentRegistry& pdfDocumentsOf(DesktopServices& services);

}  // namespace quorvel
