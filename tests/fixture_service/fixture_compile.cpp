/*
 * Compiles a LaTeX or Typst writing to PDF by running the installed compiler in a temporary
 * folder, and turns the compiler's log into JSON diagnostics. compileWriting checks the input,
 * lays the files out, hands over to compileLatex or compileTypst, then merges and sorts what they
 * report. Both start the compiler through run, which enforces the time limit and the stop flag,
 * and both read the log and the PDF back into memory before the folder is removed. CompileQueue
 * stands apart from this: its one worker thread takes pushed jobs in turn and passes each the
 * queue's stop flag.
 */
#include "fixture_compile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace quorvel::test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The end of a long log is where the compiler stopped.
constexpr std::size_t keptLogBytes = 64 * 1024;

// A file, line or hint that is not known leaves its key out altogether rather than storing null.
// firstError and the hint joining in typstDiagnostics test with contains(), so they depend on
// that.
json diagnostic(std::optional<std::string> file, std::optional<int> line, const std::string& severity,
                std::string message, std::optional<std::string> hint = std::nullopt) {
  json out{{"severity", severity}, {"message", std::move(message)}};
  if (file) out["file"] = *file;
  if (line) out["line"] = *line;
  if (hint) out["hint"] = *hint;
  return out;
}

// The unsigned char parameter matters: isspace is undefined for negative values, which plain char
// gives for non-ASCII bytes. A text of nothing but spaces comes back empty.
std::string trimmed(std::string text) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  return text;
}

// A line number from a log; a number too large for one is none (a log holds
// whatever a document prints into it).
std::optional<int> number(const std::string& digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Blank lines are kept, so an index plus one is the line number in the text, as packageImports
// needs. A carriage return before the newline is dropped, and a final newline adds no extra line:
// "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// A file that is missing or cannot be opened reads as an empty string, not as an error. The
// callers lean on this: an empty log makes compileLatex fall back to latexmk's output, and an
// empty PDF fails the "%PDF" test.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the log that is handed back is cut. The diagnostics are read from the whole log before
// this, so an early warning is still reported after its text is gone. A log of 70000 bytes loses
// its first 4464.
std::string tailOf(std::string text) {
  if (text.size() > keptLogBytes) text.erase(0, text.size() - keptLogBytes);
  return text;
}

// A path the log names, as the writing names it: "./chapters/a.tex" is
// "chapters/a.tex"; one outside the folder (a package's) is none.
std::optional<std::string> writingPath(std::string named, const std::set<std::string>& paths) {
  while (named.starts_with("./")) named.erase(0, 2);
  if (paths.contains(named)) return named;
  // TeX names an \input file without its extension as it was written.
  if (paths.contains(named + ".tex")) return named + ".tex";
  return std::nullopt;
}

// Follows the files TeX opens and closes: "(./a.tex" opens one, ")" closes
// the last. Parentheses that open no file are kept too, so they pair up.
class FileStack {
 public:
  // One stack has to see the log's lines in order, since a file opened on one line is often closed
  // many lines later. After "(./main.tex (./a.tex" the current file is "./a.tex", and the next ")"
  // makes it "./main.tex" again. A ")" with nothing open is ignored.
  void follow(const std::string& line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (line[at] == ')') {
        if (!_open.empty()) _open.pop_back();
      } else if (line[at] == '(') {
        std::size_t end = at + 1;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) &&
               line[end] != ')' && line[end] != '(')
          ++end;
        const std::string name = line.substr(at + 1, end - at - 1);
        // A name counts as a file when it starts with "./" or "/" or has a dot after its first
        // character. So "(main.tex" is pushed by name, while "(see" and "(.5pt" are pushed as
        // empty strings that only wait for their ")".
        const bool file = name.starts_with("./") || name.starts_with("/") ||
                          (name.find('.') != std::string::npos && name.find('.') > 0);
        _open.push_back(file ? name : std::string());
        // The loop's own increment then lands on the character that ended the name, so a ")" or
        // "(" right after it is still handled.
        at = end - 1;
      }
    }
  }
  // The innermost file open now; empty when none.
  [[nodiscard]] std::string current() const {
    // Empty entries are plain parentheses inside a file, so the search goes past them to the file
    // around them.
    for (auto it = _open.rbegin(); it != _open.rend(); ++it)
      if (!it->empty()) return *it;
    return {};
  }

 private:
  std::vector<std::string> _open;
};

