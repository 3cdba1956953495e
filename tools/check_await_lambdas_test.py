#!/usr/bin/env python3
"""Cases for check_await_lambdas.py: which sources hold a lambda inside a co_await."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_await_lambdas  # noqa: E402

# (name, source, the lines of the lambdas refused)
CASES = [
    (
        "a capturing lambda handed to the background on one line",
        "QCoro::Task<> f(std::shared_ptr<Doc> d) {\n"
        "  auto o = co_await runInBackground([d] { return d->outline(); });\n}",
        [2],
    ),
    (
        "a lambda over several lines, nested in a call of a call",
        "QCoro::Task<> f() {\n"
        "  auto located = co_await awaitFor(guard, runInBackground([document, page, text] {\n"
        "                                     return locate(document->pageText(page), text);\n"
        "                                   }));\n}",
        [2],
    ),
    (
        "a lambda after other arguments, its parameters and return type on their own lines",
        "QCoro::Task<> f() {\n"
        "  const auto made = co_await showDDialog<QString>(\n"
        "      this,\n"
        "      [=](ModalRoute& modal)\n"
        "          -> QWidget* { return new Dialog(&modal); });\n}",
        [4],
    ),
    (
        "a lambda that captures nothing, under co_return",
        "QCoro::Task<bool> f() {\n  co_return co_await ask(handoff, [] { return true; });\n}",
        [2],
    ),
    (
        "a coroutine lambda called in place",
        "QCoro::Task<> f() {\n"
        "  co_await awaitFor(guard, [](Owner* self) -> QCoro::Task<int> {\n"
        "    co_return co_await self->load();\n"
        "  }(this));\n}",
        [2],
    ),
    (
        "an awaited condition",
        "QCoro::Task<> f() {\n  if (co_await check([&] { return ready; })) done();\n}",
        [2],
    ),
    (
        "two sites in one function",
        "QCoro::Task<> f() {\n"
        "  co_await prefs.update([on](Prefs& p) { p.a = on; });\n"
        "  co_await prefs.update([on](Prefs& p) mutable { p.b = on; });\n}",
        [2, 3],
    ),
    (
        "a lambda named first",
        "QCoro::Task<> f(std::shared_ptr<Doc> d) {\n"
        "  auto read = [d] { return d->outline(); };\n"
        "  auto o = co_await runInBackground(read);\n}",
        [],
    ),
    (
        "a lambda named over several lines and awaited later",
        "QCoro::Task<> f() {\n"
        "  auto dialog = [writing, shown](ModalRoute& modal) -> QWidget* {\n"
        "    return new Details(shown, [writing](Context c) -> QCoro::Task<> {\n"
        "      if (writing) co_await writing->update(std::move(c));\n"
        "    }, &modal);\n"
        "  };\n"
        "  co_await showDDialog<bool>(this, dialog);\n}",
        [],
    ),
    (
        "lambdas in the statements around an await",
        "QCoro::Task<> f() {\n"
        "  std::sort(a.begin(), a.end(), [](int x, int y) { return x < y; });\n"
        "  auto rows = co_await load();\n"
        "  std::erase_if(rows, [](const Row& r) { return r.empty(); });\n}",
        [],
    ),
    (
        "subscripts, structured bindings and attributes",
        "QCoro::Task<> f() {\n"
        "  auto [first, second] = co_await pair(items[0], table[key]);\n"
        "  [[maybe_unused]] auto x = co_await list()[2];\n}",
        [],
    ),
    (
        "the pattern in comments and literals",
        "QCoro::Task<> f() {\n"
        "  // co_await runInBackground([d] { return 1; });\n"
        "  /* co_await run([x] { }); */\n"
        "  const char* t = \"co_await run([x] { });\";\n"
        "  const char* r = R\"(co_await run([x] { });)\";\n"
        "  co_await run(t);\n}",
        [],
    ),
]


class CheckAwaitLambdas(unittest.TestCase):
    def run_check(self, source):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "app" / "pages").mkdir(parents=True)
            (root / "app" / "pages" / "page.cpp").write_text(source)
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                status = check_await_lambdas.main(str(root))
            return status, output.getvalue()

    def test_cases(self):
        for name, source, lines in CASES:
            with self.subTest(name):
                self.assertEqual(check_await_lambdas.awaited_lambdas(source), lines)
                status, output = self.run_check(source)
                self.assertEqual(status != 0, bool(lines), output)
                for line in lines:
                    self.assertIn(f"app/pages/page.cpp:{line}:", output)

    def test_tests_and_benchmarks_are_checked_too(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for place in ("tests/support/probe_test.cpp", "bench/probe_bench.cpp", "engine/probe.h"):
                (root / place).parent.mkdir(parents=True, exist_ok=True)
                (root / place).write_text("QCoro::Task<> f() { co_await run([x] { use(x); }); }")
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                self.assertEqual(check_await_lambdas.main(str(root)), 1)
            for place in ("tests/support/probe_test.cpp", "bench/probe_bench.cpp", "engine/probe.h"):
                self.assertIn(place + ":1:", output.getvalue())


if __name__ == "__main__":
    unittest.main()
