"""The lab's SOAP web service "LumLabService.svc" (SOAP 1.1, wrapped
document/literal, WCF conventions).

Every request is a POST whose SOAPAction header is the service namespace,
"ILumLabService/" and the operation's name, in double quotes; its body is an
envelope whose body element is named after the operation and holds the
parameters, the requester record "demandeur" first. The simulator checks the
action, the Content-Type and the requester (login, wrapped password, profile
"Consommateur"), answers from its own data set (a store, its kiosk account,
addresses, a currency, two languages) and journals each call with the
operation, the requester check and the kind of answer.

Refusals are SOAP faults with status 500, as the lab's server gives them: an
unknown operation, a wrong SOAPAction, a requester that is missing or whose
credentials are wrong, a request that is not an envelope.

Test control: POST /__labservice with one JSON object:

    {"cmd": "answer", "answer": KIND, "operation": OP, "times": N}
        the next calls of OP ("*" or absent: any operation; N times, default
        once) get a special answer instead of the normal one. KIND:
          "fault"          status 500 with a SOAP fault
          "malformed"      status 200, the normal envelope cut in the middle
          "not_xml"        status 200, text/xml content that is no XML
          "no_result"      status 200, the response element without result
          "wrong_type"     status 200, a result with a value of the wrong type
          "nil"            status 200, the result element nil
          "other_operation" status 200, the response of another operation
          "html"           status 200, Content-Type text/html, an HTML page
          "plain"          status 200, Content-Type text/plain
          "empty"          status 200, text/xml, no body
          "refused"        status 200, the lab declines: a bool result false
                           or an int result 0, and nothing is changed
          "bad_numero"     status 200, the normal envelope whose order
                           number "Numero" breaks the XML (an unescaped "&")
          "dropped"        the operation is done, then the connection
                           closes after the answer's headers, before its
                           body
          "silent"         the operation is done, then the connection
                           closes with no answer at all
          "trickle"        the operation is done, then the normal answer
                           goes out one byte every "delay_ms" milliseconds
                           (default 3000): never silent, never done
          "hang"           the operation is not done, and the connection
                           stays open with no answer until the client
                           gives up (the request lost on its way)
          "done_hang"      the operation is done, then the connection stays
                           open with no answer until the client gives up
          "value"          status 200, the normal result where the member
                           "member" of every record (of the records whose
                           members match the texts of the dict "where", when
                           given) holds the text "text" instead
          "flood"          status 200, a result of "bytes" bytes (default
                           16 MiB) made of empty records (the element name
                           "item", by default that of the normal result's
                           records)
    {"cmd": "clear"}                 drops the pending special answers
    {"cmd": "reset"}                 restores the data set
    {"cmd": "credentials", "login": L, "password": P}
                                     the requester the service accepts
    {"cmd": "data"}                  -> the current data set (JSON)
    {"cmd": "set", "record": R, "values": {member: value}}
                                     changes members of one top-level record
                                     of the data set ("zebconsumer",
                                     "consumer", "photographer"), e.g. a
                                     last-update stamp or the kiosk letter
                                     (a one-character text is stored as its
                                     number); null removes the value. R may
                                     name a record below another
                                     ("shop.prints"); of a list, the records
                                     whose members hold the values of the
                                     dict "where" change

    {"cmd": "snapshot", "name": N}   keeps the data set and the storage
                                     folder's files as they are now
    {"cmd": "restore", "name": N}    brings them back (pending special
                                     answers are dropped)
    {"cmd": "forget"}                drops every snapshot

Other commands are those of the modules that add operations to the service
(CONTROL_COMMANDS; labservice_shop.py: what a lab may answer about orders).

The journal of the simulator names the operation of every call (its
"operation" entry), so a test sees which catalogue parts the kiosk fetched.
"""
import base64
import copy
import datetime
import hashlib
import json
import os
import re
import shutil
import sys
import threading
import xml.etree.ElementTree as ET

from common import Reply, logo_png, png
import shoppages

PAGE = "/LumLabService.svc"
CONTROL = "/__labservice"

NS_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
NS_SERVICE = "http://tempuri.org/"
NS_DC = "http://schemas.datacontract.org/2004/07/Velmora.Data"
NS_ARRAYS = "http://schemas.microsoft.com/2003/10/Serialization/Arrays"
NS_XSI = "http://www.w3.org/2001/XMLSchema-instance"

ACTION_PREFIX = NS_SERVICE + "ILumLabService/"

for _prefix, _ns in (("s", NS_ENV), ("a", NS_DC), ("b", NS_ARRAYS), ("i", NS_XSI)):
    ET.register_namespace(_prefix, _ns)

