"""What the system sees of the running process."""
import os
import subprocess

from harness import DeskTestCase, PROGRAM


class ProcessTest(DeskTestCase):
    def test_process_is_listed_under_the_programs_name(self):
        program = self.launch()
        pid = program.process.pid
        with open(f'/proc/{pid}/comm') as f:
            name = f.read().strip()
        self.assertEqual(name, os.path.basename(PROGRAM)[:15])  # the kernel keeps 15 bytes
        found = subprocess.run(['pgrep', '-x', name], capture_output=True, text=True).stdout.split()
        self.assertIn(str(pid), found)
