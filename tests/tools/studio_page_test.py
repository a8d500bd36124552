#!/usr/bin/env python3
"""The format studio's page in a real browser (headless Chromium driven by Selenium): it loads,
a format is built by clicking, the preview changes with it, a refused token is marked with the
plug-in's line, a picture is uploaded and read, the print view shows the sheet alone, and the
page says so when the server is gone. Screenshots of each stage are kept in the given folder.

usage: studio_page_test.py STUDIO SAMPLES-DIR SCREENSHOT-DIR
"""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import started  # noqa: E402  (the tests' own helper, beside the C++ support library)

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.support import expected_conditions as ec
from selenium.webdriver.support.ui import Select, WebDriverWait

STUDIO, SAMPLES, SHOTS = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
WAIT_SECONDS = 20
REQUEST_SECONDS = 15


def start_studio(add_cleanup):
    """The server on a free port, and the address it prints."""
    process = started.program(add_cleanup, [STUDIO, "--port", "0", "--samples", SAMPLES],
                              stdout=subprocess.PIPE, text=True)
    line = started.first_line(process, WAIT_SECONDS)
    found = re.search(r"http://127\.0\.0\.1:[0-9]+/", line)
    if not found:
        raise RuntimeError("the studio printed no address: " + line)
    return process, found.group(0)


def start_browser(add_cleanup, profile):
    """Headless Chromium through chromedriver, stopped whatever happens; a browser that cannot
    start fails the test within REQUEST_SECONDS with chromedriver's message."""
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1366,768",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    # A container's small /dev/shm would stop the renderer: Chromium keeps its shared memory in
    # /tmp instead.
    options.add_argument("--disable-dev-shm-usage")
    # Chromium's sandbox cannot start as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")

    # chromedriver and the browser it starts in a process group of their own, all killed after
    # the browser is told to quit, should any be left.
    service = Service(executable_path=shutil.which("chromedriver"),
                      popen_kw={"process_group": 0, "preexec_fn": started.die_with_parent})
    started.group_killed(add_cleanup, lambda: getattr(service, "process", None))

    def start():
        return webdriver.Chrome(service=service, options=options)

    # Every request to chromedriver gives up after REQUEST_SECONDS, the session's start (the
    # browser's launch) among them.
    RemoteConnection.set_timeout(REQUEST_SECONDS)
    return started.bounded_start(add_cleanup, start, lambda browser: browser.quit(), "the browser")


class StudioPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Each stop is registered before what it stops starts: the class cleanups run however
        # the set-up or the test ends, the browser first, then the studio, then the profile.
        os.makedirs(SHOTS, exist_ok=True)
        cls.profile = tempfile.mkdtemp(prefix="vell-studio-browser-")
        cls.addClassCleanup(shutil.rmtree, cls.profile, ignore_errors=True)
        cls.studio, cls.address = start_studio(cls.addClassCleanup)
        cls.browser = start_browser(cls.addClassCleanup, cls.profile)

    def wait(self, condition, message):
        # A list the page draws again (a check answer arriving) leaves the element found a moment
        # ago stale: the condition looks it up again.
        try:
            return WebDriverWait(self.browser, WAIT_SECONDS,
                                 ignored_exceptions=(StaleElementReferenceException,)).until(
                                     condition, message)
        except Exception:
            self.shot("failed")
            raise

    def act_on(self, selector, message, act):
        """Acts on the element once it can be clicked; an element drawn again in between is looked
        up again, as a user would press the button now shown."""
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            element = self.wait(ec.element_to_be_clickable((By.CSS_SELECTOR, selector)), message)
            try:
                return act(element)
            except StaleElementReferenceException:
                if time.monotonic() > deadline:
                    raise

    def shot(self, name, showing=None):
        """A screenshot, scrolled to the element of id `showing` if given."""
        if showing:
            self.browser.execute_script("document.getElementById(arguments[0]).scrollIntoView()", showing)
        self.browser.save_screenshot(os.path.join(SHOTS, name + ".png"))

    def by_id(self, element_id):
        return self.browser.find_element(By.ID, element_id)

    def tokens(self):
        # Read in one go: the row is drawn anew after every check.
        return self.browser.execute_script(
            'return Array.from(document.querySelectorAll("#tokens li button"), b => b.textContent)')

    def wait_tokens(self, expected):
        self.wait(lambda b: self.tokens() == expected, "the format's tokens are not %s" % expected)

    def result_output(self, name):
        """The output shown for the barcode `name`, as the page reads it ('' when none)."""
        return self.browser.execute_script("""
            for (const article of document.querySelectorAll("#results article")) {
              if (article.querySelector("h3").textContent.startsWith(arguments[0])) {
                const output = article.querySelector(".output");
                return output ? output.textContent : "";
              }
            }
            return null;""", name)

    def add_from_catalogue(self, kind, search, token):
        self.by_id("kind-" + kind).click()
        box = self.by_id("search")
        box.clear()
        box.send_keys(search)
        self.act_on('#list-%s button[data-token="%s"]' % (kind, token), "no catalogue entry " + token,
                    lambda entry: entry.click())

    def test_the_page_at_work(self):
        b = self.browser
        b.get(self.address)
        self.wait(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#list-fields button.entry")) == 140,
                  "the catalogue did not list the 140 fields")
        self.wait(lambda d: self.result_output("registration"), "no preview of the samples")
        self.assertLessEqual(b.execute_script("return document.documentElement.scrollWidth"),
                             b.execute_script("return document.documentElement.clientWidth"),
                             "the page is wider than a laptop's window")
        self.shot("1-loaded")

        # A format built by clicking: the registration expiry date as MM/DD/YYYY, a tab, the make.
        self.by_id("clear-format").click()
        self.wait_tokens([])
        self.add_from_catalogue("fields", "expiry", "F1C")
        self.wait_tokens(["F1C"])
        self.act_on('#options button[data-option="05"]', "the options of F1C are not offered",
                    lambda option: option.click())
        self.wait_tokens(["F1C", "X05"])
        self.add_from_catalogue("separators", "tab", "S09")
        self.wait_tokens(["F1C", "X05", "S09"])
        # Added by keyboard: the entry focused and Enter pressed.
        self.by_id("kind-fields").click()
        self.by_id("search").clear()
        self.by_id("search").send_keys("VAK")
        self.act_on('#list-fields button[data-token="F25"]', "no entry F25",
                    lambda make: make.send_keys(Keys.ENTER))
        self.wait_tokens(["F1C", "X05", "S09", "F25"])
        self.assertEqual(self.by_id("format-text").get_attribute("value"), "F1CX05S09F25")
        self.wait(lambda d: self.result_output("registration") == "09/18/2024<HT>TOYT",
                  "the preview did not follow the format: %r" % self.result_output("registration"))
        self.assertIn("accepts", self.by_id("verdict").text)
        # Hovering a token lights the part of the output it made.
        webdriver.ActionChains(b).move_to_element(b.find_elements(By.CSS_SELECTOR, "#tokens li button")[0]).perform()
        lit = self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#results .output .part.hot"),
                        "no part of the output is lit for the hovered token")
        self.assertEqual(lit[0].text, "09/18/2024")
        self.shot("2-built", "preview")

        # A token programming refuses: marked with the plug-in's line, and the scanner's refusal.
        text = self.by_id("format-text")
        text.clear()
        text.send_keys("F1CX05S09F25X03")
        refused = self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#tokens li.refused"),
                            "the refused token is not marked")
        self.assertEqual(refused[0].find_element(By.TAG_NAME, "button").text, "X03")
        self.assertEqual(refused[0].find_element(By.CSS_SELECTOR, ".refusal").text, "Incorrect format option.")
        self.assertIn("refuses", self.by_id("verdict").text)
        self.wait(lambda d: "error beep" in self.by_id("programming").text,
                  "the programming barcode's error beep is not shown")
        console = self.by_id("programming").find_element(By.CSS_SELECTOR, "pre.console")
        self.assertIn("Incorrect format option.<CR>", console.text, "the console's refusal line")
        self.assertTrue(self.by_id("show-sheet").get_attribute("disabled"))
        self.shot("3-refused")

        # The refused token removed with the editor's buttons.
        refused[0].find_element(By.TAG_NAME, "button").click()
        self.by_id("remove-token").click()
        self.wait_tokens(["F1C", "X05", "S09", "F25"])

        # A picture: every barcode in it is read and scanned.
        self.by_id("picture-files").send_keys(os.path.abspath(os.path.join(SAMPLES, "title.png")))
        self.wait(lambda d: "title.png (PDF417)" in self.by_id("barcode-list").text, "the picture was not read")
        self.wait(lambda d: self.result_output("title.png") is not None, "the picture's barcode was not scanned")
        self.shot("4-picture", "results")

        # The print view: the sheet and nothing else when printed.
        self.wait(lambda d: not self.by_id("show-sheet").get_attribute("disabled"), "no sheet for an accepted format")
        self.by_id("show-sheet").click()
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#sheet figure svg"), "the sheet shows no barcode")
        captions = [c.text for c in b.find_elements(By.CSS_SELECTOR, "#sheet figcaption code")]
        self.assertEqual(captions[:2], ["#ACTIVATE#", "[F1CX05S09F25]"])
        self.assertIn("#START#", captions)
        self.assertFalse(self.by_id("catalogue").is_displayed())
        b.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        self.assertFalse(self.by_id("print-sheet").is_displayed(), "the print shows buttons")
        self.assertTrue(b.find_element(By.CSS_SELECTOR, "#sheet figure").is_displayed())
        self.shot("5-print")
        b.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        self.by_id("close-sheet").click()
        self.wait(lambda d: self.by_id("catalogue").is_displayed(), "the studio did not come back")

        # A configuration file as the plug-in's start-up reads it: the flag, a T marker, the
        # format; the preview is a scanner started from it.
        config = os.path.join(self.profile, "VellAAMVACodes")
        with open(config, "wb") as f:
            f.write(b"1TF25")
        self.by_id("config-file").send_keys(config)
        self.wait_tokens(["F25"])
        self.wait(lambda d: "Started from the configuration file" in self.by_id("programming").text,
                  "the preview did not start from the file")
        self.wait(lambda d: self.result_output("registration") == "TOYT",
                  "the file's format was not what the scanner applied: %r" % self.result_output("registration"))
        # A file whose flag disables the plug-in: the page says what a scanner does with it.
        disabled = os.path.join(self.profile, "disabled", "VellAAMVACodes")
        os.makedirs(os.path.dirname(disabled))
        with open(disabled, "wb") as f:
            f.write(b"0F01S09F04")
        self.by_id("config-file").send_keys(disabled)
        self.wait_tokens(["F01", "S09", "F04"])
        self.wait(lambda d: "disabled" in self.by_id("config-state").text, "the page does not say disabled")
        self.wait(lambda d: "disabled" in self.by_id("programming").text, "the preview does not say disabled")
        self.shot("6-configuration", "preview")

        # A single-code programming barcode's text pasted in: programmed exactly as typed.
        text = self.by_id("format-text")
        text.clear()
        text.send_keys("[F25S2DF26]")
        self.wait_tokens(["F25", "S2D", "F26"])
        self.wait(lambda d: self.by_id("barcode-line").text.endswith("[F25S2DF26]"),
                  "the barcode line: %r" % self.by_id("barcode-line").text)
        # Not closed: the check and the preview both give the plug-in's refusal.
        text.send_keys(Keys.BACKSPACE)
        self.wait(lambda d: "refuses" in self.by_id("verdict").text and
                  "[F25S2DF26:" in self.by_id("programming").text and
                  "error beep" in self.by_id("programming").text,
                  "the unclosed barcode is not refused in both places")
        # Tidied token text: the change is named.
        text.clear()
        text.send_keys("F25 S2D F26")
        self.wait(lambda d: "[F25S2DF26] (brackets added; blanks between tokens removed)" in self.by_id("barcode-line").text,
                  "the tidying is not shown: %r" % self.by_id("barcode-line").text)
        # The empty format: what the plug-in does with [].
        self.by_id("clear-format").click()
        self.wait(lambda d: "changes nothing" in self.by_id("verdict").text, "the empty format's words")
        text.send_keys("[F25S2DF26]")
        self.wait_tokens(["F25", "S2D", "F26"])

        # A test-barcode description, made into its barcode by the server and scanned.
        description = os.path.join(self.profile, "truck.txt")
        with open(description, "w") as f:
            f.write("header 636035 01\nRG VAK=FORD | VAL=2021\n")
        self.by_id("description-files").send_keys(description)
        self.wait(lambda d: self.result_output("truck.txt") == "FORD-2021",
                  "the description's barcode was not scanned")

        # The sheet's barcodes as pictures, one a barcode in scanning order.
        self.by_id("download-barcodes").click()
        links = self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#png-links a"), "no barcode pictures")
        self.assertEqual([a.text for a in links], ["F25S2DF26-%02d.png" % n for n in range(1, 8)])
        self.shot("7-downloads", "program")

        # The server stops: the page says so.
        started.stop(self.studio)
        self.wait(lambda d: self.by_id("server-gone").is_displayed(), "the page does not say the server is gone")
        self.shot("8-server-gone")


