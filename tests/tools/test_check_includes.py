#!/usr/bin/env python3
"""tools/check-includes on small planted trees, and on this checkout."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(CHECKOUT, "tools", "check-includes")

# A tree whose every include points down or sideways.
CLEAN = {
    "src/core/common/json_read.h": '#include <QString>\n#include "l10n/app_localizations.h"\n',
    "src/core/database/app_database.h": '#include "core/common/json_read.h"\n',
    "src/l10n/app_localizations.h": '#include "core/common/json_read.h"\n',
    "src/shared/widgets/avatar_widget.h": '#include "core/database/app_database.h"\n',
    "src/shared/widgets/avatar_widget.cpp": '#include "avatar_widget.h"\n#include "avatar_widget.moc"\n',
    "src/features/message/pages/page.cpp": '#include "shared/widgets/avatar_widget.h"\n#include "build_config.h"\n',
    "src/app/main_page.cpp": '#include "features/message/pages/page.cpp"\n#include "app/main_page.h"\n',
    "src/main.cpp": '#include "app/main_page.h"\n',
    "tests/core/test_json_read.cpp": '#include "app/main_page.h"\n',
}

# name, planted file, its text, the message expected (None: passes)
CASES = [
    ("clean tree", None, None, None),
    ("core includes shared", "src/core/common/toast_util.cpp", '#include "shared/widgets/avatar_widget.h"\n',
     "src/core/common/toast_util.cpp:1: core includes shared: shared/widgets/avatar_widget.h"),
    ("database includes features", "src/core/database/session_store.cpp",
     '// the rules\n  #  include "features/message/utils/session_id_util.h"\n',
     "src/core/database/session_store.cpp:2: core includes features"),
    ("l10n includes app", "src/l10n/app_localizations.cpp", '#include "app/main_page.h"\n',
     "src/l10n/app_localizations.cpp:1: core includes app"),
    ("shared includes features", "src/shared/dialogs/captcha_dialog.cpp",
     '#include "features/auth/services/auth_api_service.h"\n', "shared includes features"),
    ("shared includes app in angle brackets", "src/shared/pages/page.h", "#include <app/app_router.h>\n",
     "shared includes app: app/app_router.h"),
    ("features includes app", "src/features/auth/pages/login_page.cpp", '#include "app/app_router.h"\n',
     "features includes app"),
    ("relative include climbing up", "src/shared/widgets/tile.cpp", '#include "../../features/message/pages/page.cpp"\n',
     "shared includes features: ../../features/message/pages/page.cpp"),
    ("app includes every layer", "src/app/router.cpp",
     '#include "features/message/pages/page.cpp"\n#include "shared/widgets/avatar_widget.h"\n#include "core/database/app_database.h"\n',
     None),
    ("tests include anything", "tests/shared/test_tile.cpp", '#include "app/app_router.h"\n', None),
    ("commented-out include", "src/core/common/x.cpp", '// #include "app/app_router.h"\n', None),
]


def plant(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(root, *arguments):
    return subprocess.run([sys.executable, CHECK, "--root", root, *arguments], capture_output=True, text=True)


class CheckIncludes(unittest.TestCase):
    def assertOutcome(self, result, message):
        """Passes when message is None; else fails naming message."""
        if message is None:
            self.assertEqual(result.returncode, 0, result.stderr)
        else:
            self.assertNotEqual(result.returncode, 0, result.stderr)
            self.assertIn(message, result.stderr)

    def test_planted_includes(self):
        for name, path, text, message in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                plant(root, CLEAN)
                if path:
                    plant(root, {path: text})
                result = run_check(root)
                self.assertOutcome(result, message)
                if message is not None:
                    self.assertEqual(result.returncode, 1, result.stderr)

    def test_this_checkout(self):
        result = run_check(CHECKOUT)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