// The command TeX did not know, from the context line "l.5 The rate \foo".
std::optional<std::string> undefinedCommand(const std::string& context) {
  // TeX breaks its context line just after the command it stopped at, so the last backslash is the
  // one that matters: "The \emph{rate} \foo" gives "\foo". A backslash followed by no letter gives
  // nothing, and the error then goes without a hint.
  const auto slash = context.rfind('\\');
  if (slash == std::string::npos) return std::nullopt;
  std::size_t end = slash + 1;
  while (end < context.size() && std::isalpha(static_cast<unsigned char>(context[end]))) ++end;
  if (end == slash + 1) return std::nullopt;
  return context.substr(slash, end - slash);
}

// BibTeX's errors in its own log ("...---line 5 of file references.bib").
json bibtexDiagnostics(const std::string& blg, const std::set<std::string>& paths) {
  static const std::regex located(R"(^(.*)---line (\d+) of file (.*)$)");
  json out = json::array();
  std::smatch match;
  for (const std::string& line : linesOf(blg)) {
    if (!std::regex_match(line, match, located)) continue;
    std::string file = trimmed(match[3].str());
    const auto known = writingPath(file, paths);
    out.push_back(diagnostic(known ? known : std::optional<std::string>(file), number(match[2].str()),
                             "error", trimmed(match[1].str())));
  }
  return out;
}

