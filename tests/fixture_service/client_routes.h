#pragma once

// The service routes the client calls, read from its own sources, so that
// the demo world can be checked against every road the client may take
// without a hand-kept table that falls behind the code.
//
// A route is read from each path the code builds: an `apiPath(...)` call (its
// text arguments are the path's text, every other argument one segment: an
// id), or a path text ("/projects/") joined with `+` to `pathSegment(...)`
// ids and further texts, or a tail given to `papersPath(id, ...)`. Its method is the verb named in the same
// statement
// (`verb::post`, "DELETE", or a call such as getObject or patchJson); a
// statement that names none leaves it open. A path whose end the code makes
// elsewhere (a variable joined on) is open at its end. A path pattern in a
// table of rules (the write gate's) is no call and is not read.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace quorvel::test {

struct ClientRoute {
  std::string method;                 // empty when the code leaves it open
  std::vector<std::string> segments;  // "{}" for an id
  bool openEnd = false;               // more segments may follow
  std::string where;                  // file:line of the code that builds it

  [[nodiscard]] std::string text() const {
    std::string out = method.empty() ? "ANY " : method + " ";
    for (const std::string& segment : segments) out += "/" + segment;
    return out + (openEnd ? "/..." : "");
  }
};

namespace client_routes_detail {

// The position after the ")" that closes the "(" at `open`.
inline std::size_t closing(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t at = open; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at)
        if (text[at] == '\\') ++at;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return at + 1;
  }
  return text.size();
}

// The text of a plain string literal starting at `at` ("..."), or none.
inline bool literalAt(const std::string& text, std::size_t at, std::string& out) {
  if (at >= text.size() || text[at] != '"') return false;
  const std::size_t end = text.find('"', at + 1);
  if (end == std::string::npos) return false;
  out = text.substr(at + 1, end - at - 1);
  return true;
}

inline std::size_t skipSpace(const std::string& text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// A literal written as "...", QStringLiteral("..."), QLatin1String("...") or
// u"..."; `next` is set after it.
inline bool wrappedLiteral(const std::string& text, std::size_t at, std::string& out, std::size_t& next) {
  for (const char* wrapper :
       {"QStringLiteral(", "QLatin1String(", "QString::fromLatin1(", "QLatin1StringView("}) {
    const std::string name = wrapper;
    if (text.compare(at, name.size(), name) == 0) {
      if (!literalAt(text, at + name.size(), out)) return false;
      next = closing(text, at + name.size() - 1);
      return true;
    }
  }
  if (text.compare(at, 2, "u\"") == 0) ++at;
  if (!literalAt(text, at, out)) return false;
  next = text.find('"', at + 1) + 1;
  return true;
}

inline void addText(ClientRoute& route, const std::string& piece, bool& midSegment) {
  for (std::size_t at = 0; at <= piece.size();) {
    const std::size_t slash = std::min(piece.find('/', at), piece.size());
    const std::string part = piece.substr(at, slash - at);
    if (!part.empty()) {
      // A pattern's id written as text ("{id}", "<id>", "%1") is an id too.
      if ((part.front() == '{' && part.back() == '}') || (part.front() == '<' && part.back() == '>') ||
          (part.size() == 2 && part[0] == '%' && std::isdigit(static_cast<unsigned char>(part[1])))) {
        route.segments.push_back("{}");
        midSegment = false;
      } else if (midSegment && !route.segments.empty())
        route.segments.back() += part;
      else
        route.segments.push_back(part);
    }
    midSegment = slash == piece.size() && !part.empty();
    if (slash < piece.size()) midSegment = false;
    at = slash + 1;
  }
}

// The method the statement around `at` names, or empty.
inline std::string methodAround(const std::string& text, std::size_t at) {
  std::size_t from = text.find_last_of(";{}", at);
  from = from == std::string::npos ? 0 : from;
  const std::size_t to = std::min(text.find(';', at), text.size());
  const std::string statement = text.substr(from, to - from);
  static const std::vector<std::pair<std::regex, std::string>> verbs = {
      {std::regex(R"(verb::get\b|"GET")"), "GET"},
      {std::regex(R"(verb::post\b|"POST")"), "POST"},
      {std::regex(R"(verb::put\b|"PUT")"), "PUT"},
      {std::regex(R"(verb::patch\b|"PATCH")"), "PATCH"},
      {std::regex(R"(verb::del\b|"DELETE")"), "DELETE"},
      {std::regex(
           R"(\b(getObject|getValue|getValues|getStrict|getObjectOrAbsent|getList|getJson|getBytes|getData|getText)\b)"),
       "GET"},
      {std::regex(R"(\bpatchJson\b)"), "PATCH"},
      {std::regex(R"(\bpostJson\b|\bsendFormStrict\b)"), "POST"},
      {std::regex(R"(\bputJson\b)"), "PUT"},
      {std::regex(R"(\bdeleteJson\b)"), "DELETE"},
  };
  for (const auto& [pattern, method] : verbs)
    if (std::regex_search(statement, pattern)) return method;
  return {};
}

// Whether the literal at `at` is a path pattern in a table of rules (a
// `.pattern = "..."` field, or the path of a `{"POST", "..."}` pair): the
// write gate matches what is sent against such tables, and a rule sends
// nothing, so it is no route the client calls.
inline bool ruleEntry(const std::string& text, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && std::isspace(static_cast<unsigned char>(text[before - 1]))) --before;
  if (before > 0 && text[before - 1] == '=') {
    std::size_t name = before - 1;
    while (name > 0 && std::isspace(static_cast<unsigned char>(text[name - 1]))) --name;
    std::size_t start = name;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_'))
      --start;
    return start > 0 && text[start - 1] == '.';
  }
  if (before == 0 || text[before - 1] != ',') return false;
  static const std::regex pair(R"re(\{\s*"(GET|POST|PUT|PATCH|DELETE)"\s*,\s*$)re");
  const std::size_t from = before > 24 ? before - 24 : 0;
  return std::regex_search(text.substr(from, before - from), pair);
}

}  // namespace client_routes_detail

