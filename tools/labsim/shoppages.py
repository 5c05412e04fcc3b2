"""Web pages of the demonstration shop that the kiosk shows in its embedded
browser.

    /shop/privacy?lang=L   the shop's privacy policy, an HTML page naming the
                           language asked for (the kiosk puts its interface
                           language into the address)

The demonstration shop's photographer and kiosk account point their privacy
address at this page ("http://127.0.0.1:<port>/shop/privacy?lang=[langCode]",
set by the lab service at start with the port the simulator listens on). A
test may give them another address with the lab service's "set" command.
"""
import html
import urllib.parse

from common import Reply

PRIVACY_PATH = "/shop/privacy"
# The address the shop's records carry before the simulator knows its port.
DEMO_PRIVACY_ADDRESS = "https://shop.example.invalid/privacy"


def is_demo_privacy_address(url):
    """True for the records' initial address and for this page on another
    port (a kept state from an earlier run of the simulator)."""
    if not url:
        return False
    if url == DEMO_PRIVACY_ADDRESS:
        return True
    parts = urllib.parse.urlsplit(url)
    return parts.hostname == "127.0.0.1" and parts.path == PRIVACY_PATH

PAGE = """<!DOCTYPE html>
<html lang="%(lang)s"><head><meta charset="utf-8"><title>Privacy policy</title></head>
<body style="font-family: sans-serif; margin: 24px">
<h1 id="title">Privacy policy of the demo shop</h1>
<p id="lang">Language: %(lang)s</p>
<p>Your pictures are used only to print your order and are deleted when the
next customer starts.</p>
</body></html>
"""


def privacy(req):
    lang = html.escape(req.query.get("lang", ""))
    return Reply(200, PAGE % {"lang": lang}, "text/html; charset=utf-8")


ROUTES = {PRIVACY_PATH: privacy}
