#!/usr/bin/env python3
"""Writes cp932_table.txt: what glibc's iconv "CP932" makes of every CP932
code and of every Unicode character of the Basic Multilingual Plane. The
Linux build converts through iconv and the Windows build through code page
932; test_cp932_table.cpp checks both against this one table.

    tests/platform/make_cp932_table.py > tests/platform/cp932_table.txt
"""
import ctypes
import ctypes.util
import errno
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]


def converter(to, frm):
    handle = libc.iconv_open(to.encode(), frm.encode())
    if handle in (None, ctypes.c_void_p(-1).value):
        sys.exit("iconv has no %s to %s" % (frm, to))

    def run(data):
        """The whole of data converted, or None when iconv stops anywhere."""
        libc.iconv(handle, None, None, None, None)
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(64)
        inp = ctypes.c_char_p(ctypes.addressof(source))
        outp = ctypes.c_char_p(ctypes.addressof(target))
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(64)
        if libc.iconv(handle, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
                      ctypes.byref(outleft)) == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        return target.raw[:64 - outleft.value]
    return run


def main():
    decode = converter("UTF-32LE", "CP932")
    encode = converter("CP932", "UTF-32LE")
    lead = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
    codes = [bytes([b]) for b in range(0x100) if b not in lead]
    codes += [bytes([l, t]) for l in lead for t in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))]
    out = sys.stdout
    out.write("# glibc iconv \"CP932\", made by make_cp932_table.py\n")
    out.write("# d CODE U+XXXX: the code decodes to the character; codes not listed do not decode\n")
    for code in codes:
        text = decode(code)
        if text is not None and len(text) == 4:
            out.write("d %s %04X\n" % (code.hex().upper(), int.from_bytes(text, "little")))
    out.write("# e U+XXXX CODE: the character encodes to the code; characters not listed do not encode\n")
    for c in range(0x80, 0x10000):
        if 0xD800 <= c <= 0xDFFF:
            continue
        code = encode(c.to_bytes(4, "little"))
        if code is not None:
            out.write("e %04X %s\n" % (c, code.hex().upper()))


main()
