"""The package as a wheel: built through CMake from a copy of its packaging files (the source tree stays clean),
installed with pip into a fresh virtual environment that sees the system's numpy and pandas, and the package's
tests run there against the installed copy."""

import os
import pathlib
import shutil
import subprocess
import sys
import unittest

from support import SOURCE_DIR, T3_TOOL, WorkDir

TESTS_DIR = SOURCE_DIR / "tests" / "python"
PACKAGING_FILES = ["pyproject.toml", "setup.py", "README-wheel.md"]


class WheelTest(unittest.TestCase):
    def test_the_wheel_installs_into_a_fresh_environment_and_its_tests_pass_there(self):
        work = WorkDir()
        try:
            project = work / "project"
            project.mkdir()
            for name in PACKAGING_FILES:
                shutil.copy2(SOURCE_DIR / "python" / name, project / name)
            shutil.copytree(SOURCE_DIR / "python" / "eyet3", project / "eyet3",
                            ignore=shutil.ignore_patterns("__pycache__"))
            env = dict(os.environ, EYET3_SOURCE_DIR=str(SOURCE_DIR), EYET3_BUILD_JOBS="4")
            env.pop("PYTHONPATH", None)
            build = subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
                                    "--no-index", str(project), "-w", str(work / "dist")],
                                   capture_output=True, text=True, env=env, timeout=1200)
            self.assertEqual(build.returncode, 0, build.stdout[-3000:] + build.stderr[-3000:])
            wheels = list((work / "dist").glob("eyet3-*.whl"))
            self.assertEqual(len(wheels), 1, wheels)

            venv = work / "env"
            subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
            python = str(venv / "bin" / "python")
            install = subprocess.run([python, "-m", "pip", "install", "--no-index", str(wheels[0])],
                                     capture_output=True, text=True, env=env, timeout=300)
            self.assertEqual(install.returncode, 0, install.stdout[-3000:] + install.stderr[-3000:])

            where = subprocess.run([python, "-c", "import eyet3; print(eyet3.__file__); print(eyet3.__version__)"],
                                   capture_output=True, text=True, env=env, cwd=str(work.path), check=True)
            location, version = where.stdout.split()
            self.assertTrue(pathlib.Path(location).is_relative_to(venv), location)
            tool = subprocess.run([T3_TOOL, "--version"], capture_output=True, text=True, check=True)
            self.assertEqual(f"t3 {version}", tool.stdout.splitlines()[0])

            modules = sorted(p.stem for p in TESTS_DIR.glob("test_*.py") if p.stem != "test_wheel")
            tests = subprocess.run([python, "-m", "unittest", *modules], capture_output=True, text=True, env=env,
                                   cwd=str(TESTS_DIR), timeout=900)
            self.assertEqual(tests.returncode, 0, tests.stderr[-5000:])
            self.assertIn("OK", tests.stderr.splitlines()[-1])
        finally:
            work.remove()


if __name__ == "__main__":
    unittest.main()
