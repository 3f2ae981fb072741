#!/usr/bin/env bash
# Unpacks Debian's libpcap for another architecture, with the libraries it
# needs, into a sysroot folder: no installation, so no clash with the
# versions of the host's own multiarch packages.
# usage: .ci/pcap_sysroot.sh ARCHITECTURE SYSROOT   (arm64, s390x)
set -euo pipefail
architecture=$1
sysroot=$2
if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
  dpkg --add-architecture "$architecture"
  apt-get update
fi
packages=(libpcap0.8-dev libpcap0.8 libdbus-1-3 libsystemd0 libcap2 libgcrypt20
          libgpg-error0 liblz4-1 liblzma5 libzstd1)
downloads=$(mktemp -d)
trap 'rm -rf "$downloads"' EXIT
(cd "$downloads" && apt-get download "${packages[@]/%/:$architecture}")
mkdir -p "$sysroot"
for package in "$downloads"/*.deb; do
  dpkg-deb -x "$package" "$sysroot"
done
