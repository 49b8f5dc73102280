#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into corpus/<target>/: small vote
record files (plain, gzip, several members, damaged) and candidate lists
that touch each rule of the reader. Run it again after changing a seed."""
import gzip
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def record(time, candidate, total, first, second):
    # time stamp, candidate byte, three measures; little-endian, 17 bytes
    return struct.pack("<iBiii", time, candidate & 0xFF, total, first, second)


def records(count, per_frame, start=1082192400):
    return b"".join(record(start + (i // per_frame) * 60, i % per_frame, i, -i, 2 * i)
                    for i in range(count))


def member(data):
    # mtime 0, so the seeds come out the same every time
    return gzip.compress(data, mtime=0)


def vote_seeds():
    grouped = record(100, 0, 1, 2, 3) + record(100, 1, 4, 5, 6) + record(160, 0, 7, 8, 9)
    block = records(60, 20)
    packed = member(records(200, 12))
    return {
        "one_record": record(1082192400, 3, 10, 20, 30),
        "grouped": grouped,
        "stamp_returns": record(100, 0, 1, 1, 1) + record(160, 0, 2, 2, 2) + record(100, 1, 3, 3, 3),
        "negative_candidates": record(5, 0x80, -1, -2, -3) + record(5, 0xFF, 0, 0, 0),
        "one_block": block,
        "fragment": block + b"\x01\x02\x03",
        "gzip": packed,
        "gzip_members": member(grouped[:5]) + member(grouped[5:]),
        "gzip_cut": packed[: len(packed) // 2],
        "gzip_bad_crc": packed[:-8] + bytes([packed[-8] ^ 1]) + packed[-7:],
        "false_magic": record(0x5E5E8B1F, 0, 1, 2, 3),
        # Over two of the plain reader's blocks of 1024 records: read on its
        # threads. The fuzzer takes inputs up to the largest seed's length.
        "blocks_on_threads": records(2100, 7),
        "blocks_and_a_fragment": records(2100, 2100) + b"\x01\x02",
    }


def list_seeds():
    sjis = "表示".encode("cp932")
    return {
        "basic": b"Alpha\tFF0000\ta.jpg\nBeta\t00ff00\nGamma\t0000FF\tb.jpg\n",
        "crlf": b"Alpha\tFF0000\ta.jpg\r\nBeta\t00FF00\r\n",
        "colours": b"Hash\t#FF0000\ta.jpg\nPrefix\t0xFF8000\nWord\tred\nLong\t12345678\nX\tFF0000x\ta.jpg\n",
        "tabs": b"TwoTabs\t\ta.jpg\nEmptyIcon\tFF0000\t\nAfter\tFF0000\ta.jpg\tmore\n",
        "short_and_blank": b"A\tFF0000\n\n\nAB\tFF0000\nno tab in this line\n",
        "eof_byte": b"Alpha\tFF0000\ta.jpg\n\x1aBeta\t00FF00\n",
        "shift_jis": sjis + b"\tFF0000\t" + "表.jpg".encode("cp932") + b"\n",
        "long_line": b"N" * 1030 + b"\tFF0000\ta.jpg\n",
        "no_final_lf": b"Alpha\tFF0000\ta.jpg",
    }


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("fuzz_vote_file", vote_seeds())
    write("fuzz_candidate_list", list_seeds())
