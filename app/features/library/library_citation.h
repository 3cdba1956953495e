#pragma once

// The project's one citation style, the eight styles offered, and the quick
// copy of a scope's formatted references to the clipboard. The service
// renders every style; no formatting rules live here.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "features/library/library_references.h"
#include "models/paper_citation.h"
#include "models/project.h"

namespace quorvel {

class QuorvelApi;
class ToastController;

// The project's "citationStyle" when it is one of the eight, else "apa".
QString libraryCitationStyle(const std::optional<Project>& project);
QString libraryCitationStyleShort(const std::optional<Project>& project);
// The project record with `style` as its "citationStyle" setting, the rest
// of the record kept: what the service holds once the setting is written.
Project withCitationStyle(const Project& project, const QString& style);

// The entries of a text bibliography: pieces between blank lines that are
// not empty once trimmed.
int countReferences(const QString& text);
// "1 reference", "0 references".
QString countedReferences(qint64 n);

// Copies the scope's references in the project's style and says how many in
// a toast; every failure (request, decoding, clipboard) is an error toast.
// `copy` puts text on the clipboard and throws when it cannot.
QCoro::Task<> copyLibraryReferences(QuorvelApi& api, ToastController& toasts,
                                    std::function<void(const QString&)> copy, std::optional<Project> project,
                                    QString projectId, CopyReferencesScope scope);

}  // namespace quorvel
