#!/usr/bin/env python3
"""Cases for check_coreturn_state.py: which co_returns hand out an object's own state."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_coreturn_state  # noqa: E402

HEADER = ("class Api {\n"
          "  std::optional<Json> _kept;\n"
          "  bool _ready = false;\n"
          "  std::optional<qint64> _id;\n"
          "  enum class Mode { a, b };\n"
          "  Mode _mode{Mode::a};\n"
          "  QString _name;\n"
          "  std::shared_ptr<Cache> _cache;\n"
          "};\n")

# (name, source, the lines refused)
CASES = [
    ("a kept value through a member's pointer", "Task<Json> Api::f() {\n  co_return *_cache->kept;\n}", [2]),
    ("a member of class type, bare", "Task<QString> Api::f() {\n  if (x) co_return _name;\n  co_return {};\n}", [2]),
    ("a member optional dereferenced", "Task<Json> Api::f() {\n  co_return *_kept;\n}", [2]),
    ("through this, a subscript and a dot",
     "Task<Json> Api::f() {\n  co_return this->_rows[key].value;\n}", [2]),
    ("scalar members and an enum of the class return bare",
     "Task<bool> Api::f() {\n  co_return _ready;\n}\nTask<std::optional<qint64>> Api::g() {\n  co_return _id;\n}\n"
     "Task<Api::Mode> Api::h() {\n  co_return _mode;\n}", []),
    ("copies, moves, calls and locals pass",
     "Task<Json> Api::f() {\n  co_return Json(*_cache->kept);\n  co_return std::move(_name);\n"
     "  co_return _cache->value(key);\n  co_return answer;\n  co_return *made;\n  co_return;\n}", []),
    ("comments and literals are ignored",
     "Task<QString> Api::f() {\n  // co_return _name;\n  co_return QStringLiteral(\"co_return _name;\");\n}", []),
]


class CheckCoreturnState(unittest.TestCase):
    def test_cases(self):
        for name, source, lines in CASES:
            with self.subTest(name):
                self.assertEqual(check_coreturn_state.handed_out_state(source, HEADER), lines)

    def test_reads_the_class_header_and_names_the_lines(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "app" / "data").mkdir(parents=True)
            (root / "app" / "data" / "api.h").write_text(HEADER)
            (root / "app" / "data" / "api.cpp").write_text(
                "Task<bool> Api::f() { co_return _ready; }\nTask<Json> Api::g() {\n  co_return *_kept;\n}\n")
            # Tests may hand out their fixtures' state: they are not checked.
            (root / "app" / "data" / "api_test.cpp").write_text("Task<Json> t() { co_return *_kept; }\n")
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                status = check_coreturn_state.main(str(root))
            self.assertEqual(status, 1, output.getvalue())
            self.assertIn("app/data/api.cpp:3:", output.getvalue())
            self.assertNotIn("api.cpp:1:", output.getvalue())
            self.assertNotIn("api_test.cpp", output.getvalue())


if __name__ == "__main__":
    unittest.main()
