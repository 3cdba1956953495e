#include "fixture_service.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <stdexcept>

namespace quorvel::test {

std::vector<std::string> pathSegments(const std::string& path) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < path.size();) {
    if (path[at] == '/') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(path.find('/', at), path.size());
    out.push_back(path.substr(at, end - at));
    at = end;
  }
  return out;
}

namespace {

// The body of the answer to a request no route knows.
constexpr const char* kNotScripted = R"({"error":"not scripted"})";

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string queryOf(const std::string& target) {
  const auto mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

std::string mergedBody(const std::string& answer, const std::string& request) {
  auto merged = nlohmann::ordered_json::parse(answer, nullptr, false);
  const auto edit = nlohmann::ordered_json::parse(request, nullptr, false);
  if (!merged.is_object() || !edit.is_object()) return answer;
  for (const auto& [key, value] : edit.items())
    if (key != "base_version") merged[key] = value;
  if (merged.contains("sync_version") && merged["sync_version"].is_number_integer())
    merged["sync_version"] = merged["sync_version"].get<long long>() + 1;
  return merged.dump();
}

bool pathMatches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*') {
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return pattern == path;
}

// A route "path?key=value&..." answers only requests whose query holds every
// one of those entries (undecoded, as written in the script).
bool queryMatches(const std::string& wanted, const std::multimap<std::string, std::string>& params) {
  std::size_t start = 0;
  while (start < wanted.size()) {
    const std::size_t end = std::min(wanted.find('&', start), wanted.size());
    const std::string entry = wanted.substr(start, end - start);
    const std::size_t equals = entry.find('=');
    const std::string key = entry.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : entry.substr(equals + 1);
    const auto [first, last] = params.equal_range(key);
    if (std::none_of(first, last, [&](const auto& param) { return param.second == value; })) return false;
    start = end + 1;
  }
  return true;
}

// The path and the query entries of a request, for takeReply: a NUL cannot
// stand in a path or a query entry that a test scripts.
std::string requestKey(const std::string& path, const std::multimap<std::string, std::string>& params) {
  std::string key = path;
  key.push_back('\0');
  for (const auto& [name, value] : params) {
    key += name + '=' + value;
    key.push_back('\0');
  }
  return key;
}

}  // namespace

bool RecordedRequest::hasHeader(const std::string& name) const { return headers.count(lower(name)) > 0; }

std::string RecordedRequest::header(const std::string& name) const {
  const auto it = headers.find(lower(name));
  return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> RecordedRequest::paramValues(const std::string& key) const {
  std::vector<std::string> values;
  const auto [from, to] = params.equal_range(key);
  for (auto it = from; it != to; ++it) values.push_back(it->second);
  return values;
}

FixtureReply FixtureReply::json(int status, std::string body) {
  FixtureReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

FixtureReply FixtureReply::text(int status, std::string body, std::string contentType) {
  FixtureReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = std::move(contentType);
  return reply;
}

FixtureReply FixtureReply::bytes(int status, std::string body, std::string contentType) {
  return text(status, std::move(body), std::move(contentType));
}

FixtureReply FixtureReply::redirect(int status, std::string location) {
  FixtureReply reply = text(status, "");
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

FixtureReply FixtureReply::events(std::vector<std::string> chunks, End end) {
  FixtureReply reply;
  reply.contentType = "text/event-stream";
  reply.chunks = std::move(chunks);
  reply.end = end;
  return reply;
}

// The cpp-httplib server, plain or TLS.
class FixtureService::Server {
 public:
  explicit Server(std::unique_ptr<httplib::Server> server) : http(std::move(server)) {}
  std::unique_ptr<httplib::Server> http;
};

FixtureService::FixtureService(int port, Accepting accepting) {
  _server = std::make_unique<Server>(std::make_unique<httplib::Server>());
  bind(port);
  if (accepting == Accepting::now) acceptRequests();
}

FixtureService::FixtureService(const TlsIdentity& identity, int port) : _tls(true) {
  auto* certBio =
      BIO_new_mem_buf(identity.certificatePem.data(), static_cast<int>(identity.certificatePem.size()));
  auto* keyBio = BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size()));
  X509* certificate = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(certBio);
  BIO_free(keyBio);
  if (certificate == nullptr || key == nullptr) {
    X509_free(certificate);
    EVP_PKEY_free(key);
    throw std::runtime_error("The fixture service could not read its TLS identity.");
  }
  // The server context takes its own references.
  _server = std::make_unique<Server>(std::make_unique<httplib::SSLServer>(certificate, key));
  X509_free(certificate);
  EVP_PKEY_free(key);
  bind(port);
  acceptRequests();
}

FixtureService::~FixtureService() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  // The listening socket is closed by stopping the loop that accepts on it.
  acceptRequests();
  _server->http->stop();
  if (_thread.joinable()) _thread.join();
}

