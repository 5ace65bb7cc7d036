#!/usr/bin/env python3
"""Seeds of the disc fuzzers that make_seeds.sh leaves to this script:
OUT/iso/repeated-directory (one directory sector over a whole track),
OUT/mod (sheets, track files and mod folders as input-file records) and
OUT/chd (CHD images chdman makes of our own small discs). WORK holds
make_seeds.sh's tree of files and is scratch space."""
import os
import shutil
import struct
import subprocess
import sys

SECTOR = 2048


def both16(v):
    return struct.pack('<H', v) + struct.pack('>H', v)


def both32(v):
    return struct.pack('<I', v) + struct.pack('>I', v)


def record(extent, size, directory, name):
    """One ISO9660 directory record, padded to an even length."""
    body = bytes([0]) + both32(extent) + both32(size) + bytes(7) + bytes([2 if directory else 0, 0, 0])
    body += both16(1) + bytes([len(name)]) + name
    if len(body) % 2 == 0:
        body += b'\0'
    return bytes([len(body) + 1]) + body


def repeated_directory():
    """A volume descriptor and one directory sector that every other sector of
    the track repeats. The sector holds 16 directories, each with its own
    extent, so the walk goes 16 levels down, and at the bottom the directory
    (4 GB long) lists the same 29 records in every one of its sectors: about
    1.9 million entries with paths of a kilobyte each, from a 4 KB input."""
    size = 0xFFFFF800
    pvd = bytearray(SECTOR)
    pvd[0] = 1
    pvd[1:6] = b'CD001'
    root = record(17, size, True, b'\0')
    pvd[156:156 + len(root)] = root
    directory = record(17, size, True, b'\0') + record(17, size, True, b'\1')
    for level in range(16):
        directory += record(18 + level, size, True, bytes([ord('A') + level]) * 62)
    for f in range(13):
        directory += record(0, 0, False, bytes([ord('a') + f]))
    assert len(directory) <= SECTOR
    directory += bytes(SECTOR - len(directory))
    runs = struct.pack('<I', 1 | 0 << 24) + struct.pack('<I', 0xFFFFFF | 1 << 24)
    # flags: repeat the last run to the track's end
    return bytes([4]) + b'1ST_READ.BIN    ' + bytes([2]) + runs + bytes(pvd) + directory


def file_record(name, content=b'', offset=0, kind=0):
    name = name.encode()
    return bytes([kind, len(name)]) + name + struct.pack('<I', offset)[:3] + struct.pack('<H', len(content)) + content


def sparse_records(name, image):
    """A file as records of its non-zero 2 KB blocks (runs of them joined)."""
    out = []
    blocks = [image[i:i + SECTOR] for i in range(0, len(image), SECTOR)]
    start = None
    for i, block in enumerate(blocks + [bytes(SECTOR)]):
        if any(block) and start is None:
            start = i
        if (not any(block) or i == len(blocks)) and start is not None:
            chunk = image[start * SECTOR:i * SECTOR]
            for at in range(0, len(chunk), 0xF000):
                out.append(file_record(name, chunk[at:at + 0xF000], start * SECTOR + at))
            start = None
    # A record at the end gives the file its full size.
    out.append(file_record(name, image[-1:], len(image) - 1))
    return b''.join(out)


