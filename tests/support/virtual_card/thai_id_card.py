"""A small virtual Thai national ID card for python3-virtualsmartcard, for the reader tests.

Every person on these cards is invented. The card answers the commands a Thai ID card reader sends:
SELECT of the Thai ID applet, then reads of fixed areas; it connects to the virtual reader driver
(vsmartcard-vpcd) of a pcscd on 127.0.0.1 and stays inserted until it is stopped.

    thai_id_card.py CARD [--slow-photo] [--port PORT]

CARD: 1  a card that answers reads at once (ATR 3B 68 ...);
      2  a card that answers every command with 61xx and wants GET RESPONSE 00 C0 00 01 xx
         (ATR 3B 67 ...), and answers a GET RESPONSE of the wrong length with 6Cxx;
      other  a card without the Thai ID applet.
--slow-photo: each photo block takes a fifth of a second, so a test can pull the card mid-read.
"""
import argparse
import os
import sys
import time

from virtualsmartcard.VirtualSmartcard import SmartcardOS, VirtualICC

HERE = os.path.dirname(os.path.abspath(__file__))
APPLET = bytes.fromhex("A000000054480001")
PHOTO_START, PHOTO_END = 0x017B, 0x017B + 20 * 0xFF

PEOPLE = {
    "1": dict(
        atr="3B 68 00 00 00 73 C8 40 12 00 90 00",
        cid="3990107919016",
        thai="นาง#วิไล##กลางทดลอง",
        english="Mrs.#Wilai##Klangthodlong",
        birth="25211007",
        sex="2",
        issuer="ที่ว่าการอำเภอเมืองตัวอย่าง/จังหวัดตัวอย่าง",
        issued="25650315",
        expires="25740314",
        address="4#หมู่ที่ 2###ตำบลบ้านทดสอบ#อำเภอเมืองตัวอย่าง#จังหวัดตัวอย่าง",
        photo="photo1.jpg",
    ),
    "2": dict(
        atr="3B 67 00 00 73 C8 40 12 00 90 00",
        cid="3990115838020",
        thai="นาย#ธนากร##กลางทดลอง",
        english="Mr.#Thanakorn##Klangthodlong",
        birth="25211103",
        sex="1",
        issuer="ที่ว่าการอำเภอเมืองตัวอย่าง/จังหวัดตัวอย่าง",
        issued="25660120",
        expires="99999999",
        address="4#หมู่ที่ 2###ตำบลบ้านทดสอบ#อำเภอเมืองตัวอย่าง#จังหวัดตัวอย่าง",
        photo="photo2.jpg",
    ),
}


def tis620(text):
    out = bytearray()
    for ch in text:
        c = ord(ch)
        if c < 0x80:
            out.append(c)
        elif 0x0E01 <= c <= 0x0E5B:
            out.append(c - 0x0E01 + 0xA1)
        else:
            raise ValueError("not TIS-620: %r" % ch)
    return bytes(out)


def card_memory(person):
    mem = bytearray(b" " * 0x1600)

    def put(offset, length, data):
        assert len(data) <= length, (offset, data)
        mem[offset:offset + len(data)] = data

    put(0x0004, 0x0D, person["cid"].encode())
    put(0x0011, 0x64, tis620(person["thai"]))
    put(0x0075, 0x64, tis620(person["english"]))
    put(0x00D9, 0x08, person["birth"].encode())
    put(0x00E1, 0x01, person["sex"].encode())
    put(0x00F6, 0x64, tis620(person["issuer"]))
    put(0x0167, 0x08, person["issued"].encode())
    put(0x016F, 0x08, person["expires"].encode())
    put(0x1579, 0x64, tis620(person["address"]))
    with open(os.path.join(HERE, person["photo"]), "rb") as f:
        jpeg = f.read()
    # The photo area: a few bytes ahead of the picture and zeros after it, as real cards have.
    area = b"\x00\x00" + jpeg
    put(PHOTO_START, PHOTO_END - PHOTO_START, area.ljust(PHOTO_END - PHOTO_START, b"\x00"))
    return mem


SW_OK = b"\x90\x00"


class ThaiIdOS(SmartcardOS):
    def __init__(self, card, slow_photo):
        self.person = PEOPLE.get(card)
        self.atr = bytes.fromhex(self.person["atr"] if self.person else "3B 8A 80 01 00 31 C1 73 C8 40 00 00 90 00 90")
        self.mem = card_memory(self.person) if self.person else None
        self.always_61 = card == "2"
        self.slow_photo = slow_photo
        self.selected = False
        self.pending = None

    def getATR(self):
        return self.atr

    def powerUp(self):
        self.selected = False

    def reset(self):
        self.selected = False

    def answer(self, data):
        if not self.always_61 or not data:
            return data + SW_OK
        self.pending = data
        return bytes([0x61, len(data) & 0xFF])

    def execute(self, msg):
        if len(msg) < 4:
            return b"\x67\x00"
        cla, ins, p1, p2 = msg[0], msg[1], msg[2], msg[3]
        if cla == 0x00 and ins == 0xA4:
            aid = msg[5:5 + msg[4]] if len(msg) > 5 else b""
            if self.person is None or aid != APPLET:
                return b"\x6A\x82"
            self.selected = True
            # Selecting answers like a T=0 card: ten bytes wait for GET RESPONSE.
            self.pending = bytes.fromhex("6F0884060000000054480001")[:10]
            return b"\x61\x0A"
        if cla == 0x00 and ins == 0xC0:
            want_p2 = 0x01 if self.atr.startswith(b"\x3B\x67") else 0x00
            if self.pending is None:
                return b"\x69\x85"
            if p2 != want_p2:
                return b"\x6A\x86"
            le = msg[4] if len(msg) > 4 else 0
            if le != len(self.pending):
                return bytes([0x6C, len(self.pending)])
            data, self.pending = self.pending, None
            return data + SW_OK
        if cla == 0x80 and ins == 0xB0:
            if not self.selected:
                return b"\x69\x85"
            offset = p1 << 8 | p2
            le = msg[-1] or 256
            if self.slow_photo and PHOTO_START <= offset < PHOTO_END:
                time.sleep(0.2)
            return self.answer(bytes(self.mem[offset:offset + le]))
        return b"\x6D\x00"


class Card(VirtualICC):
    """The virtual card's connection to vpcd, without the package's own card generator."""

    def __init__(self, os_, host, port):
        self.os = os_
        self.type = "thai-id"
        self.host = host
        self.port = port
        self.sock = self.connectToPort(host, port)
        self.sock.settimeout(None)
        self.server_sock = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("card")
    parser.add_argument("--slow-photo", action="store_true")
    parser.add_argument("--port", type=int, default=0x8C7B)
    args = parser.parse_args()
    # vpcd may still be coming up: try to reach it for a few seconds.
    for _ in range(100):
        try:
            card = Card(ThaiIdOS(args.card, args.slow_photo), "127.0.0.1", args.port)
            break
        except OSError:
            time.sleep(0.1)
    else:
        sys.exit("vpcd did not answer on port %d" % args.port)
    print("inserted", flush=True)
    card.run()


if __name__ == "__main__":
    main()
