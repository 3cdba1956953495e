#pragma once

// What the integration controllers' tests share: a host that records its
// toasts and the service's answers in their JSON forms.

#include <QList>
#include <QPair>
#include <QString>

#include <string>

#include "state/app_host.h"

namespace quorvel::test {

class ToastRecorder final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions& options) override {
    toasts << qMakePair(text, options.error);
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }

  QList<QPair<QString, bool>> toasts;
};

inline std::string refusal(const std::string& message, const std::string& code = "refused") {
  return R"({"error":{"code":")" + code + R"(","message":")" + message + R"("}})";
}

}  // namespace quorvel::test
