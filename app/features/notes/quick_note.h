#pragma once

// A quick note: written in one go from anywhere, queued through the send
// queue so it is kept offline too, and optionally about the paper open in
// the reader.

#include <QString>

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

}  // namespace quorvel
