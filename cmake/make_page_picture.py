#!/usr/bin/python3
"""Makes docs/pictures/page.png, the README's picture of a program's page with its controls:
cubic_bezier replaying the site's example recording in Debian's headless Chromium, paused a few
seconds in, the lesson's controls under the canvas and the legend and the replay's controls
beside it. The `page_picture` target of the web preset (not in ALL):

    cmake --build --preset web --target page_picture

    cmake/make_page_picture.py SITE_DIR OUT.png
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser as bt  # noqa: E402  (the same server and browser as the browser tests)

from selenium.webdriver.common.by import By  # noqa: E402

WIDTH, HEIGHT = 1440, 940  # the language bar above the title, the replay's controls at the foot
PAUSE_AT_FRAME = 420  # the chain placed and being dragged


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    site, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="page_picture.")
    server, base = bt.serve(site, work)
    driver = bt.browser(os.path.join(work, "profile"))
    try:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1,
                                "mobile": False})
        driver.get(f"{base}/cubic_bezier.html?replay=recordings/cubic_bezier_wave.rec")
        bt.wait_for(driver, "the replay", lambda d: bt.replay_frames(d) >= PAUSE_AT_FRAME, 60)
        driver.find_element(By.ID, "replay-play").click()
        time.sleep(0.3)
        bt.settle(driver)
        driver.execute_script("document.activeElement.blur()")  # no focus ring in the picture
        driver.execute_script("window.scrollTo(0, 0)")  # clicking Play scrolled the page to it
        bt.settle(driver)
        with open(out, "wb") as f:
            f.write(driver.get_screenshot_as_png())
        print(out)
    finally:
        driver.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
