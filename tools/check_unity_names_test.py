#!/usr/bin/env python3
"""Cases for check_unity_names.py: which pairs of sources clash in one unit."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_unity_names  # noqa: E402

# (name, first source, second source, whether they clash in one unit)
CASES = [
    (
        "helpers of one name in unnamed namespaces",
        "namespace quorvel {\nnamespace {\ndouble length(QPointF p) { return p.x(); }\n}  // namespace\n}",
        "namespace quorvel {\nnamespace {\ndouble length(QPointF v) {\n  return v.y();\n}\n}\n}",
        True,
    ),
    (
        "a static function and an unnamed-namespace one",
        "namespace quorvel {\nstatic int clamp(int v) { return v; }\n}",
        "namespace quorvel {\nnamespace {\nint clamp(int v, int lo) { return v + lo; }\n}\n}",
        True,
    ),
    (
        "constants at namespace scope",
        "namespace quorvel {\nconstexpr int kGap = 4;\n}",
        "namespace quorvel {\nconst QString kGap = QStringLiteral(\"x\");\n}",
        True,
    ),
    (
        "local types of one name",
        "namespace quorvel {\nnamespace {\nclass Row : public QWidget {\n  int a;\n};\n}\n}",
        "namespace quorvel {\nnamespace {\nstruct Row {\n  int b;\n};\n}\n}",
        True,
    ),
    (
        "a template helper",
        "namespace {\ntemplate <class T, class = void>\nQCoro::Task<> discard(QCoro::Task<T> t) { co_await t; }\n}",
        "namespace {\nQCoro::Task<> discard(QCoro::Task<Json> t) { co_await t; }\n}",
        True,
    ),
    (
        "macros left defined",
        "#define QUORVEL_ROW(x) x,\nint a;",
        "#define QUORVEL_ROW(x) #x,\nint b;",
        True,
    ),
    (
        "one alias for two types",
        "namespace {\nusing Id = qint64;\n}",
        "namespace {\nusing Id = QString;\n}",
        True,
    ),
    (
        "a using-declaration beside a helper of its name",
        "namespace quorvel {\nusing store::utf8;\n}",
        "namespace quorvel {\nnamespace {\nstd::string utf8(const QString& t) { return {}; }\n}\n}",
        True,
    ),
    (
        "an external function beside a using-declaration of its name",
        "namespace quorvel {\nusing store::utf8;\n}",
        "namespace quorvel {\nstd::string utf8(const QString& t) { return {}; }\n}",
        True,
    ),
    (
        "different names",
        "namespace {\nint first() { return 1; }\n}",
        "namespace {\nint second() { return 2; }\n}",
        False,
    ),
    (
        "one name in different namespaces",
        "namespace quorvel::a {\nnamespace {\nint helper() { return 1; }\n}\n}",
        "namespace quorvel::b {\nnamespace {\nint helper() { return 2; }\n}\n}",
        False,
    ),
    (
        "names inside functions, classes, literals and comments",
        "namespace {\nint f() { int length = 1; return length; }\n// static int g();\n"
        'const char* kText = "static int g() {}";\n}',
        "namespace {\nstruct S {\n  static int length();\n  static int g();\n};\n}\n"
        'const char* kRaw = R"(namespace { int f() {} })";',
        False,
    ),
    (
        "members defined out of their class and external functions",
        "namespace quorvel {\nint Paper::length() const { return 1; }\nint shared();\n}",
        "namespace quorvel {\nint Writing::length() const { return 2; }\nint shared() { return 3; }\n}",
        False,
    ),
    (
        "overloads on each source's own type",
        "namespace {\nstruct VerbCase {};\nvoid PrintTo(const VerbCase&, std::ostream*) {}\n}",
        "namespace {\nstruct CallCase {};\nvoid PrintTo(const CallCase&, std::ostream*) {}\n}",
        False,  # each overload is found through its argument's type
    ),
    (
        "one alias for one type, one name brought in twice, macros undefined after use",
        "namespace {\nusing Id = qint64;\n}\nusing store::utf8;\n#define ROW(x) x\n#undef ROW",
        "namespace {\nusing Id = qint64;\n}\nusing ::store::utf8;\n#define ROW(x) #x\n#undef ROW",
        False,
    ),
    (
        "braces in a macro's arguments open no scope",
        "INSTANTIATE_TEST_SUITE_P(W, T, ::testing::Values(std::pair{1, false}));\n"
        "namespace {\nint pair() { return 1; }\n}",
        "INSTANTIATE_TEST_SUITE_P(W, U, ::testing::Values(std::pair{2, true}));",
        False,
    ),
]


class CheckUnityNames(unittest.TestCase):
    def run_check(self, first, second):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder, "src")
            build = pathlib.Path(folder, "build")
            (root / "app").mkdir(parents=True)
            (build / "unity" / "quorvel_models").mkdir(parents=True)
            (root / "app" / "first.cpp").write_text(first)
            (root / "app" / "second.cpp").write_text(second)
            # Two batches of one folder: the sources never share a unit at
            # this batch size, yet may after a source is added before them.
            (build / "unity" / "quorvel_models" / "app_0.cpp").write_text('#include "app/first.cpp"\n')
            (build / "unity" / "quorvel_models" / "app_1.cpp").write_text('#include "app/second.cpp"\n')
            sys.argv = ["check_unity_names.py", str(root), str(build)]
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                status = check_unity_names.main()
            return status, output.getvalue()

    def test_cases(self):
        for name, first, second, clash in CASES:
            with self.subTest(name):
                status, output = self.run_check(first, second)
                self.assertEqual(status != 0, clash, output)
                if clash:
                    self.assertIn("app/first.cpp", output)
                    self.assertIn("app/second.cpp", output)

    def test_sources_of_other_folders_never_meet(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder, "src")
            build = pathlib.Path(folder, "build")
            for sub in ("a", "b"):
                (root / sub).mkdir(parents=True)
                (root / sub / "x.cpp").write_text("namespace {\nint helper() { return 1; }\n}")
            (build / "unity" / "t").mkdir(parents=True)
            (build / "unity" / "t" / "a_0.cpp").write_text('#include "a/x.cpp"\n')
            (build / "unity" / "t" / "b_0.cpp").write_text('#include "b/x.cpp"\n')
            sys.argv = ["check_unity_names.py", str(root), str(build)]
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(check_unity_names.main(), 0)


if __name__ == "__main__":
    unittest.main()
