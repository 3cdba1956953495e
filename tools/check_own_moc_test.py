#!/usr/bin/env python3
"""Cases for check_own_moc.py: which sources leave their meta-object code to the batch."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_own_moc  # noqa: E402

QOBJECT_HEADER = "class Pane : public QWidget {\n  Q_OBJECT\n};\n"
GADGET_HEADER = "struct Row {\n  Q_GADGET\n};\n"
PLAIN_HEADER = "// Q_OBJECT is only named in this comment.\nstruct Plain {};\n"
OWN = '\n#include "moc_pane.cpp"\n'

# (name, {file: text}, the lines printed, left as they are)
CASES = [
    ("a source whose header declares a QObject and includes its moc",
     {"pane.h": QOBJECT_HEADER, "pane.cpp": "void f() {}\n" + OWN}, 0),
    ("a source whose header declares a QObject but leaves its moc to the batch",
     {"pane.h": QOBJECT_HEADER, "pane.cpp": "void f() {}\n"}, 1),
    ("a gadget's source needs its moc as well",
     {"pane.h": GADGET_HEADER, "pane.cpp": "void f() {}\n"}, 1),
    ("a header without a meta-object needs none, even when a comment names the macro",
     {"pane.h": PLAIN_HEADER, "pane.cpp": "void f() {}\n"}, 0),
    ("a moc named for a header that declares no meta-object would stop the build",
     {"pane.h": PLAIN_HEADER, "pane.cpp": "void f() {}\n" + OWN}, 1),
    ("a moc named for a header that is not there",
     {"pane.cpp": "void f() {}\n" + OWN}, 1),
    ("a source without a header of its name is left alone",
     {"pane.h": QOBJECT_HEADER, "pane_view.cpp": "void f() {}\n"}, 0),
]


def run(files, *flags):
    with tempfile.TemporaryDirectory() as root:
        folder = pathlib.Path(root) / "app" / "views"
        folder.mkdir(parents=True)
        for name, text in files.items():
            (folder / name).write_text(text, encoding="utf-8")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_own_moc.main(["check_own_moc.py", root, *flags])
        after = {name: (folder / name).read_text(encoding="utf-8") for name in files}
        return code, out.getvalue().splitlines(), after


class OwnMocCases(unittest.TestCase):
    def test_cases(self):
        for name, files, printed in CASES:
            with self.subTest(name):
                code, lines, _ = run(files)
                self.assertEqual(len(lines), printed, lines)
                self.assertEqual(code, 1 if printed else 0)

    def test_fix_appends_the_include_once(self):
        code, lines, after = run({"pane.h": QOBJECT_HEADER, "pane.cpp": "void f() {}"}, "--fix")
        self.assertEqual((code, lines), (0, []))
        self.assertEqual(after["pane.cpp"], 'void f() {}\n\n#include "moc_pane.cpp"\n')
        with tempfile.TemporaryDirectory() as root:
            folder = pathlib.Path(root) / "app"
            folder.mkdir()
            (folder / "pane.h").write_text(QOBJECT_HEADER, encoding="utf-8")
            (folder / "pane.cpp").write_text(after["pane.cpp"], encoding="utf-8")
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(check_own_moc.main(["check_own_moc.py", root, "--fix"]), 0)
            self.assertEqual((folder / "pane.cpp").read_text(encoding="utf-8"), after["pane.cpp"])


if __name__ == "__main__":
    unittest.main()