std::string FixtureService::origin() const {
  return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port);
}

void FixtureService::on(const std::string& method, const std::string& path, FixtureReply reply) {
  onSequence(method, path, {std::move(reply)});
}

void FixtureService::onSequence(const std::string& method, const std::string& path,
                                std::vector<FixtureReply> replies) {
  std::lock_guard lock(_mutex);
  _routes[{method, path}] = Route{std::move(replies), 0, {}};
}

void FixtureService::onRequest(const std::string& method, const std::string& path,
                               std::function<FixtureReply(const RecordedRequest&)> answer) {
  std::lock_guard lock(_mutex);
  _routes[{method, path}] = Route{{}, 0, std::move(answer)};
}

void FixtureService::setKeepAliveInterval(std::chrono::milliseconds interval) {
  {
    std::lock_guard lock(_mutex);
    _keepAlive = interval;
  }
  _wake.notify_all();
}

std::size_t FixtureService::openStreams() const {
  std::lock_guard lock(_mutex);
  return _openStreams;
}

void FixtureService::release() {
  {
    std::lock_guard lock(_mutex);
    _released = true;
  }
  _wake.notify_all();
}

void FixtureService::push(const std::string& path, std::string chunk) {
  {
    std::lock_guard lock(_mutex);
    _pushed[path].push_back(std::move(chunk));
  }
  _wake.notify_all();
}

std::vector<RecordedRequest> FixtureService::requests() const {
  std::lock_guard lock(_mutex);
  return _requests;
}

std::size_t FixtureService::requestCount() const {
  std::lock_guard lock(_mutex);
  return _requests.size();
}

std::vector<RecordedRequest> FixtureService::requestsTo(const std::string& path) const {
  std::lock_guard lock(_mutex);
  std::vector<RecordedRequest> out;
  for (const auto& request : _requests) {
    if (request.path == path) out.push_back(request);
  }
  return out;
}

RecordedRequest FixtureService::lastRequest() const {
  std::lock_guard lock(_mutex);
  return _requests.empty() ? RecordedRequest() : _requests.back();
}

