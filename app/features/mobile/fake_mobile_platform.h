/*
 * Stands in for the device with plain public fields: some are set by a test as answers, others
 * collect the calls. The coroutine methods finish without waiting, so no event has to arrive
 * first. Version, biometrics and insets have fixed answers.
 */
#pragma once

// A platform for tests of the phone and tablet form: it records what it was
// asked, answers what the test sets, and lets the test move the lifecycle.

#include <QList>
#include <QUrl>

#include <stdexcept>

#include "features/mobile/mobile_platform.h"

namespace quorvel::test {

class FakeMobilePlatform final : public MobilePlatform {
 public:
  struct Save {
    QByteArray bytes;
    QStringList extensions;
    QString suggestedName;
  };

  bool openWeb(const QUrl& address) override {
    // Recorded even when browserOpens is false, so a test can check the address of a refused
    // attempt.
    opened.append(address);
    return browserOpens;
  }
  void copyText(const QString& text) override {
    // Throws before the assignment, so the earlier clipboard text remains.
    if (clipboardRefuses) throw std::runtime_error("The clipboard is busy.");
    clipboard = text;
  }
  QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QStringList extensions,
                                               QString suggestedName) override {
    // The request is kept whatever saveAnswer holds, including none.
    saves.append(Save{std::move(bytes), std::move(extensions), std::move(suggestedName)});
    co_return saveAnswer;
  }
  QCoro::Task<std::optional<QString>> pickImage() override { co_return pickedImage; }
  QCoro::Task<QString> applicationVersion() override { co_return QStringLiteral("0.1.0"); }
  QCoro::Task<bool> biometricsSupported() override { co_return false; }
  QCoro::Task<bool> authenticate(QString) override { co_return false; }
  [[nodiscard]] MobileLifecycle lifecycle() const override { return state; }
  [[nodiscard]] QMarginsF safeInsets() const override { return {}; }
  void leave() override { ++leaves; }
  void selectionHaptic() override { ++haptics; }
  void startSharing() override { ++sharingStarts; }

  void moveTo(MobileLifecycle next) {
    // Set before the signal, so a slot that calls lifecycle() sees the new state. The signal is
    // sent even when the state is unchanged.
    state = next;
    emit lifecycleChanged(next);
  }

  QList<QUrl> opened;
  bool browserOpens = true;
  QString clipboard;
  bool clipboardRefuses = false;
  QList<Save> saves;
  std::optional<QString> saveAnswer;
  std::optional<QString> pickedImage;
  MobileLifecycle state = MobileLifecycle::resumed;
  int leaves = 0;
  int haptics = 0;
  int sharingStarts = 0;
};

}  // namespace quorvel::test