class StudioPageEditing(StudioPage):
    """Editing by mouse and keyboard: each case on a freshly loaded page. A studio and browser of
    its own, since the walk-through above ends by stopping its studio."""

    test_the_page_at_work = None  # run once, by StudioPage

    def open_page(self):
        self.browser.get(self.address)
        self.wait(lambda d: self.result_output("registration"), "the page did not load its preview")

    def set_format(self, text, tokens):
        # From an empty format, so that the row waited for is the new text's, not the last one's.
        self.by_id("clear-format").click()
        self.wait_tokens([])
        box = self.by_id("format-text")
        box.clear()
        box.send_keys(text)
        self.wait_tokens(tokens)
        # And the verdict and the preview both the text's: a preview drawn later moves the buttons
        # under it, and a click aimed at one would land elsewhere.
        self.wait(lambda d: self.browser.execute_script("""
            const checked = document.querySelector("#barcode-line code");
            const previewed = document.querySelector("#programming code");
            return !document.getElementById("tokens").classList.contains("checking") && checked && previewed &&
                checked.textContent === previewed.textContent && !document.getElementById("verdict").classList.contains("checking");"""),
            "the verdict and the preview are not the format's")

    def token_button(self, index):
        return self.browser.find_elements(By.CSS_SELECTOR, "#tokens li button")[index]

    def focused(self):
        """What has the focus: an id, a token of the row, an option or a catalogue entry."""
        return self.browser.execute_script("""
            const a = document.activeElement;
            if (a.closest("#tokens")) return "token " + a.textContent;
            if (a.dataset.option) return "option " + a.dataset.option;
            if (a.dataset.token) return "entry " + a.dataset.token;
            return a.id ? "#" + a.id : a.tagName.toLowerCase();""")

    def wait_focus(self, expected):
        self.wait(lambda d: self.focused() == expected,
                  "the focus is on %s, not %s" % (self.focused(), expected))

    def list_text(self, kind):
        return self.browser.execute_script(
            'return document.getElementById("list-" + arguments[0]).textContent', kind)

    def test_a_field_moves_and_goes_with_its_option(self):
        self.open_page()
        alt_left, alt_right = Keys.ALT + Keys.ARROW_LEFT, Keys.ALT + Keys.ARROW_RIGHT
        cases = [
            # format, token pressed, keys, tokens after, token focused after
            ("F1CX05S09F25", 0, alt_right, ["S09", "F1C", "X05", "F25"], "F1C"),
            ("F1CX05S09F25", 1, alt_right, ["S09", "F1C", "X05", "F25"], "X05"),
            ("S09F1CX05F25", 0, alt_right, ["F1C", "X05", "S09", "F25"], "S09"),
            ("F25F1CX05", 1, alt_left, ["F1C", "X05", "F25"], "F1C"),
            ("F25F1CX05", 2, alt_left, ["F1C", "X05", "F25"], "X05"),
            ("F25F1CX05", 1, alt_right, ["F25", "F1C", "X05"], "F1C"),
            ("F1CX05S09", 0, Keys.DELETE, ["S09"], "S09"),
            ("F1CX05S09", 1, Keys.DELETE, ["F1C", "S09"], "S09"),
        ]
        for text, index, keys, after, focus in cases:
            with self.subTest(format=text, token=index, keys=repr(keys)):
                self.set_format(text, self.browser.execute_script(
                    "return arguments[0].match(/.../g)", text))
                self.token_button(index).send_keys(keys)
                self.wait_tokens(after)
                self.wait_focus("token " + focus)
        self.wait(lambda d: "accepts" in self.by_id("verdict").text, "the format moved is not accepted")
        # The selected field's option is marked as moving with it.
        self.set_format("F1CX05S09", ["F1C", "X05", "S09"])
        self.token_button(0).click()
        self.wait(lambda d: self.browser.execute_script(
            'return Array.from(document.querySelectorAll("#tokens li.in-unit"), li => li.textContent)') == ["X05"],
            "the selected field's option is not marked with it")

    def test_search_answers_for_every_list(self):
        self.open_page()
        search = self.by_id("search")
        kinds = ("fields", "options", "separators", "header")
        tab_titles = lambda: [self.by_id("kind-" + k).text for k in kinds]
        search.send_keys("tab")
        self.wait(lambda d: "No field matches" in self.list_text("fields"), "no word that no field matches")
        self.assertIn("see Separators", self.list_text("fields"))
        self.assertTrue(self.browser.find_elements(By.CSS_SELECTOR, '#list-separators [data-token="S09"]'))
        self.assertRegex(self.by_id("kind-separators").text, r"^Separators \([1-9][0-9]*\)$")
        self.assertEqual(self.by_id("kind-fields").text, "Fields (0)")
        self.shot("editing-search-tab")

        search.clear()
        search.send_keys("MM/DD/YYYY")
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, '#list-options [data-token="X05"]'),
                  "the options are not searched")
        self.assertIn("No separator matches", self.list_text("separators"))
        self.assertIn("No header item matches", self.list_text("header"))

        search.clear()
        search.send_keys("qqqq")
        for kind, words in zip(kinds, ("No field matches", "No option matches", "No separator matches",
                                       "No header item matches")):
            self.wait(lambda d: words + " “qqqq”." in self.list_text(kind), "no word that nothing matches in " + kind)

        search.clear()
        search.send_keys(" ")
        self.wait(lambda d: tab_titles() == ["Fields", "Options", "Separators", "Header items"],
                  "the tabs still count matches with no search: %s" % tab_titles())
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#list-fields button.entry")), 140)

        # An option from the catalogue goes to the selected field.
        self.set_format("F1CS09", ["F1C", "S09"])
        self.token_button(0).click()
        self.by_id("kind-options").click()
        search.clear()
        search.send_keys("X03")
        self.act_on('#list-options [data-token="X03"]', "no entry X03", lambda entry: entry.click())
        self.wait_tokens(["F1C", "X03", "S09"])

    def test_focus_stays_on_the_control_used(self):
        self.open_page()
        self.set_format("F1CX05S09F25", ["F1C", "X05", "S09", "F25"])
        self.token_button(3).click()
        self.wait_focus("token F25")
        self.token_button(0).click()
        self.wait_focus("token F1C")
        self.act_on('#options [data-option="03"]', "the options of F1C are not offered",
                    lambda option: option.click())
        self.wait_tokens(["F1C", "X03", "S09", "F25"])
        self.wait_focus("option 03")
        # Moved by the button: the focus stays on it, and goes to the token when it can move no more.
        self.by_id("move-right").click()
        self.wait_tokens(["S09", "F1C", "X03", "F25"])
        self.wait_focus("#move-right")
        self.by_id("move-right").click()
        self.wait_tokens(["S09", "F25", "F1C", "X03"])
        self.wait_focus("token F1C")
        # A catalogue entry chosen by keyboard keeps the focus for the next one.
        self.by_id("search").send_keys("VAL")
        self.act_on('#list-fields [data-token="F26"]', "no entry F26", lambda entry: entry.send_keys(Keys.ENTER))
        self.wait(lambda d: "F26" in self.tokens(), "F26 was not added")
        self.wait_focus("entry F26")

    def test_the_keyboard_reaches_the_format_box_at_once(self):
        self.open_page()
        keys = [Keys.TAB, Keys.ENTER]
        chain = webdriver.ActionChains(self.browser)
        for key in keys:
            chain.send_keys(key)
        chain.perform()
        self.wait_focus("#format-text")
        box = self.browser.switch_to.active_element
        box.clear()
        box.send_keys("F01S09F04")
        self.wait_tokens(["F01", "S09", "F04"])

    def test_an_opening_sentence_says_what_to_do(self):
        self.open_page()
        first = self.browser.find_element(By.CSS_SELECTOR, "body p")
        for words in ("catalogue", "format text box", "preview", "programming sheet", "scan"):
            self.assertIn(words, first.text)
        self.assertTrue(first.is_displayed())
        self.assertLess(first.rect["y"] + first.rect["height"],
                        self.browser.execute_script("return window.innerHeight"), "it is not in the first screen")
        self.shot("editing-opening")

    def test_downloads_carry_the_format_in_their_names(self):
        self.open_page()
        folder = tempfile.mkdtemp(prefix="downloads-", dir=self.profile)
        self.browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})

        def downloaded(name):
            path = os.path.join(folder, name)
            # Chromium writes NAME.crdownload and renames it when done; the file may still be
            # empty for a moment after it appears.
            def complete(d):
                return (os.path.exists(path) and os.path.getsize(path) > 0
                        and not os.path.exists(path + ".crdownload"))
            self.wait(complete, "%s was not downloaded: %s" % (name, os.listdir(folder)))
            with open(path, "rb") as f:
                return f.read()

        def png_links():
            self.wait(lambda d: not self.by_id("download-barcodes").get_attribute("disabled"), "no barcodes to download")
            self.browser.execute_script('document.getElementById("png-links").replaceChildren()')
            self.by_id("download-barcodes").click()
            return self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#png-links a"), "no barcode pictures")

        # Two formats' files side by side: neither overwrites the other's.
        for text, tokens in (("F01S09F04", ["F01", "S09", "F04"]), ("[F25S2DF26]", ["F25", "S2D", "F26"])):
            stem = "".join(tokens)
            self.set_format(text, tokens)
            links = png_links()
            self.assertEqual(links[0].text, stem + "-01.png")
            links[0].click()
            self.assertEqual(downloaded(stem + "-01.png")[:4], b"\x89PNG")
            self.by_id("download-sheet").click()
            self.assertIn(b"[" + stem.encode() + b"]", downloaded(stem + "-sheet.html"))
        self.assertEqual(len(os.listdir(folder)), 4)

        # A long format's names are short, and another long format with the same start differs.
        names = []
        for text in ("F01S09" * 40, "F01S09" * 40 + "F04"):
            tokens = self.browser.execute_script("return arguments[0].match(/.../g)", text)
            self.set_format(text, tokens)
            names.append(png_links()[0].text)
        self.assertNotEqual(names[0], names[1])
        for name in names:
            self.assertRegex(name, r"^F01S09F01S09[A-Za-z0-9_]{0,52}-01\.png$")
        self.shot("editing-downloads", "program")

    def result_state(self, name):
        return self.browser.execute_script("""
            for (const article of document.querySelectorAll("#results article")) {
              const title = article.querySelector("h3");
              if (title.firstChild.textContent === arguments[0]) return title.querySelector(".state").textContent;
            }
            return null;""", name)

    # ---- Latency, the empty start, the options offered, the keyboard, the sheet's test barcode ----

    def slow_checks(self):
        """Every check's answer held back by the page under test, the later ones less, so that a
        burst's answers come late and out of order; the requests to the sheet are recorded."""
        self.browser.execute_script("""
            const realFetch = window.fetch;
            let checks = 0;
            window.sentBodies = [];
            window.fetch = (path, options) => {
              const call = realFetch(path, options);
              if (options && options.body && String(path).startsWith("/api/sheet")) {
                window.sentBodies.push({path: String(path), body: JSON.parse(options.body)});
              }
              if (!String(path).startsWith("/api/check")) return call;
              const wait = Math.max(100, 1500 - 120 * checks++);
              return call.then((answer) => new Promise((done) => setTimeout(() => done(answer), wait)));
            };""")

    def field_entry(self, token):
        return self.wait(ec.element_to_be_clickable((By.CSS_SELECTOR, '#list-fields button[data-token="%s"]' % token)),
                         "no entry " + token)

    def test_a_burst_of_clicks_loses_none(self):
        self.open_page()
        self.slow_checks()
        # The three quick clicks once left only the last; ten in a row, each answered late.
        burst = ["F01", "F04", "F25", "F26", "F1C", "F00", "F02", "F03", "F05", "F06"]
        entries = [self.field_entry(token) for token in burst]
        for entry in entries:
            entry.click()
        self.wait_tokens(burst)
        self.assertEqual(self.by_id("format-text").get_attribute("value"), "".join(burst))
        # The verdict shown is that of the whole format, not of an answer that came late.
        self.wait(lambda d: self.by_id("barcode-line").text.endswith("[" + "".join(burst) + "] (brackets added)"),
                  "the verdict is not the whole format's: %r" % self.by_id("barcode-line").text)
        self.assertIn("accepts", self.by_id("verdict").text)
        self.assertEqual(self.tokens(), burst)

        # Typed text, then a click before its check answers: the click goes after the typed tokens.
        self.by_id("clear-format").click()
        box = self.by_id("format-text")
        box.send_keys("F01S09")
        self.field_entry("F04").click()
        self.wait_tokens(["F01", "S09", "F04"])
        self.wait(lambda d: "accepts" in self.by_id("verdict").text, "the typed and clicked format is not checked")
        # Removed and moved by keyboard in a burst: each key on the token row as it is then.
        self.token_button(0).send_keys(Keys.DELETE, Keys.DELETE)
        self.wait_tokens(["F04"])

    def test_the_page_opens_empty_with_an_example_at_hand(self):
        self.open_page()
        self.assertEqual(self.tokens(), [])
        self.assertEqual(self.by_id("format-text").get_attribute("value"), "")
        example = self.by_id("try-example")
        self.assertTrue(example.is_displayed(), "no example to try")
        self.assertIn("starts empty", self.by_id("start-here").text)
        example.click()
        self.wait_tokens(["F1C", "X05", "S09", "F25", "S09", "F26"])
        self.wait_focus("token F1C")
        self.assertFalse(self.by_id("start-here").is_displayed(), "the example is offered over a format")
        self.wait(lambda d: "accepts" in self.by_id("verdict").text, "the example is not accepted")
        self.by_id("clear-format").click()
        self.wait(lambda d: self.by_id("try-example").is_displayed(), "the empty format offers no example again")

    def option_lists(self):
        """The options tab's title, the options offered first, and those listed apart."""
        return self.browser.execute_script("""
            const codes = (selector) => Array.from(document.querySelectorAll(selector), b => b.dataset.token);
            return [document.getElementById("kind-options").textContent,
                    codes("#list-options ul:not(.dim) button.entry"), codes("#list-options ul.dim button.entry")];""")

    def test_the_options_tab_offers_what_the_field_takes(self):
        self.open_page()
        catalogue = json.load(urllib.request.urlopen(self.address + "api/catalogue"))
        takes = {f["code"]: ["X" + o for o in f["options"]] for f in catalogue["fields"]}
        every = ["X" + o["code"] for o in catalogue["options"]]
        title, first, apart = self.option_lists()
        self.assertEqual((title, first, apart), ("Options", every, []), "with no field every option is listed alike")

        cases = [
            # clicks, field the options go to
            (["F04"], "04"),
            (["F04", "F1C"], "1C"),
            (["F7B"], "7B"),  # takes no option: all of them apart
        ]
        for clicks, field in cases:
            with self.subTest(clicks=clicks):
                self.by_id("clear-format").click()
                self.wait_tokens([])
                for token in clicks:
                    self.field_entry(token).click()
                self.wait_tokens(clicks)
                self.by_id("kind-options").click()
                self.wait(lambda d: self.option_lists()[0] == "Options for F" + field, "the tab names no field")
                title, first, apart = self.option_lists()
                self.assertEqual(first, takes[field])
                self.assertEqual(sorted(first + apart), sorted(every))
                if first:
                    self.assertNotIn("X05", first[:1])
                else:
                    self.assertIn("takes no option", self.list_text("options"))
                self.by_id("kind-fields").click()

        # F04 then its first option offered: programming accepts it. A separator selected takes none.
        self.set_format("F04S09", ["F04", "S09"])
        self.token_button(0).click()
        self.by_id("kind-options").click()
        self.wait(lambda d: self.option_lists()[0] == "Options for F04", "the selected field is not named")
        self.browser.find_element(By.CSS_SELECTOR, "#list-options ul:not(.dim) button.entry").click()
        self.wait_tokens(["F04", "X2B", "S09"])
        self.wait(lambda d: "accepts" in self.by_id("verdict").text, "the first option offered is refused")
        self.token_button(2).click()
        self.wait(lambda d: self.option_lists() == ["Options", every, []], "a separator is taken for a field")
        self.shot("editing-options")

    def test_refusals_read_plainly_and_the_unclosed_end_is_marked(self):
        self.open_page()
        self.set_format("F04X05", ["F04", "X05"])
        verdict = self.wait(lambda d: "refuses" in self.by_id("verdict").text and self.by_id("verdict"), "no verdict")
        self.assertEqual(verdict.text, "Programming refuses this format at token 2 (X05): Incorrect format option. "
                                       "Field 04 takes only 2B.")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#tokens li.refused .refusal").text,
                         "Incorrect format option.")

        # Not closed: the row marks where the barcode ends, the words are the plug-in's without
        # its console name.
        box = self.by_id("format-text")
        box.clear()
        box.send_keys("[F01S09F04")
        self.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#tokens li.end-mark"), "the barcode's end is not marked")
        items = self.browser.execute_script(
            'return Array.from(document.querySelectorAll("#tokens li"), li => li.className.split(" ")[0])')
        self.assertEqual(items, ["kind-F", "kind-S", "kind-F", "end-mark"])
        text = self.by_id("verdict").text
        self.assertTrue(text.startswith("Programming refuses this barcode as a whole: Not a valid single code "
                                        "programming barcode. The barcode has no closing ]"), text)
        self.assertNotRegex(text, r"[”“]|\w+ - ")
        box.send_keys("]")
        self.wait(lambda d: not d.find_elements(By.CSS_SELECTOR, "#tokens li.end-mark"), "a closed barcode is marked")

        # The longest format, and one token more: refused as a whole, the count saying why.
        self.set_format("F01" * 166, ["F01"] * 166)
        self.wait(lambda d: "accepts" in self.by_id("verdict").text, "166 tokens are not accepted")
        self.wait(lambda d: ("[" + "F01" * 166 + "]") in self.by_id("programming").text, "166 tokens are not previewed")
        self.assertLessEqual(self.browser.execute_script("return document.documentElement.scrollWidth"),
                             self.browser.execute_script("return document.documentElement.clientWidth"),
                             "the longest format's barcode makes the page wider than the window")
        self.field_entry("F04").click()
        self.wait(lambda d: "It has 167 tokens, more than 166." in self.by_id("verdict").text,
                  "the verdict does not say the format is too long: %r" % self.by_id("verdict").text)
        self.assertEqual(self.by_id("token-count").text, "167 of 166 tokens")
        self.assertEqual(len(self.tokens()), 167)
        self.shot("editing-refusals")

    def tab_stops(self):
        """Every element Tab reaches from the skip link at the top of the page, in order, until
        the focus leaves the page or comes back to one it had."""
        self.browser.execute_script('window.seen = []; document.getElementById("skip").focus()')
        stops = ["#skip"]
        for _ in range(200):
            webdriver.ActionChains(self.browser).send_keys(Keys.TAB).perform()
            if self.browser.execute_script("""
                const a = document.activeElement;
                if (a === document.body || a.id === "skip" || window.seen.includes(a)) return true;
                window.seen.push(a);"""):
                break
            stops.append(self.focused())
        return stops

    def test_a_list_is_one_tab_stop_and_arrows_move_inside(self):
        self.open_page()
        self.by_id("try-example").click()
        self.wait_tokens(["F1C", "X05", "S09", "F25", "S09", "F26"])
        # The walk starts once the preview is the example's: a preview drawn anew mid-walk would
        # take the focus from its console.
        self.wait(lambda d: "[F1CX05S09F25S09F26]" in self.by_id("programming").text and self.result_output("registration"),
                  "the example is not previewed")
        stops = self.tab_stops()
        self.assertLess(len(stops), 40, stops)
        self.assertEqual(sum(s.startswith("entry F") for s in stops), 1, stops)
        self.assertEqual(sum(s.startswith("token ") for s in stops), 1, stops)
        self.assertEqual(sum(bool(re.match(r"#barcode-[0-9]+$", s)) for s in stops), 1, stops)
        self.assertEqual(stops.count("summary"), 2, "the programming's console and the results' list: %s" % stops)
        self.assertEqual(stops[:4], ["#skip", "#search", "#kind-fields", "entry F00"], stops)

        # Keyboard only: into the fields list, down two entries, Enter adds F02 after the format.
        keys = webdriver.ActionChains(self.browser)
        self.by_id("search").click()
        for key in (Keys.TAB, Keys.TAB, Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ENTER):
            keys.send_keys(key)
        keys.perform()
        self.wait_tokens(["F1C", "X05", "S09", "F25", "S09", "F26", "F02"])
        self.wait_focus("entry F02")
        # End goes to the last field, Home to the first; the search's Down into the list.
        self.browser.switch_to.active_element.send_keys(Keys.END)
        self.wait_focus("entry F8B")
        self.browser.switch_to.active_element.send_keys(Keys.HOME)
        self.wait_focus("entry F00")
        self.by_id("search").send_keys("RAG", Keys.ARROW_DOWN)
        self.wait_focus("entry F1C")
        self.by_id("search").clear()

        # The token row: the focus goes to the selected token, arrows walk the row, Alt+arrow moves.
        self.token_button(0).click()
        self.wait_focus("token F1C")
        active = lambda: self.browser.switch_to.active_element
        active().send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
        self.wait_focus("token S09")
        active().send_keys(Keys.ALT + Keys.ARROW_LEFT)
        self.wait_tokens(["S09", "F1C", "X05", "F25", "S09", "F26", "F02"])
        self.wait_focus("token S09")
        active().send_keys(Keys.END)
        self.wait_focus("token F02")
        active().send_keys(Keys.DELETE)
        self.wait_tokens(["S09", "F1C", "X05", "F25", "S09", "F26"])
        self.wait_focus("token F26")
        # Tab leaves the row; Shift+Tab comes back to the token last used.
        active().send_keys(Keys.TAB)
        self.assertFalse(self.focused().startswith("token "), self.focused())
        webdriver.ActionChains(self.browser).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.wait_focus("token F26")

        # The selected field's options: one stop, arrows between them, Enter chooses.
        self.token_button(1).click()
        option = self.wait(ec.element_to_be_clickable((By.CSS_SELECTOR, '#options button[data-option="03"]')),
                           "no options for F1C")
        self.assertEqual(self.browser.execute_script(
            'return Array.from(document.querySelectorAll("#options button.entry")).filter(b => b.tabIndex === 0).length'), 1)
        option.click()
        self.wait_tokens(["S09", "F1C", "X03", "F25", "S09", "F26"])
        self.wait_focus("option 03")
        active().send_keys(Keys.ARROW_DOWN, Keys.ENTER)
        self.wait(lambda d: self.tokens()[2] not in ("X03", "X05"), "the next option was not chosen: %s" % self.tokens())
        self.shot("editing-keyboard")

    def test_the_sheet_is_tested_on_the_barcode_chosen(self):
        self.open_page()
        self.slow_checks()
        self.set_format("F25S2DF26", ["F25", "S2D", "F26"])
        description = os.path.join(self.profile, "van.txt")
        with open(description, "w") as f:
            f.write("header 636035 01\nRG VAK=DODG | VAL=2019\n")
        self.by_id("description-files").send_keys(description)
        self.wait(lambda d: self.result_output("van.txt") == "DODG-2019", "the description's barcode was not scanned")
        samples = json.load(urllib.request.urlopen(self.address + "api/samples"))["samples"]
        title = next(s["sample"] for s in samples if s["name"] == "title")
        choice = Select(self.by_id("sheet-test"))
        self.assertEqual(choice.first_selected_option.text, "Automatic: the sample holding most of the format's fields")

        def sheet_request(button):
            self.browser.execute_script("window.sentBodies = []")

            def clicked(d):
                # A check or preview still running (the barcode list just changed) disables the
                # button for a moment; a click on it then is no request, so click once enabled.
                if self.browser.execute_script("return window.sentBodies.length"):
                    return True
                if not self.by_id(button).get_attribute("disabled"):
                    self.by_id(button).click()
                return bool(self.browser.execute_script("return window.sentBodies.length"))

            self.wait(clicked, "no sheet asked for")
            sent = self.browser.execute_script("return window.sentBodies")
            shown = None
            if button == "show-sheet":
                self.wait(lambda d: self.by_id("sheet-view").is_displayed(), "the sheet is not shown")
                shown = self.by_id("sheet").text
                self.by_id("close-sheet").click()
            return sent[0]["body"], shown

        cases = [
            # choice, button, the test barcode sent
            ("Automatic: the sample holding most of the format's fields", "show-sheet", None),
            ("Sample: title", "show-sheet", {"sample": title}),
            ("Sample: title", "download-sheet-pdf", {"sample": title}),
            ("Added: van.txt", "download-sheet", "van.txt"),
            ("Added: van.txt", "show-sheet", "van.txt"),
        ]
        for label, button, test in cases:
            with self.subTest(choice=label, button=button):
                Select(self.by_id("sheet-test")).select_by_visible_text(label)
                body, shown = sheet_request(button)
                self.assertEqual(body["format"], "F25S2DF26")
                if shown is not None:
                    # The sheet says what the scanner types from the barcode chosen.
                    self.assertEqual("DODG-2019" in shown, test == "van.txt", shown[-200:])
                if test is None:
                    self.assertNotIn("test", body)
                elif isinstance(test, dict):
                    self.assertEqual(body["test"], test)
                else:
                    self.assertEqual(body["test"]["name"], test)
                    self.assertEqual(base64.b64decode(body["test"]["base64"])[:1], b"@")
        # A barcode removed from the preview is no longer the sheet's: back to automatic.
        self.browser.find_element(By.CSS_SELECTOR, '#barcode-list button[aria-label="Remove van.txt"]').click()
        self.assertEqual(Select(self.by_id("sheet-test")).first_selected_option.text,
                         "Automatic: the sample holding most of the format's fields")
        self.assertNotIn("test", sheet_request("show-sheet")[0])

    def test_large_files_sent_up_to_the_limits_and_named_past_them(self):
        self.open_page()
        with urllib.request.urlopen(self.address + "api/catalogue") as answer:
            limits = json.load(answer)["limits"]
        largest = limits["barcode"]

        def write(name, size):
            path = os.path.join(self.profile, name)
            with open(path, "wb") as f:
                f.write(b"@" + b"\x1e" * (size - 1))
            return path

        upload = self.by_id("upload-state")
        self.by_id("barcode-files").send_keys(write("largest.barcode", largest) + "\n" +
                                              write("too-large.barcode", largest + 1))
        self.wait(lambda d: "too-large.barcode is " in upload.text, "the file over the limit is not named")
        self.assertIn("1 barcode file added", upload.text)
        self.assertIn("not sent", upload.text)
        self.assertNotIn("too-large.barcode", self.by_id("barcode-list").text)
        self.wait(lambda d: self.result_state("largest.barcode") == "refused: the barcode is passed on as it came",
                  "the largest barcode file is not previewed: %r" % self.result_state("largest.barcode"))
        self.assertTrue(self.result_output("registration"), "the other barcodes are previewed no more")

        # More such files than a preview takes together: those left out are named, the rest shown.
        # With the samples, the last of these passes the preview's bytes together.
        more = ["more-%d.barcode" % n for n in range(limits["previewBytes"] // largest - 1)]
        self.by_id("barcode-files").send_keys("\n".join(write(name, largest) for name in more))
        self.wait(lambda d: (self.result_state(more[-1]) or "").startswith("not previewed"),
                  "the barcode left out of the preview is not named: %r" % self.result_state(more[-1]))
        for name in ["largest.barcode"] + more[:-1]:
            self.assertTrue(self.result_state(name).startswith("refused"), name)
        self.assertTrue(self.result_output("registration"))
        self.shot("editing-large-files", "results")

        # A picture over its limit is named before it is sent.
        self.by_id("picture-files").send_keys(write("huge.png", limits["picture"] + 1))
        self.wait(lambda d: "huge.png is " in upload.text and "a picture may be: not sent" in upload.text,
                  "the picture over the limit is not named: %r" % upload.text)


if __name__ == "__main__":
    if STUDIO is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1])
