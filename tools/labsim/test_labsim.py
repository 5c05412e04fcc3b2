#!/usr/bin/env python3
"""Self-test of the lab simulator: the file-transfer page's refusals of bad
input, and the HTTP control endpoints. Run: python3 tools/labsim/test_labsim.py
"""
import hashlib
import http.client
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
LOGIN, PASSWORD = "bob", "pw"
CRED = hashlib.md5((PASSWORD + "vobzn\u00e9" + LOGIN).encode("utf-8")).hexdigest()


class LabSimTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.store = os.path.join(cls.tmp.name, "store")
        cls.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "labsim.py"), cls.store, "--port", "0",
             "--login", LOGIN, "--password", PASSWORD],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = cls.proc.stdout.readline().decode().strip()
        assert line.startswith("LABSIM_PORT="), line
        cls.base = "http://127.0.0.1:%s" % line.split("=", 1)[1]

    @classmethod
    def tearDownClass(cls):
        cls.proc.stdin.close()
        try:
            cls.proc.wait(5)
        except subprocess.TimeoutExpired:
            cls.proc.kill()
            cls.proc.wait()
        cls.proc.stdout.close()
        cls.tmp.cleanup()

    def request(self, query, data=None, headers=None, path="/FileTransfer.aspx"):
        req = urllib.request.Request(self.base + path + ("?" + query if query else ""),
                                     data=data, headers=headers or {})
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def page(self, file, action, cred=CRED, data=None, headers=None):
        q = {"file": file, "action": action}
        if cred is not None:
            q["logincred"] = cred
        return self.request(urllib.parse.urlencode(q, quote_via=urllib.parse.quote), data, headers)

    def multipart(self, name, value, filename=None):
        boundary = "b0undary"
        disp = 'form-data; name="%s"' % name + ('; filename="%s"' % filename if filename else "")
        body = ("--%s\r\nContent-Disposition: %s\r\n\r\n" % (boundary, disp)).encode() + value \
            + ("\r\n--%s--\r\n" % boundary).encode()
        return body, {"Content-Type": "multipart/form-data; boundary=" + boundary}

    def put(self, file, content):
        body, headers = self.multipart("uploadedfile", content, "f.bin")
        return self.page(file, "PUT", data=body, headers=headers)

    def test_paths_that_climb_out_are_refused(self):
        for path in ("../x", "a/../../x", "..\\x"):
            with self.subTest(path=path):
                self.assertEqual(self.page(path, "GET")[0], 400)
                self.assertEqual(self.put(path, b"x")[0], 400)
        self.assertFalse(os.path.exists(os.path.join(self.tmp.name, "x")))

    def test_missing_keys_unknown_action_and_bad_credentials(self):
        self.assertEqual(self.request("action=LIST&logincred=" + CRED)[0], 400)
        self.assertEqual(self.page("a", "FORMAT")[0], 400)
        self.assertEqual(self.page("a", "LIST", cred="0" * 32)[0], 403)
        self.assertEqual(self.page("a", "LIST", cred=None)[0], 403)

    def test_uploads_without_a_file_part_are_refused(self):
        self.assertEqual(self.page("u.bin", "PUT", data=b"raw")[0], 400)
        bad = {"Content-Type": "multipart/form-data"}
        self.assertEqual(self.page("u.bin", "PUT", data=b"--x\r\n", headers=bad)[0], 400)
        body, headers = self.multipart("uploadedfile", b"no file name")
        self.assertEqual(self.page("u.bin", "PUT", data=body, headers=headers)[0], 400)
        self.assertFalse(os.path.exists(os.path.join(self.store, "u.bin")))

    def test_folder_actions(self):
        self.assertEqual(self.put("d/e/f.bin", b"12345"), (200, b"OK"))
        self.assertEqual(self.page("d", "LIST"), (200, b"1\r\nd/e"))
        self.assertEqual(self.page("d/e/f.bin", "LIST"), (200, b"-1"))
        status, body = self.page("d", "LISTDR")
        lines = body.decode().split("\r\n")
        self.assertEqual(lines[0], "2")
        self.assertEqual(lines[1].split("\t")[::3], ["d/e", "D"])
        self.assertEqual(lines[2].split("\t")[:2], ["d/e/f.bin", "5"])
        self.assertEqual(self.page("d/e", "RMDIR")[0], 409)
        body, headers = self.multipart("RenameTo", b"d/e/f.bin")
        self.assertEqual(self.page("d/e/f.bin", "RENAME", data=body, headers=headers)[0], 409)
        self.assertEqual(self.page("d/e/f.bin", "DEL"), (200, b"OK"))
        self.assertEqual(self.page("d/e/f.bin", "DEL")[0], 404)
        self.assertEqual(self.page("d/e/f.bin", "SIZE"), (200, b"-1"))
        self.assertEqual(self.page("d/e", "RMDIR"), (200, b"OK"))

    def test_the_catalogue_pictures_are_published_on_the_transfer_server(self):
        status, body = self.page("resource/Pictures/3204.jpg", "GET")
        self.assertEqual(status, 200)
        self.assertTrue(body.startswith(b"\x89PNG"))
        self.assertEqual(self.page("resource/Pictures/3204.jpg", "SIZE"), (200, str(len(body)).encode()))
        self.assertTrue(self.page("resource/ScrapPictures/stars.png", "GET")[1].startswith(b"\x89PNG"))
        for missing in ("resource/Pictures/1.jpg", "resource/Pictures/x.jpg", "resource/ScrapPictures/none.png",
                        "resource/Other/3204.jpg"):
            with self.subTest(path=missing):
                self.assertEqual(self.page(missing, "GET")[0], 404)
                self.assertEqual(self.page(missing, "SIZE"), (200, b"-1"))

    def test_control_and_journal_over_http(self):
        rule = {"cmd": "fault", "rule": {"kind": "refuse_credentials", "times": 1}}
        self.assertEqual(self.request("", json.dumps(rule).encode(), path="/__control")[0], 200)
        self.assertEqual(self.page("", "LIST")[0], 403)
        self.assertEqual(self.page("", "LIST")[0], 200)
        status, body = self.request("", path="/__journal")
        journal = json.loads(body)
        self.assertEqual([e["credentials"] for e in journal[-2:]], ["refused", "ok"])
        self.assertEqual(journal[-2]["fault"], "refuse_credentials")
        bad = {"cmd": "fault", "rule": {"kind": "explode"}}
        self.assertEqual(self.request("", json.dumps(bad).encode(), path="/__control")[0], 400)

    def test_a_fault_rule_can_aim_at_one_file(self):
        rule = {"cmd": "fault", "rule": {"kind": "reply", "status": 200, "body": "Disk full",
                                         "action": "PUT", "file": "ORDER.xml"}}
        self.assertEqual(self.request("", json.dumps(rule).encode(), path="/__control")[0], 200)
        try:
            self.assertEqual(self.put("o/IMG_1.jpg", b"1"), (200, b"OK"))
            self.assertEqual(self.put("o/DATA/order.xml", b"<x/>"), (200, b"Disk full"))
            self.assertFalse(os.path.exists(os.path.join(self.store, "o", "DATA", "order.xml")))
        finally:
            self.request("", json.dumps({"cmd": "clear_faults"}).encode(), path="/__control")
        bad = {"cmd": "fault", "rule": {"kind": "reply", "file": 3}}
        self.assertEqual(self.request("", json.dumps(bad).encode(), path="/__control")[0], 400)

    def test_a_fault_rule_can_let_the_first_requests_pass(self):
        rule = {"cmd": "fault", "rule": {"kind": "reply", "status": 503, "action": "PUT", "file": ".jpg",
                                         "skip": 2, "times": 1}}
        self.assertEqual(self.request("", json.dumps(rule).encode(), path="/__control")[0], 200)
        try:
            self.assertEqual(self.put("s/IMG_1.jpg", b"1"), (200, b"OK"))
            self.assertEqual(self.page("s/IMG_1.jpg", "SIZE"), (200, b"1"))
            self.assertEqual(self.put("s/IMG_2.jpg", b"2"), (200, b"OK"))
            self.assertEqual(self.put("s/IMG_3.jpg", b"3")[0], 503)
            self.assertFalse(os.path.exists(os.path.join(self.store, "s", "IMG_3.jpg")))
            self.assertEqual(self.put("s/IMG_3.jpg", b"3"), (200, b"OK"))
        finally:
            self.request("", json.dumps({"cmd": "clear_faults"}).encode(), path="/__control")
        bad = {"cmd": "fault", "rule": {"kind": "reply", "skip": "2"}}
        self.assertEqual(self.request("", json.dumps(bad).encode(), path="/__control")[0], 400)

    def test_an_answer_rule_changes_the_words_not_the_work(self):
        rule = {"cmd": "fault", "rule": {"kind": "answer", "body": "Stored, thank you",
                                         "action": "PUT", "times": 1}}
        self.assertEqual(self.request("", json.dumps(rule).encode(), path="/__control")[0], 200)
        try:
            self.assertEqual(self.put("w/IMG_1.jpg", b"12345"), (200, b"Stored, thank you"))
            self.assertEqual(self.page("w/IMG_1.jpg", "SIZE"), (200, b"5"))
            # A refusal of the page stays one: only its words change.
            rule["rule"] = {"kind": "answer", "body": "", "action": "RENAME", "times": 1}
            self.request("", json.dumps(rule).encode(), path="/__control")
            body, headers = self.multipart("RenameTo", b"w2")
            self.assertEqual(self.page("missing", "RENAME", data=body, headers=headers)[0], 404)
        finally:
            self.request("", json.dumps({"cmd": "clear_faults"}).encode(), path="/__control")

    def labservice(self, cmd):
        status, body = self.request("", json.dumps(cmd).encode(), path="/__labservice")
        return status, json.loads(body)

    def test_set_changes_a_record_of_the_lab_data(self):
        self.assertEqual(self.labservice({"cmd": "reset"})[0], 200)
        status, answer = self.labservice({"cmd": "set", "record": "zebconsumer",
                                          "values": {"LastUpdateBook": "2024-05-01T08:00:00",
                                                     "BorneModeCommunication": "L"}})
        self.assertEqual((status, answer["ok"]), (200, True))
        data = self.labservice({"cmd": "data"})[1]["data"]["zebconsumer"]
        self.assertEqual(data["LastUpdateBook"], "2024-05-01T08:00:00")
        self.assertEqual(data["BorneModeCommunication"], ord("L"))
        self.assertEqual(self.labservice({"cmd": "set", "record": "nothing", "values": {}})[0], 400)
        self.labservice({"cmd": "reset"})

    def test_reset_keeps_the_order_numbering_going(self):
        # The order folders of before the reset stay in storage: a number
        # handed out again would collide with one of them.
        self.labservice({"cmd": "set", "record": "shop", "values": {"next_order_id": 7005}})
        self.assertEqual(self.labservice({"cmd": "reset"})[0], 200)
        shop = self.labservice({"cmd": "data"})[1]["data"]["shop"]
        self.assertEqual(shop["next_order_id"], 7005)
        self.assertEqual(shop["orders"], {})

    def control(self, cmd):
        status, body = self.request("", json.dumps(cmd).encode(), path="/__control")
        return status, json.loads(body)

    def test_payment_pages_give_the_outcome_in_the_labs_page(self):
        self.control({"cmd": "payment", "op": "reset"})
        query = "photid=12&refcmd=qz_7001&appver=1&loc=fr"
        status, body = self.request(query, path="/ProcessPaymentPaybox.aspx")
        self.assertEqual(status, 200)
        self.assertIn(b'id="pay"', body)
        self.assertNotIn(b"payPayCode", body)
        for choice, code in (("pay", b"PayboxAccepted"), ("refuse", b"PayboxRejected"),
                             ("cancel", b"PayboxUserCancelled")):
            status, body = self.request(query, data=("choice=" + choice).encode(), path="/ProcessPaymentPaybox.aspx")
            self.assertEqual(status, 200)
            self.assertIn(b'id="payPayCode" value="' + code + b'"', body)
        self.assertEqual(self.request("photid=12", path="/ProcessPaymentStripe.aspx")[0], 400)
        self.control({"cmd": "payment", "op": "outcome", "outcome": "Rejected", "message": "NO<FUNDS"})
        body = self.request(query, path="/ProcessPaymentPaypal.aspx")[1]
        self.assertIn(b'value="PaypalRejected"', body)
        self.assertIn(b'value="NO&lt;FUNDS"', body)
        calls = self.control({"cmd": "payment", "op": "calls"})[1]["calls"]
        self.assertEqual(calls[-1]["query"]["refcmd"], "qz_7001")
        self.control({"cmd": "payment", "op": "reset"})

    # ------------------------------------------------ orders, as a lab may answer

    SOAP_NS = {"s": "http://schemas.xmlsoap.org/soap/envelope/", "t": "http://tempuri.org/",
               "a": "http://schemas.datacontract.org/2004/07/Velmora.Data"}

    def soap(self, operation, params):
        """Calls an operation of the lab service as the demo kiosk; params is
        XML text of the parameters after the requester. The status and the
        reply's bytes (None when the connection closed without them)."""
        body = ('<s:Envelope xmlns:s="%(s)s"><s:Body><%(op)s xmlns="%(t)s">'
                '<demandeur xmlns:a="%(a)s"><a:Login>kiosk-demo</a:Login><a:Password>Q7#secret!K4</a:Password>'
                '<a:TypeDemandeur>Consommateur</a:TypeDemandeur></demandeur>%(params)s</%(op)s></s:Body></s:Envelope>'
                % dict(self.SOAP_NS, op=operation, params=params)).encode()
        req = urllib.request.Request(self.base + "/LumLabService.svc", data=body, headers={
            "Content-Type": "text/xml; charset=utf-8", "SOAPAction": '"http://tempuri.org/ILumLabService/%s"' % operation})
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()
        except (urllib.error.URLError, ConnectionError, http.client.HTTPException):
            return None, None

    def post_order(self, date, reference="Holiday"):
        order = ('<order xmlns:a="%s"><a:ConsommateurId>345</a:ConsommateurId><a:DateCommande>%s</a:DateCommande>'
                 '<a:Id>-1</a:Id><a:Reference>%s</a:Reference><a:Statut>ECC</a:Statut><a:Type>Tirages</a:Type>'
                 '</order>' % (self.SOAP_NS["a"], date, reference))
        lines = ('<lignes xmlns:a="%s"><a:LigneDeCommande><a:Channel>1</a:Channel><a:CommandeId>-1</a:CommandeId>'
                 '<a:Id>-1</a:Id><a:Image>1_IMG.jpg</a:Image><a:Quantite>1</a:Quantite><a:TirageId>101</a:TirageId>'
                 '</a:LigneDeCommande></lignes>' % self.SOAP_NS["a"])
        return self.soap("PasserCommande", order + lines)

    def history(self, count=100):
        status, body = self.soap("GetConsumerLastOrders", "<consId>345</consId><nbCmds>%d</nbCmds>" % count)
        self.assertEqual(status, 200)
        import xml.etree.ElementTree as ET
        items = ET.fromstring(body).findall(".//a:HistoConsoCommande", self.SOAP_NS)
        return [{m: (i.findtext("a:" + m, namespaces=self.SOAP_NS)) for m in ("Id", "Numero", "DateCommande", "Reference")}
                for i in items]

    def orders(self):
        orders = self.labservice({"cmd": "orders"})[1]["orders"]
        self.assertEqual(orders, self.labservice({"cmd": "data"})[1]["data"]["shop"]["orders"])
        return orders

    def test_the_history_as_a_lab_may_give_it(self):
        self.labservice({"cmd": "reset"})
        self.addCleanup(self.labservice, {"cmd": "reset"})
        self.assertEqual(self.post_order("2026-05-01T12:00:00.623")[0], 200)
        self.assertEqual(self.post_order("2026-05-01T12:00:07.200")[0], 200)
        self.assertEqual(len(self.history()), 4)  # the two posts and the lab's two older orders
        self.assertEqual(self.history()[0]["DateCommande"], "2026-05-01T12:00:07.200")
        # A lab that gives at most N orders, whatever it is asked.
        self.assertEqual(self.labservice({"cmd": "behaviour", "history_cap": 3})[0], 200)
        self.assertEqual(len(self.history(100)), 3)
        self.assertEqual(len(self.history(2)), 2)
        # The dates, as the lab may keep them: the kiosk 5 h 45 east of UTC.
        cases = [("kept", "2026-05-01T12:00:00.623"), ("rounded", "2026-05-01T12:00:01"),
                 ("truncated", "2026-05-01T12:00:00"), ("utc", "2026-05-01T06:15:00Z"),
                 ("utc_bare", "2026-05-01T06:15:00"), ("offset", "2026-05-01T12:00:00+05:45")]
        for form, shown in cases:
            with self.subTest(form=form):
                self.assertEqual(self.labservice({"cmd": "behaviour", "history_dates": form,
                                                  "kiosk_offset_s": 20700})[0], 200)
                self.assertEqual(self.history()[1]["DateCommande"], shown)
        # A lab in another zone than the kiosk's: the kiosk's figures read
        # 2 h east of where they were written.
        self.labservice({"cmd": "behaviour", "history_dates": "utc", "kiosk_offset_s": 20700 + 7200})
        self.assertEqual(self.history()[1]["DateCommande"], "2026-05-01T04:15:00Z")
        # A lab that stamps its own clock, 8 minutes and 3 seconds behind the
        # kiosk's: the orders posted here only.
        self.labservice({"cmd": "behaviour", "history_dates": "kept", "clock_off_s": -483})
        self.assertEqual([h["DateCommande"] for h in self.history()[1:3]],
                         ["2026-05-01T11:51:57.623", "2024-01-15T11:20:00"])
        self.labservice({"cmd": "behaviour", "history_dates": "truncated", "clock_off_s": 42})
        self.assertEqual(self.history()[1]["DateCommande"], "2026-05-01T12:00:42")
        # A new account: only the orders posted here.
        self.labservice({"cmd": "behaviour", "history_cap": None, "clock_off_s": None, "past_orders": False})
        self.assertEqual([h["Id"] for h in self.history()], [str(max(int(k) for k in self.orders())),
                                                             str(min(int(k) for k in self.orders()))])
        # The orders posted here under their id with another number.
        self.labservice({"cmd": "behaviour", "history_numbers": "other"})
        numbers = {str(e["Id"]): e["Numero"] for e in self.orders().values()}
        for h in self.history():
            self.assertNotEqual(h["Numero"], numbers[h["Id"]])
            self.assertTrue(h["Numero"].startswith(numbers[h["Id"]]))
        for bad in ({"history_cap": -1}, {"history_cap": 0}, {"history_cap": "3"}, {"history_dates": "local"}, {"colour": 1},
                    {"kiosk_offset_s": 99999}, {"clock_off_s": "60"}, {"clock_off_s": 100000},
                    {"past_orders": 0}, {"history_numbers": "random"}):
            with self.subTest(bad=bad):
                self.assertEqual(self.labservice(dict(bad, cmd="behaviour"))[0], 400)
        # A reset brings the plain lab back.
        self.labservice({"cmd": "reset"})
        self.assertEqual(self.labservice({"cmd": "data"})[1]["data"]["shop"]["behaviour"]["history_cap"], None)

    def test_the_store_removes_folders_of_the_transfer_server(self):
        self.labservice({"cmd": "reset"})
        self.addCleanup(self.labservice, {"cmd": "reset"})
        self.assertEqual(self.put("#345_2026-05-01T12_00_00/1_IMG.jpg", b"12345"), (200, b"OK"))
        self.assertEqual(self.post_order("2026-05-01T12:00:00.623")[0], 200)
        self.assertEqual(self.post_order("2026-05-01T12:00:09.000")[0], 200)
        first, second = sorted(self.orders().values(), key=lambda e: e["Id"])
        for entry in (first, second):
            self.assertEqual(self.put(entry["Numero"] + "/DATA/order.xml", b"<x/>"), (200, b"OK"))
        self.assertEqual(self.soap("ModifyOrderStatus", "<id>%d</id><status>CRE</status>" % first["Id"])[0], 200)
        # Only the orders created at the lab: the other one waits for its status.
        status, answer = self.labservice({"cmd": "purge", "folders": "filed"})
        self.assertEqual((status, answer["removed"]), (200, [first["Numero"]]))
        self.assertFalse(os.path.exists(os.path.join(self.store, first["Numero"])))
        self.assertTrue(os.path.exists(os.path.join(self.store, second["Numero"], "DATA", "order.xml")))
        self.assertEqual(self.labservice({"cmd": "purge", "folders": "filed", "numero": second["Numero"]})[1]["removed"],
                         [second["Numero"]])
        # The upload folders that never took a number.
        self.assertEqual(self.labservice({"cmd": "purge", "folders": "uploads"})[1]["removed"],
                         ["#345_2026-05-01T12_00_00"])
        self.assertEqual(self.page("#345_2026-05-01T12_00_00", "LIST"), (200, b"-1"))
        self.assertEqual(self.labservice({"cmd": "purge", "folders": "all"})[0], 400)

    def test_another_kiosk_of_the_account_posts_in_the_same_second(self):
        self.labservice({"cmd": "reset"})
        self.addCleanup(self.labservice, {"cmd": "reset"})
        self.assertEqual(self.post_order("2026-05-01T12:00:00.623", "Birthday")[0], 200)
        own = min(self.orders().values(), key=lambda e: e["Id"])
        status, twin = self.labservice({"cmd": "post_twin", "of": own["Id"]})
        self.assertEqual(status, 200)
        status, filed = self.labservice({"cmd": "post_twin", "date": "2026-05-01T12:00:00.901", "reference": "Birthday",
                                         "filed": True})
        self.assertEqual(status, 200)
        self.labservice({"cmd": "behaviour", "history_dates": "truncated"})
        same = [h for h in self.history() if h["DateCommande"] == "2026-05-01T12:00:00"]
        self.assertEqual(sorted(h["Numero"] for h in same), sorted([own["Numero"], twin["Numero"], filed["Numero"]]))
        self.assertTrue(all(h["Reference"] == "Birthday" for h in same))
        self.assertEqual(self.orders()[str(twin["Id"])]["order"]["DateCommande"], "2026-05-01T12:00:00.123")
        # Not filed: no folder; filed: its own picture and lab order file, created and paid.
        self.assertEqual(self.page(twin["Numero"], "LIST"), (200, b"-1"))
        self.assertEqual(self.page(filed["Numero"] + "/DATA/order.xml", "GET")[0], 200)
        entry = self.orders()[str(filed["Id"])]
        self.assertEqual((entry["status"], entry["payment_status"]), ("CRE", "EUR"))
        self.assertEqual(self.labservice({"cmd": "post_twin", "of": 1})[0], 400)
        self.assertEqual(self.labservice({"cmd": "post_twin"})[0], 400)

    def test_a_post_whose_answer_is_lost_is_stored_all_the_same(self):
        self.labservice({"cmd": "reset"})
        self.addCleanup(self.labservice, {"cmd": "reset"})
        self.labservice({"cmd": "answer", "answer": "silent", "operation": "PasserCommande"})
        self.assertEqual(self.post_order("2026-05-01T12:00:00.623"), (None, None))
        self.assertEqual([e["order"]["DateCommande"] for e in self.orders().values()], ["2026-05-01T12:00:00.623"])

    def test_a_consumer_who_pays_by_card_gets_card_prices(self):
        self.labservice({"cmd": "reset"})
        self.addCleanup(self.labservice, {"cmd": "reset"})
        import xml.etree.ElementTree as ET

        def kinds(operation, params):
            status, body = self.soap(operation, params)
            self.assertEqual(status, 200)
            return sorted({e.text for e in ET.fromstring(body).iter("{%s}TypeDeTarif" % self.SOAP_NS["a"])})
        prints = ('<tirageIds xmlns:b="http://schemas.microsoft.com/2003/10/Serialization/Arrays">'
                  '<b:int>101</b:int></tirageIds>')
        books = "<photographeId>12</photographeId>"
        self.assertEqual(kinds("GetPrintsTarifs", prints), ["EurosMagasin", "Packs"])
        self.labservice({"cmd": "set", "record": "consumer", "values": {"TypeTarif": "EurosCB"}})
        self.assertEqual(kinds("GetPrintsTarifs", prints), ["EurosCB", "EurosMagasin", "Packs"])
        self.assertEqual(kinds("GetPhotographerAlbumsTarifs", books), ["EurosCB", "EurosMagasin", "Packs"])
        # The order costs the card prices: the money ones.
        self.assertEqual(self.post_order("2026-05-01T12:00:00.623")[0], 200)
        entry = list(self.orders().values())[0]
        self.assertEqual((entry["tarif"], entry["cost"]), ("EurosCB", 0.25))

    def test_a_snapshot_brings_back_what_the_lab_held(self):
        self.labservice({"cmd": "reset"})
        self.addCleanup(self.labservice, {"cmd": "forget"})
        self.addCleanup(self.labservice, {"cmd": "reset"})
        self.assertEqual(self.put("snap/1_IMG.jpg", b"12345"), (200, b"OK"))
        self.assertEqual(self.post_order("2026-05-01T12:00:00.623")[0], 200)
        self.assertEqual(self.labservice({"cmd": "snapshot", "name": "after-post"})[0], 200)
        self.assertEqual(self.post_order("2026-05-01T12:00:05.000")[0], 200)
        self.assertEqual(self.put("snap/2_IMG.jpg", b"6789"), (200, b"OK"))
        self.labservice({"cmd": "purge", "folders": "uploads"})
        self.assertEqual(self.labservice({"cmd": "restore", "name": "after-post"})[0], 200)
        self.assertEqual(len(self.orders()), 1)
        self.assertEqual(self.page("snap", "LIST"), (200, b"1\r\nsnap/1_IMG.jpg"))
        # Restored twice: the snapshot stays as it was kept.
        self.put("snap/3_IMG.jpg", b"0")
        self.assertEqual(self.labservice({"cmd": "restore", "name": "after-post"})[0], 200)
        self.assertEqual(self.page("snap", "LIST"), (200, b"1\r\nsnap/1_IMG.jpg"))
        for bad in ({"cmd": "restore", "name": "none"}, {"cmd": "snapshot", "name": "../x"},
                    {"cmd": "snapshot"}):
            with self.subTest(bad=bad):
                self.assertEqual(self.labservice(bad)[0], 400)

    def test_privacy_page_names_the_language_escaped(self):
        status, body = self.request("lang=de%3Cb%3E", path="/shop/privacy")
        self.assertEqual(status, 200)
        self.assertIn(b"Language: de&lt;b&gt;", body)


    def raw(self, request_bytes):
        """Sends raw bytes on a new connection; the status of the answer, or
        None when the connection was dropped without one."""
        import socket
        host, port = self.base.rsplit("/", 1)[1].split(":")
        with socket.create_connection((host, int(port)), timeout=10) as s:
            s.sendall(request_bytes)
            data = b""
            while b"\r\n" not in data:
                chunk = s.recv(4096)
                if not chunk:
                    return None
                data += chunk
        return int(data.split(b" ")[1])

    def test_malformed_control_requests_get_a_400_reply(self):
        cases = [
            ("array instead of object", b"[1, 2]"),
            ("rule that is no object", json.dumps({"cmd": "fault", "rule": [1]}).encode()),
            ("non-numeric cut length", json.dumps({"cmd": "fault", "rule": {"kind": "cut", "after": "x"}}).encode()),
            ("non-numeric chunk", json.dumps({"cmd": "fault", "rule": {"kind": "slow", "chunk": "big"}}).encode()),
            ("non-numeric delay", json.dumps({"cmd": "fault", "rule": {"kind": "slow", "delay_ms": []}}).encode()),
            ("non-numeric status", json.dumps({"cmd": "fault", "rule": {"kind": "reply", "status": "500"}}).encode()),
            ("non-numeric times", json.dumps({"cmd": "fault", "rule": {"kind": "close", "times": "1"}}).encode()),
            ("headers that are no pairs", json.dumps({"cmd": "fault", "rule": {"kind": "reply", "headers": [1]}}).encode()),
            ("invalid UTF-8", b"\xff\xfe"),
        ]
        for name, body in cases:
            with self.subTest(name):
                self.assertEqual(self.request("", body, path="/__control")[0], 400)
        # Nothing was added: the page still answers normally.
        self.assertEqual(self.page("", "LIST")[0], 200)
        # A length that is no number: the body cannot be found, so the
        # simulator answers 400 and closes.
        self.assertEqual(self.raw(b"POST /__control HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n{}"), 400)
        self.assertEqual(self.raw(b"POST /__control HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  b"zz\r\n{}\r\n0\r\n\r\n"), 400)
        self.assertEqual(self.page("", "LIST")[0], 200)


class KeptStateTest(unittest.TestCase):
    """What the lab keeps in its storage folder over a restart."""

    def start(self):
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "labsim.py"), self.store, "--port", "0"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = proc.stdout.readline().decode().strip()
        self.assertTrue(line.startswith("LABSIM_PORT="), line)
        self.addCleanup(self.stop, proc)
        return proc, int(line.split("=", 1)[1])

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.stdin.close()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        proc.stdout.close()

    @staticmethod
    def service(port, cmd):
        req = urllib.request.Request("http://127.0.0.1:%d/__labservice" % port, data=json.dumps(cmd).encode())
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read())

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.store = os.path.join(tmp.name, "store")

    def test_settings_and_order_numbers_survive_a_restart_and_the_port_is_the_new_one(self):
        proc, port = self.start()
        data = self.service(port, {"cmd": "data"})["data"]
        self.assertEqual(data["photographer"]["ServeurFtpOrHttp"], "127.0.0.1:%d" % port)
        first_stamp = data["zebconsumer"]["LastUpdateConsumer"]
        self.service(port, {"cmd": "set", "record": "zebconsumer", "values": {"BorneModeCommunication": "L"}})
        # An order posted earlier: the numbering moved on.
        state_path = os.path.join(self.store, ".labsim", "state.json")
        with open(state_path, encoding="utf-8") as f:
            kept = json.load(f)
        kept["shop"]["next_order_id"] = 7005
        self.stop(proc)
        with open(state_path, "w", encoding="utf-8") as f:
            json.dump(kept, f)

        proc, port2 = self.start()
        data = self.service(port2, {"cmd": "data"})["data"]
        self.assertEqual(data["zebconsumer"]["BorneModeCommunication"], ord("L"))
        self.assertEqual(data["shop"]["next_order_id"], 7005)
        self.assertEqual(data["photographer"]["ServeurFtpOrHttp"], "127.0.0.1:%d" % port2)
        if port2 != port:
            self.assertGreater(data["zebconsumer"]["LastUpdateConsumer"], first_stamp,
                               "a moved transfer server is stamped on the account")
            self.assertEqual(data["consumer"]["LastUpdateConsumer"], data["zebconsumer"]["LastUpdateConsumer"])

    @staticmethod
    def accept_privacy_policy(port, date):
        """The kiosk's call that records the customer's agreement."""
        env, svc, dc = ("http://schemas.xmlsoap.org/soap/envelope/", "http://tempuri.org/",
                        "http://schemas.datacontract.org/2004/07/Velmora.Data")
        body = ('<s:Envelope xmlns:s="%s"><s:Body><ModifyConsumerPrivacyPolicyDate xmlns="%s" xmlns:d="%s">'
                '<demandeur><d:Login>kiosk-demo</d:Login><d:Password>Q7#secret!K4</d:Password>'
                '<d:TypeDemandeur>Consommateur</d:TypeDemandeur></demandeur>'
                '<consommateurId>345</consommateurId><dateAccept>%s</dateAccept>'
                '</ModifyConsumerPrivacyPolicyDate></s:Body></s:Envelope>') % (env, svc, dc, date)
        req = urllib.request.Request(
            "http://127.0.0.1:%d/LumLabService.svc" % port, data=body.encode(),
            headers={"Content-Type": "text/xml; charset=utf-8",
                     "SOAPAction": '"%sILumLabService/ModifyConsumerPrivacyPolicyDate"' % svc})
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.read()

    def test_the_privacy_policy_is_served_here_and_its_acceptance_kept(self):
        # The shop's policy is a page of this simulator, on the port it
        # listens on now; the customer's agreement reaches the account's
        # boot record, which the kiosk reads at its next log-in.
        proc, port = self.start()
        data = self.service(port, {"cmd": "data"})["data"]
        policy = "http://127.0.0.1:%d/shop/privacy?lang=[langCode]" % port
        self.assertEqual(data["photographer"]["PolitiqueConfidentialiteUrl"], policy)
        self.assertEqual(data["zebconsumer"]["PrivacyPolicyUrl"], policy)
        with urllib.request.urlopen(policy.replace("[langCode]", "fr"), timeout=10) as r:
            self.assertIn(b"Language: fr", r.read())
        self.assertIn(b"ModifyConsumerPrivacyPolicyDateResult>true<",
                      self.accept_privacy_policy(port, data["zebconsumer"]["PrivacyPolicyModifDate"]))
        self.stop(proc)

        proc, port2 = self.start()
        data = self.service(port2, {"cmd": "data"})["data"]
        self.assertEqual(data["zebconsumer"]["PrivacyPolicyConsumerDate"], data["zebconsumer"]["PrivacyPolicyModifDate"])
        self.assertEqual(data["zebconsumer"]["PrivacyPolicyUrl"],
                         "http://127.0.0.1:%d/shop/privacy?lang=[langCode]" % port2)
        # An address a test or a store gave the account stays.
        other = "https://policy.example.invalid/p"
        self.service(port2, {"cmd": "set", "record": "zebconsumer", "values": {"PrivacyPolicyUrl": other}})
        self.stop(proc)
        proc, port3 = self.start()
        self.assertEqual(self.service(port3, {"cmd": "data"})["data"]["zebconsumer"]["PrivacyPolicyUrl"], other)

    def test_an_unreadable_state_file_starts_afresh(self):
        os.makedirs(os.path.join(self.store, ".labsim"))
        with open(os.path.join(self.store, ".labsim", "state.json"), "w") as f:
            f.write("{not json")
        proc, port = self.start()
        data = self.service(port, {"cmd": "data"})["data"]
        self.assertEqual(data["shop"]["next_order_id"], 7001)
        self.assertEqual(data["photographer"]["ServeurFtpOrHttp"], "127.0.0.1:%d" % port)


