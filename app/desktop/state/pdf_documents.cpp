#include "desktop/state/pdf_documents.h"

#include <QPointer>

#include "data/pdf/pdf_document_registry.h"
#include "desktop/state/desktop_services.h"
#include "state/app_controller.h"

namespace quorvel {

PdfDocumentRegistry& pdfDocumentsOf(DesktopServices& services) {
  if (auto* kept = services.findChild<PdfDocumentRegistry*>(QString(), Qt::FindDirectChildrenOnly))
    return *kept;
  auto* registry = new PdfDocumentRegistry(&services);
  QPointer<PdfDocumentRegistry> guarded(registry);
  AppController& app = services.app();
  QObject::connect(&app, &ChangeNotifier::changed, registry, [guarded, &app] {
    if (guarded && !app.signedIn()) guarded->clear();
  });
  return *registry;
}

}  // namespace quorvel
