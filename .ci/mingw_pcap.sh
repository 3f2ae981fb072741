#!/usr/bin/env bash
# Builds Debian's libpcap source for 64-bit Windows with the project's
# MinGW-w64 toolchain, offline-only (reading capture files needs no capture
# driver), and leaves its public headers in DIR/include and the static
# library in DIR/lib/libpcap.a.  A second run with DIR complete does nothing.
# usage: .ci/mingw_pcap.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
if [ -f "$out/include/pcap/pcap.h" ] && [ -f "$out/include/pcap.h" ] &&
  [ -f "$out/lib/libpcap.a" ]; then
  exit 0
fi

# apt fetches sources only for a deb-src entry: the configured sources,
# once more as deb-src.
sources=/etc/apt/sources.list.d
if ! grep -qs '^Types:.*deb-src' "$sources"/*.sources; then
  sed 's/^Types:.*/Types: deb-src/' "$sources/debian.sources" \
    >"$sources/debian-source.sources"
  apt-get update
fi
missing=()
for package in flex bison dpkg-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# In the scratch folder: libpcap's configuration, made for Windows, writes
# to a file named NUL: in the folder it runs in.
cd "$work"
apt-get source --download-only libpcap
dpkg-source --no-check -x libpcap_*.dsc source
# Offline-only: no capture type, no remote capture, none of the optional
# capture back ends.
cmake -S "$work/source" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/x86_64-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPCAP_TYPE=null -DDISABLE_REMOTE=ON \
  -DENABLE_REMOTE=OFF -DDISABLE_DPDK=ON -DDISABLE_RDMA=ON -DDISABLE_DBUS=ON
cmake --build "$work/build" --target pcap_static -j "$(nproc)"

mkdir -p "$out/include/pcap" "$out/lib"
cp "$work/source"/pcap/*.h "$out/include/pcap/"
# The old top-level names, which still lead to pcap/.
cp "$work/source/pcap.h" "$work/source/pcap-bpf.h" \
  "$work/source/pcap-namedb.h" "$out/include/"
cp "$work/build/libpcap.a" "$out/lib/libpcap.a"