// `request` is the decoded path, then, after a NUL, the decoded query entries
// as "key=value" each followed by a NUL (see requestKey).
std::optional<FixtureService::Taken> FixtureService::takeReply(const std::string& method,
                                                               const std::string& request) {
  const std::size_t split = request.find('\0');
  const std::string path = request.substr(0, split);
  std::multimap<std::string, std::string> params;
  for (std::size_t start = split; start != std::string::npos && start + 1 < request.size();) {
    const std::size_t end = request.find('\0', start + 1);
    const std::string entry = request.substr(start + 1, end - start - 1);
    const std::size_t equals = entry.find('=');
    params.emplace(entry.substr(0, equals),
                   equals == std::string::npos ? std::string() : entry.substr(equals + 1));
    start = end;
  }
  // Routes that name a query come first, so they win over the plain route of
  // the same path.
  // Among them an exact path wins over a prefix, and a longer prefix over a
  // shorter one, so a wildcard never takes the answers of a route it covers.
  for (const bool withQuery : {true, false}) {
    Route* best = nullptr;
    std::size_t bestLength = 0;
    bool bestExact = false;
    for (auto& [key, route] : _routes) {
      if (key.first != method || (route.replies.empty() && !route.answer)) continue;
      const std::size_t mark = key.second.find('?');
      if ((mark != std::string::npos) != withQuery) continue;
      const std::string pattern = key.second.substr(0, mark);
      if (!pathMatches(pattern, path)) continue;
      if (withQuery && !queryMatches(key.second.substr(mark + 1), params)) continue;
      const bool exact = pattern.empty() || pattern.back() != '*';
      if (best && (bestExact || (!exact && pattern.size() <= bestLength))) continue;
      best = &route;
      bestLength = pattern.size();
      bestExact = exact;
    }
    if (!best) continue;
    if (best->answer) return Taken{FixtureReply(), best->answer};
    const auto index = std::min(best->next, best->replies.size() - 1);
    ++best->next;
    return Taken{best->replies[index], {}};
  }
  return std::nullopt;
}

bool FixtureService::waitForRelease() {
  std::unique_lock lock(_mutex);
  _wake.wait(lock, [this] { return _released || _stopping; });
  return !_stopping;
}

bool FixtureService::sendPushed(const std::string& path, HeldStream& stream, httplib::DataSink& sink) {
  std::unique_lock lock(_mutex);
  const auto waiting = [&] {
    const auto found = _pushed.find(path);
    return found == _pushed.end() || found->second.size() <= stream.sent;
  };
  // A bounded wait, so that the server looks at stopping and release in between.
  const auto due = stream.wrote + _keepAlive;
  _wake.wait_until(lock, std::min(due, std::chrono::steady_clock::now() + std::chrono::milliseconds(200)),
                   [&] { return _released || _stopping || !waiting(); });
  if (_stopping) return false;
  if (!waiting()) {
    const std::string chunk = _pushed[path][stream.sent++];
    lock.unlock();
    stream.wrote = std::chrono::steady_clock::now();
    return sink.write(chunk.data(), chunk.size());
  }
  if (_released) {
    lock.unlock();
    sink.done();
    return true;
  }
  lock.unlock();
  if (std::chrono::steady_clock::now() < due) return true;
  // A client that closed its end takes the first write after it and refuses
  // the next, so a departed listener frees its thread by the second keep-alive.
  static const std::string keepAlive = ": keep-alive\n\n";
  stream.wrote = std::chrono::steady_clock::now();
  return sink.write(keepAlive.data(), keepAlive.size()) && sink.is_writable();
}

void FixtureService::sleepFor(std::chrono::milliseconds delay) {
  std::unique_lock lock(_mutex);
  _wake.wait_for(lock, delay, [this] { return _stopping; });
}

