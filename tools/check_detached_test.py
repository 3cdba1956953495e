#!/usr/bin/env python3
"""Cases for check_detached.py: which sources discard a task they start."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_detached  # noqa: E402

# (name, source, the lines refused)
CASES = [
    (
        "a task named by its type and never awaited",
        "std::shared_ptr<Flight> join() {\n"
        "  auto flight = std::make_shared<Flight>();\n"
        "  QCoro::Task<> running = runShared(client, path, flight);\n"
        "  return flight;\n}",
        [3],
    ),
    (
        "a task with a value named by its type, under const, never awaited",
        "void f() {\n"
        "  const QCoro::Task<std::optional<int>> counting = count(items);\n}",
        [2],
    ),
    (
        "a local made `auto` from a call and never used",
        "void f() {\n  auto loading = loadThing();\n}",
        [2],
    ),
    (
        "a task named by its type and awaited later",
        "QCoro::Task<> f() {\n"
        "  QCoro::Task<int> importing = importFiles(paths);\n"
        "  const int count = co_await std::move(importing);\n}",
        [],
    ),
    (
        "a task named by its type and handed to startDetached",
        "void f() {\n  QCoro::Task<> syncing = silentSync(app);\n  startDetached(std::move(syncing));\n}",
        [],
    ),
    (
        "a function answering a task is no local",
        "QCoro::Task<> Drafts::drain() {\n  co_return;\n}",
        [],
    ),
    (
        "a cast of a call",
        "void f() {\n  (void)loadThing();\n}",
        [2],
    ),
    (
        "a kept handle that says it is not a task",
        "void f() {\n  const auto timer = clock.singleShot(limit, done);  // not a task\n}",
        [],
    ),
]


class CheckDetached(unittest.TestCase):
    def test_cases(self):
        for name, source, lines in CASES:
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as folder:
                    root = pathlib.Path(folder)
                    (root / "app" / "data").mkdir(parents=True)
                    (root / "app" / "data" / "probe.cpp").write_text(source)
                    output = io.StringIO()
                    with contextlib.redirect_stdout(output):
                        status = check_detached.main(str(root))
                self.assertEqual(status != 0, bool(lines), output.getvalue())
                for line in lines:
                    self.assertIn(f"app/data/probe.cpp:{line}:", output.getvalue())
                self.assertEqual(output.getvalue().count("app/data/probe.cpp:"), len(lines), output.getvalue())


if __name__ == "__main__":
    unittest.main()
