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


# A tree in which every include keeps to its layer, and each layer present uses all it may.
ALLOWED = {
    "base/utf8.hpp": "#pragma once\n#include <string_view>\n",
    "base/utf8.cpp": '#include "base/utf8.hpp"\n#include <unistd.h>\n',
    "commands/key.hpp": "#pragma once\n",
    "commands/key.cpp": '#include "commands/key.hpp"\n#include <base/utf8.hpp>\n',
    "app/names/names.hpp": "#pragma once\n",
    "app/calls/dispatch.cpp":
        '#include "commands/key.hpp"\n#include "base/utf8.hpp"\n#include <nlohmann/json.hpp>\n',
    "app/hosting/csp.cpp":
        '#include "app/names/names.hpp"\n#include "base/utf8.hpp"\n#include <zlib.h>\n',
    "tests/support/temp_home.hpp":
        "#pragma once\n#include <gtest/gtest.h>\n#include \"base/utf8.hpp\"\n",
}


class CheckLayers(unittest.TestCase):
    def test_a_tree_within_its_layers_passes(self):
        self.assertEqual(check_tree(ALLOWED), (0, []))

    def test_each_forbidden_include_is_named_with_its_file_line_and_rule(self):
        cases = [
            ("the toolkit in base", "base/random.cpp", "#include <cstdint>\n\n#include <glib.h>\n",
             "base/random.cpp:3: base may not include <glib.h> (toolkit); it may include no "
             "library besides the system's headers"),
            ("a command outside the calls", "app/hosting/page_server.cpp",
             '#include "app/names/names.hpp"\n#include "commands/key.hpp"\n',
             'app/hosting/page_server.cpp:2: hosting may not include "commands/key.hpp" '
             "(commands); it may include names, base"),
            ("the shell from portable code", "app/calls/acl.cpp",
             '  #  include "app/shell/window_gtk.hpp"\n',
             'app/calls/acl.cpp:1: calls may not include "app/shell/window_gtk.hpp" (shell); '
             "it may include commands, base"),
            ("a project header in angle brackets", "commands/video.cpp",
             "#include <app/shell/main_window_gtk.hpp>\n",
             "commands/video.cpp:1: commands may not include <app/shell/main_window_gtk.hpp> "
             "(shell); it may include base"),
        ]
        for what, path, text, problem in cases:
            with self.subTest(what):
                self.assertEqual(check_tree({**ALLOWED, path: text}), (1, [problem]))

    def test_every_toolkit_family_is_refused_in_portable_code(self):
        for header in ("gtk/gtk.h", "gdk/gdk.h", "glib.h", "glib/gi18n.h", "gobject/gobject.h",
                       "gio/gio.h", "pango/pango.h", "cairo.h", "cairo-gobject.h",
                       "webkit/webkit.h", "jsc/jsc.h", "libsecret/secret.h"):
            with self.subTest(header):
                self.assertEqual(
                    check_tree({**ALLOWED, "app/hosting/navigation.cpp": f"#include <{header}>\n"}),
                    (1, [f"app/hosting/navigation.cpp:1: hosting may not include <{header}> "
                         "(toolkit); it may include zlib besides the system's headers"]))

    def test_a_source_file_in_no_layer_fails(self):
        self.assertEqual(
            check_tree({**ALLOWED, "extras/helper.cpp": "#include <string>\n"}),
            (1, ["extras/helper.cpp: belongs to no layer; scripts/check-layers places each folder "
                 "of source in one"]))

    def test_an_allowance_no_file_uses_fails(self):
        unused = {**ALLOWED,
                  "app/hosting/csp.cpp": '#include "app/names/names.hpp"\n#include "base/utf8.hpp"\n'}
        self.assertEqual(check_tree(unused), (1, [
            "hosting: may include zlib, which none of its files does; take it out of the table"]))

    def test_an_include_it_cannot_place_fails_rather_than_passing_unseen(self):
        status, lines = check_tree({**ALLOWED, "commands/video.cpp": '#include "nowhere.hpp"\n'})
        self.assertEqual(status, 1)
        self.assertEqual(lines, ['commands/video.cpp:1: "nowhere.hpp" names no file of the '
                                 "project that this check can place in a layer"])


if __name__ == "__main__":
    unittest.main()
