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
    "src/features/session/providers/signed_in_user.h": '#include "core/database/app_database.h"\n',
    "src/features/message/services/intake.cpp": '#include "features/session/providers/signed_in_user.h"\n',
    "src/features/chat/pages/chat_page.cpp": '#include "features/message/services/intake.h"\n#include "message_list.h"\n',
    "src/features/chat/widgets/message_list.h": '#include "features/chat/models/rules.h"\n',
    "src/features/chat/models/rules.h": '#include "features/group/services/group_api.h"\n',
    "src/features/group/services/group_api.h": '#include "features/auth/services/auth_api.h"\n',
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
    ("domain includes its own screens", "src/features/message/services/router.cpp",
     '#include "features/message/pages/page.h"\n', "src/features/message/services/router.cpp:1: message domain includes message screens"),
    ("domain includes another area's widgets", "src/features/auth/providers/notifier.cpp",
     '#include "features/chat/widgets/message_list.h"\n', "auth domain includes chat screens"),
    ("screens include another area's screens", "src/features/message/pages/list.cpp",
     '#include "features/chat/pages/chat_page.h"\n', "message screens include chat screens"),
    ("screens include another area's widgets beside them", "src/features/group/widgets/tile.cpp",
     '#include "../../chat/widgets/message_list.h"\n', "group screens include chat screens"),
    ("domain includes a domain above it", "src/features/auth/providers/notifier.cpp",
     '#include "features/message/services/intake.h"\n',
     "auth domain includes message domain, which is not below it in the area order"),
    ("domains of one row include each other", "src/features/contacts/providers/contacts.cpp",
     '#include "features/group/services/group_api.h"\n', "contacts domain includes group domain"),
    ("session includes an area above it", "src/features/session/providers/signed_in_user.cpp",
     '#include "features/auth/services/auth_api.h"\n', "session domain includes auth domain"),
    ("screens use a domain above their area", "src/features/contacts/pages/contacts_page.cpp",
     '#include "features/chat/models/rules.h"\n#include "features/session/providers/signed_in_user.h"\n', None),
    ("a file outside the floors", "src/features/chat/chat_rules.cpp", '#include <QString>\n',
     "src/features/chat/chat_rules.cpp: lies outside the floors of chat"),
    ("an area with no place in the order", "src/features/moments/services/moments_api.cpp", '#include <QString>\n',
     "area moments has no place in the area order"),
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

    def test_floors_without_a_place_can_form_a_cycle(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, CLEAN)
            plant(root, {
                "src/features/moments/services/feed.cpp": '#include "features/discover/services/badge.h"\n',
                "src/features/discover/services/badge.h": '#include "features/moments/services/feed.h"\n',
            })
            result = run_check(root)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn("the floors include each other in a cycle: discover -> moments -> discover", result.stderr)

    def test_graph_names_each_floor(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, CLEAN)
            result = run_check(root, "--graph")
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = result.stdout.splitlines()
            self.assertIn("chat screens -> chat, message", lines)
            self.assertIn("message -> session", lines)
            self.assertIn("session -> (nothing)", lines)

    def test_this_checkout(self):
        result = run_check(CHECKOUT, "--graph")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("session -> (nothing)", result.stdout.splitlines())


if __name__ == "__main__":
    unittest.main()
