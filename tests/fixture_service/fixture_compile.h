#pragma once

// Compiles a writing's files to PDF for real, the way the service does: the
// files are laid out in a fresh temporary folder, LaTeX runs through latexmk
// and pdflatex, Typst through the typst program, under a time limit, and the
// compiler's log becomes the compile's diagnostics.
//
// Nothing a writing holds can run a program: pdflatex runs without shell
// escape and may open no file outside the folder, latexmk reads no rc file
// (a ".latexmkrc" among the files would be Perl it runs), Typst sees only
// the folder as its root and imports no package (they would be downloaded).

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::test {

// What one compile is given: the writing's files as they are now.
struct CompileInput {
  std::string format;    // "latex" or "typst"
  std::string mainPath;  // the main file's path inside the writing
  // Every file by its path inside the writing, with its bytes.
  std::vector<std::pair<std::string, std::string>> files;
};

// Where the compilers are and how long one compile may run.
struct CompilerSetup {
  std::string latexmk = "latexmk";  // a name looked up on PATH, or a path
  std::string typst;                // empty: no Typst compiler here
  std::chrono::milliseconds timeLimit{60'000};

  // The compilers this machine has: latexmk on PATH, and the Typst program
  // that scripts/setup installs beside the fixture service (else one on PATH).
  static CompilerSetup installed();
};

// What one compile made.
struct CompileOutcome {
  bool succeeded = false;
  std::string pdf;    // the PDF when it succeeded
  std::string log;    // the compiler's log, its end when long
  std::string error;  // why it failed, with no closing full stop; empty when it succeeded
  nlohmann::json diagnostics = nlohmann::json::array();  // {file, line, severity, message, hint}
  std::optional<int> pageCount;
  std::chrono::milliseconds duration{0};
};

// Compiles `input`. `stop` set from another thread ends a running compile at
// once (the compile fails); it is read while the compiler runs.
CompileOutcome compileWriting(const CompileInput& input, const CompilerSetup& setup,
                              const std::atomic<bool>* stop = nullptr);

// Runs compiles one after another on a thread of its own, so that the request
// that asks for one is answered at once (the compile queued) while it runs.
// Destroying the queue stops the running compile and drops the queued ones.
class CompileQueue {
 public:
  // A job reads `stop`, which is set when the queue goes away.
  using Job = std::function<void(const std::atomic<bool>& stop)>;

  CompileQueue();
  ~CompileQueue();
  CompileQueue(const CompileQueue&) = delete;
  CompileQueue& operator=(const CompileQueue&) = delete;

  void push(Job job);

 private:
  void work();

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Job> _jobs;
  std::atomic<bool> _stop{false};
  std::thread _worker;
};

// The diagnostics of a pdflatex log (the form `-file-line-error` writes, with
// lines not wrapped), each naming a file only when it is one of `paths` (the
// writing's own). Errors, warnings with their input line, and over- and
// underfull boxes ("box").
nlohmann::json latexDiagnostics(const std::string& log, const std::set<std::string>& paths);

// The diagnostics of Typst's short diagnostic form ("file:line:col: error:
// message", with "hint:" lines after).
nlohmann::json typstDiagnostics(const std::string& output);

// Whether a path inside a writing can be laid out in a folder: relative,
// with no empty, "." or ".." segment.
bool isPlainRelativePath(const std::string& path);

}  // namespace quorvel::test
