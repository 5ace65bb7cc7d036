#!/usr/bin/env python3
"""Seeds of the render fuzzers: OUT/texture_pack (pack trees as input-file
records, with PNG pictures this script draws) and OUT/pipeline_cache
(pipeline cache files, whole and cut short)."""
import os
import struct
import sys
import zlib


def png(width, height, color_type, pixel):
    """A PNG of one repeated pixel; color_type 6 (RGBA) or 0 (grey)."""
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    rows = b''.join(b'\0' + pixel * width for _ in range(height))
    header = struct.pack('>IIBBBBB', width, height, 8, color_type, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows)) +
            chunk(b'IEND', b''))


def record(name, content=b'', kind=0, offset=0):
    name = name.encode()
    return bytes([kind, len(name)]) + name + struct.pack('<I', offset)[:3] + struct.pack('<H', len(content)) + content


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def texture_pack(out):
    picture = png(8, 8, 6, b'\x10\x20\x30\xff')
    tree = (record('a/b/tex_0123456789abcdef.png', picture) +
            record('x_FEDCBA9876543210.PNG', png(2, 1, 0, b'\x80')) +
            record('bad_1111111111111111.png', b'\x89PNG\r\n\x1a\n not a picture') +
            record('dup/again_0123456789abcdef.png', picture) +
            record('not-a-pack.png', picture) +
            record('empty', kind=1) +
            record('loop', b'', kind=2) +
            record('alias_2222222222222222.png', b'a/b/tex_0123456789abcdef.png', kind=2))
    # budget, flags (dump), texture size
    write(os.path.join(out, 'texture_pack', 'tree'), bytes([4, 0, 0x09]) + tree)
    write(os.path.join(out, 'texture_pack', 'tree-dump-no-budget'), bytes([0, 1, 0x12]) + tree)
    big = record('big_00000000000000ff.png', png(64, 64, 6, b'\1\2\3\4'))
    write(os.path.join(out, 'texture_pack', 'big'), bytes([1, 1, 0x3f]) + big + big.replace(b'ff.png', b'fe.png'))


def pipeline_cache(out):
    def cache(keys, blob, count=None):
        count = len(keys) if count is None else count
        return (b'KVPC' + struct.pack('<II', 1, count) + b''.join(struct.pack('<I', k) for k in keys) +
                struct.pack('<I', len(blob)) + blob)
    folder = os.path.join(out, 'pipeline_cache')
    write(os.path.join(folder, 'whole'), cache([0x11, 0x2203, 0xFFFFFFFF], bytes(range(40))))
    write(os.path.join(folder, 'blob-cut'), cache([7], bytes(64))[:-10])
    write(os.path.join(folder, 'count-too-large'), cache([1, 2], b'', count=0x40000000))
    write(os.path.join(folder, 'version-2'), cache([], b'x').replace(b'\1\0\0\0', b'\2\0\0\0', 1))


def main():
    texture_pack(sys.argv[1])
    pipeline_cache(sys.argv[1])


if __name__ == '__main__':
    main()
