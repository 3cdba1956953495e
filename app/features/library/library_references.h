#pragma once

// A scope of the library's formatted references as text, from the service's
// bibliography export in one citation style.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class QuorvelApi;

struct CopyReferencesScope {
  std::optional<qint64> folderId;
  bool includeSubfolders = true;
  std::optional<QList<qint64>> paperIds;  // wins over the folder
};

// The text of a service answer; none when the bytes are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes);

// The scope's references in `style`. Fails when the request fails or the
// answer is not readable text.
QCoro::Task<QString> libraryReferencesText(QuorvelApi& api, QString projectId, CopyReferencesScope scope,
                                           QString style);

}  // namespace quorvel
