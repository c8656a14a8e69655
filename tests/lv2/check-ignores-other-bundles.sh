#!/usr/bin/env bash
# The bundle check reads only the bundle it is given and the LV2 vocabularies: installed beside another vendor's
# bundle whose Turtle does not validate, the plug-in's bundle still passes, while an error in its own Turtle still
# fails it.
# Usage: check-ignores-other-bundles.sh BUNDLE_DIR PLUGIN_URI
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/check-lv2-bundle.sh
uri=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# A plug-in folder as users have one: this bundle beside the broken one.
cp -r "$1" "$work/"
bundle=$work/$(basename "$1")
cp -r "$here/fixtures/BrokenVendor.lv2" "$work/"

# The fixture must fail validation itself, or passing beside it would prove nothing.
if "$check" "$work/BrokenVendor.lv2" urn:example:broken-vendor:gain 2>"$work/vendor.log" >/dev/null \
    || ! grep -q "sord_validate finds errors" "$work/vendor.log"; then
    fail "the broken vendor bundle passes validation: $(cat "$work/vendor.log")"
fi

"$check" "$bundle" "$uri" || fail "the bundle fails beside another vendor's broken bundle"

# An undeclared property in the plug-in's own Turtle.
cp -r "$bundle" "$work/Faulty.lv2"
echo "<$uri:wetDry> <http://lv2plug.in/ns/lv2core#portName> \"wetDry\" ." >>"$work/Faulty.lv2/dsp.ttl"
if "$check" "$work/Faulty.lv2" "$uri" 2>"$work/faulty.log" >/dev/null || ! grep -q "portName" "$work/faulty.log"; then
    fail "an error in the bundle's own Turtle goes unnoticed: $(cat "$work/faulty.log")"
fi

[ $status -eq 0 ] && echo "the bundle check ignores other bundles and still finds the bundle's own errors"
exit $status
