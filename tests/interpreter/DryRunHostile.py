"""nc-dryrun against programs and inputs meant to hurt it:

- a program that loops without moving runs in constant memory and ends at --max-lines
  with an E line that says so;
- a main program that is a FIFO or a folder is refused at once (exit status 2);
- SIGTERM and SIGINT end a run that would never end, and nothing is left of its
  temporary data folder.

    DryRunHostile.py --dryrun build/release/tools/nc-dryrun/nc-dryrun
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

DRYRUN = None

LOOP = "%\n#1=#1+1\nREWIND\n"


def run_measured(args, **kwargs):
    """Runs the tool; returns (exit status, stdout, stderr, peak resident size in KiB)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err, **kwargs)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return (process.returncode, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace"),
                usage.ru_maxrss)


class DryRunHostile(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="dryrun-hostile-")
        self.addCleanup(self.folder.cleanup)

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_a_loop_without_motion_runs_in_constant_memory_up_to_its_limit(self):
        program = self.write("loop.nc", LOOP)
        sizes = {}
        for lines in (100_000, 1_000_000):
            status, out, err, peak = run_measured([DRYRUN, "--max-lines", str(lines), program])
            self.assertEqual(status, 1, err)
            last = out.splitlines()[-1].split(maxsplit=3)
            self.assertEqual(last[0], "E")
            self.assertEqual(last[2], "-100")
            self.assertEqual(last[3], f"stopped after more than {lines} lines (--max-lines)")
            sizes[lines] = peak
        # Ten times the lines may not take more memory worth mentioning.
        self.assertLess(sizes[1_000_000], sizes[100_000] + 16 * 1024, sizes)

    def test_a_main_program_that_is_no_regular_file_is_refused(self):
        fifo = os.path.join(self.folder.name, "fifo.nc")
        os.mkfifo(fifo)
        for path in (fifo, self.folder.name):
            result = subprocess.run([DRYRUN, path], stdin=subprocess.DEVNULL, capture_output=True, encoding="utf-8",
                                    errors="replace", timeout=60)
            self.assertEqual(result.returncode, 2, path)
            self.assertIn("no readable regular file", result.stderr)
            self.assertEqual(result.stdout, "")

    def test_a_signal_ends_the_run_and_removes_the_data_folder(self):
        program = self.write("loop.nc", LOOP)
        for number in (signal.SIGTERM, signal.SIGINT):
            with tempfile.TemporaryDirectory(prefix="dryrun-tmp-") as tmp:
                environment = dict(os.environ, TMPDIR=tmp)
                process = subprocess.Popen([DRYRUN, "--max-lines", "0", program], stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment,
                                           encoding="utf-8", errors="replace")
                # The run is under way once its data folder holds the last parameter file.
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline:
                    roots = [name for name in os.listdir(tmp) if name.startswith("nc-dryrun-")]
                    if roots and os.path.exists(os.path.join(tmp, roots[0], "Hotkeys.txt")):
                        break
                    time.sleep(0.01)
                else:
                    process.kill()
                    self.fail("the run did not start")
                process.send_signal(number)
                out, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, -number, err)
                self.assertEqual(out.splitlines()[-1].split(maxsplit=3)[3], f"stopped by signal {int(number)}")
                self.assertEqual(os.listdir(tmp), [], "the data folder was left behind")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--dryrun", required=True)
    args, rest = parser.parse_known_args()
    DRYRUN = args.dryrun
    unittest.main(argv=[sys.argv[0]] + rest)
