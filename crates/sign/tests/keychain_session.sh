#!/bin/sh
# Runs the key-store tests of the test program "$1" against a Secret Service of their own:
# called under dbus-run-session, with a temporary HOME. The login keyring is created with a
# fixed test password; the second start adds the secrets component to that same daemon (without
# it the first Secret Service call activates a second daemon without the login collection,
# which then fails for want of a password prompter). The daemon ends with the bus.
set -e
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
eval "$(printf 'kestrelon-test' | gnome-keyring-daemon --daemonize --login)"
export GNOME_KEYRING_CONTROL
gnome-keyring-daemon --start --components=secrets >/dev/null
QV_KEYRING_SESSION=1 "$1" --gtest_filter='Keychain*'
