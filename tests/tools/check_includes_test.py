#!/usr/bin/env python3
"""Tests of scripts/check-includes on small trees written into a temporary folder."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-includes')

# Shaped like the real list: a platform layer, the main chain, a dialogs subfolder listed after the
# folder above its own, a folder beside the chain.
FOLDERS = 'platform/base platform/win common raster vector raster/dialogs vector/dialogs glyphkit app'

# A tree every rule accepts (tests and fuzz targets include any product header); each test plants a
# line or two into a copy of it.
CLEAN = {
    'platform/base/afx.h': '#pragma once\n',
    'platform/base/kernel.h': '#include "afx.h"\n',
    'platform/win/afxwin.h': '#include "platform/base/kernel.h"\n',
    'common/text.h': '#include "afx.h"\n#include <string>\n',
    'raster/traster.h': '#include "common/text.h"\n',
    'raster/raster_impl.h': '#include "raster/traster.h"\n',
    'raster/traster.cpp': '#include "raster/raster_impl.h"\n',
    'vector/vdb.h': '#include "raster/traster.h"\n',
    'raster/dialogs/sizes.h': '#include "afxwin.h"\n#include "raster/traster.h"\n#include "common/text.h"\n',
    'vector/dialogs/layers.h': '#include "vector/vdb.h"\n#include "raster/traster.h"\n',
    'glyphkit/net/net.cpp': '#include "glyphkit/net/net.h"\n#include "raster/traster.h"\n',
    'glyphkit/net/net.h': '#pragma once\n',
    'app/app.h': '#include "raster/dialogs/sizes.h"\n#include "vector/dialogs/layers.h"\n',
    'tests/raster/traster_test.cpp': '#include "raster/raster_impl.h"\n#include "tests/raster/helper.h"\n'
                                     '#include "vector/vdb.h"\n',
    'tests/raster/helper.h': '#include "afxwin.h"\n',
    'fuzz/tiff/tiff.cpp': '#include "app/app.h"\n',
}


def cmakelists(folders):
    return textwrap.dedent(f'''\
        cmake_minimum_required(VERSION 3.25)
        # The libraries in dependency order (a comment naming app before platform/base is ignored).
        set(MORVALEN_FOLDERS
          {folders}  # bottom first
        )
        foreach(dir IN LISTS MORVALEN_FOLDERS)
        endforeach()
        ''')


class CheckIncludes(unittest.TestCase):
    def run_check(self, plant=None, folders=FOLDERS, drop=()):
        """Writes the clean tree with plant (path -> text appended) into a temporary folder and
        runs the check there; returns (exit code, lines of its report)."""
        with tempfile.TemporaryDirectory() as root:
            files = {p: t for p, t in CLEAN.items() if p not in drop}
            for path, text in (plant or {}).items():
                files[path] = files.get(path, '') + text
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, 'w', encoding='utf-8') as f:
                    f.write(text)
            if folders is not None:
                with open(os.path.join(root, 'CMakeLists.txt'), 'w', encoding='utf-8') as f:
                    f.write(cmakelists(folders))
            done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)
            return done.returncode, done.stdout.splitlines()

    def assert_refused(self, plant, where, words, folders=FOLDERS):
        code, report = self.run_check(plant, folders)
        self.assertEqual(code, 1, report)
        self.assertEqual(len(report), 1, report)
        self.assertTrue(report[0].startswith(where + ': '), report)
        self.assertIn(words, report[0])

    def test_the_clean_tree_passes_with_no_report(self):
        self.assertEqual(self.run_check(), (0, []))

    def test_an_upward_include_is_refused_at_its_file_and_line(self):
        cases = [
            # (file, planted line, what the report says)
            ('raster/traster.cpp', '#include "vector/vdb.h"\n', 'vector is listed after raster'),
            ('common/text.h', '#include "raster/traster.h"\n', 'raster is listed after common'),
            ('platform/base/kernel.h', '#include "platform/win/afxwin.h"\n', 'platform/win is listed after'),
            ('vector/vdb.h', '#include "raster/dialogs/sizes.h"\n', 'raster/dialogs is listed after vector'),
            ('raster/dialogs/sizes.h', '#include "vector/dialogs/layers.h"\n', 'vector/dialogs is listed'),
            ('glyphkit/net/net.h', '#  include   "app/app.h"\n', 'app is listed after glyphkit'),
        ]
        for path, line, words in cases:
            with self.subTest(path=path, line=line):
                lines = CLEAN[path].count('\n')
                self.assert_refused({path: line}, f'{path}:{lines + 1}', words)

    def test_a_dialogs_folder_stands_above_its_own_folder_only(self):
        # raster/dialogs is listed after vector, yet vector is beside it, not below it.
        self.assert_refused({'raster/dialogs/sizes.h': '#include "vector/vdb.h"\n'}, 'raster/dialogs/sizes.h:4',
                            'vector stands beside raster/dialogs')
        # vector/dialogs may use vector and what vector may use, not raster/dialogs beside it.
        self.assert_refused({'vector/dialogs/layers.h': '#include "raster/dialogs/sizes.h"\n'},
                            'vector/dialogs/layers.h:3', 'raster/dialogs stands beside vector/dialogs')

    def test_a_bare_stand_in_header_is_placed_at_the_folder_holding_it(self):
        # afxwin.h lives in platform/win: bare from raster/dialogs is fine (clean tree), from below it is not.
        self.assert_refused({'platform/base/kernel.h': '#include "afxwin.h"\n'}, 'platform/base/kernel.h:2',
                            'platform/win is listed after platform/base')

    def test_the_order_is_read_from_the_top_cmakelists(self):
        # With vector listed below raster, vector/dialogs may no longer use raster beside it.
        swapped = FOLDERS.replace('raster vector', 'vector raster')
        layers = {'vector/dialogs/layers.h': '#include "vector/vdb.h"\n'}
        code, report = self.run_check(layers, swapped, drop=layers)
        self.assertEqual((code, report),
                         (1, ['vector/vdb.h:1: upward include "raster/traster.h": raster is listed after vector '
                              'in MORVALEN_FOLDERS']))
        plant = dict(layers, **{'vector/vdb.h': '#pragma once\n', 'raster/traster.cpp': '#include "vector/vdb.h"\n'})
        self.assertEqual(self.run_check(plant, swapped, drop=('vector/vdb.h', *layers)), (0, []))

    def test_a_bare_project_header_is_refused_everywhere(self):
        cases = [
            ('raster/traster.cpp', '#include "traster.h"\n'),
            ('glyphkit/net/net.cpp', '#include "net.h"\n'),
            ('tests/raster/traster_test.cpp', '#include "kernel.h"\n'),
            ('fuzz/tiff/tiff.cpp', '#include "tiff_seed.h"\n'),
            ('platform/base/kernel.h', '#include "afxhelpers.hpp"\n'),
        ]
        for path, line in cases:
            with self.subTest(path=path, line=line):
                lines = CLEAN[path].count('\n')
                self.assert_refused({path: line}, f'{path}:{lines + 1}', 'bare include')

    def test_the_stand_in_names_stay_bare(self):
        plant = {'platform/base/' + name: '#pragma once\n'
                 for name in ('afxstr.h', 'atltypes.h', 'wintypes.h', 'winapi.h', 'gdiplus.h')}
        plant['raster/traster.cpp'] = ''.join(f'#include "{os.path.basename(p)}"\n' for p in plant)
        plant['tests/raster/traster_test.cpp'] = plant['raster/traster.cpp']
        self.assertEqual(self.run_check(plant), (0, []))

    def test_a_path_not_named_from_the_root_is_refused(self):
        for line in ('#include "../common/text.h"\n', '#include "./traster.h"\n', '#include "net/net.h"\n',
                     '#include "raster/missing.h"\n'):
            with self.subTest(line=line):
                self.assert_refused({'raster/traster.cpp': line}, 'raster/traster.cpp:2', 'not a file named from')

    def test_a_private_header_is_used_only_by_its_folder_and_its_tests(self):
        self.assert_refused({'vector/vdb.h': '#include "raster/raster_impl.h"\n'}, 'vector/vdb.h:2',
                            'private header of raster')
        self.assert_refused({'raster/dialogs/sizes.h': '#include "raster/raster_impl.h"\n'},
                            'raster/dialogs/sizes.h:4', 'private header of raster')
        self.assert_refused({'fuzz/tiff/tiff.cpp': '#include "raster/raster_impl.h"\n'}, 'fuzz/tiff/tiff.cpp:2',
                            'private header of raster')
        self.assert_refused({'tests/vector/vdb_test.cpp': '#include "raster/raster_impl.h"\n'},
                            'tests/vector/vdb_test.cpp:1', 'private header of raster')

    def test_the_product_includes_nothing_outside_its_folders(self):
        self.assert_refused({'app/app.h': '#include "tests/raster/helper.h"\n'}, 'app/app.h:3',
                            'outside the product folders')

    def test_every_fault_is_reported_and_comments_are_no_includes(self):
        plant = {
            'raster/traster.cpp': '// #include "vector/vdb.h"\n#include "vector/vdb.h"\n',
            'common/text.h': '#include "text.h"\n',
            'tests/raster/helper.h': '#include "helper2.h"\n',
        }
        code, report = self.run_check(plant)
        self.assertEqual(code, 1)
        self.assertEqual([r.split(': ')[0] for r in report],
                         ['common/text.h:3', 'raster/traster.cpp:3', 'tests/raster/helper.h:2'])

    def test_a_tree_without_the_folder_list_is_an_error_not_a_pass(self):
        code, report = self.run_check(folders=None)
        self.assertEqual(code, 2)
        code, report = self.run_check(folders='')
        self.assertEqual(code, 2)


if __name__ == '__main__':
    unittest.main()
