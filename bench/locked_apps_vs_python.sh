#!/usr/bin/env bash
# Times the decryption of the same 300-app locked-apps container in Python's
# cryptography package (Debian package python3-cryptography) and in ours: both keys by
# PBKDF2-HMAC-SHA1 (10000 rounds), the HMAC-SHA256 check, AES-256-CBC and the padding.
# Each is timed in its own process as the median of ROUNDS runs (default 7): in Python a
# loop of LOOPS decryptions (default 200), in ours a Google Benchmark repetition of at
# least a second. The script prints both figures and the ratio.
#
#   bench/locked_apps_vs_python.sh           uses build-release/bench/locked_apps_bench
#   LOCKED_APPS_BENCH=/path/to/locked_apps_bench PYTHON=/usr/bin/python3 bench/locked_apps_vs_python.sh
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
python="${PYTHON:-/usr/bin/python3}"
rounds="${ROUNDS:-7}"
loops="${LOOPS:-200}"
bench="${LOCKED_APPS_BENCH:-$repo/build-release/bench/locked_apps_bench}"

[ -x "$bench" ] || { echo "no locked_apps_bench at $bench (build it: cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release && cmake --build build-release --target locked_apps_bench)" >&2; exit 1; }
"$python" -c 'import cryptography' 2>/dev/null ||
  { echo "$python has no cryptography package (apt-get install python3-cryptography)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
password="$("$bench" --write-container="$work/list.bin")"

theirs="$("$python" - "$work/list.bin" "$password" "$rounds" "$loops" <<'PY'
import hmac, statistics, sys, time
from cryptography.hazmat.primitives import hashes, hmac as chmac, padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

path, password, rounds, loops = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), int(sys.argv[4])
data = open(path, "rb").read()

def key(salt):
    return PBKDF2HMAC(algorithm=hashes.SHA1(), length=32, salt=salt, iterations=10000).derive(password)

def decrypt(data):
    if data[0] not in (2, 3) or not data[1] & 1:
        raise ValueError("Unknown header")
    header, ciphertext, trailer = data[:34], data[34:-32], data[-32:]
    mac = chmac.HMAC(key(data[10:18]), hashes.SHA256())
    mac.update(header + ciphertext)
    if not hmac.compare_digest(mac.finalize(), trailer):
        raise ValueError("HMAC Mismatch")
    decryptor = Cipher(algorithms.AES(key(data[2:10])), modes.CBC(data[18:34])).decryptor()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(decryptor.update(ciphertext) + decryptor.finalize()) + unpadder.finalize()

decrypt(data)
times = []
for _ in range(rounds):
    start = time.perf_counter()
    for _ in range(loops):
        decrypt(data)
    times.append((time.perf_counter() - start) / loops * 1000)
print(f"{statistics.median(times):.3f}")
PY
)"

# Ours: the benchmark of the container's decryption alone, the median of its repetitions.
ours="$("$bench" --benchmark_filter='^BM_DecryptOnly/' --benchmark_repetitions="$rounds" \
  --benchmark_format=json 2>/dev/null |
  "$python" -c 'import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"]
print("%.3f" % runs[0]["real_time"])')"

crypto_version="$("$python" -c 'import cryptography; print(cryptography.__version__)')"
echo "container decrypt, 300 apps: ours ${ours} ms, Python cryptography ${crypto_version} ${theirs} ms"
awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "Python / ours: %.2f (above 1: ours is faster)\n", t / o }'