// The Typst packages a file imports: they would be downloaded, which a
// compile here never does.
json packageImports(const CompileInput& input) {
  // Matches a quoted package name such as "@preview/name:..." with its quotes, which then appear
  // in the message as written. At most one import is reported for each line, and only files ending
  // in ".typ" are searched.
  static const std::regex package(R"RE("@[A-Za-z0-9_-]+/[A-Za-z0-9_-]+:[^"]*")RE");
  json out = json::array();
  for (const auto& [path, bytes] : input.files) {
    if (!path.ends_with(".typ")) continue;
    const auto lines = linesOf(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::smatch match;
      if (std::regex_search(lines[i], match, package))
        out.push_back(diagnostic(path, static_cast<int>(i) + 1, "error",
                                 "The package " + match.str() + " cannot be downloaded here.",
                                 "Add the package's files to the writing and import them by path."));
    }
  }
  return out;
}

// The program's path: as given when it names a folder, else found on PATH.
std::optional<std::string> programPath(const std::string& program) {
  // An empty name means no such compiler is set up, which compileTypst reports as not installed.
  // The search is done here because execve, unlike a shell, does not look through PATH.
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos)
    return ::access(program.c_str(), X_OK) == 0 ? std::optional<std::string>(program) : std::nullopt;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The defaults describe a run that never got going: when fork fails this is returned as it is, and
// the exit code of -1 makes the callers treat it as a failed compile. When timedOut or stopped is
// set the exit code stays -1 too.
struct RunResult {
  bool timedOut = false;
  bool stopped = false;
  int exitCode = -1;
};

// Runs `argv` (its first element a full path) in `dir` with the environment
// and these variables laid over it, its output into `output`, in a process
// group of its own that is killed whole at the time limit or a stop.
RunResult run(const fs::path& dir, const std::vector<std::string>& argv,
              const std::vector<std::pair<std::string, std::string>>& variables, const fs::path& output,
              std::chrono::milliseconds limit, const std::atomic<bool>* stop) {
  // Everything the child needs is made before fork: between fork and exec
  // a threaded program may only make async-signal-safe calls.
  std::vector<std::string> environment;
  for (char** each = environ; each && *each; ++each) {
    const std::string entry = *each;
    const std::string name = entry.substr(0, entry.find('='));
    // An inherited variable that is about to be replaced is left out first, so the child never
    // sees two entries of one name, where which of them wins would depend on the program reading
    // them.
    if (std::none_of(variables.begin(), variables.end(), [&](const auto& v) { return v.first == name; }))
      environment.push_back(entry);
  }
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // These pointers, like those in args, point into the strings themselves. The environment list
  // must therefore be complete before they are taken, and neither list may change until after the
  // fork, because a growing vector moves its strings.
  std::vector<char*> env;
  for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  // The paths are turned into strings here because doing so allocates, which the child may not do
  // after the fork.
  const std::string dirText = dir.string();
  const std::string outputText = output.string();

  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::setpgid(0, 0);
    // The log is opened by its path before the change of directory, and standard input is
    // /dev/null, so a compiler that asks a question reads end of file instead of waiting. Exit
    // code 126 means this setup failed and 127 that the program could not be started.
    const int out = ::open(outputText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || ::chdir(dirText.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // The service's sockets stay with the service.
    ::close_range(3, ~0U, 0);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  ::setpgid(child, child);
  // Parent and child both set the process group, since either may run first after the fork.
  // Whichever is first, the group exists before the parent could signal it with kill(-child).
  RunResult result;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    // Polling without blocking lets one loop watch the child, the deadline and the stop flag, with
    // a delay of about 10 ms in noticing any of them. A child that has already ended is taken as
    // finished even if the deadline has just passed.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return result;
    result.timedOut = Clock::now() >= deadline;
    result.stopped = stop && stop->load();
    if (result.timedOut || result.stopped) {
      ::kill(-child, SIGKILL);
      // The killed child is still waited for, or it would stay behind as a zombie. The empty loop
      // only repeats a wait that a signal interrupted.
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Whatever the compiler left running in its group ends with it.
  ::kill(-child, SIGKILL);
  // A compiler that died from a signal has no exit code and gets -1, so a test against zero covers
  // crashes as well as ordinary failures.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A fresh folder under the system's temporary folder, removed with this.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    // mkdtemp writes the chosen name over the X's in this string, so it has to be a modifiable
    // buffer, and the path is taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "quorvel-compile-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a compile folder");
    _path = pattern;
  }
  ~TemporaryFolder() {
    // The error code keeps remove_all from throwing out of the destructor, so a folder that cannot
    // be removed is left behind quietly.
    std::error_code ignored;
    fs::remove_all(_path, ignored);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  [[nodiscard]] const fs::path& path() const { return _path; }

 private:
  fs::path _path;
};

// A main file's path that goes on a command line as it is: latexmk hands it
// to a shell, so only letters, digits and "._-/" pass.
bool isCommandSafe(const std::string& path) {
  // A leading "-" is refused because latexmk would read the name as an option. So
  // "parts/main-2.tex" passes, while "-main.tex", "../main.tex" and "my main.tex" do not.
  if (!isPlainRelativePath(path) || path.starts_with("-")) return false;
  return std::all_of(path.begin(), path.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '/';
  });
}

// A failed compile's reason ends without a full stop: the client puts its
// own after it ("The compile failed: ... .").
CompileOutcome failed(std::string error, json diagnostics = json::array(), std::string log = {}) {
  CompileOutcome outcome;
  while (!error.empty() && error.back() == '.') error.pop_back();
  outcome.error = std::move(error);
  outcome.diagnostics = std::move(diagnostics);
  outcome.log = tailOf(std::move(log));
  return outcome;
}

// Whole seconds are written without a fraction: 30000 ms gives "30 s" and 1500 ms gives "1.5 s".
std::string seconds(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
  std::ostringstream out;
  out << static_cast<double>(count) / 1000.0 << " s";
  return out.str();
}

// Why a compile that made no PDF failed: the first error the log gives,
// where it was.
std::string firstError(const std::string& compiler, const json& diagnostics, const std::string& otherwise) {
  for (const json& each : diagnostics) {
    if (each.value("severity", std::string()) != "error") continue;
    std::string where;
    if (each.contains("file")) where = " in " + each.at("file").get<std::string>();
    if (each.contains("line")) where += (where.empty() ? " at line " : ", line ") + each.at("line").dump();
    return compiler + " stopped at an error" + where + ": " + each.value("message", std::string());
  }
  return otherwise;
}

int countPages(const std::string& pdf) {
  int pages = 0;
  static const std::string page = "/Type /Page";
  for (std::size_t at = pdf.find(page); at != std::string::npos; at = pdf.find(page, at + page.size())) {
    // The character after the match tells a page from the page tree: "/Type /Pages" goes on with a
    // letter and is not counted. The result is 0 when the text does not occur, and compileTypst
    // then leaves the page count unset.
    const std::size_t next = at + page.size();
    if (next >= pdf.size() || !std::isalpha(static_cast<unsigned char>(pdf[next]))) ++pages;
  }
  return pages;
}

CompileOutcome compileLatex(const fs::path& root, const CompileInput& input, const CompilerSetup& setup,
                            const std::set<std::string>& paths, const std::atomic<bool>* stop) {
  const auto latexmk = programPath(setup.latexmk);
  if (!latexmk) return failed("pdfLaTeX is not installed on this service (latexmk was not found).");
  // In nonstop mode with -halt-on-error, pdflatex never waits for an answer and ends at the first
  // error. The -file-line-error option makes it write "file:line: message", the form
  // latexDiagnostics reads first. latexmk replaces %O with its options and %S with the source
  // file.
  const std::vector<std::string> argv{
      *latexmk,
      // No rc file: one among the writing's files would be Perl that runs.
      "-norc", "-pdf",
      "-pdflatex=pdflatex -no-shell-escape -interaction=nonstopmode -halt-on-error -file-line-error %O %S",
      input.mainPath};
  const std::vector<std::pair<std::string, std::string>> variables{
      // One message a line, whatever its length, so that lines can be read.
      {"max_print_line", "100000"},
      {"error_line", "254"},
      {"half_error_line", "238"},
      // TeX opens and writes no file outside the folder, nor a dot file.
      {"openin_any", "p"},
      {"openout_any", "p"},
      {"shell_escape", "f"},
  };
  // The output goes beside the writing's folder, not into it, so it cannot overwrite one of the
  // writing's files and is still removed with the temporary folder.
  const fs::path output = root.parent_path() / "latexmk.out";
  const RunResult ran = run(root, argv, variables, output, setup.timeLimit, stop);
  // pdflatex writes its results into the folder it runs in under the main file's bare name, so
  // "parts/main.tex" leaves main.log and main.pdf directly in root.
  const std::string stem = fs::path(input.mainPath).stem().string();
  std::string log = readAll(root / (stem + ".log"));
  if (log.empty()) log = readAll(output);
  if (ran.timedOut)
    return failed("The compile took longer than " + seconds(setup.timeLimit) + " and was stopped.",
                  latexDiagnostics(log, paths), log);
  if (ran.stopped) return failed("The compile was stopped.", json::array(), log);

  json diagnostics = latexDiagnostics(log, paths);
  const std::string pdf = readAll(root / (stem + ".pdf"));
  // Both tests are needed. A PDF can lie there after a failed run, for instance one that came with
  // the writing's files, and an exit code of zero alone does not show that a PDF can be read.
  if (ran.exitCode != 0 || !pdf.starts_with("%PDF")) {
    for (json& each : bibtexDiagnostics(readAll(root / (stem + ".blg")), paths))
      diagnostics.push_back(std::move(each));
    std::string summary = "The compile made no PDF.";
    const std::string said = readAll(output);
    // The line after latexmk's summary heading is added to the fallback reason. It is shown only
    // when the logs gave no error that firstError could use.
    const auto collected = said.find("Collected error summary");
    if (collected != std::string::npos) {
      const auto lines = linesOf(said.substr(collected));
      if (lines.size() > 1) summary += " " + trimmed(lines[1]);
    }
    // The reason is worked out in a statement of its own because the next one moves the
    // diagnostics away. Within a single call the move could come first and leave firstError an
    // empty list.
    std::string error = firstError("LaTeX", diagnostics, summary);
    return failed(std::move(error), std::move(diagnostics), log);
  }
  CompileOutcome outcome;
  outcome.succeeded = true;
  outcome.pdf = pdf;
  outcome.diagnostics = std::move(diagnostics);
  outcome.log = tailOf(std::move(log));
  // For example "Output written on main.pdf (3 pages, ..." gives 3. The line comes near the end of
  // the log, so it can be looked for in the shortened text.
  static const std::regex written(R"(Output written on .* \((\d+) pages?,)");
  std::smatch match;
  if (std::regex_search(outcome.log, match, written)) outcome.pageCount = number(match[1].str());
  return outcome;
}

CompileOutcome compileTypst(const fs::path& root, const CompileInput& input, const CompilerSetup& setup,
                            const std::atomic<bool>* stop) {
  // Imports are checked before the compiler is even looked for, so a writing that needs a package
  // is refused with the file and line of the import, and no process is started.
  json packages = packageImports(input);
  if (!packages.empty()) {
    std::string error = firstError("Typst", packages, "The writing imports a package.");
    return failed(std::move(error), std::move(packages));
  }
  const auto typst = programPath(setup.typst);
  if (!typst) return failed("The Typst compiler is not installed on this service.");
  const fs::path pdfPath = root.parent_path() / "compiled.pdf";
  // The "--" ends the options, so the main path can only be read as a file. The short format puts
  // each message on one line as "file:line:column: severity: message", which typstDiagnostics
  // depends on.
  const std::vector<std::string> argv{
      *typst,  "compile", "--root",       root.string(),   "--diagnostic-format",
      "short", "--",      input.mainPath, pdfPath.string()};
  const fs::path output = root.parent_path() / "typst.out";
  // NO_COLOR keeps escape codes out of the output. They would stand in front of the file names and
  // severities that the patterns expect at the start of a line.
  const RunResult ran = run(root, argv, {{"NO_COLOR", "1"}}, output, setup.timeLimit, stop);
  const std::string log = readAll(output);
  if (ran.timedOut)
    return failed("The compile took longer than " + seconds(setup.timeLimit) + " and was stopped.",
                  typstDiagnostics(log), log);
  if (ran.stopped) return failed("The compile was stopped.", json::array(), log);
  json diagnostics = typstDiagnostics(log);
  const std::string pdf = readAll(pdfPath);
  if (ran.exitCode != 0 || !pdf.starts_with("%PDF")) {
    std::string error = firstError("Typst", diagnostics, "The compile made no PDF.");
    return failed(std::move(error), std::move(diagnostics), log);
  }
  CompileOutcome outcome;
  outcome.succeeded = true;
  outcome.pdf = pdf;
  outcome.diagnostics = std::move(diagnostics);
  outcome.log = tailOf(log);
  if (const int pages = countPages(pdf); pages > 0) outcome.pageCount = pages;
  return outcome;
}

}  // namespace

CompilerSetup CompilerSetup::installed() {
  CompilerSetup setup;
#ifdef QUORVEL_TYPST_PROGRAM
  // A program path fixed at build time is taken if it can be executed here. Otherwise the name
  // "typst" is set only when PATH leads to it.
  if (::access(QUORVEL_TYPST_PROGRAM, X_OK) == 0) setup.typst = QUORVEL_TYPST_PROGRAM;
#endif
  if (setup.typst.empty() && programPath("typst")) setup.typst = "typst";
  return setup;
}

// The thread enters work() at once, so the mutex, the condition, the job list and the stop flag
// must already be constructed. Members are built in the order they are declared, which means
// _worker has to come after them.
CompileQueue::CompileQueue() : _worker([this] { work(); }) {}

CompileQueue::~CompileQueue() {
  {
    // Jobs still waiting are dropped without being run, while the one running is told to stop
    // through the flag and then waited for. Setting the flag under the lock keeps the worker from
    // missing the wake-up between testing its condition and going to sleep.
    std::lock_guard lock(_mutex);
    _stop = true;
    _jobs.clear();
  }
  _wake.notify_all();
  _worker.join();
}

void CompileQueue::push(Job job) {
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void CompileQueue::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
      if (_stop) return;
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    // The job runs without the lock, so push does not wait for a compile to end. It must let no
    // exception out, because one that leaves a thread's function ends the whole process.
    job(_stop);
  }
}

bool isPlainRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos)
    return false;
  std::istringstream segments(path);
  // This refuses "a//b", "./a" and "a/../b", so joining the path to a folder cannot lead out of it
  // by name.
  for (std::string segment; std::getline(segments, segment, '/');)
    if (segment.empty() || segment == "." || segment == "..") return false;
  // getline gives no empty segment after a final slash, so "a/" passes the loop and has to be
  // refused here.
  return !path.ends_with("/");
}