# Members of the records, in the order the contract writes them. Types:
# string, int, bool, double, char (a number), datetime, decimal, base64,
# enum, record:<XML name>, records:<XML name> (array of records),
# strings (array of "string" items in the arrays namespace).
RECORDS = {
    "Demandeur": [("CodeLangue", "string"), ("Login", "string"), ("Password", "string"),
                  ("TypeDemandeur", "enum"), ("Version", "string")],
    "Adresse": [("BoitePostale", "string"), ("CodePostal", "string"), ("ComplementAdresse1", "string"),
                ("ComplementAdresse2", "string"), ("Id", "int"), ("Identite", "string"), ("Libelle", "string"),
                ("Pays", "string"), ("Rue", "string"), ("Telephone", "string"), ("Type", "string"),
                ("Ville", "string")],
    "Monnaie": [("Code", "string"), ("Decimals", "int"), ("Id", "int"), ("IsoCodeNum", "string"),
                ("Libelle", "string"), ("PaypalOk", "bool"), ("Symbole", "string"), ("SymboleAgauche", "bool")],
    "Vignette": [("Image", "base64"), ("MD5", "string"), ("Nom", "string"), ("VignetteId", "int")],
    "ConditionsKioskUse": [("ConditionsEnabled", "bool"), ("ConditionsText", "string")],
    "FrontPrintDateTime": [("DateOrderFormat", "string"), ("FrontPrint", "bool"),
                           ("ImgWithDate", "record:Vignette"), ("ImgWithDateTime", "record:Vignette"),
                           ("ImgWithoutDate", "record:Vignette")],
    "Zebconsumer": [("BorneIP", "string"), ("BorneModeCommunication", "char"), ("HasBook", "bool"),
                    ("HasCalendar", "bool"), ("HasCard", "bool"), ("HasPhotoProduct", "bool"),
                    ("HasPrint", "bool"), ("Id", "int"), ("Keyboard", "int"), ("LastUpdateBook", "datetime"),
                    ("LastUpdateCalendar", "datetime"), ("LastUpdateConsumer", "datetime"),
                    ("LastUpdateTemplate", "datetime"), ("Message", "string"), ("PhotographeId", "int"),
                    ("PrivacyPolicyConsumerDate", "datetime"), ("PrivacyPolicyModifDate", "datetime"),
                    ("PrivacyPolicyUrl", "string"), ("ShopName", "string")],
    "Consommateur": [("AdresseCouranteId", "int"), ("AdresseFacturationId", "int"), ("BorneIP", "string"),
                     ("BorneModeCommunication", "char"), ("Civilite", "int"), ("ComiteEntrepriseId", "int"),
                     ("CompteActif", "bool"), ("CompteComiteEntreprise", "bool"), ("Email", "string"),
                     ("Id", "int"), ("Keyboard", "int"), ("KioskDelayReset", "int"), ("KioskQtyReceipts", "int"),
                     ("LastUpdateBook", "datetime"), ("LastUpdateCalendar", "datetime"),
                     ("LastUpdateConsumer", "datetime"), ("LastUpdateTemplate", "datetime"), ("Login", "string"),
                     ("Nom", "string"), ("Numero", "string"), ("Password", "string"), ("PhotographeId", "int"),
                     ("Prenom", "string"), ("PrivacyPolicyAcceptDate", "datetime"), ("SoldePacks", "int"),
                     ("TypeCons", "char"), ("TypeTarif", "enum")],
    "Photographe": [("AccountStatus", "enum"), ("AdresseMagasinId", "int"), ("CDburnOnKiosk", "bool"),
                    ("Commentaire", "string"), ("CompteActif", "bool"), ("DateCreation", "datetime"),
                    ("Email", "string"), ("ExpressOn", "bool"), ("FacebookAppID", "string"),
                    ("FacebookAppSecret", "string"), ("FraisDePortEnPacks", "int"), ("FraisDePortEnPrix", "double"),
                    ("FraisDePriseEnCharge", "double"), ("FraisPriseEnChargeEurosMagasin", "bool"),
                    ("FrontPrintDateFormat", "string"), ("FrontPrintWithDateMD5", "string"),
                    ("FrontPrintWithDateTimeMD5", "string"), ("FrontPrintWithoutDateMD5", "string"), ("Id", "int"),
                    ("ImpressionBordereauAuto", "bool"), ("KioskLimit", "int"), ("KioskOrderNaming", "int"),
                    ("Login", "string"), ("LoginFtp", "string"), ("LoginFtpForUpdate", "string"),
                    ("LoginPayPalAPI", "string"), ("MargeSecu", "int"), ("MontantPalierDeLaCommande", "double"),
                    ("NbBornesActives", "int"), ("NombreFeuillesParCm", "double"), ("Numero", "string"),
                    ("OptionAssistantCDDisponible", "bool"), ("OptionPaiementEnLigneDisponible", "bool"),
                    ("Password", "string"), ("PasswordForImprimanteBorne", "string"), ("PasswordFtp", "string"),
                    ("PasswordFtpForUpdate", "string"), ("PasswordPayPalAPI", "string"),
                    ("PaymentParam1", "string"), ("PaymentParam2", "string"), ("PaymentParam3", "string"),
                    ("PhotDevise", "string"), ("PhotMonnaie", "record:Monnaie"), ("PhotTireuseType", "enum"),
                    ("PolitiqueConfidentialiteDateMaj", "datetime"), ("PolitiqueConfidentialiteUrl", "string"),
                    ("PrixCd", "double"), ("PrixExpress", "double"), ("PrixIndex", "double"),
                    ("ProtoFtp", "string"), ("ProtoFtpForUpdate", "string"), ("RaisonSociale", "string"),
                    ("ResolutionDpi", "int"), ("RetourDesCommandesParPoste", "bool"),
                    ("RetourDesCommandesParPosteObligatoire", "bool"), ("ZebfeaturesDisabled", "strings"),
                    ("VyrmodulesEnabled", "strings"), ("ServeurFtp", "string"), ("ServeurFtpForUpdate", "string"),
                    ("ServeurFtpOrHttp", "string"), ("SignaturePayPalAPI", "string"),
                    ("TempsAttenteFusionCommandesAlbumSec", "int"),
                    ("TempsAttenteRafraichissementDiagnosticsSec", "int"),
                    ("TempsAttenteRafraichissementHistoriqueCommandesSec", "int"),
                    ("TempsAttenteRapatriementCommandesSec", "int"),
                    ("TempsAttenteSurveillanceCommandesTireuseSec", "int"), ("TpsAttenteUpdateCheckSec", "int"),
                    ("TypeOnlinePaymentMode", "string"), ("TypePaiementADistance", "enum")],
    "LangChoice": [("DisplayName", "string"), ("IsoCode", "string")],
    "Translation": [("InitialString", "string"), ("TranslatedString", "string")],
    "LangDico": [("IsoCode", "string"), ("LastUpdate", "datetime"), ("Translations", "records:Translation")],
}

LOGO = logo_png()
PRICE_LIST = b"%PDF-1.4 price list of the demo shop\n"


# The kiosk's translations as its developers keep them (resources/lang/src of
# the repository this simulator lives in): a lab's dictionaries are complete,
# and a kiosk replaces its own copy of a language by the lab's, so a demo lab
# that only knew a few texts would turn every other text back into English.
LANG_SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "lang", "src")


def completed_dictionaries(dictionaries):
    """Appends to each "appId/iso" dictionary the translations of the
    repository's language sources (application part for appId 4, common part
    for 0) whose source text it does not hold yet; its own entries stay first.
    Without the sources the dictionaries stay as they are."""
    for key, dico in dictionaries.items():
        app, iso = key.split("/")
        part = "app" if app == "4" else "com"
        try:
            with open(os.path.join(LANG_SOURCES, part, iso + ".json"), encoding="utf-8") as f:
                texts = json.load(f)
        except (OSError, ValueError):
            continue
        known = {t["InitialString"] for t in dico["Translations"]}
        for source, translated in texts.items():
            if source not in known and isinstance(translated, str):
                dico["Translations"].append({"InitialString": source, "TranslatedString": translated})
    return dictionaries


