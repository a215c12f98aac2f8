"""A lock held for longer than 100 attempts of 1000 ms ends trmsetup with the lock message (takes ~130 s)."""
import os
import time
import unittest

from test_trmsetup_cmdline import LockHolder, trmsetup, windows_path
from trmtest import scratch_dir


class LockTimeout(unittest.TestCase):
    def test_lock_that_cannot_be_had(self):
        folder = os.path.join(scratch_dir(self), "inst")
        os.makedirs(folder)
        with LockHolder(windows_path(folder)):
            begun = time.monotonic()
            result = trmsetup("-T", windows_path(folder), timeout=300)
            waited = time.monotonic() - begun
        self.assertEqual(result.returncode, 255)
        self.assertEqual(result.stdout,
                         b"!Unable to lock repository. Try again, restart computer also can help.\r\n")
        self.assertGreaterEqual(waited, 95)
        self.assertFalse(os.path.exists(os.path.join(folder, "packages.inf")))


if __name__ == "__main__":
    unittest.main()