// Each line is tried as an error with its file, an error starting with "! ", a warning and a box,
// in that order. Only a line that is none of these goes to the file stack, so parentheses inside a
// message cannot upset it.
json latexDiagnostics(const std::string& log, const std::set<std::string>& paths) {
  static const std::regex located(R"(^(\S.*?):(\d+): (.*)$)");
  static const std::regex warning(R"(^(LaTeX|Package|Class)(?: (\S+))?(?: \S+)? Warning: (.*)$)");
  static const std::regex inputLine(R"(\s*on input line (\d+)\.?$)");
  static const std::regex box(
      R"(^((?:Overfull|Underfull) \\[hv]box \([^)]*\)).*?(?:lines? (\d+))?(?:--\d+)?$)");
  // A line means something only in one of the writing's files: one in a
  // package's file is left out with it.
  const auto placed = [](std::optional<std::string> file, std::optional<int> line,
                         const std::string& severity, std::string message,
                         std::optional<std::string> hint = std::nullopt) {
    return diagnostic(file, file ? line : std::nullopt, severity, std::move(message), std::move(hint));
  };
  json out = json::array();
  FileStack stack;
  const auto lines = linesOf(log);
  // TeX adds "Emergency stop." after the error that caused it. It is skipped once an error has
  // been seen, but kept when it is the only one, so the failure still has a reason.
  bool sawError = false;
  // Looks at no more than 12 lines after an error for TeX's "l.5 ..." line, and returns its number
  // and text. The limit keeps an error without such a line from taking one that belongs to a much
  // later error.
  const auto contextLine = [&](std::size_t from) -> std::pair<std::optional<int>, std::string> {
    static const std::regex context(R"(^l\.(\d+) ?(.*)$)");
    std::smatch match;
    for (std::size_t i = from; i < lines.size() && i < from + 12; ++i)
      if (std::regex_match(lines[i], match, context)) return {number(match[1].str()), match[2].str()};
    return {std::nullopt, {}};
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::smatch match;
    // Ordinary text can have this shape too: "Time 10:30: start" would give a file called "Time
    // 10". The name must therefore start like a path or be one of the writing's files.
    if (std::regex_match(line, match, located) &&
        (match[1].str().starts_with("./") || match[1].str().starts_with("/") ||
         writingPath(match[1].str(), paths))) {
      const std::string message = trimmed(match[3].str());
      // The closing line of a run that stopped repeats where, not what.
      if (message.starts_with("==>") || (sawError && message == "Emergency stop.")) continue;
      sawError = true;
      std::optional<std::string> hint;
      if (message == "Undefined control sequence.")
        if (const auto command = undefinedCommand(contextLine(i + 1).second))
          hint = "Check the spelling of " + *command + ", or load the package that defines it.";
      out.push_back(
          placed(writingPath(match[1].str(), paths), number(match[2].str()), "error", message, hint));
      continue;
    }
    if (line.starts_with("! ")) {
      const std::string message = trimmed(line.substr(2));
      if (sawError && message == "Emergency stop.") continue;
      sawError = true;
      // This form names no file, so the file comes from the stack and the line from the context
      // that follows.
      const auto [at, context] = contextLine(i + 1);
      out.push_back(placed(writingPath(stack.current(), paths), at, "error", message));
      continue;
    }
    if (std::regex_match(line, match, warning)) {
      std::string message = match[3].str();
      // A package continues its warning on lines that start "(name)".
      const std::string tag = "(" + (match[2].matched ? match[2].str() : std::string("LaTeX")) + ")";
      // For "Package hyperref Warning: ..." the following lines that start with "(hyperref)" are
      // joined on, without the tag. The index moves past them, so they are neither read again nor
      // taken for opened files.
      while (i + 1 < lines.size() && lines[i + 1].starts_with("(") &&
             (lines[i + 1].starts_with(tag) || lines[i + 1].starts_with("(Font)"))) {
        message += " " + trimmed(lines[i + 1].substr(lines[i + 1].find(')') + 1));
        ++i;
      }
      std::optional<int> at;
      std::smatch where;
      if (std::regex_search(message, where, inputLine)) {
        at = number(where[1].str());
        message = message.substr(0, static_cast<std::size_t>(where.position(0)));
      }
      message = trimmed(message);
      if (!message.empty() && message.back() == '.' && at) message.pop_back();
      out.push_back(placed(at ? writingPath(stack.current(), paths) : std::nullopt, at, "warning", message));
      continue;
    }
    if (std::regex_match(line, match, box)) {
      std::optional<int> at;
      if (match[2].matched) at = number(match[2].str());
      out.push_back(
          placed(at ? writingPath(stack.current(), paths) : std::nullopt, at, "box", match[1].str()));
      // A box's line goes on with the material it held, parentheses and all.
      continue;
    }
    stack.follow(line);
  }
  return out;
}

