#pragma once

// The reads the desktop's locator starts for an open project and lets run on
// by themselves: a member's photo for the member lists, and the project's
// shared settings for the view a project opens on.

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include "data/async/shared_run.h"
#include "models/json.h"

namespace quorvel {

class QuorvelApi;

// The photo's bytes as the service sends them; empty when there is none.
QCoro::Task<QByteArray> memberPhotoBytes(QuorvelApi& api, QString projectId, QString userId);

// Starts reading the project's settings; the read runs on by itself and
// settles `answer` with the body, or with the failure, unless something else
// (a time-out) settled it first. It holds the client weakly: a client gone
// meanwhile fails the answer instead of being touched.
void startProjectSettingsRead(QuorvelApi& api, const QString& projectId, SharedRun<Json> answer);

}  // namespace quorvel
