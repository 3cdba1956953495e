#pragma once

// The plain HTTPS fetch of the update channel, its signature and the
// installer: a fresh connection every time, no redirects followed, and the
// body capped while it arrives, so a server can never make the application
// hold more than the caller allowed.

#include <QByteArray>
#include <QUrl>

#include <QCoroTask>

#include <chrono>

namespace quorvel::update {

inline constexpr std::chrono::milliseconds connectionTimeout{30'000};

// The body of a 200 answer of at most `byteLimit` bytes. Refuses (with
// UpdateRefused) another scheme than https, another status (a redirect
// included) and a longer body; other failures throw std::runtime_error with
// the network's text.
QCoro::Task<QByteArray> fetchBytes(QUrl address, qint64 byteLimit);

}  // namespace quorvel::update
