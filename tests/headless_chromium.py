"""Debian's Chromium, headless, driven through chromedriver by Selenium:
shared by the browser test and the page benchmark.

start() gives the driver and its profile folder (to remove after quit), or
None where Chromium, chromedriver or Selenium is missing.  The browser
starts with a new empty profile and without its own network traffic
(updates, sync, QUIC); the sandbox is off only when running as root,
where Chromium refuses it.
"""

import os
import shutil
import tempfile

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    webdriver = None


def start(logs=False):
    browser = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if webdriver is None or browser is None or driver is None:
        return None
    options = webdriver.ChromeOptions()
    options.binary_location = browser
    profile = tempfile.mkdtemp(prefix="nomsek-chromium.")
    for arg in ["--headless", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile, "--window-size=1000,1000"]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if logs:
        options.set_capability("goog:loggingPrefs",
                               {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(driver), options=options), profile
