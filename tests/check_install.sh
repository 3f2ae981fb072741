#!/bin/sh
# Installs the build into a new prefix and checks what lands there.
# usage: check_install.sh BUILD_FOLDER [--windows] [EMULATOR...]
# The options after the build folder are check_installed_tree.sh's.
set -u
build=$1
shift
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
sh "$(dirname "$0")/check_installed_tree.sh" "$prefix" "$@"
