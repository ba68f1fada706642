#!/usr/bin/env python3
"""The number-reader check run on small trees: it names a stray reader and lets the readers and allowed places be."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else
                      pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-number-readers")


def run_on(files):
    """Runs the check on a tree holding @p files (path -> text); gives its exit code and output."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for relative, text in files.items():
            path = root / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckNumberReadersTest(unittest.TestCase):
    def test_a_reader_outside_the_readers_is_named_with_its_line(self):
        strays = {
            "QString toDouble": "const double v = field->text().toDouble(&ok);",
            "QLocale": "const int v = QLocale::system().toInt(text);",
            "std::stod": "const double v = std::stod(text.toStdString());",
            "strtol": "long v = strtol(bytes, nullptr, 10);",
            "atoi": "int v = atoi(bytes);",
            "from_chars": "std::from_chars(first, last, value);",
        }
        for name, line in strays.items():
            with self.subTest(name):
                code, output = run_on({"src/modules/pos/a.cpp": "int x;\n" + line + "\n",
                                       "korvel_register_shared/quantity_text.cpp": line + "\n"})
                self.assertEqual(code, 1)
                self.assertIn("src/modules/pos/a.cpp:2:", output)
                self.assertNotIn("quantity_text.cpp", output)

    def test_readers_allowed_places_and_comments_pass(self):
        code, output = run_on({
            "korvel_register_shared/count_text.cpp": "const auto r = std::from_chars(a, b, v);\n",
            "src/modules/pos/screen.cpp": "auto g = Giro(_giro->currentData().toInt());\n"
                                          "// text.toDouble() was the old way\n",
            "src/repositories/backup_repository.cpp": "return version.front().toInt();\n",
        })
        self.assertEqual(code, 0, output)

    def test_an_allowed_pattern_holds_only_in_its_file(self):
        code, output = run_on({"src/repositories/other.cpp": "return version.front().toInt();\n"})
        self.assertEqual(code, 1)
        self.assertIn("src/repositories/other.cpp:1:", output)


if __name__ == "__main__":
    unittest.main()
