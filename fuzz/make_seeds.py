#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/<target>/): a few small valid
inputs each, from which a smoke run starts. Run again only to change the seeds."""
import datetime
import hashlib
import hmac
import os
import plistlib
import struct

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def binary(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=True)


def keyed_archive(objects):
    return binary({"$archiver": "NSKeyedArchiver", "$version": 100000,
                   "$top": {"root": plistlib.UID(1)}, "$objects": ["$null"] + objects})


DICTIONARY = {"$classname": "NSDictionary", "$classes": ["NSDictionary", "NSObject"]}
ARRAY = {"$classname": "NSMutableArray", "$classes": ["NSMutableArray", "NSArray", "NSObject"]}
U = plistlib.UID

# The property-list reader: both formats, every type.
settings = {"Enabled": True, "LockType": 1, "Delay": 2.5, "Name": "Zenvarin 支付宝",
            "Since": datetime.datetime(2014, 5, 1, 12, 30, 15), "Digest": bytes(range(20)),
            "Apps": ["com.tencent.xin", "com.apple.mobilenotes"], "Nested": {"a": [[1, -2], {"b": False}]}}
write("property_list", "settings.bplist", binary(settings))
write("property_list", "settings.xml", plistlib.dumps(settings, fmt=plistlib.FMT_XML, sort_keys=True))
write("property_list", "array.bplist", binary([0, 255, 65536, 2 ** 40, -1, 0.1, "", "é"]))
write("property_list", "uid.bplist", binary({"root": U(1), "big": U(70000)}))

# The keyed archive: the locked-apps list's form, and a nested dictionary.
write("keyed_archive", "apps.archive", keyed_archive([
    {"NS.keys": [U(2)], "NS.objects": [U(3)], "$class": U(6)}, "apps",
    {"NS.objects": [U(4), U(5)], "$class": U(7)}, "com.tencent.xin", "com.apple.mobilenotes",
    DICTIONARY, ARRAY]))
write("keyed_archive", "mixed.archive", keyed_archive([
    {"NS.keys": [U(2), U(3)], "NS.objects": [U(4), U(5)], "$class": U(6)}, "count", "inner", 7,
    {"NS.keys": [U(7)], "NS.objects": [True], "$class": U(6)}, DICTIONARY, "on"]))

# The encrypted container: [mode][password length][password][body] (see its target).
def container(plaintext, password, version=3):
    enc_salt, hmac_salt, iv = bytes(range(8)), bytes(range(8, 16)), bytes(range(16, 32))
    key_password = password.encode()
    if version == 2:  # the UTF-8 bytes cut to the password's length in UTF-16 units
        key_password = key_password[:len(password.encode("utf-16-le")) // 2]
    enc_key = hashlib.pbkdf2_hmac("sha1", key_password, enc_salt, 10000, 32)
    hmac_key = hashlib.pbkdf2_hmac("sha1", key_password, hmac_salt, 10000, 32)
    padder = padding.PKCS7(128).padder()
    padded = padder.update(plaintext) + padder.finalize()
    encryptor = Cipher(algorithms.AES(enc_key), modes.CBC(iv)).encryptor()
    body = bytes([version, 1]) + enc_salt + hmac_salt + iv + encryptor.update(padded) + encryptor.finalize()
    return body + hmac.new(hmac_key, body, hashlib.sha256).digest()


def framed(mode, password, body):
    return bytes([mode, len(password)]) + password.encode() + body


apps = keyed_archive([{"NS.keys": [U(2)], "NS.objects": [U(3)], "$class": U(5)}, "apps",
                      {"NS.objects": [U(4)], "$class": U(6)}, "com.tencent.xin", DICTIONARY, ARRAY])
write("encrypted_container", "read.bin", framed(0, "secret", container(apps, "secret")))
write("encrypted_container", "sealed.bin", framed(1, "secret", container(apps, "secret")))
write("encrypted_container", "legacy.bin", framed(1, "pässword", container(b"0123456789abcdef", "pässword", 2)))
write("encrypted_container", "roundtrip.bin", framed(2, "pw", apps[:60]))

# The message wire: header (magic, kind, sequence, token) then the payload.
def datagram(payload, kind=0, sequence=1):
    return b"ZVM1" + struct.pack("<IQ4Q", kind, sequence, 1, 2, 3, 4) + payload


write("message_wire", "named.msg", datagram(binary({"name": "LockedAppsChanged"})))
write("message_wire", "userinfo.msg", datagram(binary({"name": "OpenApp",
                                                       "userInfo": {"bundleID": "com.tencent.xin", "n": "名"}})))
write("message_wire", "sync.msg", datagram(b"", kind=1, sequence=9))