json typstDiagnostics(const std::string& output) {
  static const std::regex located(R"(^(.+?):(\d+):(\d+): (error|warning): (.*)$)");
  static const std::regex unlocated(R"(^(error|warning): (.*)$)");
  static const std::regex hint(R"(^(?:.+?:\d+:\d+: )?hint: (.*)$)");
  json out = json::array();
  std::smatch match;
  for (const std::string& line : linesOf(output)) {
    if (std::regex_match(line, match, located)) {
      std::string file = match[1].str();
      while (file.starts_with("./")) file.erase(0, 2);
      out.push_back(diagnostic(file, number(match[2].str()), match[4].str(), trimmed(match[5].str())));
    } else if (std::regex_match(line, match, hint) && !out.empty()) {
      json& last = out.back();
      last["hint"] = last.contains("hint") ? last["hint"].get<std::string>() + " " + trimmed(match[1].str())
                                           : trimmed(match[1].str());
    } else if (std::regex_match(line, match, unlocated)) {
      out.push_back(diagnostic(std::nullopt, std::nullopt, match[1].str(), trimmed(match[2].str())));
    }
  }
  return out;
}

CompileOutcome compileWriting(const CompileInput& input, const CompilerSetup& setup,
                              const std::atomic<bool>* stop) {
  const auto started = Clock::now();
  // Every way out goes through this, so refused and failed compiles carry a duration as well.
  const auto finish = [&](CompileOutcome outcome) {
    outcome.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return outcome;
  };
  if (input.format != "latex" && input.format != "typst")
    return finish(failed("Only LaTeX and Typst writings are compiled."));
  std::set<std::string> paths;
  for (const auto& [path, bytes] : input.files) paths.insert(path);
  if (!paths.contains(input.mainPath)) return finish(failed("The writing has no main file to compile."));
  if (!isCommandSafe(input.mainPath))
    return finish(failed("The main file's name " + input.mainPath +
                         " cannot be compiled: use letters, digits, \".\", \"_\", \"-\" and \"/\"."));

  // The folder lives until this function returns, and the outcome holds the PDF and log as bytes,
  // so nothing in it refers to a file that is about to go.
  TemporaryFolder folder;
  const fs::path root = folder.path() / "writing";
  fs::create_directories(root);
  json skipped = json::array();
  for (const auto& [path, bytes] : input.files) {
    // A path that climbs out of the folder (or names none) is left out.
    if (!isPlainRelativePath(path)) {
      skipped.push_back(
          diagnostic(path, std::nullopt, "warning", "This file's path cannot be laid out; it was left out."));
      continue;
    }
    const fs::path target = root / path;
    // An error here is not looked at, because opening the file below then fails and the file is
    // reported as not laid out. The compile goes on without it.
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary);
    out << bytes;
    if (!out)
      skipped.push_back(diagnostic(path, std::nullopt, "warning", "This file could not be laid out."));
  }
  CompileOutcome outcome = input.format == "latex" ? compileLatex(root, input, setup, paths, stop)
                                                   : compileTypst(root, input, setup, stop);
  for (json& each : skipped) outcome.diagnostics.push_back(std::move(each));
  // Errors first, then warnings, then boxes, each in the log's order: the
  // editor shows the first few of a file, and the error is what stopped it.
  const auto rank = [](const json& each) {
    const std::string severity = each.value("severity", std::string());
    return severity == "error" ? 0 : severity == "box" ? 2 : 1;
  };
  const auto before = [&rank](const json& a, const json& b) { return rank(a) < rank(b); };
  // The sort has to be stable, since rank gives all errors the same value and only their existing
  // order keeps them as the log had them. The warnings about files left out were added last, so
  // they follow the compiler's own warnings.
  std::stable_sort(outcome.diagnostics.begin(), outcome.diagnostics.end(), before);
  return finish(std::move(outcome));
}

}  // namespace quorvel::test
