#pragma once

// The root certificates that ship with the application, and adding them to the
// process's default TLS trust before any request is made. The service's
// certificates chain to these roots, so a machine whose own certificate store
// lacks them (a fresh or locked-down Windows installation fetches roots only on
// demand) still reaches the service. Adding roots the system already trusts
// changes nothing, so the same step runs on every platform.

#include <QByteArray>
#include <QUrl>

#include <QCoroTask>

namespace quorvel {

// The shipped roots as one PEM text (GTS Root R1, R2, R3 and R4).
QByteArray bundledRootsPem();

// Adds every certificate of a PEM text to the default TLS configuration and
// answers how many were added. Throws std::runtime_error when TLS is not
// available or when the text holds no certificate or one that does not parse;
// nothing is added then.
int addTrustedRoots(const QByteArray& pem);

// Adds the shipped roots; never fails. A failure is written to the debug
// output and the start goes on.
void trustBundledRootsOnWindows();

// Adds every certificate of a PEM text (the shipped roots, at the start) as
// addTrustedRoots does, with the certificates read on a worker thread: reading the
// system's certificate store is a large part of a cold start, and nothing
// needs it before the first TLS handshake. Called on the event loop; while
// one read is under way another call does nothing. The roots are put in place
// on the event loop when they are read; a failure is reported as
// trustBundledRootsOnWindows does.
void trustRootsInBackground(const QByteArray& pem);
// Completes once roots that are being read in the background are in place;
// at once when none are.
QCoro::Task<> trustedRootsReady();

// Keeps a PEM text whose certificates join the default trust just before the
// first TLS connection (see trustedRootsReadyFor): a start that makes no such
// connection never reads the system's store, nor holds its certificates.
// Called on the event loop; a later call replaces roots not yet added.
void trustRootsBeforeFirstTls(const QByteArray& pem);
// What every request waits for before it starts: for an "https" address, the
// kept roots are read (in the background, as trustRootsInBackground reads
// them) and put in place; for another address, nothing.
QCoro::Task<> trustedRootsReadyFor(QUrl address);

}  // namespace quorvel
