#!/bin/sh
# Installs the build into a new prefix and checks rtp2profile there.
# usage: check_install_capture_tool.sh BUILD_FOLDER [EMULATOR...]
set -u
build=$1
shift
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
sh "$(dirname "$0")/check_installed_capture_tool.sh" "$prefix" "$@"