// Every route built in the .cpp files under `appDir` (tests left out) whose
// first segment is one of `roots`, or with no roots given, one that an
// apiPath call begins with.
inline std::vector<ClientRoute> clientRoutes(const std::filesystem::path& appDir,
                                             std::set<std::string> roots = {}) {
  using namespace client_routes_detail;
  if (roots.empty()) {
    for (const auto& file : std::filesystem::recursive_directory_iterator(appDir)) {
      if (file.path().extension() != ".cpp") continue;
      std::ifstream in(file.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (std::size_t at = text.find("apiPath("); at != std::string::npos;
           at = text.find("apiPath(", at + 1)) {
        std::string piece;
        std::size_t next = 0;
        if (!wrappedLiteral(text, skipSpace(text, at + 8), piece, next) || !piece.starts_with("/")) continue;
        const std::size_t end = piece.find('/', 1);
        roots.insert(piece.substr(1, end == std::string::npos ? std::string::npos : end - 1));
      }
    }
  }
  std::vector<ClientRoute> out;
  for (const auto& file : std::filesystem::recursive_directory_iterator(appDir)) {
    const std::string name = file.path().filename().string();
    if (file.path().extension() != ".cpp" || name.ends_with("_test.cpp")) continue;
    std::ifstream in(file.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto record = [&](ClientRoute route, std::size_t at) {
      if (route.segments.empty() || !roots.count(route.segments.front())) return;
      route.method = methodAround(text, at);
      route.where = std::filesystem::relative(file.path(), appDir.parent_path()).string() + ":" +
                    std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
      out.push_back(std::move(route));
    };
    std::set<std::size_t> inside;  // literals already read as part of an apiPath
    for (std::size_t at = text.find("apiPath("); at != std::string::npos;
         at = text.find("apiPath(", at + 1)) {
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
      const std::size_t open = at + 7;
      const std::size_t end = closing(text, open);
      ClientRoute route;
      bool mid = false;
      std::size_t arg = open + 1;
      while (arg < end - 1) {
        arg = skipSpace(text, arg);
        std::size_t stop = arg;
        for (int depth = 0; stop < end - 1; ++stop) {
          const char c = text[stop];
          if (c == '"') stop = text.find('"', stop + 1);
          if (c == '(' || c == '[' || c == '{') ++depth;
          if (c == ')' || c == ']' || c == '}') --depth;
          if (c == ',' && depth == 0) break;
        }
        std::string piece;
        std::size_t after = 0;
        if (wrappedLiteral(text, arg, piece, after) && skipSpace(text, after) >= stop) {
          addText(route, piece, mid);
          inside.insert(arg);
        } else {
          route.segments.push_back("{}");
          mid = false;
        }
        arg = stop + 1;
      }
      record(route, at);
    }
    for (std::size_t quote = text.find("\"/"); quote != std::string::npos;
         quote = text.find("\"/", quote + 1)) {
      if (quote + 2 >= text.size() || !std::islower(static_cast<unsigned char>(text[quote + 2]))) continue;
      // The literal's wrapper, when it has one, is where the path begins.
      std::size_t at = quote;
      for (const char* wrapper : {"QStringLiteral(", "QLatin1String("}) {
        const std::size_t length = std::string(wrapper).size();
        if (quote >= length && text.compare(quote - length, length, wrapper) == 0) at = quote - length;
      }
      if (inside.count(at) || (at > 0 && text[at - 1] == 'u') || ruleEntry(text, at)) continue;
      // Inside an apiPath call already read: a literal among its arguments.
      const std::size_t call = text.rfind("apiPath(", at);
      if (call != std::string::npos && closing(text, call + 7) > at) continue;
      ClientRoute route;
      bool mid = false;
      std::size_t next = at;
      std::string piece;
      if (!wrappedLiteral(text, at, piece, next)) continue;
      // The tail handed to the client's papersPath(id, "...") helper.
      const std::size_t helper = text.rfind("papersPath(", at);
      if (helper != std::string::npos && closing(text, helper + 10) > at && text.find(';', helper) > at) {
        route.segments = {"papers", "{}"};
      }
      addText(route, piece, mid);
      for (;;) {
        std::size_t plus = skipSpace(text, next);
        if (plus >= text.size() || text[plus] != '+' || text.compare(plus, 2, "+=") == 0) break;
        plus = skipSpace(text, plus + 1);
        if (text.compare(plus, 12, "pathSegment(") == 0) {
          route.segments.push_back("{}");
          mid = false;
          next = closing(text, plus + 11);
        } else if (wrappedLiteral(text, plus, piece, next)) {
          addText(route, piece, mid);
        } else {
          route.openEnd = true;
          break;
        }
      }
      record(route, at);
    }
  }
  return out;
}

// Whether a route of the world (method, path as the service matches it: a
// "*" at its end a prefix, a "?query" part ignored) answers `route` under
// `apiBase`: an id of the route matches any one segment, an open end any
// longer path, an open method any method.
inline bool answers(const std::string& method, const std::string& path, const ClientRoute& route,
                    const std::string& apiBase) {
  if (!route.method.empty() && route.method != method) return false;
  std::string pattern = path.substr(0, path.find('?'));
  if (!pattern.starts_with(apiBase + "/")) return false;
  pattern = pattern.substr(apiBase.size());
  const bool prefix = !pattern.empty() && pattern.back() == '*';
  if (prefix) pattern.pop_back();
  std::vector<std::string> parts;
  for (std::size_t at = 1; at <= pattern.size();) {
    const std::size_t slash = std::min(pattern.find('/', at), pattern.size());
    parts.push_back(pattern.substr(at, slash - at));
    at = slash + 1;
  }
  // A prefix ends in a part that a segment must begin with ("" after a slash).
  const std::vector<std::string>& segments = route.segments;
  // A path the client completes elsewhere meets every route that begins as it does.
  if (route.openEnd) {
    if (parts.size() < route.segments.size() && !prefix) return false;
    for (std::size_t i = 0; i < route.segments.size() && i < parts.size(); ++i) {
      const std::string& segment = route.segments[i];
      const bool last = prefix && i + 1 == parts.size();
      if (!(segment == "{}" || parts[i] == "{}" || segment == parts[i] ||
            (last && segment.starts_with(parts[i]))))
        return false;
    }
    return true;
  }
  const std::size_t whole = prefix ? parts.size() - 1 : parts.size();
  if (segments.size() < whole || (!prefix && !route.openEnd && segments.size() != parts.size())) return false;
  const auto fits = [](const std::string& segment, const std::string& part) {
    return segment == "{}" || part == "{}" || segment == part;
  };
  for (std::size_t i = 0; i < whole && i < segments.size(); ++i)
    if (!fits(segments[i], parts[i])) return false;
  if (prefix) {
    if (segments.size() <= whole) return route.openEnd || parts.back().empty();
    const std::string& segment = segments[whole];
    return segment == "{}" || segment.starts_with(parts.back());
  }
  return true;
}

}  // namespace quorvel::test
