#!/bin/sh
# Times a full TOLLSET run over a generated board against dd moving the same bytes in 261-byte blocks.
# Usage: recost_bench.sh TOLLSET_BINARY [FOLDER] [SECTIONS AREAS FILES]
set -eu
tollset=$1
folder=${2:-/tmp/tollset-bench}
sections=${3:-5}
areas=${4:-200}
files=${5:-1000}

rm -rf "$folder"
mkdir -p "$folder"
python3 - "$folder" "$sections" "$areas" "$files" <<'PY'
import os, struct, sys
folder, sections, areas, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
config = bytearray(5633)
struct.pack_into('<h', config, 3983, 10)
for n in range(5):
    name = b'Section %d' % (n + 1)
    config[5265 + 36 * n] = len(name)
    config[5266 + 36 * n:5266 + 36 * n + len(name)] = name
open(os.path.join(folder, 'CONFIG.BBS'), 'wb').write(config)
record = bytearray(261)
for n in range(1, sections + 1):
    arealist = bytearray()
    for k in range(1, areas + 1):
        area = bytearray(239)
        name = b'Area %d of section %d' % (k, n)
        area[0] = len(name)
        area[1:1 + len(name)] = name
        arealist += area
        data = bytearray(261 * files)
        for i in range(files):
            struct.pack_into('<i', data, 261 * i + 113, (i * 7919 + k * 104729) % 5000000)
        open(os.path.join(folder, 'Area%d.%d' % (k, n)), 'wb').write(data)
    open(os.path.join(folder, 'AREADIR.%d' % n), 'wb').write(arealist)
PY

bytes=$((sections * areas * files * 261))
cd "$folder"
sync
start=$(date +%s.%N)
printf 'y\r' | "$tollset" > /dev/null
middle=$(date +%s.%N)
for list in Area*.*; do
    dd if="$list" of="$list" bs=261 conv=notrunc status=none
done
end=$(date +%s.%N)
python3 -c "
t = $middle - $start; d = $end - $middle
print('bytes %d  tollset %.2f s  dd %.2f s  ratio %.2f' % ($bytes, t, d, t / d))"