def initial_data():
    return {
        "login": "kiosk-demo",
        "password": "secret",
        "next_address_id": 600,
        "photographer": {
            "AccountStatus": "enabled", "AdresseMagasinId": 501, "CDburnOnKiosk": True, "Commentaire": None,
            "CompteActif": True, "DateCreation": "2019-04-02T10:15:00", "Email": "shop@example.invalid",
            "ExpressOn": False, "FacebookAppID": None, "FacebookAppSecret": None, "FraisDePortEnPacks": 2,
            "FraisDePortEnPrix": 4.5, "FraisDePriseEnCharge": 1.25, "FraisPriseEnChargeEurosMagasin": False,
            "FrontPrintDateFormat": None, "Id": 12, "ImpressionBordereauAuto": True, "KioskLimit": None,
            "KioskOrderNaming": 1, "Login": "demo-shop", "LoginFtp": "ftpuser", "MargeSecu": 3,
            "MontantPalierDeLaCommande": 50.0, "NbBornesActives": 1, "NombreFeuillesParCm": 8.5,
            "Numero": "S-0012", "OptionAssistantCDDisponible": False, "OptionPaiementEnLigneDisponible": True,
            "PasswordForImprimanteBorne": "*", "PhotDevise": "EUR",
            "PhotMonnaie": {"Code": "EUR", "Decimals": 2, "Id": 1, "IsoCodeNum": "978", "Libelle": "Euro",
                            "PaypalOk": True, "Symbole": "\u20ac", "SymboleAgauche": False},
            "PhotTireuseType": "Epson", "PolitiqueConfidentialiteDateMaj": "2023-11-20T08:00:00",
            "PolitiqueConfidentialiteUrl": shoppages.DEMO_PRIVACY_ADDRESS, "PrixCd": 9.9,
            "PrixExpress": None, "PrixIndex": 0.5, "ProtoFtp": "HTTP", "RaisonSociale": "Demo Photo & Co <Lab>",
            "ResolutionDpi": 300, "RetourDesCommandesParPoste": True, "RetourDesCommandesParPosteObligatoire": False,
            "ZebfeaturesDisabled": ["Facebook"], "VyrmodulesEnabled": [],
            "ServeurFtpOrHttp": "127.0.0.1", "TempsAttenteFusionCommandesAlbumSec": 30,
            "TpsAttenteUpdateCheckSec": 3600, "TypeOnlinePaymentMode": None, "TypePaiementADistance": "PAYPAL",
        },
        "zebconsumer": {
            "BorneIP": "127.0.0.1", "BorneModeCommunication": ord("I"), "HasBook": True, "HasCalendar": True,
            "HasCard": False, "HasPhotoProduct": True, "HasPrint": True, "Id": 345, "Keyboard": 0,
            "LastUpdateBook": "2024-02-01T12:00:00", "LastUpdateCalendar": "2024-02-02T12:00:00",
            "LastUpdateConsumer": "2024-02-03T12:00:00", "LastUpdateTemplate": "2024-02-04T12:00:00",
            "Message": "Welcome to the demo shop!", "PhotographeId": 12, "PrivacyPolicyConsumerDate": None,
            "PrivacyPolicyModifDate": "2023-11-20T08:00:00",
            "PrivacyPolicyUrl": shoppages.DEMO_PRIVACY_ADDRESS, "ShopName": "Demo Photo",
        },
        "consumer": {
            "AdresseCouranteId": 502, "AdresseFacturationId": 503, "BorneIP": "127.0.0.1",
            "BorneModeCommunication": ord("I"), "Civilite": 0, "ComiteEntrepriseId": 0, "CompteActif": True,
            "CompteComiteEntreprise": False, "Email": "kiosk@example.invalid", "Id": 345, "Keyboard": 0,
            "KioskDelayReset": 180, "KioskQtyReceipts": 2, "LastUpdateBook": "2024-02-01T12:00:00",
            "LastUpdateCalendar": "2024-02-02T12:00:00", "LastUpdateConsumer": "2024-02-03T12:00:00",
            "LastUpdateTemplate": "2024-02-04T12:00:00", "Login": "kiosk-demo", "Nom": "Kiosk",
            # A kiosk account's first name holds the kiosk's number, as a
            # lab gives it: local orders are named after it.
            "Numero": "C-345", "Password": None, "PhotographeId": 12, "Prenom": "1",
            "PrivacyPolicyAcceptDate": None, "SoldePacks": 40, "TypeCons": ord("B"), "TypeTarif": "EurosMagasin",
        },
        "addresses": {
            501: {"CodePostal": "75001", "Id": 501, "Identite": "Demo Photo", "Pays": "France",
                  "Rue": "1 rue de la Paix", "Telephone": "0102030405", "Type": "MAG", "Ville": "Paris"},
            502: {"CodePostal": "69001", "Id": 502, "Identite": "Demo Kiosk", "Pays": "France",
                  "Rue": "2 place Bellecour", "Type": "DOM", "Ville": "Lyon"},
            503: {"CodePostal": "69002", "Id": 503, "Identite": "Demo Kiosk", "Pays": "France",
                  "Rue": "3 quai Perrache", "Type": "FAC", "Ville": "Lyon"},
            504: {"CodePostal": "13001", "ComplementAdresse1": "Bat. B", "Id": 504, "Identite": "M. Martin",
                  "Pays": "France", "Rue": "4 la Canebi\u00e8re", "Type": "LIVR", "Ville": "Marseille"},
        },
        "shipping": {345: [504]},
        "conditions_kiosk_use": {"ConditionsEnabled": True,
                                 "ConditionsText": "Pictures must be yours.\nNo refund after printing."},
        "conditions_generales": "General terms of the demo shop.",
        "conditions_vente": "Terms of sale: prices include VAT.",
        "currencies": [
            {"Code": "EUR", "Decimals": 2, "Id": 1, "IsoCodeNum": "978", "Libelle": "Euro", "PaypalOk": True,
             "Symbole": "\u20ac", "SymboleAgauche": False},
            {"Code": "CHF", "Decimals": 2, "Id": 2, "IsoCodeNum": "756", "Libelle": "Franc suisse",
             "PaypalOk": False, "Symbole": "CHF", "SymboleAgauche": True},
        ],
        # Every language the kiosk has dictionaries for, as a lab offers them.
        "languages": [{"DisplayName": name, "IsoCode": code} for code, name in (
            ("en", "English"), ("fr", "Fran\u00e7ais"), ("de", "Deutsch"), ("ES", "Espa\u00f1ol"), ("IT", "Italiano"),
            ("nl", "Nederlands"), ("PT", "Portugu\u00eas"), ("DK", "Dansk"), ("gr", "\u03b5\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"),
            ("RU", "\u0440\u0443\u0441\u0441\u043a\u0438\u0439"), ("JA", "\u65e5\u672c\u8a9e"), ("KO", "\ud55c\uad6d\uc5b4"),
            ("zh-CN", "\u4e2d\u6587(\u7b80\u4f53)"), ("zh-TW", "\u4e2d\u6587(\u7e41\u9ad4)"), ("MS", "Malay"))],
        # (appId, iso) -> dictionary
        "dictionaries": completed_dictionaries({
            "4/en": {"IsoCode": "en", "LastUpdate": "2024-01-10T09:30:00",
                     "Translations": [{"InitialString": "Prints", "TranslatedString": "Prints"},
                                      {"InitialString": "Cart", "TranslatedString": "Cart"}]},
            "4/fr": {"IsoCode": "fr", "LastUpdate": "2024-01-11T09:30:00",
                     "Translations": [{"InitialString": "Prints", "TranslatedString": "Tirages"},
                                      {"InitialString": "Cart", "TranslatedString": "Panier"},
                                      {"InitialString": "Price: %s", "TranslatedString": "Prix : %s & <TTC>"}]},
            "0/en": {"IsoCode": "en", "LastUpdate": "2024-01-05T00:00:00",
                     "Translations": [{"InitialString": "Common.Format001", "TranslatedString": "Small"}]},
            "0/fr": {"IsoCode": "fr", "LastUpdate": "2024-01-06T00:00:00",
                     "Translations": [{"InitialString": "Common.Format001", "TranslatedString": "Petit"}]},
        }),
        "logo": {"Image": LOGO, "Nom": "logo.png", "VignetteId": 9001},
        "price_list": {"Image": PRICE_LIST, "Nom": "prices.pdf", "VignetteId": 9002},
        "front_print": {"DateOrderFormat": "dd/MM/yyyy", "FrontPrint": True,
                        "ImgWithDate": {"Image": b"front-with-date", "Nom": "fp_date.png", "VignetteId": 9101},
                        "ImgWithDateTime": None,
                        "ImgWithoutDate": {"Image": b"front-plain", "Nom": "fp.png", "VignetteId": 9102}},
    }


