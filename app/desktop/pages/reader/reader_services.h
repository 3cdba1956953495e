#pragma once

// What the reader's panels and dialogs use of the application beyond their
// reader controller: the service, the online state, toasts, the clock, saving
// a file and the clipboard. The page builds it from its desktop services;
// tests build it over a fixture.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class QObject;

namespace quorvel {

class AppController;
class Clock;
class DesktopServices;
class ToastController;

struct ReaderServices {
  // Asks where to save, writes the bytes and answers the path written; none
  // when the user cancelled.
  using SaveFile = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName, QByteArray bytes,
                                                                     QStringList extensions)>;
  using CopyText = std::function<void(const QString& text)>;

  AppController& app;
  ToastController& toasts;
  Clock& clock;
  SaveFile saveFile;
  CopyText copyText;

  static ReaderServices of(DesktopServices& desktop);
  // Plain text on the system clipboard.
  static void copyToClipboard(const QString& text);
};

// Hands a mark write that the user started to whoever shows its outcome.
using ReaderWriteRunner = std::function<void(QCoro::Task<> write)>;

// Runs a mark write the user started that nothing else waits on, and shows
// its failure as an error toast while `owner` lives, so that a refusal of the
// outbox or the service always reaches the user.
void showWriteOutcome(QObject* owner, ToastController& toasts, QCoro::Task<> write);

// The write without its answer (a new mark's id, whether a selection was marked).
template <class T>
QCoro::Task<> writeWithoutAnswer(QCoro::Task<T> write) {
  co_await std::move(write);
}

}  // namespace quorvel
