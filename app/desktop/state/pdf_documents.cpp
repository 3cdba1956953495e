#include "desktop/state/pdf_documents.h"

#include "data/pdf/pdf_document_registry.h"
#include "desktop/state/desktop_services.h"
#include "state/app_controller.h"

namespace quorvel {

PdfDocumentRegistry& pdfDocumentsOf(DesktopServices& services) {
  if (auto* kept = services.findChild<PdfDocumentRegistry*>(QString(), Qt::FindDirectChildrenOnly))
    return *kept;
  auto* registry = new PdfDocumentRegistry(&services);
  AppController& app = services.app();
  // The registry is the connection's context: Qt ends it with the registry.
  QObject::connect(&app, &ChangeNotifier::changed, registry, [registry, &app] {
    if (!app.signedIn()) registry->clear();
  });
  return *registry;
}

}  // namespace quorvel
