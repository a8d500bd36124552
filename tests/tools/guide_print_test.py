#!/usr/bin/env python3
"""The programming guide's and a format sheet's HTML pages printed by a real browser (headless
Chromium, its own print to PDF), the printed pages turned into pictures at 300 dots an inch and
every barcode on them read by the simulator's picture steps: each holds the text of its caption,
in order, none missing, merged or cut by a page break.

usage: guide_print_test.py TARVEL-SHEET TARVEL-SIM PDFTOPPM SAMPLES-DIR
"""

import base64
import glob
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from studio_page_test import start_browser  # noqa: E402  (the same browser, stopped the same way)

SHEET, SIM, PDFTOPPM, SAMPLES = sys.argv[1:5] if len(sys.argv) >= 5 else (None,) * 4
RUN_SECONDS = 120
FORMAT = "F1DS09F1CX05S09F7AX2CS0D"  # S09 twice: identical barcodes on one page
LONG_FORMAT = "F1DS09F1CX05S09F7AX2CS0D" * 5  # 40 tokens: a long line and a long caption
PAPERS = {"Letter": (8.5, 11), "A4": (8.27, 11.69)}  # inches


def captions(page):
    """What each barcode's caption says it carries, in page order."""
    return [html.unescape(c) for c in re.findall(r"<figcaption><code>([^<]*)</code>", page)]


class GuidePrint(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vell-guide-print-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.browser = start_browser(cls.addClassCleanup, os.path.join(cls.work, "profile"))

    def printed(self, name, args, paper="Letter"):
        """The page tarvel-sheet writes for `args`, printed by the browser on `paper` and read back:
        the page's captions and the barcodes read from the printed pages, in reading order."""
        page = os.path.join(self.work, name + ".html")
        subprocess.run([SHEET, "-o", page] + args, check=True, timeout=RUN_SECONDS)
        self.browser.get("file://" + page)
        width, height = PAPERS[paper]
        pdf = self.browser.execute_cdp_cmd("Page.printToPDF", {"paperWidth": width, "paperHeight": height})
        pdf_path = os.path.join(self.work, name + ".pdf")
        with open(pdf_path, "wb") as out:
            out.write(base64.b64decode(pdf["data"]))
        self.printed_text = subprocess.run([PDFTOPPM.replace("pdftoppm", "pdftotext"), pdf_path, "-"],
                                           capture_output=True, text=True, check=True,
                                           timeout=RUN_SECONDS).stdout
        stem = os.path.join(self.work, name)
        subprocess.run([PDFTOPPM, "-r", "300", "-gray", "-png", pdf_path, stem], check=True,
                       timeout=RUN_SECONDS)
        pictures = sorted(glob.glob(stem + "-*.png"))
        self.assertGreater(len(pictures), 0)
        steps = []
        for picture in pictures:
            steps += ["-e", "menu-image " + picture]
        run = subprocess.run([SIM, "--json"] + steps, capture_output=True, text=True,
                             timeout=RUN_SECONDS)
        read = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
        # The index's pages hold no barcode; any other error is a picture not read.
        errors = [r["error"] for r in read
                  if "error" in r and not r["error"].endswith("no barcode found in the picture")]
        self.assertEqual(errors, [])
        with open(page, encoding="utf-8") as f:
            return captions(f.read()), [r["input"] for r in read if r.get("op") == "menu" and "input" in r], len(pictures)

    def test_guide_pages_hold_their_captions(self):
        expected, decoded, pages = self.printed("guide", ["--guide"])
        self.assertGreater(pages, 10)
        # The worked example ends with its test barcode, which has no caption of its own.
        with open(os.path.join(SAMPLES, "registration.barcode"), "rb") as f:
            vehicle = f.read().decode("latin-1")
        end = expected.index("#END#") + 1
        self.assertEqual(decoded, expected[:end] + [vehicle] + expected[end:])

    def test_sheet_pages_hold_their_captions_and_end_with_the_test_barcode(self):
        expected, decoded, _ = self.printed("sheet", [FORMAT])
        with open(os.path.join(SAMPLES, "registration.barcode"), "rb") as f:
            vehicle = f.read().decode("latin-1")
        self.assertEqual(expected[:2], ["#ACTIVATE#", "[" + FORMAT + "]"])
        self.assertEqual(decoded, expected + [vehicle])

    def test_long_sheet_prints_whole_on_letter_and_a4(self):
        """Nothing of a 40-token sheet is cut at the paper's edge: the format line and the
        single-code caption print whole, and every barcode reads."""
        for paper in PAPERS:
            with self.subTest(paper=paper):
                expected, decoded, _ = self.printed("long-" + paper, [LONG_FORMAT], paper)
                self.assertEqual(decoded[:-1], expected)
                words = "".join(self.printed_text.split())
                self.assertIn("Format" + LONG_FORMAT, words)
                self.assertIn("programsthewholeformat(40tokens)inonescanandsavesit", words)


if __name__ == "__main__":
    if SHEET is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1])
