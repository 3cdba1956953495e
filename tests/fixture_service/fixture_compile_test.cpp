/*
 * Checks the compile code at three levels: the log parsers on fixed text, compileWriting on tiny
 * writings, and the compile routes of FixtureWritings through hand-built requests. Tests that need
 * a real compiler skip themselves where it is absent; the parser tests and those that give
 * CompilerSetup a false path run without one. Diagnostics are often compared as whole JSON
 * objects, so an extra or absent key fails like a wrong value. In the route tests the writing's
 * text sits in fixture strings that sources read on demand: a test changes a string, posts a
 * compile, polls until it ends, then looks at the result.
 */
#include "fixture_compile.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "fixture_writings.h"

namespace quorvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Walks PATH entry by entry and asks whether this process may execute the program there. An unset
// PATH counts as one empty entry, so only "/program" is tried. The name must be a bare one, since
// it is appended to each folder.
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // The bound is inclusive so that a last entry, even an empty one, is still tried. For "/a:/b"
  // (size 5), `at` goes 0, 3, 6: the min turns the missing second colon into end 5, and 6 ends the
  // loop.
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    if (::access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// This has to stand in the test body itself: GTEST_SKIP returns from the function it is written
// in, so inside a helper it would leave only the helper and the test would go on.
#define SKIP_WITHOUT_LATEX()                     \
  if (!onPath("latexmk") || !onPath("pdflatex")) \
  GTEST_SKIP() << "latexmk and pdflatex are not installed (scripts/setup installs them)"

// Asks installed() and not PATH, because the Typst program may lie beside the fixture service
// without being on PATH.
#define SKIP_WITHOUT_TYPST()                    \
  if (CompilerSetup::installed().typst.empty()) \
  GTEST_SKIP() << "no Typst compiler (scripts/setup installs it)"

// Gives the first entry with this file and line, or null. An entry lacking either key reads as ""
// or 0 and so does not throw. The pointer leads into `diagnostics`, which must outlive it; a
// temporary array would leave it dangling.
const json* diagnosticAt(const json& diagnostics, const std::string& file, int line) {
  for (const json& each : diagnostics)
    if (each.value("file", std::string()) == file && each.value("line", 0) == line) return &each;
  return nullptr;
}

// ---- Reading the compilers' logs (no compiler needed) ----

// A pdflatex log as `-file-line-error` writes it unwrapped: files open and
// close in parentheses, packages go on with their warnings on "(name)"
// lines, and a box's line holds the material it set.
const char* kLatexLog = R"(This is pdfTeX, Version 3.141592653-2.6-1.40.24
**main.tex
(./main.tex
LaTeX2e <2022-11-01> patch level 1
(/usr/share/texlive/texmf-dist/tex/latex/base/report.cls
Document Class: report 2022/07/02 v1.4n Standard LaTeX document class
(/usr/share/texlive/texmf-dist/tex/latex/base/size10.clo
File: size10.clo 2022/07/02 v1.4n Standard LaTeX file (size option)
))
Package siunitx Warning: The unit was given in an old form
(siunitx)                which is read as before on input line 4.

(./chapters/intro.tex
Chapter 1.

LaTeX Warning: Citation `smith' on page 1 undefined on input line 3.

Overfull \hbox (2.3pt too wide) in paragraph at lines 7--8
[]\OT1/cmr/m/n/10 A long (unbroken word)) here
 []

) (./chapters/methods.tex [1]
./chapters/methods.tex:5: Undefined control sequence.
l.5 The rate was \flowrate
                           {3}.
./chapters/methods.tex:5:  ==> Fatal error occurred, no output PDF file produced!
)
LaTeX Warning: There were undefined references.
)
)";

// The log holds several traps for a parser that tracks open files by parentheses: "(siunitx)"
// opens a line without being a file, the box's material has an unmatched ")", and "[1]" follows a
// file name on the same line. A slip in any of them would shift the file of the entries after it.
TEST(CompileLogs, LatexLogGivesEachProblemWithItsFileAndLine) {
  const json found = latexDiagnostics(kLatexLog, {"main.tex", "chapters/intro.tex", "chapters/methods.tex"});
  // ASSERT and not EXPECT, because indexing a const JSON array past its end is undefined; the test
  // must stop here when entries are missing.
  ASSERT_EQ(found.size(), 5U) << found.dump(1);

  EXPECT_EQ(found[0], (json{{"file", "main.tex"},
                            {"line", 4},
                            {"severity", "warning"},
                            {"message", "The unit was given in an old form which is read as before"}}))
      << "a package's warning and its continuation line, in the file open then";
  EXPECT_EQ(found[1], (json{{"file", "chapters/intro.tex"},
                            {"line", 3},
                            {"severity", "warning"},
                            {"message", "Citation `smith' on page 1 undefined"}}));
  EXPECT_EQ(found[2], (json{{"file", "chapters/intro.tex"},
                            {"line", 7},
                            {"severity", "box"},
                            {"message", "Overfull \\hbox (2.3pt too wide)"}}))
      << "the box's material, with a stray parenthesis, does not close the file";
  // This entry is compared key by key because its hint is taken from the log's context lines, and
  // only the presence of the offending command in it matters, not the exact text.
  EXPECT_EQ(found[3].value("file", ""), "chapters/methods.tex");
  EXPECT_EQ(found[3].value("line", 0), 5);
  EXPECT_EQ(found[3].value("severity", ""), "error");
  EXPECT_EQ(found[3].value("message", ""), "Undefined control sequence.");
  EXPECT_NE(found[3].value("hint", "").find("\\flowrate"), std::string::npos) << found[3].dump();
  // The parenthesis of main.tex is still open at this point, yet the file is left out: a warning
  // without an input line is not pinned to whatever file happens to be open.
  EXPECT_EQ(found[4], (json{{"severity", "warning"}, {"message", "There were undefined references."}}))
      << "a summary names no file and no line; the fatal line after the error is not a second error";
}

// A "! " error carries no position of its own. The file is the innermost one open, part.tex, and
// the line comes from the "l.12" context further down. The "Emergency stop" at the same place
// follows from that error and must not be counted again.
TEST(CompileLogs, LatexErrorsWithoutAFileLineFormUseTheOpenFileAndTheContextLine) {
  const std::string log =
      "(./main.tex\n(./part.tex\n! LaTeX Error: Environment foo undefined.\n\nSee the LaTeX manual.\n"
      "l.12 \\begin{foo}\n                \n./part.tex:12: Emergency stop.\n))\n";
  const json found = latexDiagnostics(log, {"main.tex", "part.tex"});
  ASSERT_EQ(found.size(), 1U) << found.dump(1);
  EXPECT_EQ(found[0], (json{{"file", "part.tex"},
                            {"line", 12},
                            {"severity", "error"},
                            {"message", "LaTeX Error: Environment foo undefined."}}));
}

TEST(CompileLogs, ALatexProblemInAPackagesFileNamesNoLine) {
  const std::string log =
      "(./main.tex (/usr/share/texlive/texmf-dist/tex/latex/foo/foo.sty\n"
      "/usr/share/texlive/texmf-dist/tex/latex/foo/foo.sty:42: Package foo Error: Bad option.\n"
      "Package foo Warning: Old form on input line 17.\n))\n";
  const json found = latexDiagnostics(log, {"main.tex"});
  ASSERT_EQ(found.size(), 2U) << found.dump(1);
  EXPECT_EQ(found[0], (json{{"severity", "error"}, {"message", "Package foo Error: Bad option."}}));
  EXPECT_EQ(found[1], (json{{"severity", "warning"}, {"message", "Old form"}}));
}

// 99999999999 is above 2147483647, the largest 32-bit int. The parser must neither throw nor wrap
// around on it: the line is dropped while file and message are kept.
TEST(CompileLogs, ANumberTooLargeForALineIsNoLine) {
  // A document can print anything into its log.
  const json found =
      latexDiagnostics("(./main.tex\n./main.tex:99999999999: Printed by the document.\n)\n", {"main.tex"});
  ASSERT_EQ(found.size(), 1U) << found.dump(1);
  EXPECT_EQ(found[0],
            (json{{"file", "main.tex"}, {"severity", "error"}, {"message", "Printed by the document."}}));
}

// Four lines give three entries, since a hint joins the diagnostic before it. The leading "./" is
// removed so that the file matches the writing's own path, and an error with no position still
// gives an entry, without file and line.
TEST(CompileLogs, TypstShortFormGivesErrorsWarningsAndHints) {
  const std::string output =
      "poster.typ:7:36: error: label `<siunits>` does not exist in the document\n"
      "poster.typ:7:36: hint: add a bibliography\n"
      "./parts/a.typ:2:1: warning: unknown font family: foo\n"
      "error: failed to write PDF file\n";
  const json found = typstDiagnostics(output);
  ASSERT_EQ(found.size(), 3U) << found.dump(1);
  EXPECT_EQ(found[0], (json{{"file", "poster.typ"},
                            {"line", 7},
                            {"severity", "error"},
                            {"message", "label `<siunits>` does not exist in the document"},
                            {"hint", "add a bibliography"}}));
  EXPECT_EQ(found[1].value("file", ""), "parts/a.typ");
  EXPECT_EQ(found[1].value("severity", ""), "warning");
  EXPECT_EQ(found[2], (json{{"severity", "error"}, {"message", "failed to write PDF file"}}));
}

// "a/../../b" climbs out of the folder although it starts inside it, "/etc/passwd" and "a/" each
// have an empty segment at one end, and a backslash is refused because some systems read it as a
// separator.
TEST(CompileLogs, OnlyPlainRelativePathsAreLaidOut) {
  const std::pair<const char*, bool> cases[] = {
      {"main.tex", true},     {"chapters/a.tex", true}, {"../main.tex", false}, {"a/../../b", false},
      {"/etc/passwd", false}, {"a//b", false},          {"./a", false},         {"", false},
      {"a/", false},          {"a\\..\\b", false},
  };
  for (const auto& [path, plain] : cases) EXPECT_EQ(isPlainRelativePath(path), plain) << path;
}

// ---- Real compiles ----

CompilerSetup compilers(std::chrono::milliseconds limit = 60s) {
  CompilerSetup setup = CompilerSetup::installed();
  setup.timeLimit = limit;
  return setup;
}

TEST(CompileWriting, ABrokenLatexFileFailsWithItsErrorWhereItIs) {
  SKIP_WITHOUT_LATEX();
  const CompileInput input{
      "latex",
      "main.tex",
      {{"main.tex", "\\documentclass{article}\n\\begin{document}\n\\input{part}\n\\end{document}\n"},
       {"part.tex", "Fine, see \\ref{nowhere}.\n\nThe rate \\flowrate{3}.\n"}}};
  const CompileOutcome outcome = compileWriting(input, compilers());
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_TRUE(outcome.pdf.empty());
  const json* error = diagnosticAt(outcome.diagnostics, "part.tex", 3);
  ASSERT_TRUE(error) << outcome.diagnostics.dump(1) << "\n" << outcome.log;
  ASSERT_TRUE(diagnosticAt(outcome.diagnostics, "part.tex", 1)) << outcome.diagnostics.dump(1);
  // Compares addresses, not values: diagnosticAt points into this very array, so equality means
  // that the error is its first element.
  EXPECT_EQ(error, &outcome.diagnostics.front()) << "the error comes before the warning above it";
  EXPECT_EQ(error->value("severity", ""), "error");
  EXPECT_EQ(error->value("message", ""), "Undefined control sequence.");
  // The diagnostic's message keeps its full stop, while the outcome's sentence drops it.
  EXPECT_EQ(outcome.error, "LaTeX stopped at an error in part.tex, line 3: Undefined control sequence");
  EXPECT_NE(outcome.log.find("Undefined control sequence"), std::string::npos) << "the log comes with it";
}

// The macro expands to itself without using up memory, so TeX never ends by itself and only the
// time limit can end the run.
TEST(CompileWriting, ACompileThatRunsTooLongIsStoppedAndSaysSo) {
  SKIP_WITHOUT_LATEX();
  const CompileInput input{
      "latex",
      "main.tex",
      {{"main.tex", "\\documentclass{article}\n\\begin{document}\n\\def\\x{\\x}\\x\n\\end{document}\n"}}};
  const auto started = std::chrono::steady_clock::now();
  const CompileOutcome outcome = compileWriting(input, compilers(1500ms));
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.error, "The compile took longer than 1.5 s and was stopped");
  // The margin over the 1.5 s limit is wide so that a slow machine does not fail the test; it only
  // has to tell a killed run from an endless one.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the endless loop was killed";
}

// Nothing in a writing runs a program: pdflatex has no shell escape and
// latexmk reads no rc file among the files.
TEST(CompileWriting, AWritingCannotRunCommands) {
  SKIP_WITHOUT_LATEX();
  // The folder lies outside the one the compile uses, so a mark made there outlives the compile's
  // own files. The process id keeps test runs at the same time apart.
  const std::filesystem::path marks =
      std::filesystem::temp_directory_path() / ("quorvel-compile-test-" + std::to_string(::getpid()));
  // A mark left by an earlier process with the same id would look like a command that ran.
  std::filesystem::remove_all(marks);
  const std::string escape = (marks / "escape").string();
  const std::string rc = (marks / "rc").string();
  const CompileInput input{
      "latex",
      "main.tex",
      {{"main.tex", "\\documentclass{article}\n\\begin{document}\n\\immediate\\write18{mkdir -p " +
                        marks.string() + " && touch " + escape + "}\nText.\n\\end{document}\n"},
       {".latexmkrc", "system('mkdir -p " + marks.string() + " && touch " + rc + "');\n"},
       {"latexmkrc", "system('mkdir -p " + marks.string() + " && touch " + rc + "');\n"}}};
  const CompileOutcome outcome = compileWriting(input, compilers());
  // Success matters here: had the compile failed early, the missing marks would not show that the
  // commands were read and ignored.
  EXPECT_TRUE(outcome.succeeded) << outcome.error << "\n" << outcome.log;
  EXPECT_FALSE(std::filesystem::exists(escape)) << "shell escape ran";
  EXPECT_FALSE(std::filesystem::exists(rc)) << "an rc file among the files ran";
  std::filesystem::remove_all(marks);
}

// The page break makes two pages, so the count has to come from the PDF or the compiler and cannot
// pass as a default of one; an empty pageCount does not equal 2 either.
TEST(CompileWriting, TypstCompilesOrFailsWithItsDiagnostics) {
  SKIP_WITHOUT_TYPST();
  const CompileOutcome good = compileWriting(
      {"typst",
       "poster.typ",
       {{"poster.typ", "#set page(width: 10cm, height: 10cm)\n= Poster\nText.\n#pagebreak()\nMore.\n"}}},
      compilers());
  EXPECT_TRUE(good.succeeded) << good.error << "\n" << good.log;
  EXPECT_TRUE(good.pdf.starts_with("%PDF"));
  EXPECT_EQ(good.pageCount, 2);

  const CompileOutcome bad =
      compileWriting({"typst", "poster.typ", {{"poster.typ", "= Poster\n\nSee @missing.\n"}}}, compilers());
  EXPECT_FALSE(bad.succeeded);
  const json* error = diagnosticAt(bad.diagnostics, "poster.typ", 3);
  ASSERT_TRUE(error) << bad.diagnostics.dump(1) << "\n" << bad.log;
  EXPECT_EQ(error->value("severity", ""), "error");
  EXPECT_NE(bad.error.find("poster.typ, line 3"), std::string::npos) << bad.error;
}

TEST(CompileWriting, TypstPackagesAreRefusedBeforeAnythingRuns) {
  // No compiler is needed: the import is refused before Typst would
  // download the package.
  CompilerSetup setup;
  setup.typst = "/nonexistent/typst";
  const CompileOutcome outcome = compileWriting(
      {"typst", "main.typ", {{"main.typ", "= Title\n#import \"@preview/cetz:0.1.0\": canvas\n"}}}, setup);
  EXPECT_FALSE(outcome.succeeded);
  const json* refused = diagnosticAt(outcome.diagnostics, "main.typ", 2);
  ASSERT_TRUE(refused) << outcome.diagnostics.dump(1);
  EXPECT_NE(refused->value("message", "").find("@preview/cetz:0.1.0"), std::string::npos);
}

// Neither compiler exists in this setup, so the last two cases also fix the order of the checks: a
// missing main file and an unusable name are reported ahead of the missing latexmk.
TEST(CompileWriting, AMissingCompilerIsAFailedCompileThatSaysSo) {
  CompilerSetup setup;
  setup.latexmk = "/nonexistent/latexmk";
  setup.typst.clear();
  const std::pair<CompileInput, std::string> cases[] = {
      {{"latex", "main.tex", {{"main.tex", "x"}}},
       "pdfLaTeX is not installed on this service (latexmk was not found)"},
      {{"typst", "main.typ", {{"main.typ", "x"}}}, "The Typst compiler is not installed on this service"},
      {{"latex", "main.tex", {{"other.tex", "x"}}}, "The writing has no main file to compile"},
      {{"latex", "a;b.tex", {{"a;b.tex", "x"}}},
       "The main file's name a;b.tex cannot be compiled: use letters, digits, \".\", \"_\", \"-\" and \"/\""},
  };
  for (const auto& [input, error] : cases) {
    const CompileOutcome outcome = compileWriting(input, setup);
    EXPECT_FALSE(outcome.succeeded) << input.mainPath;
    EXPECT_TRUE(outcome.pdf.empty());
    EXPECT_EQ(outcome.error, error);
  }
}

// ---- The service's compile routes ----

class FixtureWritingsCompileTest : public ::testing::Test {
 protected:
  // The 20 s limit is kept below the 30 s that finished() waits, so a compile that hangs comes
  // back as a failed compile instead of a polling timeout.
  FixtureWritingsCompileTest() : writings(service, "/api/v1", compilers(20s)) {
    writings.addWriting(json{{"id", "w1"},
                             {"format", "latex"},
                             {"main_file_id", "f-main"},
                             {"engine", {{"label", "pdfLaTeX"}}},
                             {"files",
                              {{{"id", "d1"}, {"path", "chapters"}, {"kind", "folder"}},
                               {{"id", "f-main"}, {"path", "main.tex"}, {"kind", "text"}},
                               {{"id", "f-one"}, {"path", "chapters/one.tex"}, {"kind", "text"}}}}});
    // The lambdas return the string as it is at the time of the call, which is how a later
    // assignment to `main` or `one` reaches the next compile.
    writings.addSource("w1", "f-main", [this] { return main; });
    writings.addSource("w1", "f-one", [this] { return one; });
  }

  // Sends one request about writing w1 and leaves the raw body in `last`, which the next call
  // overwrites. A query may hold only the format: "/export?format=pdf" becomes the path ending in
  // "/export" and the parameter format=pdf. A reply that is not JSON, such as a PDF, returns a
  // null value.
  json send(const std::string& method, const std::string& path, int status = 200) {
    RecordedRequest request;
    request.method = method;
    request.path = "/api/v1/writings/w1" + path;
    const std::size_t query = path.find('?');
    if (query != std::string::npos) {
      request.path = "/api/v1/writings/w1" + path.substr(0, query);
      request.params.emplace("format", path.substr(path.find('=') + 1));
    }
    const FixtureReply reply = writings.answer(request);
    EXPECT_EQ(reply.status, status) << method << " " << path << ": " << reply.body.substr(0, 300);
    last = reply.body;
    return reply.contentType == "application/json" ? json::parse(reply.body) : json();
  }

  // The latest compile once it is neither queued nor running.
  json finished() {
    json latest;
    // 600 polls 50 ms apart wait about 30 s. A reply without a status reads as "" and ends the
    // wait, so callers check the status themselves.
    for (int i = 0; i < 600; ++i) {
      latest = send("GET", "/compiles/latest");
      const std::string status = latest.value("status", std::string());
      if (status != "queued" && status != "running") return latest;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the compile did not finish: " << latest.dump();
    return latest;
  }

  FixtureService service;
  std::string main = "\\documentclass{article}\n\\begin{document}\n\\input{chapters/one}\n\\end{document}\n";
  std::string one = "First page, see \\ref{nowhere}.\n";
  // Declared after the service and the two strings, because members are built in this order and
  // destroyed in reverse: the service it is given exists first, and the strings its sources read
  // are still there while it is torn down.
  FixtureWritings writings;
  std::string last;
};

// What a user sees in the demo: the first look compiles the writing, an edit
// shows in the next compile's PDF, a broken file fails with its error where
// it is while the last good PDF stays exported.
TEST_F(FixtureWritingsCompileTest, CompilesTheFilesAsTheyAreNow) {
  SKIP_WITHOUT_LATEX();
  const json first = send("GET", "/compiles/latest");
  EXPECT_EQ(first.value("status", ""), "queued") << "the first look starts a compile";
  const json done = finished();
  ASSERT_EQ(done.value("status", ""), "succeeded") << done.dump(1);
  // The same id shows that polling looked at the compile already queued and did not start others.
  EXPECT_EQ(done.value("id", ""), first.value("id", ""));
  EXPECT_TRUE(done.value("has_pdf", false));
  EXPECT_EQ(done.value("page_count", 0), 1);
  EXPECT_EQ(done.value("engine_label", ""), "pdfLaTeX");
  // One undefined reference counts twice: LaTeX warns at the place itself and again in its closing
  // summary, which has no file or line.
  EXPECT_EQ(done.value("warning_count", 0), 2) << done.dump(1);
  const json* warning = diagnosticAt(done.at("diagnostics"), "chapters/one.tex", 1);
  ASSERT_TRUE(warning) << done.at("diagnostics").dump(1);
  EXPECT_EQ(warning->value("file_id", ""), "f-one");
  EXPECT_EQ(warning->value("message", ""), "Reference `nowhere' on page 1 undefined");
  send("GET", "/compiles/" + done.value("id", "") + "/pdf");
  EXPECT_TRUE(last.starts_with("%PDF"));
  // Copied now, since the requests below replace `last`.
  const std::string firstPdf = last;

  // The text is changed only after finished() has returned, so no compile of this writing is
  // queued or running meanwhile.
  one = "First page.\n\\newpage\nA second page typed since.\n";
  const json queued = send("POST", "/compile");
  EXPECT_EQ(queued.value("status", ""), "queued");
  EXPECT_NE(queued.value("id", ""), first.value("id", ""));
  const json edited = finished();
  ASSERT_EQ(edited.value("status", ""), "succeeded") << edited.dump(1);
  EXPECT_EQ(edited.value("page_count", 0), 2) << "the edit is in the PDF";
  EXPECT_EQ(edited.value("warning_count", 0), 0);
  send("GET", "/export?format=pdf");
  EXPECT_TRUE(last.starts_with("%PDF"));
  EXPECT_NE(last, firstPdf) << "the export is the newest PDF";
  const std::string goodPdf = last;

  one = "First page.\n\nThe rate \\flowrate{3}.\n";
  send("POST", "/compile");
  const json broken = finished();
  EXPECT_EQ(broken.value("status", ""), "failed");
  // The default is the failing value, so a reply without the key does not pass for a compile
  // without a PDF.
  EXPECT_FALSE(broken.value("has_pdf", true));
  EXPECT_EQ(broken.value("error_count", 0), 1);
  const json* error = diagnosticAt(broken.at("diagnostics"), "chapters/one.tex", 3);
  ASSERT_TRUE(error) << broken.dump(1);
  EXPECT_EQ(error->value("file_id", ""), "f-one");
  EXPECT_EQ(error->value("severity", ""), "error");
  EXPECT_FALSE(broken.value("error", "").empty());
  EXPECT_FALSE(broken.value("log", "").empty());
  // A failed compile has no PDF under its own id; only the export falls back to an earlier one.
  send("GET", "/compiles/" + broken.value("id", "") + "/pdf", 404);
  send("GET", "/export?format=pdf");
  EXPECT_EQ(last, goodPdf) << "the last good PDF is still the export";
}

// Needs no compiler and so skips nothing, as it expects only refusals. The export comes first,
// while the writing has no compile yet: 409 says that the writing is known but has no PDF to give.
TEST_F(FixtureWritingsCompileTest, PlainWritingsUnknownCompilesAndUncompiledExportsAreRefused) {
  send("GET", "/export?format=pdf", 409);
  writings.addWriting(json{{"id", "w2"}, {"format", "plain"}, {"files", json::array()}});
  // Built by hand because send() is tied to writing w1.
  RecordedRequest request;
  request.method = "POST";
  request.path = "/api/v1/writings/w2/compile";
  EXPECT_EQ(writings.answer(request).status, 404);
  send("GET", "/compiles/nope/pdf", 404);
}

}  // namespace
}  // namespace quorvel::test