# What the lab keeps over a restart of the simulator, in its storage folder:
# the accounts with the settings made on them, the addresses, and the orders
# with their numbering (a restarted lab never gives an order number twice).
# The catalogue comes from this program at every start.
KEPT_KEYS = ("login", "password", "next_address_id", "photographer", "zebconsumer", "consumer", "addresses",
             "shipping", "conditions_kiosk_use", "conditions_generales", "conditions_vente")
KEPT_SHOP_KEYS = ("next_order_id", "orders")
STATE_FILE = os.path.join(".labsim", "state.json")


def _kept_encode(value):
    """JSON-ready form of a kept value: bytes as {"$b64": ...}, a dict with
    keys other than texts as {"$items": [[key, value], ...]}."""
    if isinstance(value, bytes):
        return {"$b64": base64.b64encode(value).decode("ascii")}
    if isinstance(value, dict):
        if all(isinstance(k, str) for k in value):
            return {k: _kept_encode(v) for k, v in value.items()}
        return {"$items": [[k, _kept_encode(v)] for k, v in value.items()]}
    if isinstance(value, (list, tuple)):
        return [_kept_encode(v) for v in value]
    return value


def _kept_decode(value):
    if isinstance(value, dict):
        if set(value) == {"$b64"}:
            return base64.b64decode(value["$b64"])
        if set(value) == {"$items"}:
            return {k: _kept_decode(v) for k, v in value["$items"]}
        return {k: _kept_decode(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_kept_decode(v) for v in value]
    return value


# Control commands that modules adding operations to the service answer:
# name -> handler(cmd, data, folder), called with the state's lock held; it
# returns the JSON answer (a dict) or raises ValueError for a bad command.
CONTROL_COMMANDS = {}


class ServiceState:
    def __init__(self):
        self.lock = threading.Lock()
        self.data = initial_data()
        self.folder = None  # the simulator's storage folder, once it has one
        self.snapshots = {}  # name -> the data set kept by "snapshot"
        self.answers = []   # pending special answers: {"operation", "answer", "times"}
        self.path = None    # the kept-state file, once the simulator has its folder
        self.saved = None   # the text last written there
        self.address = None  # (protocol, "host:port") of the simulator's own transfer page

    def kept(self):
        out = {k: self.data[k] for k in KEPT_KEYS if k in self.data}
        shop = self.data.get("shop") or {}
        out["shop"] = {k: shop[k] for k in KEPT_SHOP_KEYS if k in shop}
        return json.dumps(_kept_encode(out), sort_keys=True)

    def load(self):
        """Takes back what an earlier run kept (caller holds the lock)."""
        try:
            with open(self.path, encoding="utf-8") as f:
                kept = _kept_decode(json.load(f))
        except FileNotFoundError:
            return
        except (OSError, ValueError) as e:
            sys.stderr.write("labsim: kept state %s unreadable, starting afresh: %s\n" % (self.path, e))
            return
        for key in KEPT_KEYS:
            if key in kept:
                self.data[key] = kept[key]
        for key in KEPT_SHOP_KEYS:
            if key in kept.get("shop", {}):
                self.data.setdefault("shop", {})[key] = kept["shop"][key]

    def save_if_changed(self):
        """Writes the kept state when it changed (caller holds the lock)."""
        if not self.path:
            return
        text = self.kept()
        if text == self.saved:
            return
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        tmp = self.path + ".part"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(tmp, self.path)
        self.saved = text

    def own_address(self, stamp_change):
        """The store's transfer server is this simulator: its address with the
        port it listens on. A change is stamped on the account, so that a
        kiosk that keeps the store's record in its cache loads it again."""
        if not self.address:
            return
        proto, server = self.address
        phot = self.data["photographer"]
        boot = self.data["zebconsumer"]
        # The shop's privacy policy is a page of this simulator too, unless
        # a test gave the account another address.
        policy = "%s://%s%s?lang=[langCode]" % (proto.lower(), server, shoppages.PRIVACY_PATH)
        policies = [(record, key) for record, key in ((phot, "PolitiqueConfidentialiteUrl"), (boot, "PrivacyPolicyUrl"))
                    if shoppages.is_demo_privacy_address(record.get(key)) and record.get(key) != policy]
        if phot.get("ServeurFtpOrHttp") == server and phot.get("ProtoFtp") == proto and not policies:
            return
        phot["ServeurFtpOrHttp"] = server
        phot["ProtoFtp"] = proto
        for record, key in policies:
            record[key] = policy
        if stamp_change:
            # Later than the stamp the kiosk may hold, even within the second
            # of the last change.
            # One stamp for both of the account's records.
            fmt = "%Y-%m-%dT%H:%M:%S"
            records = (self.data["zebconsumer"], self.data["consumer"])
            stamp = datetime.datetime.now().replace(microsecond=0)
            for record in records:
                try:
                    before = datetime.datetime.strptime(str(record.get("LastUpdateConsumer"))[:19], fmt)
                    stamp = max(stamp, before + datetime.timedelta(seconds=1))
                except ValueError:
                    pass
            for record in records:
                record["LastUpdateConsumer"] = stamp.strftime(fmt)

    def take_answer(self, operation):
        """The pending special answer rule for the operation (a dict with
        its "answer" kind and parameters), None when there is none."""
        with self.lock:
            for rule in self.answers:
                if rule.get("operation") in (None, "*", operation):
                    rule["times"] -= 1
                    if rule["times"] <= 0:
                        self.answers.remove(rule)
                    return rule
        return None


STATE = ServiceState()


class SoapFault(Exception):
    def __init__(self, code, text):
        Exception.__init__(self, text)
        self.code = code
        self.text = text


# ------------------------------------------------------------------ writing

def q(ns, name):
    return "{%s}%s" % (ns, name)


def _text_of(kind, value):
    if kind == "bool":
        return "true" if value else "false"
    if kind in ("int", "char"):
        return str(int(value))
    if kind == "double":
        return repr(float(value))
    if kind == "base64":
        return base64.b64encode(value).decode("ascii")
    return str(value)


def _nil(parent, tag):
    e = ET.SubElement(parent, tag)
    e.set(q(NS_XSI, "nil"), "true")
    return e


def write_record(parent, tag, record_name, data):
    """A record element with every member of the contract, nil for those the
    data does not hold, as the lab's server writes them."""
    if data is None:
        return _nil(parent, tag)
    elem = ET.SubElement(parent, tag)
    for member, kind in RECORDS[record_name]:
        value = data.get(member)
        child_tag = q(NS_DC, member)
        if value is None:
            _nil(elem, child_tag)
        elif kind.startswith("record:"):
            write_record(elem, child_tag, kind.split(":", 1)[1], value)
        elif kind.startswith("records:"):
            write_records(elem, child_tag, kind.split(":", 1)[1], value)
        elif kind == "strings":
            lst = ET.SubElement(elem, child_tag)
            for s in value:
                ET.SubElement(lst, q(NS_ARRAYS, "string")).text = s
        else:
            ET.SubElement(elem, child_tag).text = _text_of(kind, value)
    return elem


def write_records(parent, tag, record_name, items):
    if items is None:
        return _nil(parent, tag)
    elem = ET.SubElement(parent, tag)
    for item in items:
        write_record(elem, q(NS_DC, record_name), record_name, item)
    return elem


def envelope(operation):
    env = ET.Element(q(NS_ENV, "Envelope"))
    body = ET.SubElement(env, q(NS_ENV, "Body"))
    response = ET.SubElement(body, q(NS_SERVICE, operation + "Response"))
    return env, response


def to_bytes(env):
    return ET.tostring(env, encoding="utf-8", xml_declaration=False)


def soap_reply(env):
    return Reply(200, to_bytes(env), "text/xml; charset=utf-8")


def fault_reply(code, text):
    env = ET.Element(q(NS_ENV, "Envelope"))
    body = ET.SubElement(env, q(NS_ENV, "Body"))
    fault = ET.SubElement(body, q(NS_ENV, "Fault"))
    ET.SubElement(fault, "faultcode").text = "s:" + code
    ET.SubElement(fault, "faultstring").text = text
    return Reply(500, to_bytes(env), "text/xml; charset=utf-8", reason="Internal Server Error")


# ------------------------------------------------------------------ reading

def local(tag):
    return tag.rsplit("}", 1)[-1]


def is_nil(elem):
    return elem.get(q(NS_XSI, "nil")) in ("true", "1")


def read_value(elem, kind):
    text = elem.text or ""
    try:
        if kind == "int" or kind == "char":
            return int(text.strip())
        if kind == "bool":
            if text.strip() not in ("true", "false", "1", "0"):
                raise ValueError(text)
            return text.strip() in ("true", "1")
        if kind == "double":
            return float(text.strip())
        if kind == "base64":
            return base64.b64decode(text.strip(), validate=True)
    except ValueError:
        raise SoapFault("Client", "The value '%s' of %s is not a valid %s" % (text, local(elem.tag), kind))
    return text


def read_record(elem, record_name):
    """The members the request carries: member -> value (None for nil)."""
    if elem is None or is_nil(elem):
        return None
    kinds = dict(RECORDS[record_name])
    out = {}
    for child in elem:
        if not child.tag.startswith("{%s}" % NS_DC):
            raise SoapFault("Client", "Member %s of %s is not in the data-contract namespace"
                            % (child.tag, record_name))
        member = local(child.tag)
        if member not in kinds:
            continue
        kind = kinds[member]
        if is_nil(child):
            out[member] = None
        elif kind.startswith("record:"):
            out[member] = read_record(child, kind.split(":", 1)[1])
        elif kind.startswith("records:"):
            out[member] = [read_record(i, kind.split(":", 1)[1]) for i in child]
        elif kind == "strings":
            out[member] = [i.text or "" for i in child]
        else:
            out[member] = read_value(child, kind)
    return out


def param(wrapper, name):
    return wrapper.find(q(NS_SERVICE, name))


def int_param(wrapper, name):
    e = param(wrapper, name)
    if e is None:
        raise SoapFault("Client", "Parameter %s is missing" % name)
    return read_value(e, "int")


def str_param(wrapper, name):
    e = param(wrapper, name)
    if e is None or is_nil(e):
        return None
    return e.text or ""


# --------------------------------------------------------------- operations

def wrap_password(password):
    return "Q7#" + password + "!K4" if password else ""


def check_requester(req, wrapper, data):
    demandeur = param(wrapper, "demandeur")
    if demandeur is None or is_nil(demandeur):
        req.notes["requester"] = "missing"
        raise SoapFault("Client", "The requester is missing")
    who = read_record(demandeur, "Demandeur")
    ok = (who.get("Login") == data["login"] and who.get("Password") == wrap_password(data["password"])
          and who.get("TypeDemandeur") == "Consommateur")
    req.notes["requester"] = "ok" if ok else "refused"
    req.notes["requester_login"] = who.get("Login")
    if not ok:
        raise SoapFault("Client", "Authentication failed for the requester")


def op_result(operation, fill):
    env, response = envelope(operation)
    fill(response, q(NS_SERVICE, operation + "Result"))
    return env


def record_result(operation, record_name, value):
    return op_result(operation, lambda r, tag: write_record(r, tag, record_name, value))


def records_result(operation, record_name, items):
    return op_result(operation, lambda r, tag: write_records(r, tag, record_name, items))


def scalar_result(operation, kind, value):
    def fill(r, tag):
        if value is None:
            _nil(r, tag)
        else:
            ET.SubElement(r, tag).text = _text_of(kind, value)
    return op_result(operation, fill)


def consumer_by_login(data, login):
    return data["consumer"] if login == data["consumer"]["Login"] else None


def handle_operation(operation, wrapper, data):
    """The reply envelope of one operation (under STATE.lock)."""
    if operation == "GetZebconsumerByLogin":
        login = str_param(wrapper, "login")
        return record_result(operation, "Zebconsumer", data["zebconsumer"] if login == data["login"] else None)
    if operation == "GetConsumerByLogin":
        return record_result(operation, "Consommateur", consumer_by_login(data, str_param(wrapper, "login")))
    if operation == "GetPhotographerById":
        pid = int_param(wrapper, "id")
        return record_result(operation, "Photographe",
                             data["photographer"] if pid == data["photographer"]["Id"] else None)
    if operation in ("GetConditionsGeneralesById", "GetConditionsVenteById"):
        pid = int_param(wrapper, "photId")
        key = "conditions_generales" if operation == "GetConditionsGeneralesById" else "conditions_vente"
        return scalar_result(operation, "string", data[key] if pid == data["photographer"]["Id"] else None)
    if operation in ("GetPhotographerLogo", "GetPhotographerPriceList"):
        pid = int_param(wrapper, "photId")
        md5 = str_param(wrapper, "md5")
        stored = data["logo" if operation == "GetPhotographerLogo" else "price_list"]
        if pid != data["photographer"]["Id"]:
            item = None
        elif stored is None:
            item = {"Image": None, "MD5": None, "Nom": None}   # the store has no such file
        else:
            item = dict(stored)
            item["MD5"] = hashlib.md5(item["Image"]).hexdigest()
            if md5 == item["MD5"]:
                item = None   # the kiosk's copy is current: nothing newer
        return record_result(operation, "Vignette", item)
    if operation == "GetConditionsKioskUse":
        pid = int_param(wrapper, "photId")
        return record_result(operation, "ConditionsKioskUse",
                             data["conditions_kiosk_use"] if pid == data["photographer"]["Id"] else None)
    if operation == "GetPhotographerFrontPrint":
        pid = int_param(wrapper, "PhotId")
        return record_result(operation, "FrontPrintDateTime",
                             data["front_print"] if pid == data["photographer"]["Id"] else None)
    if operation == "GetMonnaieList":
        e = param(wrapper, "paypalOk")
        only_paypal = None if e is None or is_nil(e) else read_value(e, "bool")
        items = [c for c in data["currencies"] if only_paypal is None or c["PaypalOk"] == only_paypal]
        return records_result(operation, "Monnaie", items)
    if operation == "GetAddress":
        return record_result(operation, "Adresse", data["addresses"].get(int_param(wrapper, "id")))
    if operation == "GetConsumerShippingAddresses":
        ids = data["shipping"].get(int_param(wrapper, "consId"), [])
        return records_result(operation, "Adresse", [data["addresses"][i] for i in ids if i in data["addresses"]])
    if operation in ("AddAddress", "AddConsumerAddress"):
        address = read_record(param(wrapper, "adresse"), "Adresse")
        if address is None:
            return scalar_result(operation, "int", 0)
        new_id = data["next_address_id"]
        data["next_address_id"] += 1
        address["Id"] = new_id
        data["addresses"][new_id] = address
        if operation == "AddConsumerAddress":
            cons = int_param(wrapper, "consId")
            if cons != data["consumer"]["Id"]:
                del data["addresses"][new_id]
                return scalar_result(operation, "int", -1)
            data["shipping"].setdefault(cons, []).append(new_id)
        return scalar_result(operation, "int", new_id)
    if operation == "ModifyAddress":
        address = read_record(param(wrapper, "adresse"), "Adresse")
        if not address or address.get("Id") not in data["addresses"]:
            return scalar_result(operation, "bool", False)
        data["addresses"][address["Id"]].update(address)
        return scalar_result(operation, "bool", True)
    if operation == "DeleteAddress":
        aid = int_param(wrapper, "adresseId")
        if aid not in data["addresses"]:
            return scalar_result(operation, "bool", False)
        del data["addresses"][aid]
        for ids in data["shipping"].values():
            if aid in ids:
                ids.remove(aid)
        return scalar_result(operation, "bool", True)
    if operation == "ModifyConsumer":
        cons = read_record(param(wrapper, "consommateur"), "Consommateur")
        if not cons or cons.get("Id") != data["consumer"]["Id"]:
            return scalar_result(operation, "bool", False)
        data["consumer"].update(cons)
        data["last_modify_consumer"] = sorted(cons.keys())
        return scalar_result(operation, "bool", True)
    if operation == "ModifyConsumerPrivacyPolicyDate":
        cid = int_param(wrapper, "consommateurId")
        e = param(wrapper, "dateAccept")
        if cid != data["consumer"]["Id"]:
            return scalar_result(operation, "bool", False)
        accepted = None if e is None or is_nil(e) else (e.text or "")
        data["consumer"]["PrivacyPolicyAcceptDate"] = accepted
        # The account's boot record tells the kiosk at its next log-in which
        # change of the policy was accepted: it is not asked again.
        data["zebconsumer"]["PrivacyPolicyConsumerDate"] = accepted
        return scalar_result(operation, "bool", True)
    if operation == "GetLangChoices":
        int_param(wrapper, "appId")
        return records_result(operation, "LangChoice", data["languages"])
    if operation == "GetLangDico":
        app = int_param(wrapper, "appId")
        iso = (str_param(wrapper, "isoCode") or "").lower()
        dico = data["dictionaries"].get("%d/%s" % (app, iso))
        stamp = param(wrapper, "timestamp")
        # A copy as recent as the lab's needs nothing: the lab answers nil.
        if dico is not None and stamp is not None and not is_nil(stamp) and (stamp.text or "")[:19] >= dico["LastUpdate"]:
            dico = None
        return record_result(operation, "LangDico", dico)
    raise SoapFault("Client", "The operation %s is not offered by this service" % operation)


# ------------------------------------------------------------ special answers

# Shape of each operation's result: ("record", name), ("records", name) or
# the kind of a plain value.
RESULTS = {
    "GetZebconsumerByLogin": ("record", "Zebconsumer"), "GetConsumerByLogin": ("record", "Consommateur"),
    "GetPhotographerById": ("record", "Photographe"), "GetConditionsGeneralesById": ("string",),
    "GetConditionsVenteById": ("string",), "GetPhotographerLogo": ("record", "Vignette"),
    "GetPhotographerPriceList": ("record", "Vignette"), "GetConditionsKioskUse": ("record", "ConditionsKioskUse"),
    "GetPhotographerFrontPrint": ("record", "FrontPrintDateTime"), "GetMonnaieList": ("records", "Monnaie"),
    "GetAddress": ("record", "Adresse"), "GetConsumerShippingAddresses": ("records", "Adresse"),
    "AddAddress": ("int",), "AddConsumerAddress": ("int",), "ModifyAddress": ("bool",),
    "DeleteAddress": ("bool",), "ModifyConsumer": ("bool",), "ModifyConsumerPrivacyPolicyDate": ("bool",),
    "GetLangChoices": ("records", "LangChoice"), "GetLangDico": ("record", "LangDico"),
}


def corrupt(result, shape):
    """Puts a value of the wrong type into a result element."""
    for child in list(result):
        result.remove(child)
    result.attrib.clear()
    result.text = None
    if shape[0] in ("int", "bool"):
        result.text = "not-a-" + shape[0]
    elif shape[0] == "string":
        ET.SubElement(result, q(NS_DC, "Unexpected")).text = "element"
    elif shape[0] == "records":
        ET.SubElement(result, q(NS_DC, "Unexpected")).text = "item"
    else:
        for member, kind in RECORDS[shape[1]]:
            if kind in ("int", "bool", "double", "datetime", "char"):
                ET.SubElement(result, q(NS_DC, member)).text = "not-a-" + kind
                return
        ET.SubElement(result, q(NS_DC, RECORDS[shape[1]][0][0]), ).append(ET.Element(q(NS_DC, "Nested")))

def change_values(result, rule):
    """Puts rule["text"] into the member rule["member"] of the records of a
    result (all, or those whose members hold the texts of rule["where"])."""
    where = rule.get("where") or {}
    records = list(result)
    if records and (all(len(r) == 0 for r in records)
                    or any(local(r.tag) == rule.get("member") for r in records)):
        records = [result]   # a record result: its children are members
    for record in records:
        members = {local(m.tag): m for m in record}
        if all(k in members and (members[k].text or "") == str(v) for k, v in where.items()):
            member = members.get(rule.get("member"))
            if member is not None:
                member.text = str(rule.get("text", ""))


def flood_reply(operation, normal, rule):
    result = normal.find(".//" + q(NS_SERVICE, operation + "Result"))
    item = rule.get("item")
    if not item and result is not None and len(result):
        item = local(result[0].tag)
    item = item or "Item"
    head = ('<s:Envelope xmlns:s="%s"><s:Body><%sResponse xmlns="%s"><%sResult xmlns:a="%s">'
            % (NS_ENV, operation, NS_SERVICE, operation, NS_DC)).encode("utf-8")
    tail = ("</%sResult></%sResponse></s:Body></s:Envelope>" % (operation, operation)).encode("utf-8")
    record = ("<a:%s/>" % item).encode("utf-8")
    size = int(rule.get("bytes", 16 * 1024 * 1024))
    count = max(0, (size - len(head) - len(tail)) // len(record))
    return Reply(200, head + record * count + tail, "text/xml; charset=utf-8")


def special_reply(kind, operation, normal, rule=None):
    rule = rule or {}
    if kind == "value":
        env = copy.deepcopy(normal)
        result = env.find(".//" + q(NS_SERVICE, operation + "Result"))
        if result is not None:
            change_values(result, rule)
        return soap_reply(env)
    if kind == "flood":
        return flood_reply(operation, normal, rule)
    if kind == "fault":
        return fault_reply("Server", "The lab failed to process %s" % operation)
    if kind == "malformed":
        body = to_bytes(normal)
        return Reply(200, body[:max(1, len(body) * 2 // 3)], "text/xml; charset=utf-8")
    if kind == "not_xml":
        return Reply(200, b"this is <not xml", "text/xml; charset=utf-8")
    if kind == "no_result":
        env, _ = envelope(operation)
        return soap_reply(env)
    if kind == "nil":
        env, response = envelope(operation)
        _nil(response, q(NS_SERVICE, operation + "Result"))
        return soap_reply(env)
    if kind == "wrong_type":
        env = copy.deepcopy(normal)
        result = env.find(".//" + q(NS_SERVICE, operation + "Result"))
        corrupt(result, RESULTS.get(operation, ("string",)))
        return soap_reply(env)
    if kind == "other_operation":
        env, response = envelope("GetVersion")
        ET.SubElement(response, q(NS_SERVICE, "GetVersionResult")).text = "1.0"
        return soap_reply(env)
    if kind == "html":
        return Reply(200, "<html><body><h1>Service unavailable</h1></body></html>", "text/html")
    if kind == "plain":
        return Reply(200, "Service unavailable", "text/plain")
    if kind == "empty":
        return Reply(200, b"", "text/xml; charset=utf-8")
    if kind == "bad_numero":
        body = to_bytes(normal)
        broken = re.sub(rb"(<(?:\w+:)?Numero>)", rb"\1&", body, count=1)
        return Reply(200, broken, "text/xml; charset=utf-8")
    return None


def handle(req):
    if req.method != "POST":
        return Reply(405, "Method not allowed", reason="Method Not Allowed")
    action = (req.header("SOAPAction") or "")
    req.notes["soap_action"] = action
    ctype = (req.header("Content-Type") or "").lower()
    try:
        root = ET.fromstring(req.body)
    except ET.ParseError as e:
        req.notes["answer"] = "fault"
        return fault_reply("Client", "The request is not well-formed XML: %s" % e)
    body = root.find(q(NS_ENV, "Body"))
    if root.tag != q(NS_ENV, "Envelope") or body is None or len(body) == 0:
        req.notes["answer"] = "fault"
        return fault_reply("Client", "The request is not a SOAP 1.1 envelope")
    wrapper = body[0]
    operation = local(wrapper.tag)
    req.notes["operation"] = operation
    if not ctype.startswith("text/xml"):
        req.notes["answer"] = "fault"
        return fault_reply("Client", "Unsupported content type %s" % ctype)
    if action != '"%s%s"' % (ACTION_PREFIX, operation) or not wrapper.tag.startswith("{%s}" % NS_SERVICE):
        req.notes["answer"] = "fault"
        return fault_reply("Client", "The SOAP action %s does not match the operation %s" % (action, operation))
    rule = STATE.take_answer(operation)
    special = rule.get("answer") if rule else None
    if special == "hang":
        req.notes["answer"] = special
        req.flags.add("hang")
        return Reply(200, b"", "text/xml; charset=utf-8")
    with STATE.lock:
        try:
            check_requester(req, wrapper, STATE.data)
            if special == "refused":
                shape = RESULTS.get(operation, ("string",))
                req.notes["answer"] = special
                return soap_reply(scalar_result(operation, shape[0], False if shape[0] == "bool" else 0))
            normal = handle_operation(operation, wrapper, STATE.data)
            STATE.save_if_changed()
        except SoapFault as f:
            req.notes["answer"] = "fault"
            return fault_reply(f.code, f.text)
    if special in ("dropped", "silent", "done_hang"):
        req.notes["answer"] = special
        req.flags.add("hang" if special == "done_hang" else special)
        return soap_reply(normal)
    if special == "trickle":
        req.notes["answer"] = special
        req.flags.add(special)
        req.trickle_ms = rule.get("delay_ms", 3000)
        return soap_reply(normal)
    if special:
        reply = special_reply(special, operation, normal, rule)
        if reply is not None:
            req.notes["answer"] = special
            return reply
    req.notes["answer"] = "result"
    return soap_reply(normal)


def _jsonable(value):
    if isinstance(value, bytes):
        return base64.b64encode(value).decode("ascii")
    if isinstance(value, dict):
        return {str(k): _jsonable(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_jsonable(v) for v in value]
    return value


SNAPSHOTS_FOLDER = os.path.join(".labsim", "snapshots")


def _storage_copy(source, target):
    """Copies the storage folder's files, not the simulator's own."""
    os.makedirs(target, exist_ok=True)
    for entry in os.listdir(source):
        if entry == ".labsim":
            continue
        path = os.path.join(source, entry)
        if os.path.isdir(path):
            shutil.copytree(path, os.path.join(target, entry))
        else:
            shutil.copy2(path, os.path.join(target, entry))


def snapshot_command(name, cmd):
    """Keeps, brings back or drops what the lab holds (caller holds the lock);
    the problem of a bad command, or None."""
    if not STATE.folder:
        return "the lab has no storage folder"
    root = os.path.join(STATE.folder, SNAPSHOTS_FOLDER)
    if name == "forget":
        STATE.snapshots.clear()
        shutil.rmtree(root, ignore_errors=True)
        return None
    label = cmd.get("name")
    if not isinstance(label, str) or not re.fullmatch(r"[A-Za-z0-9_-]{1,64}", label):
        return "a snapshot's name is 1 to 64 letters, digits, '_' or '-'"
    kept = os.path.join(root, label)
    if name == "snapshot":
        shutil.rmtree(kept, ignore_errors=True)
        _storage_copy(STATE.folder, kept)
        STATE.snapshots[label] = copy.deepcopy(STATE.data)
        return None
    if label not in STATE.snapshots:
        return "no snapshot " + label
    for entry in os.listdir(STATE.folder):
        if entry == ".labsim":
            continue
        path = os.path.join(STATE.folder, entry)
        shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    _storage_copy(kept, STATE.folder)
    STATE.data = copy.deepcopy(STATE.snapshots[label])
    STATE.answers.clear()
    return None


def control(req):
    try:
        cmd = json.loads(req.body or b"{}")
    except ValueError:
        return Reply(400, json.dumps({"ok": False, "error": "invalid JSON"}), "application/json")
    name = cmd.get("cmd")
    with STATE.lock:
        if name == "answer":
            rule = dict(cmd)
            del rule["cmd"]
            rule["times"] = int(cmd.get("times", 1))
            STATE.answers.append(rule)
        elif name == "clear":
            STATE.answers.clear()
        elif name in ("snapshot", "restore", "forget"):
            error = snapshot_command(name, cmd)
            if error:
                return Reply(400, json.dumps({"ok": False, "error": error}), "application/json")
        elif name == "reset":
            STATE.answers.clear()
            # A lab never hands out an order number twice: the folders of the
            # orders sent before the reset stay in storage, so the numbering
            # goes on.
            next_order = STATE.data.get("shop", {}).get("next_order_id")
            STATE.data = initial_data()
            STATE.own_address(False)
            shop = STATE.data.get("shop")
            if next_order is not None and shop is not None:
                shop["next_order_id"] = max(shop["next_order_id"], next_order)
        elif name == "credentials":
            STATE.data["login"] = cmd.get("login", "")
            STATE.data["password"] = cmd.get("password", "")
        elif name == "set":
            # "shop.prints": a record below another; a list's records are
            # those whose members hold the values of "where".
            record = STATE.data
            for part in str(cmd.get("record", "")).split("."):
                record = record.get(part) if isinstance(record, dict) else None
            where = cmd.get("where") or {}
            if isinstance(record, list):
                records = [r for r in record
                           if isinstance(r, dict) and all(r.get(k) == v for k, v in where.items())]
            else:
                records = [record] if isinstance(record, dict) else []
            if not records or not isinstance(cmd.get("values"), dict):
                return Reply(400, json.dumps({"ok": False, "error": "unknown record"}), "application/json")
            for record in records:
                for member, value in cmd["values"].items():
                    if member == "BorneModeCommunication" and isinstance(value, str):
                        value = ord(value) if value else 0
                    record[member] = value
        elif name == "data":
            return Reply(200, json.dumps({"ok": True, "data": _jsonable(copy.deepcopy(STATE.data))}),
                         "application/json")
        elif name in CONTROL_COMMANDS:
            try:
                answer = CONTROL_COMMANDS[name](cmd, STATE.data, STATE.folder)
            except ValueError as e:
                return Reply(400, json.dumps({"ok": False, "error": str(e)}), "application/json")
            STATE.save_if_changed()
            return Reply(200, json.dumps(answer), "application/json")
        else:
            return Reply(400, json.dumps({"ok": False, "error": "unknown command"}), "application/json")
        STATE.save_if_changed()
    return Reply(200, json.dumps({"ok": True}), "application/json")


def setup(folder, port, tls):
    """Called once the simulator listens: takes back the state kept in its
    storage folder and names itself the store's transfer server."""
    with STATE.lock:
        STATE.folder = folder
        STATE.path = os.path.join(folder, STATE_FILE)
        STATE.load()
        STATE.address = ("HTTPS" if tls else "HTTP", "127.0.0.1:%d" % port)
        STATE.own_address(True)
        STATE.save_if_changed()


# The kiosk's developer endpoint puts the service under "/LumServer/": the
# simulator answers there too, so the kiosk can use it as that endpoint.
ROUTES = {PAGE: handle, "/LumServer" + PAGE: handle, CONTROL: control}