class DrawingsCacheTest(unittest.TestCase):
    """The shop's drawn pictures kept between starts in the cache folder."""

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        old = os.environ.get("XDG_CACHE_HOME")
        os.environ["XDG_CACHE_HOME"] = tmp.name
        self.addCleanup(lambda: os.environ.pop("XDG_CACHE_HOME") if old is None
                        else os.environ.__setitem__("XDG_CACHE_HOME", old))
        sys.path.insert(0, HERE)
        self.addCleanup(sys.path.remove, HERE)
        import labservice_shop
        self.shop = labservice_shop
        self.shop._CAL_CACHE.clear()
        self.addCleanup(self.shop._CAL_CACHE.clear)

    def pictures(self):
        self.shop._CAL_CACHE.clear()
        return {vid: p["Image"] for vid, p in self.shop.shop_data()["pictures"].items()}

    def test_a_start_reads_back_what_the_first_drew_and_a_damaged_cache_is_drawn_again(self):
        drawn = self.pictures()
        path = self.shop._drawings_cache_path()
        self.assertTrue(os.path.isfile(path))
        # Read back, nothing of the calendar art is drawn again.
        raster = self.shop.Raster
        self.shop.Raster = None
        try:
            self.assertEqual(self.pictures(), drawn)
        finally:
            self.shop.Raster = raster
        for damage in (b"{not json", b'[["grid", 2025], 7]', b""):
            with self.subTest(damage=damage):
                with open(path, "wb") as f:
                    f.write(damage)
                self.assertEqual(self.pictures(), drawn)
                self.assertEqual(self.pictures(), drawn)


if __name__ == "__main__":
    unittest.main()
