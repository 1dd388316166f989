#!/usr/bin/env python3
"""scripts/check-layers on small trees: it passes what the layers allow and names the file, the
line and the rule of what they forbid."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                       "check-layers")


def check_tree(files):
    """Runs the checker on a tree of `files` (path: text); its exit status and output lines."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True,
                             check=False)
        return run.returncode, run.stdout.splitlines()


# A tree in which every include keeps to its layer.
ALLOWED = {
    "base/utf8.hpp": "#pragma once\n#include <string_view>\n",
    "base/utf8.cpp": '#include "base/utf8.hpp"\n#include <unistd.h>\n',
    "commands/key.cpp": '#include "base/utf8.hpp"\n',
    "app/dispatch.cpp": '#include "commands/key.hpp"\n#include <nlohmann/json.hpp>\n',
    "app/shell/window_gtk.cpp": '#include "app/dispatch.hpp"\n#include <gtk/gtk.h>\n',
    "tests/support/temp_home.hpp": "#pragma once\n#include <gtest/gtest.h>\n",
    "tests/core/key_test.cpp": '#include "commands/key.hpp"\n#include "temp_home.hpp"\n',
}


class CheckLayers(unittest.TestCase):
    def test_a_tree_within_its_layers_passes(self):
        self.assertEqual(check_tree(ALLOWED), (0, []))

    def test_each_forbidden_include_is_named_with_its_file_line_and_rule(self):
        cases = [
            ("the toolkit in base", "base/random.cpp", "#include <cstdint>\n\n#include <glib.h>\n",
             "base/random.cpp:3: base may not include <glib.h> (toolkit); it may include no "
             "library besides the system's headers"),
            ("a command from the shell", "app/shell/menu_gtk.cpp",
             '#include "app/dispatch.hpp"\n#include "commands/key.hpp"\n',
             'app/shell/menu_gtk.cpp:2: shell may not include "commands/key.hpp" (commands); '
             "it may include shell, application, names, base"),
            ("the shell from the portable application", "app/config.cpp",
             '  #  include "app/shell/window_gtk.hpp"\n',
             'app/config.cpp:1: application may not include "app/shell/window_gtk.hpp" (shell); '
             "it may include application, names, commands, base"),
            ("the toolkit in a display-free test", "tests/core/idle_test.cpp",
             "#include <gtest/gtest.h>\n#include <webkit/webkit.h>\n",
             "tests/core/idle_test.cpp:2: display-free tests may not include <webkit/webkit.h> "
             "(toolkit); it may include gtest, json, zlib, openssl besides the system's headers"),
        ]
        for what, path, text, problem in cases:
            with self.subTest(what):
                self.assertEqual(check_tree({**ALLOWED, path: text}), (1, [problem]))

    def test_an_include_it_cannot_place_fails_rather_than_passing_unseen(self):
        status, lines = check_tree({**ALLOWED, "commands/video.cpp": '#include "nowhere.hpp"\n'})
        self.assertEqual(status, 1)
        self.assertEqual(lines, ['commands/video.cpp:1: "nowhere.hpp" names no file of the '
                                 "project that this check can place in a layer"])


if __name__ == "__main__":
    unittest.main()
