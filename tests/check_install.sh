#!/bin/sh
# Installs the build into a new prefix and checks what lands there.
# usage: check_install.sh BUILD_FOLDER
set -u
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null || exit 1
sh "$(dirname "$0")/check_installed_tree.sh" "$prefix"