void FixtureService::acceptRequests() {
  if (_thread.joinable()) return;
  auto& http = *_server->http;
  _thread = std::thread([&http] { http.listen_after_bind(); });
  while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FixtureService::bind(int port) {
  // A client that goes away mid-answer must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);

  auto& http = *_server->http;
  // Held streams and stalls each keep a thread.
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Idle connections keep a thread until this passes, also when the service stops.
  http.set_keep_alive_timeout(1);
  http.set_read_timeout(2);
  http.set_write_timeout(2);

  const auto handle = [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader* reader) {
    RecordedRequest record;
    record.method = req.method;
    record.path = req.path;
    record.target = req.target;
    record.query = queryOf(req.target);
    for (const auto& [key, value] : req.params) record.params.emplace(key, value);
    for (const auto& [name, value] : req.headers) record.headers.emplace(lower(name), value);

    std::size_t index = 0;
    std::optional<Taken> taken;
    {
      // Counted and given its reply in one step: a test that sees a request
      // arrive and then sends the next one to the same sequenced route must
      // find the first holding the earlier reply, whichever server thread
      // runs first from here.
      std::lock_guard lock(_mutex);
      index = _requests.size();
      _requests.push_back(record);
      taken = takeReply(req.method, requestKey(req.path, record.params));
    }
    std::optional<FixtureReply> reply = taken ? taken->reply : FixtureReply::json(404, kNotScripted);

    if (reader != nullptr && reply->readBody) {
      std::string body;
      std::vector<RecordedPart> parts;
      std::size_t size = 0;
      const bool keep = reply->keepBody;
      // The reader answers false when the connection ends before the body
      // does (a client that gave up part-way): such a body was not read whole.
      bool complete = false;
      if (req.is_multipart_form_data()) {
        complete = (*reader)(
            [&](const httplib::MultipartFormData& part) {
              parts.push_back({part.name, part.filename, part.content_type, {}});
              return true;
            },
            [&](const char* data, std::size_t length) {
              size += length;
              if (keep && !parts.empty()) parts.back().content.append(data, length);
              return true;
            });
      } else {
        complete = (*reader)([&](const char* data, std::size_t length) {
          size += length;
          if (keep) body.append(data, length);
          return true;
        });
      }
      if (reply->mergeRequestBody) reply->body = mergedBody(reply->body, body);
      std::lock_guard lock(_mutex);
      _requests[index].body = std::move(body);
      _requests[index].parts = std::move(parts);
      _requests[index].bodySize = size;
      _requests[index].bodyRead = complete;
    } else if (reader == nullptr) {
      std::lock_guard lock(_mutex);
      _requests[index].bodyRead = true;
    }
    if (taken && taken->answer) {
      RecordedRequest read;
      {
        std::lock_guard lock(_mutex);
        read = _requests[index];
      }
      reply = taken->answer(read);
    }

    if (reply->delay.count() > 0) sleepFor(reply->delay);
    if (reply->stallBeforeHeaders && !waitForRelease()) {
      {
        std::lock_guard lock(_mutex);
        _requests[index].status = 503;
      }
      res.status = 503;
      return;
    }

    res.status = reply->status;
    {
      std::lock_guard lock(_mutex);
      _requests[index].status = reply->status;
      _requests[index].unscripted = reply->status == 404 && reply->body == kNotScripted;
    }
    for (const auto& [name, value] : reply->headers) res.set_header(name, value);

    if (!reply->chunks.empty() || reply->end != FixtureReply::End::complete) {
      auto chunks = std::make_shared<std::vector<std::string>>(reply->chunks);
      for (std::size_t left = reply->fillerBytes; left > 0;) {
        const auto piece = std::min<std::size_t>(left, 64 * 1024);
        chunks->emplace_back(piece, 'x');
        left -= piece;
      }
      auto next = std::make_shared<std::size_t>(0);
      // A held stream goes on with what is pushed to its path from now on.
      auto pushed = std::make_shared<HeldStream>();
      {
        std::lock_guard lock(_mutex);
        const auto found = _pushed.find(req.path);
        if (found != _pushed.end()) pushed->sent = found->second.size();
      }
      const auto end = reply->end;
      const auto gap = reply->chunkGap;
      const std::string path = req.path;
      auto provider = [this, chunks, next, pushed, end, gap, path](std::size_t, httplib::DataSink& sink) {
        if (*next > 0 && *next < chunks->size() && gap.count() > 0) sleepFor(gap);
        if (*next < chunks->size()) {
          const auto& chunk = (*chunks)[(*next)++];
          return sink.write(chunk.data(), chunk.size());
        }
        if (end == FixtureReply::End::drop) {
          // Closed at once, the client could see the end before the
          // chunks and take it for a dead keep-alive connection.
          sleepFor(std::chrono::milliseconds(30));
          return false;
        }
        if (end == FixtureReply::End::hold) return sendPushed(path, *pushed, sink);
        sink.done();
        return true;
      };
      {
        std::lock_guard lock(_mutex);
        ++_openStreams;
      }
      // The server lets go of the provider once the answer ends, however it ends.
      res.set_chunked_content_provider(reply->contentType, std::move(provider), [this](bool) {
        std::lock_guard lock(_mutex);
        --_openStreams;
      });
      return;
    }

    if (reply->cutAfterBytes) {
      auto body = std::make_shared<std::string>(reply->body);
      const auto sent = std::min(*reply->cutAfterBytes, body->size());
      res.set_content_provider(body->size(), reply->contentType,
                               [this, body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset < sent) return sink.write(body->data() + offset, sent - offset);
                                 // Ended at once, the client could see the close before the bytes.
                                 sleepFor(std::chrono::milliseconds(30));
                                 return false;
                               });
      return;
    }

    if (reply->stallAfterBytes) {
      auto body = std::make_shared<std::string>(reply->body);
      const auto first = std::min(*reply->stallAfterBytes, body->size());
      res.set_content_provider(body->size(), reply->contentType,
                               [this, body, first](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset < first) return sink.write(body->data() + offset, first - offset);
                                 if (!waitForRelease()) return false;
                                 return sink.write(body->data() + offset, body->size() - offset);
                               });
      return;
    }

    if (reply->fillerBytes > 0) {
      auto body = std::make_shared<std::string>(reply->body);
      const auto filler = std::make_shared<std::string>(64 * 1024, 'x');
      res.set_content_provider(
          body->size() + reply->fillerBytes, reply->contentType,
          [body, filler](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset < body->size()) {
              return sink.write(body->data() + offset, body->size() - offset);
            }
            return sink.write(filler->data(), std::min(length, filler->size()));
          });
      return;
    }

    // Sent as they are: the server would otherwise compress JSON and text for
    // every client that accepts it, brotli at its top quality, which costs far
    // more than the transfer on loopback and would swamp what a benchmark of
    // the client measures. A provider of a known length is never compressed;
    // an empty body is sent as it is already, and a provider of no length
    // would not be.
    if (reply->body.empty()) {
      res.set_content(reply->body, reply->contentType);
      return;
    }
    auto body = std::make_shared<std::string>(std::move(reply->body));
    res.set_content_provider(body->size(), reply->contentType,
                             [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               return sink.write(body->data() + offset,
                                                 std::min(length, body->size() - offset));
                             });
  };

  const std::string any = "(.*)";
  http.Get(any, [handle](const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr); });
  http.Options(any,
               [handle](const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr); });
  const auto withBody = [handle](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) { handle(req, res, &reader); };
  http.Post(any, withBody);
  http.Put(any, withBody);
  http.Patch(any, withBody);
  http.Delete(any, withBody);

  // Answers go out at once: with Nagle's algorithm a small answer on loopback
  // waits for the client's delayed acknowledgement, tens of milliseconds a
  // request, which would dominate every sequential benchmark.
  http.set_tcp_nodelay(true);
  // The port is this server's alone. The library's default shares it
  // (SO_REUSEPORT), so a second demo started on a taken port would bind
  // beside the first and the kernel would hand each of them half of the
  // connections, answered from two worlds. SO_REUSEADDR only lets a restart
  // take a port whose old connections are still closing.
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  if (port == 0) {
    _port = http.bind_to_any_port("127.0.0.1");
  } else if (http.bind_to_port("127.0.0.1", port)) {
    _port = port;
  }
  if (_port <= 0)
    throw std::runtime_error(port == 0
                                 ? std::string("The fixture service could not bind a port.")
                                 : "The fixture service could not bind 127.0.0.1:" + std::to_string(port) +
                                       " (is another service listening on it?).");
}

SilentPort::SilentPort() {
  _socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (_socket < 0) throw std::runtime_error("The silent port could not make a socket.");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(_socket, 16) != 0 ||
      ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(_socket);
    throw std::runtime_error("The silent port could not listen.");
  }
  _port = ntohs(address.sin_port);
}

SilentPort::~SilentPort() {
  if (_socket >= 0) ::close(_socket);
}

}  // namespace quorvel::test
