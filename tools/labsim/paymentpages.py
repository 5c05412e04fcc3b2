"""The lab's card payment pages, one per payment provider:

    /ProcessPaymentPaypal.aspx, /ProcessPaymentPaybox.aspx,
    /ProcessPaymentStripe.aspx
        ?photid=<store>&refcmd=qz_<first order id>&appver=<version>&loc=<lang>
        [&desc=<text>] (PayPal only)

A page first shows the provider's card form (the amount, "Pay" and "Cancel"
buttons); a button posts back to the same page with "choice" = pay, refuse
or cancel, and the answer is the lab's result page, which writes the
outcome into itself: the element with id "payPayCode" has in its "value"
the provider's name followed by "Accepted", "Rejected" or "UserCancelled",
and the element with id "payPayMsg" the provider's message. Without
photid or refcmd the page answers 400.

Test control: {"cmd": "payment", "op": "outcome", "outcome": O,
"message": M} makes every page answer at once with the result page of
outcome O ("Accepted", "Rejected", "UserCancelled"; the provider's name is
put before it, or O is used as given with "raw": true), or, with
O = "none", with a page that never gives an outcome; {"cmd": "payment",
"op": "reset"} goes back to the card form. {"cmd": "payment", "op": "calls"}
answers the pages' calls so far (path and query).
"""
import html
import threading
import urllib.parse

from common import Reply

PROVIDERS = {
    "/processpaymentpaypal.aspx": "Paypal",
    "/processpaymentpaybox.aspx": "Paybox",
    "/processpaymentstripe.aspx": "Stripe",
}

FORM = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%(provider)s</title></head>
<body style="font-family: sans-serif; margin: 24px">
<h1 id="title">%(provider)s secure payment</h1>
<p id="order">Order qz_%(refcmd)s %(desc)s</p>
<form method="post" action="%(action)s">
<button id="pay" name="choice" value="pay">Pay</button>
<button id="refuse" name="choice" value="refuse">Use another card</button>
<button id="cancel" name="choice" value="cancel">Cancel</button>
</form>
</body></html>
"""

RESULT = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Payment</title></head>
<body style="font-family: sans-serif; margin: 24px">
<h1 id="title">%(text)s</h1>
<input type="hidden" id="payPayCode" value="%(code)s">
<input type="hidden" id="payPayMsg" value="%(message)s">
</body></html>
"""

WAITING = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Payment</title></head>
<body><h1 id="title">Waiting for the bank...</h1></body></html>
"""


class PaymentState:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.outcome = None
        self.message = ""
        self.raw = False
        self.calls = []


STATE = PaymentState()


def result_page(provider, outcome, message, raw=False):
    code = outcome if raw else provider + outcome
    text = {"Accepted": "Payment accepted", "Rejected": "Payment refused",
            "UserCancelled": "Payment cancelled"}.get(outcome, "Payment")
    return Reply(200, RESULT % {"text": text, "code": html.escape(code, quote=True),
                                "message": html.escape(message, quote=True)},
                 "text/html; charset=utf-8")


def page(req):
    provider = PROVIDERS.get(req.path.lower())
    photid = req.query.get("photid", "")
    refcmd = req.query.get("refcmd", "")
    with STATE.lock:
        STATE.calls.append({"path": req.path, "query": dict(req.query), "method": req.method})
        outcome, message, raw = STATE.outcome, STATE.message, STATE.raw
    if not photid or not refcmd.startswith("qz_"):
        return Reply(400, "photid and refcmd are required", "text/plain; charset=utf-8")
    if outcome == "none":
        return Reply(200, WAITING, "text/html; charset=utf-8")
    if outcome:
        return result_page(provider, outcome, message, raw)
    if req.method == "POST":
        fields = urllib.parse.parse_qs(req.body.decode("utf-8", "replace") if req.body else "")
        choice = (fields.get("choice") or [""])[0]
        if choice == "pay":
            return result_page(provider, "Accepted", "AUTH-" + refcmd[3:])
        if choice == "refuse":
            return result_page(provider, "Rejected", "CARD-DECLINED")
        return result_page(provider, "UserCancelled", "")
    action = html.escape(req.path + "?" + urllib.parse.urlencode(req.query), quote=True)
    return Reply(200, FORM % {"provider": provider, "refcmd": html.escape(refcmd[3:]),
                              "desc": html.escape(req.query.get("desc", "")), "action": action},
                 "text/html; charset=utf-8")


def control_command(cmd):
    if cmd.get("cmd") != "payment":
        return None
    op = cmd.get("op")
    with STATE.lock:
        if op == "reset":
            STATE.reset()
            return {"ok": True}
        if op == "outcome":
            STATE.outcome = cmd.get("outcome")
            STATE.message = cmd.get("message", "")
            STATE.raw = bool(cmd.get("raw"))
            return {"ok": True}
        if op == "calls":
            return {"ok": True, "calls": list(STATE.calls)}
    return {"ok": False, "error": "unknown payment op"}


ROUTES = {path: page for path in PROVIDERS}
