#include "features/update/update_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <stdexcept>

#include "data/async/shared_run.h"
#include "data/windows_trust.h"
#include "features/update/update_channel.h"

namespace quorvel::update {

QCoro::Task<QByteArray> fetchBytes(QUrl address, qint64 byteLimit) {
  if (address.scheme() != u"https") throw UpdateRefused(QStringLiteral("Updates use HTTPS only."));
  co_await trustedRootsReadyFor(address);
  // A fresh manager: nothing is shared with other requests, and deleting it
  // closes its connections on every path.
  auto* manager = new QNetworkAccessManager();
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(static_cast<int>(connectionTimeout.count()));
  QNetworkReply* reply = manager->get(request);

  struct State {
    QByteArray body;
    bool tooMuch = false;
  };
  auto state = std::make_shared<State>();
  SharedRun<> done;
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, byteLimit] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray chunk = reply->readAll();
    // Another status is refused whatever its body: drained, never kept.
    if (status != 200 || state->tooMuch) return;
    if (state->body.size() + chunk.size() > byteLimit) {
      state->tooMuch = true;
      state->body.clear();
      reply->abort();
      return;
    }
    state->body.append(chunk);
  });
  // Queued, so the reply is torn down after its own signal has returned.
  QObject::connect(
      reply, &QNetworkReply::finished, manager, [done]() mutable { done.finish(); }, Qt::QueuedConnection);
  co_await done.result();

  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QNetworkReply::NetworkError error = reply->error();
  const QString errorText = reply->errorString();
  // The reply goes with its manager, and with it every connection it opened.
  manager->deleteLater();

  if (state->tooMuch) throw UpdateRefused(QStringLiteral("The update server sent too much data."));
  if (status != 0 && status != 200) {
    throw UpdateRefused(QStringLiteral("The update server answered %1.").arg(status));
  }
  if (error != QNetworkReply::NoError || status == 0) throw std::runtime_error(errorText.toStdString());
  co_return state->body;
}

}  // namespace quorvel::update
