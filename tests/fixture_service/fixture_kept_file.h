#pragma once

// What the demo's stores keep across restarts of the demo service. Given a
// state folder (QUORVEL_DEMO_STATE_DIR), each store that keeps anything
// holds one JSON file in it, writes what it holds there whole after each
// change and reads it back when the service starts; without one the service
// starts from its script every time, as the tests want.
//
// A folder holding a file that cannot be read (cut short, edited by hand) is
// moved aside whole, and the demo starts from its script: the stores' files
// name each other's ids (a folder tree and the papers filed in it), so one
// store's file read without the others' would make a world that never was.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

namespace quorvel::test {

// The state folder named by the environment, made when absent, after every
// JSON file in it was read; empty when none is named. What is wrong with it
// is said on `log`.
inline std::string keptStateDir(std::ostream& log = std::cerr) {
  const char* named = std::getenv("QUORVEL_DEMO_STATE_DIR");
  if (!named || !*named) return {};
  const std::filesystem::path dir(named);
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    log << "demo state: cannot make " << dir.string() << " (" << error.message()
        << "); nothing made in the demo is kept this time\n";
    return {};
  }
  std::string unreadable;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const nlohmann::json kept = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
    if (!kept.is_object()) {
      unreadable = entry.path().filename().string();
      break;
    }
  }
  if (error) {
    log << "demo state: cannot read " << dir.string() << " (" << error.message()
        << "); nothing made in the demo is kept this time\n";
    return {};
  }
  if (unreadable.empty()) return dir.string();
  const std::filesystem::path aside = dir.string() + ".unreadable";
  std::filesystem::remove_all(aside, error);
  std::filesystem::rename(dir, aside, error);
  if (!error) std::filesystem::create_directories(dir, error);
  if (error) {
    log << "demo state: " << unreadable << " in " << dir.string()
        << " cannot be read and the folder cannot be moved aside (" << error.message()
        << "); the demo starts from its script and keeps nothing this time\n";
    return {};
  }
  log << "demo state: " << unreadable << " in " << dir.string()
      << " cannot be read; the demo starts from its script, and what was kept is in " << aside.string()
      << "\n";
  return dir.string();
}

// The file named `name` in the state folder `dir`; empty when there is none.
inline std::string keptFileIn(const std::string& dir, const std::string& name) {
  return dir.empty() ? std::string() : (std::filesystem::path(dir) / name).string();
}

// What `file` holds; null when it is absent (a store not written yet) or
// not JSON.
inline nlohmann::json readKeptFile(const std::string& file) {
  std::ifstream in(file);
  return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
}

// Reads `file` into its store by `restore`, which takes its fields or
// throws before it changes anything: a file of the wrong shape leaves the
// store as its script made it, as `log` says. False when it was not read.
inline bool restoreKeptFile(const std::string& file,
                            const std::function<void(const nlohmann::json&)>& restore,
                            std::ostream& log = std::cerr) {
  if (file.empty()) return false;
  const nlohmann::json kept = readKeptFile(file);
  if (kept.is_null()) return false;
  try {
    if (!kept.is_object()) throw std::invalid_argument("not a JSON object");
    restore(kept);
    return true;
  } catch (const std::exception& error) {
    log << "demo state: " << file << " cannot be read (" << error.what()
        << "); its store starts from the script\n";
    return false;
  }
}

// Writes `kept` to `file` whole: written beside it, then put in its place,
// so a write cut short leaves the last one.
inline void writeKeptFile(const std::string& file, const nlohmann::json& kept,
                          std::ostream& log = std::cerr) {
  if (file.empty()) return;
  const std::string written = file + ".new";
  {
    std::ofstream out(written, std::ios::trunc);
    out << kept.dump();
    out.flush();
    if (!out) {
      log << "demo state: cannot write " << file << "; the last change is not kept\n";
      return;
    }
  }
  std::error_code error;
  std::filesystem::rename(written, file, error);
  if (error) log << "demo state: cannot write " << file << " (" << error.message() << ")\n";
}

// The bytes of a file kept beside the stores' files; empty when absent.
inline std::string readKeptBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
            : std::string();
}

}  // namespace quorvel::test
