#!/usr/bin/env python3
"""Joins JPEG pictures (each beginning with its EXIF segment) into one multi-picture file: the first
picture gets an MPF segment behind its EXIF segment whose index lists every picture, the others follow
it unchanged.

  make_mpo.py OUT PICTURE... [--declare N] [--primary-type HEX] [--little-endian] [--pad N] [--icc]
                             [--gap N] [--entry K:SIZE:OFFSET]...

--declare N     the index lists N pictures; those beyond the ones given point behind the file's end
--primary-type  the MP type code of the first entry (default 020002, disparity; 030000 is baseline primary)
--little-endian write the index in byte order II instead of MM
--pad N         N bytes between the index IFD and the entry array (an MPF segment over several sectors)
--icc           an ICC profile segment behind the MPF segment, as many writers add
--gap N         N zero bytes between one picture and the next
--entry         writes SIZE and OFFSET (from the byte order mark) into entry K as they stand
"""
import argparse
import struct

MISSING_PICTURE_SIZE = 4096


def app1_end(picture):
    if picture[0:4] != b"\xff\xd8\xff\xe1":
        raise SystemExit("every picture must begin with its EXIF segment")
    return 4 + struct.unpack(">H", picture[4:6])[0]


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def mpf_segment(order, sizes, offsets, primary_type, pad):
    count = len(sizes)
    ifd_offset = 8
    entries_offset = ifd_offset + 2 + 3 * 12 + 4 + pad
    ifd = struct.pack(order + "H", 3)
    ifd += struct.pack(order + "HHI", 0xB000, 7, 4) + b"0100"
    ifd += struct.pack(order + "HHII", 0xB001, 4, 1, count)
    ifd += struct.pack(order + "HHII", 0xB002, 7, 16 * count, entries_offset)
    ifd += struct.pack(order + "I", 0) + bytes(pad)
    entries = b""
    for index, (size, offset) in enumerate(zip(sizes, offsets)):
        attribute = (0x20000000 | primary_type) if index == 0 else 0x00020002
        entries += struct.pack(order + "IIIHH", attribute, size, offset, 0, 0)
    mark = b"II*\x00" if order == "<" else b"MM\x00*"
    header = mark + struct.pack(order + "I", ifd_offset)
    return segment(0xE2, b"MPF\x00" + header + ifd + entries)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("pictures", nargs="+")
    parser.add_argument("--declare", type=int)
    parser.add_argument("--primary-type", default="020002")
    parser.add_argument("--little-endian", action="store_true")
    parser.add_argument("--pad", type=int, default=0)
    parser.add_argument("--icc", action="store_true")
    parser.add_argument("--gap", type=int, default=0)
    parser.add_argument("--entry", action="append", default=[])
    args = parser.parse_args()

    pictures = [open(path, "rb").read() for path in args.pictures]
    declared = args.declare or len(pictures)
    order = "<" if args.little_endian else ">"
    primary_type = int(args.primary_type, 16)
    icc = segment(0xE2, b"ICC_PROFILE\x00\x01\x01" + bytes(128)) if args.icc else b""

    # The segment's size does not depend on the values in it, so a first pass gives the offsets.
    insert_at = app1_end(pictures[0])
    mpf_size = len(mpf_segment(order, [0] * declared, [0] * declared, primary_type, args.pad))
    mpf_header = insert_at + 4 + 4  # the offsets count from the byte order mark
    sizes, offsets, start = [], [], 0
    for index, picture in enumerate(pictures):
        app1_end(picture)
        size = len(picture) + (mpf_size + len(icc) if index == 0 else 0)
        sizes.append(size)
        offsets.append(0 if index == 0 else start - mpf_header)
        start += size + args.gap
    for _ in range(declared - len(pictures)):
        start += MISSING_PICTURE_SIZE
        sizes.append(MISSING_PICTURE_SIZE)
        offsets.append(start - mpf_header)

    for entry in args.entry:
        index, size, offset = (int(field) for field in entry.split(":"))
        sizes[index], offsets[index] = size, offset

    first = pictures[0]
    mpf = mpf_segment(order, sizes, offsets, primary_type, args.pad)
    with open(args.out, "wb") as out:
        out.write(first[:insert_at] + mpf + icc + first[insert_at:])
        for picture in pictures[1:]:
            out.write(bytes(args.gap) + picture)


if __name__ == "__main__":
    main()
