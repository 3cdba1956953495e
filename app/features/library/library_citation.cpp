/*
 * Reads a project's citation style out of its raw record, builds a project carrying another style,
 * and copies a bibliography to the clipboard with a toast that counts its entries. The other
 * functions rest on libraryCitationStyle, which returns an id that citationStyleById knows, or
 * "apa". The short name and the copy both start from that result, so a stale id in the record does
 * not reach the service.
 */
#include "features/library/library_citation.h"

#include <QRegularExpression>

#include "data/api_exception.h"
#include "models/wire/projects_wire.h"
#include "state/toasts.h"

namespace quorvel {

QString libraryCitationStyle(const std::optional<Project>& project) {
  if (project) {
    if (const auto settings = ProjectWire(project->raw()).settings()) {
      const QString id = settings->citationStyle().value_or(QString());
      if (citationStyleById(id) != nullptr) return id;
    }
  }
  return QStringLiteral("apa");
}

Project withCitationStyle(const Project& project, const QString& style) {
  // Works on a copy of the raw record, so the given project keeps its own. A record or "settings"
  // value that is no object becomes an empty one first, because indexing an array or a number by
  // key throws.
  Json record = project.raw() ? *project.raw() : Json::object();
  if (!record.is_object()) record = Json::object();
  Json& settings = record["settings"];
  if (!settings.is_object()) settings = Json::object();
  settings["citationStyle"] = style.toStdString();
  return Project::fromJson(std::move(record));
}

QString libraryCitationStyleShort(const std::optional<Project>& project) {
  // The dereference relies on "apa" being a known style, since the fallback is returned without a
  // lookup.
  return citationStyleById(libraryCitationStyle(project))->shortName;
}

int countReferences(const QString& text) {
  // The greedy \s* takes line breaks too, so "a\n\n\n\nb" splits once, into two pieces.
  static const QRegularExpression blankLine(QStringLiteral("\\n\\s*\\n"));
  int count = 0;
  for (const QString& piece : text.split(blankLine)) {
    if (!piece.trimmed().isEmpty()) ++count;
  }
  return count;
}

QString countedReferences(qint64 n) {
  return QString::number(n) + (n == 1 ? QStringLiteral(" reference") : QStringLiteral(" references"));
}

QCoro::Task<> copyLibraryReferences(QuorvelApi& api, ToastController& toasts,
                                    std::function<void(const QString&)> copy, std::optional<Project> project,
                                    QString projectId, CopyReferencesScope scope) {
  // The toast controller may be destroyed while the request is awaited; the pointer is then null
  // and the result goes unreported.
  const QPointer<ToastController> toast(&toasts);
  const QString style = libraryCitationStyle(project);
  try {
    const QString text = co_await libraryReferencesText(api, projectId, scope, style);
    copy(text);
    if (toast) toast->show(countedReferences(countReferences(text)) + QStringLiteral(" copied"));
  } catch (...) {
    if (toast) {
      toast->error(QStringLiteral("Those references didn’t copy. ") +
                   apiErrorMessage(std::current_exception()));
    }
  }
}

}  // namespace quorvel
