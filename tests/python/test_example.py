"""The Python examples run: the script writes its two pictures, the notebook's cells execute and draw theirs."""

import json
import os
import shutil
import subprocess
import sys
import unittest

from support import SOURCE_DIR, WorkDir

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class ExampleTest(unittest.TestCase):
    def test_the_example_writes_non_empty_pictures(self):
        work = WorkDir()
        try:
            run = subprocess.run(
                [sys.executable, str(SOURCE_DIR / "examples" / "python" / "classify_run.py"), "--events", "300",
                 "--out", str(work / "plots")],
                capture_output=True, text=True, timeout=300)
            self.assertEqual(run.returncode, 0, run.stderr[-2000:])
            self.assertIn("300 events classified", run.stdout)
            self.assertIn("Shower Candidate", run.stdout)
            for name in ("theta-per-class.png", "plane-error.png", "camera.png"):
                data = (work / "plots" / name).read_bytes()
                self.assertTrue(data.startswith(PNG_SIGNATURE), name)
                self.assertGreater(len(data), 10000, name)  # a picture, not an empty canvas
        finally:
            work.remove()


class NotebookTest(unittest.TestCase):
    """The worked notebook, executed by Jupyter where it is installed, else its code cells as one script."""

    NOTEBOOK = SOURCE_DIR / "examples" / "python" / "classify_run.ipynb"

    def test_the_notebook_executes_and_draws_its_figures(self):
        work = WorkDir()
        try:
            if shutil.which("jupyter") and subprocess.run(["jupyter", "nbconvert", "--version"],
                                                          capture_output=True).returncode == 0:
                run = subprocess.run(["jupyter", "nbconvert", "--to", "notebook", "--execute", "--output-dir",
                                      str(work.path), str(self.NOTEBOOK)], capture_output=True, text=True,
                                     timeout=600)
                self.assertEqual(run.returncode, 0, run.stderr[-3000:])
                done = json.loads((work / self.NOTEBOOK.name).read_text())
                outputs = [o for c in done["cells"] if c["cell_type"] == "code" for o in c["outputs"]]
                text = "".join("".join(o.get("text", "")) for o in outputs)
                pictures = sum("image/png" in o.get("data", {}) for o in outputs)
            else:
                cells = json.loads(self.NOTEBOOK.read_text())["cells"]
                script = "\n\n".join("".join(c["source"]) for c in cells if c["cell_type"] == "code")
                script += ("\n\nimport matplotlib.pyplot as plt\n"
                           "for number in plt.get_fignums():\n"
                           f"    plt.figure(number).savefig({str(work.path)!r} + f'/figure-{{number}}.png')\n")
                run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600,
                                     env=dict(os.environ, MPLBACKEND="Agg"))
                self.assertEqual(run.returncode, 0, run.stderr[-3000:])
                text = run.stdout
                pictures = 0
                for figure in sorted(work.path.glob("figure-*.png")):
                    data = figure.read_bytes()
                    self.assertTrue(data.startswith(PNG_SIGNATURE) and len(data) > 10000, figure.name)
                    pictures += 1
            self.assertEqual(pictures, 2, "the acceptance plot and the camera picture")
            self.assertIn("1500 events classified", text)
            self.assertIn("Shower Candidate", text)
            self.assertRegex(text, r"lg_energy\s+showers\s+accepted\s+acceptance\s+low\s+high")
            self.assertRegex(text, r"event \d+: Shower Candidate, \d+ selected pixels")
        finally:
            work.remove()


if __name__ == "__main__":
    unittest.main()
