#pragma once

// A scripted HTTP/1.1 service on 127.0.0.1 for tests and the local demo.
//
// It listens on a port chosen at start and answers from a script: per method
// and path a reply (status, headers, body, delay) or a sequence of replies, a
// streamed body that is held open or dropped after its chunks, a stall before
// the headers or in the middle of the body, or a request body left unread. It
// records every request it is sent. With a TLS identity it speaks https.
//
// The server runs its own threads (cpp-httplib), so it answers while the test's
// event loop runs, sleeps or blocks. Nothing here depends on Qt.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class DataSink;
}

namespace quorvel::test {

using FixtureHeaders = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart form body as the service read it.
struct RecordedPart {
  std::string name;
  std::string filename;
  std::string contentType;
  std::string content;
};

// One request as the service received it.
struct RecordedRequest {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // the request target exactly as sent (encoded path and query)
  std::string query;   // the raw query text after "?", empty when none
  std::multimap<std::string, std::string> params;   // decoded query entries, in order per key
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;                                 // raw body, when it was not a form
  std::vector<RecordedPart> parts;                  // multipart form parts, in order
  std::size_t bodySize = 0;                         // bytes of body read, kept or not
  bool bodyRead = false;                            // the whole body has been read
  int status = 0;                                   // the status answered, once the answer is made
  bool unscripted = false;                          // no route, nor a store, knew the request

  [[nodiscard]] bool hasHeader(const std::string& name) const;
  // The first value of a header (name in any case); empty when absent.
  [[nodiscard]] std::string header(const std::string& name) const;
  [[nodiscard]] std::vector<std::string> paramValues(const std::string& key) const;
};

// What the service answers to one request.
struct FixtureReply {
  // How a streamed body ends after its chunks.
  enum class End {
    complete,  // the body ends normally
    hold,      // the connection stays open until release() or stop
    drop,      // the connection is closed, shortly after the chunks, without ending the body
  };

  int status = 200;
  FixtureHeaders headers;
  std::string contentType = "application/json";
  std::string body;

  // Streams the body as these chunks (chunked transfer, each flushed) in place
  // of `body`, then ends it as `end` says.
  std::vector<std::string> chunks;
  End end = End::complete;

  // Real time to wait before answering (keep it short; tests drive time-outs
  // through the fake clock).
  std::chrono::milliseconds delay{0};
  // Sends nothing, not even the headers, until release().
  bool stallBeforeHeaders = false;
  // Sends this many bytes of `body` after the headers, then waits for release().
  std::optional<std::size_t> stallAfterBytes;
  // Announces the whole `body` in "Content-Length", sends this many bytes of
  // it and closes the connection: a body cut short.
  std::optional<std::size_t> cutAfterBytes;
  // Real time to wait before each streamed chunk after the first: a service
  // that trickles its answer.
  std::chrono::milliseconds chunkGap{0};
  // This many filler bytes ('x') after `body`, or after the chunks, made as
  // they are sent: a large answer without a large script.
  std::size_t fillerBytes = 0;
  // Leaves the request body unread, so an upload stalls once the socket
  // buffers are full.
  bool readBody = true;
  // Reads the request body but keeps only its size (for large uploads).
  bool keepBody = true;
  // Answers `body` (a JSON object) with the top-level fields of the request's
  // JSON object laid over it, all but "base_version", and its "sync_version"
  // one higher: a record that takes the edit it was sent.
  bool mergeRequestBody = false;

  static FixtureReply json(int status, std::string body);
  static FixtureReply text(int status, std::string body, std::string contentType = "text/plain");
  static FixtureReply bytes(int status, std::string body, std::string contentType);
  static FixtureReply redirect(int status, std::string location);
  // A text/event-stream answer made of the given raw chunks.
  static FixtureReply events(std::vector<std::string> chunks, End end);
};

// A certificate authority made for one test run and a server certificate that
// it signed for 127.0.0.1 (PEM texts).
struct TlsIdentity {
  std::string authorityPem;
  std::string certificatePem;
  std::string keyPem;
};

// Makes a fresh root and a server certificate for the address (an IP address,
// named in the certificate's subject alternative names). Throws
// std::runtime_error when OpenSSL fails.
TlsIdentity makeTlsIdentity(const std::string& ipAddress = "127.0.0.1");

// A request path split on its slashes: "/a/b/c" gives {"a", "b", "c"}.
std::vector<std::string> pathSegments(const std::string& path);

class FixtureService {
 public:
  // When it takes requests: at once, or only once `acceptRequests` is called.
  // A service told later holds its port from the start, and what connects
  // before it is ready waits in the port's queue rather than meeting routes
  // that are not there yet.
  enum class Accepting { now, whenTold };
  // Plain HTTP on the given port, or on one chosen at start when it is 0.
  explicit FixtureService(int port = 0, Accepting accepting = Accepting::now);
  // HTTPS with the given server certificate and key.
  explicit FixtureService(const TlsIdentity& identity, int port = 0);
  ~FixtureService();

