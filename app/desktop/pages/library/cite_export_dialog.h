#pragma once

// The "Cite and export" dialog over a CiteExportModel: the scope, the
// format, the optional fields and the style on the left, the service's
// preview on the right, export or copy at the foot.

#include <QCoroTask>

#include <memory>

#include "features/library/cite_export.h"

class QWidget;

namespace quorvel {

class DesktopServices;

// The host every opening of the dialog uses: files saved and text copied
// through the desktop services (nothing once they are gone); no style save.
CiteExportHost desktopCiteExportHost(DesktopServices& services);

// Shows the dialog over `model`, which the project's controllers made for
// `request`.
QCoro::Task<> showCiteExportDialog(QWidget* context, std::shared_ptr<CiteExportModel> model,
                                   CiteExportRequest request);

}  // namespace quorvel