def raw_sectors(image, first_lba):
    """2048-byte sectors as 2352-byte mode 1 sectors (ECC left zero); empty
    ones stay all zeros, so the seed stays small."""
    out = bytearray()
    for i in range(0, len(image), SECTOR):
        if not any(image[i:i + SECTOR]):
            out += bytes(2352)
            continue
        fad = first_lba + i // SECTOR + 150
        bcd = lambda v: (v // 10) << 4 | v % 10
        header = b'\0' + b'\xff' * 10 + b'\0' + bytes([bcd(fad // 4500), bcd(fad // 75 % 60), bcd(fad % 75), 1])
        out += header + image[i:i + SECTOR] + bytes(288)
    return bytes(out)


def make_iso(tree, work, first_lba=0):
    iso = os.path.join(work, 'seed.iso')
    tool = ['genisoimage'] if shutil.which('genisoimage') else ['xorriso', '-as', 'mkisofs']
    extra = ['-C', '0,%d' % first_lba] if first_lba else []
    subprocess.run(tool + ['-quiet', '-no-pad'] + extra + ['-o', iso, tree], check=True,
                   stderr=subprocess.DEVNULL)
    with open(iso, 'rb') as f:
        return f.read()


def mod_records():
    """Replacements: one smaller (in place), one larger (relocated), one in
    lower case, one not on the disc, and a second folder that loses to the
    first."""
    return (file_record('mod1/1ST_READ.BIN', b'A' * 100) +
            file_record('mod1/data/file.bin', b'B' * 9000) +
            file_record('mod1/DATA/SUB/DEEP.BIN', b'C' * 4097) +
            file_record('mod1/NOT_ON_DISC.BIN', b'D') +
            file_record('mod2/DATA/FILE.BIN', b'E' * 10) +
            file_record('mod2/DATA/SUB/DEEP.BIN', b''))


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def mod_seeds(out, work):
    tree = os.path.join(work, 'tree')
    os.makedirs(os.path.join(out, 'mod'), exist_ok=True)
    cd = make_iso(tree, work)
    gdi = '2\n1 0 4 2048 track01.iso 0\n2 %d 0 2352 "track 02.raw" 0\n' % (len(cd) // SECTOR + 150)
    write(os.path.join(out, 'mod', 'gdi-cd'),
          b'\2' + file_record('disc.gdi', gdi.encode()) + sparse_records('track01.iso', cd) +
          file_record('track 02.raw', bytes(2352 * 4)) + mod_records())

    gd = make_iso(tree, work, 45000)
    gdi = ('3\n1 0 4 2048 track01.iso 0\n2 450 0 2352 track02.raw 0\n'
           '3 45000 4 2352 track03.bin 0\n')
    write(os.path.join(out, 'mod', 'gdi-gd-raw'),
          b'\0' + file_record('disc.gdi', gdi.encode()) + file_record('track01.iso', bytes(SECTOR)) +
          file_record('track02.raw', bytes(2352)) + sparse_records('track03.bin', raw_sectors(gd, 45000)) +
          mod_records())

    cue = 'FILE "disc.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n'
    write(os.path.join(out, 'mod', 'cue-cd'),
          b'\3' + file_record('disc.cue', cue.encode()) + sparse_records('disc.iso', cd) + mod_records() +
          file_record('mod1/link.bin', b'mod1/data/file.bin', kind=2) + file_record('mod2/loop', b'mod2', kind=2))


def chd_seeds(out, work):
    if not shutil.which('chdman'):
        return
    os.makedirs(os.path.join(out, 'chd'), exist_ok=True)
    tree = os.path.join(work, 'tree')
    disc = os.path.join(work, 'chd')
    os.makedirs(disc, exist_ok=True)
    write(os.path.join(disc, 'data.iso'), make_iso(tree, work))
    # Two seconds of a rising tone, our own samples.
    audio = b''.join(struct.pack('<hh', (i * 37) % 20000 - 10000, (i * 53) % 20000 - 10000) for i in range(588 * 10))
    write(os.path.join(disc, 'audio.raw'), audio)
    write(os.path.join(disc, 'disc.cue'), (
        'FILE "data.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n'
        'FILE "audio.raw" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n').encode())
    write(os.path.join(disc, 'data.cue'),
          b'FILE "data.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n')
    for name, sheet, options in (('cd-default', 'data.cue', []),
                                 ('cd-none', 'data.cue', ['-c', 'none']),
                                 ('cd-zlib-small-hunks', 'data.cue', ['-c', 'cdzl', '-hs', '2448']),
                                 ('cd-lzma', 'data.cue', ['-c', 'cdlz']),
                                 ('cd-audio-flac', 'disc.cue', ['-c', 'cdfl,cdzl'])):
        target = os.path.join(work, name + '.chd')
        if os.path.exists(target):
            os.remove(target)
        result = subprocess.run(['chdman', 'createcd', '-i', os.path.join(disc, sheet), '-o', target] + options,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if result.returncode == 0:
            shutil.copyfile(target, os.path.join(out, 'chd', name))


def main():
    out, work = sys.argv[1], sys.argv[2]
    write(os.path.join(out, 'iso', 'repeated-directory'), repeated_directory())
    mod_seeds(out, work)
    chd_seeds(out, work)


if __name__ == '__main__':
    main()
