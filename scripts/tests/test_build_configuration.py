#!/usr/bin/env python3
"""scripts/run, then scripts/test, on one build folder: the folder is configured once (Ninja,
RelWithDebInfo, warnings as errors), both build in parallel, and neither configures it again; a
folder an older run configured otherwise is configured again once, keeping its generator.
scripts/test also builds the fuzz targets with clang in build-fuzz/, as scripts/fuzz does; the
builds and CTest run as many jobs as CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL say.

The scripts run in a copy of the repository's layout with stand-ins for what they start: cmake
writes the cache a configuration would and notes every call, the game and ctest end at once.
"""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..")

CMAKE = """#!/usr/bin/env python3
import os, sys
arguments = sys.argv[1:]
with open(os.environ["STUB_CALLS"], "a") as calls:
    calls.write(" ".join(arguments) + "\\n")
if "-B" in arguments:
    build = arguments[arguments.index("-B") + 1]
    os.makedirs(build, exist_ok=True)
    values = dict(argument[2:].split("=", 1) for argument in arguments if argument.startswith("-D"))
    with open(os.path.join(build, "CMakeCache.txt"), "w") as cache:
        cache.write("CMAKE_BUILD_TYPE:STRING=%s\\n" % values.get("CMAKE_BUILD_TYPE", ""))
        cache.write("VE_WERROR:BOOL=%s\\n" % values.get("VE_WERROR", "OFF"))
    generator = "build.ninja" if "Ninja" in arguments else "Makefile"
    open(os.path.join(build, generator), "w").close()
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class BuildConfiguration(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="build-configuration-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.root = os.path.join(self.scratch, "root")
        self.build = os.path.join(self.root, "build")
        for script in ("run", "test", "configure-build", "fuzz", "check-nothing-left-running"):
            write(os.path.join(self.root, "scripts", script), open(os.path.join(SCRIPTS, script)).read())
        write(os.path.join(self.root, "scripts", "setup-deps"), "#!/bin/sh\n")
        write(os.path.join(self.root, "fuzz", "zip.cpp"), "")
        write(os.path.join(self.build, "programs", "game", "ve-game"), "#!/bin/sh\nexit 0\n")
        stubs = os.path.join(self.scratch, "bin")
        write(os.path.join(stubs, "cmake"), CMAKE)
        write(os.path.join(stubs, "ctest"), '#!/bin/sh\necho ctest "$@" >>"$STUB_CALLS"\n')
        write(os.path.join(stubs, "ninja"), "#!/bin/sh\nexit 0\n")
        self.calls = os.path.join(self.scratch, "calls")
        self.environment = dict(os.environ, PATH=stubs + os.pathsep + os.environ["PATH"], STUB_CALLS=self.calls)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "VE_BUILD_DIR", "CMAKE_BUILD_PARALLEL_LEVEL",
                     "CTEST_PARALLEL_LEVEL"):
            self.environment.pop(name, None)

    def run_script(self, name):
        finished = subprocess.run([os.path.join(self.root, "scripts", name)], env=self.environment,
                                  capture_output=True, text=True, timeout=120)
        self.assertEqual(finished.returncode, 0, finished.stderr)

    def cmake_calls(self):
        with open(self.calls) as calls:
            return [line.split() for line in calls.read().splitlines()]

    def configurations(self, build=None):
        build = build or self.build
        return [call for call in self.cmake_calls() if "-B" in call and call[call.index("-B") + 1] == build]

    def builds(self, build=None):
        build = build or self.build
        return [call for call in self.cmake_calls() if call[:2] == ["--build", build]]

    def test_run_then_test_configure_once_and_build_in_parallel(self):
        self.run_script("run")
        self.run_script("test")
        configurations = self.configurations()
        self.assertEqual(len(configurations), 1, configurations)
        for option in ("-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVE_WERROR=ON"):
            self.assertIn(option, configurations[0])
        builds = self.builds()
        self.assertEqual(len(builds), 2, builds)
        for build in builds:
            self.assertTrue(any(argument.startswith("-j") for argument in build), build)

    def test_test_builds_the_fuzz_targets_with_clang_as_the_fuzz_command_does(self):
        self.run_script("test")
        fuzz = os.path.join(self.root, "build-fuzz")
        configurations = self.configurations(fuzz)
        self.assertEqual(len(configurations), 1, self.cmake_calls())
        self.assertIn("-DVE_FUZZ=ON", configurations[0])
        builds = self.builds(fuzz)
        self.assertEqual(len(builds), 1, builds)
        self.assertEqual(builds[0][-2:], ["--target", "fuzz-zip"])
        self.assertTrue(any(argument.startswith("-j") for argument in builds[0]), builds)

    def test_the_parallel_levels_set_lower_every_build_and_the_tests(self):
        self.environment.update(CMAKE_BUILD_PARALLEL_LEVEL="3", CTEST_PARALLEL_LEVEL="2")
        self.run_script("run")
        self.run_script("test")
        builds = [call for call in self.cmake_calls() if call[0] == "--build"]
        self.assertEqual(len(builds), 3, builds)
        for build in builds:
            self.assertEqual([argument for argument in build if argument.startswith("-j")], ["-j3"], build)
        tests = [call for call in self.cmake_calls() if call[0] == "ctest"]
        self.assertEqual(len(tests), 1, tests)
        self.assertIn("-j2", tests[0])

    def test_a_folder_configured_otherwise_is_configured_again_once_with_its_generator(self):
        os.makedirs(self.build, exist_ok=True)
        with open(os.path.join(self.build, "CMakeCache.txt"), "w") as cache:
            cache.write("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n")
        open(os.path.join(self.build, "Makefile"), "w").close()
        self.run_script("test")
        self.run_script("run")
        configurations = self.configurations()
        self.assertEqual(len(configurations), 1, configurations)
        self.assertNotIn("-G", configurations[0])
        self.assertIn("-DVE_WERROR=ON", configurations[0])


if __name__ == "__main__":
    unittest.main()
