#pragma once

// A quick note: written in one go from anywhere, queued through the send
// queue so it is kept offline too, and optionally about the paper open in
// the reader.

#include <QString>

#include "models/json.h"

#include <QCoroTask>

#include <optional>

namespace quorvel {

class AppController;
class QuorvelApi;

// The title of the paper a quick note is about; none when it cannot be read.
// The failure goes to the error log: the note is saved to the paper anyway.
QCoro::Task<std::optional<QString>> quickNotePaperTitle(QuorvelApi& api, qint64 paperId);

// Queues the note in the project, titled by its first line and labelled
// "Note · " and that title in the send queue. Answers the queued write's id;
// fails when the queue refuses it.
QCoro::Task<QString> queueQuickNote(AppController& app, QString projectId, QString text,
                                    std::optional<qint64> paperId);

// The body a phone or tablet quick note is created with: private, unpinned,
// untitled (the service titles it), about the paper when there is one.
Json quickNoteBody(const QString& trimmedText, std::optional<qint64> paperId);

// Saves a quick note from the phone or tablet notes screen. The note always
// goes through the send queue, which sends it at once when online, so a
// request that fails is retried rather than lost. A blank text saves nothing
// and answers none; otherwise answers the queued write's id. Fails when the
// queue refuses the note.
QCoro::Task<std::optional<QString>> saveQuickNote(AppController& app, QString projectId, QString text,
                                                  std::optional<qint64> paperId);

}  // namespace quorvel