  // Starts answering, for a service made to accept when told; nothing for
  // one that already does.
  void acceptRequests();

  FixtureService(const FixtureService&) = delete;
  FixtureService& operator=(const FixtureService&) = delete;

  [[nodiscard]] int port() const { return _port; }
  // "http://127.0.0.1:PORT" (or https).
  [[nodiscard]] std::string origin() const;

  // Scripts the answer to `method` (upper case) and `path` (decoded, no query).
  // A path ending in "*" matches every path that begins with the text before it;
  // an exact path wins over such a prefix, a longer prefix over a shorter one.
  // Unscripted requests get 404 with a JSON body.
  void on(const std::string& method, const std::string& path, FixtureReply reply);
  // Each request takes the next reply; the last one repeats.
  void onSequence(const std::string& method, const std::string& path, std::vector<FixtureReply> replies);
  // Answers each request with what `answer` makes of it, once its body has
  // been read: a route whose answer depends on the requests before it. The
  // answer runs on the server's threads, several at once.
  void onRequest(const std::string& method, const std::string& path,
                 std::function<FixtureReply(const RecordedRequest&)> answer);

  // Lets every stalled and held reply go on, now and from now on.
  void release();

  // Sends `chunk` on every stream to `path` (decoded, no query) that is held
  // open after its scripted chunks, and on those that open later there after
  // their own chunks: what the service announces to the listeners of a
  // stream while they listen. A stream sends the pushes made since it was
  // asked for, in order.
  void push(const std::string& path, std::string chunk);

  // A held event stream with nothing to send writes a comment line (": keep-
  // alive") this often, as a real event stream does every 15 seconds. The write
  // is also how the server learns that a client went away: a stream that never
  // writes would keep its thread for good.
  void setKeepAliveInterval(std::chrono::milliseconds interval);
  // The streamed answers being sent now, held streams included: each keeps one
  // of the server's threads.
  [[nodiscard]] std::size_t openStreams() const;

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::size_t requestCount() const;
  // The requests to one path (decoded, no query), in arrival order.
  [[nodiscard]] std::vector<RecordedRequest> requestsTo(const std::string& path) const;
  // The last request; an empty record when there was none.
  [[nodiscard]] RecordedRequest lastRequest() const;

 private:
  using Answer = std::function<FixtureReply(const RecordedRequest&)>;
  struct Route {
    std::vector<FixtureReply> replies;
    std::size_t next = 0;
    Answer answer;
  };
  // What a route gives one request: a reply, or the answer that makes it.
  struct Taken {
    FixtureReply reply;
    Answer answer;
  };
  class Server;

  void bind(int port);
  // The next reply of the route that matches; the caller holds _mutex.
  [[nodiscard]] std::optional<Taken> takeReply(const std::string& method, const std::string& path);
  // Waits for release() or stop; false when the service is stopping.
  bool waitForRelease();
  // Where a held stream stands: the pushes it sent and when it last wrote.
  struct HeldStream {
    std::size_t sent = 0;
    std::chrono::steady_clock::time_point wrote = std::chrono::steady_clock::now();
  };
  // Writes the next chunk pushed to `path` after the ones the stream sent,
  // waiting a little for one, or a keep-alive comment when the stream has been
  // quiet for the keep-alive interval; ends the body once released. False ends
  // the connection.
  bool sendPushed(const std::string& path, HeldStream& stream, httplib::DataSink& sink);
  void sleepFor(std::chrono::milliseconds delay);

  std::unique_ptr<Server> _server;
  std::thread _thread;
  int _port = 0;
  bool _tls = false;

  mutable std::mutex _mutex;
  std::condition_variable _wake;
  bool _released = false;
  bool _stopping = false;
  std::map<std::pair<std::string, std::string>, Route> _routes;
  std::vector<RecordedRequest> _requests;
  // Pushed chunks by stream path, in the order they were pushed.
  std::map<std::string, std::vector<std::string>> _pushed;
  std::chrono::milliseconds _keepAlive{15000};
  std::size_t _openStreams = 0;
};

// A port on 127.0.0.1 that takes TCP connections (the kernel completes them)
// and never reads or writes: a connection to it is made, but no TLS handshake
// or answer ever follows.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  [[nodiscard]] int port() const { return _port; }

 private:
  int _socket = -1;
  int _port = 0;
};

}  // namespace quorvel::test
