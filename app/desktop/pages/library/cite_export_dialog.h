#pragma once

// The "Cite and export" dialog over a CiteExportModel: the scope, the
// format, the optional fields and the style on the left, the service's
// preview on the right, export or copy at the foot.

#include <QCoroTask>

#include "desktop/pages/library/cite_export.h"

class QWidget;

namespace quorvel {

QCoro::Task<> showCiteExportDialog(QWidget* context, QuorvelApi& api, Clock& clock, ToastController& toasts,
                                   QString projectId, std::optional<Project> project,
                                   CiteExportRequest request, CiteExportHost host);

}  // namespace quorvel
