#!/usr/bin/env bash
# Checks the built LV2 bundle the way LV2 hosts read it: lilv loads it, its Turtle passes sord_validate against
# the LV2 vocabularies, and it declares the twelve parameters under their ids with the range 0..1.
#
# Only the bundle and the vocabularies are read, so the check passes and fails the same whatever else is installed:
# other vendors' bundles, beside this one or under /usr/lib/lv2, often hold Turtle that does not validate.
# Usage: check-lv2-bundle.sh BUNDLE_DIR PLUGIN_URI
set -euo pipefail
bundle=$(cd "$1" && pwd)
uri=$2
ids=(wetDry shift feedback diffusion size lowCut highCut modRate modDepth reverbMode shiftMode colorMode)
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# lilv reads every bundle in the folders of LV2_PATH: this one alone stands in a folder of its own.
alone=$(mktemp -d)
trap 'rm -rf "$alone"' EXIT
ln -s "$bundle" "$alone/"
info=$(LV2_PATH=$alone lv2info "$uri") || fail "lv2info cannot read $uri"
grep -q "Binary: *file://$alone/$(basename "$bundle")/" <<<"$info" || fail "lv2info does not find the plug-in binary in $bundle"

# The vocabularies the bundle's Turtle uses are the schema bundles that lv2-dev ships (LV2 core, its extensions and
# the RDF, OWL, DOAP and FOAF schemas).
mapfile -t vocabularies < <(dpkg-query -L lv2-dev | grep '\.ttl$')
[ ${#vocabularies[@]} -gt 0 ] || fail "no LV2 vocabularies found: lv2-dev ships them"

# sord_validate prints each error as a line "error: ..." followed by the offending triple, one term a line. JUCE's
# generator writes three kinds the plug-in cannot change: its own state key for programs, which no vocabulary
# declares; the UI's noUserResize and options interface listed under each other's property; and doap terms on
# the plug-in, which the validator cannot place because it does not follow lv2:Plugin's subclass chain.
juce_generated='<?urn:quillory:corvane:Program>?|noUserResize|options#interface|doap#(maintainer|release)'
errors=$(sord_validate "${vocabularies[@]}" "$bundle"/*.ttl 2>&1 \
    | awk '/^error:/ { if (record != "") print record; record = $0; next }
           /^Found/  { next }
           record != "" { record = record " " $1 }
           END { if (record != "") print record }' \
    | grep -Ev "$juce_generated" || true)
[ -z "$errors" ] || fail "sord_validate finds errors in the bundle's Turtle:"$'\n'"$errors"

triples=$(sordi -o ntriples "file://$bundle/dsp.ttl")
lv2=http://lv2plug.in/ns/lv2core
declared=$(grep -c "<$lv2#Parameter> \.$" <<<"$triples" || true)
[ "$declared" -eq ${#ids[@]} ] || fail "$declared parameters declared instead of ${#ids[@]}"
for id in "${ids[@]}"; do
    subject="<$uri:$id>"
    for expected in \
        "$subject <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <$lv2#Parameter> ." \
        "$subject <http://www.w3.org/2000/01/rdf-schema#label> \"$id\" ." \
        "$subject <$lv2#minimum> \"0.0\"^^<http://www.w3.org/2001/XMLSchema#decimal> ." \
        "$subject <$lv2#maximum> \"1.0\"^^<http://www.w3.org/2001/XMLSchema#decimal> ." \
        "<$uri> <http://lv2plug.in/ns/ext/patch#writable> $subject ."; do
        grep -qxF "$expected" <<<"$triples" || fail "missing: $expected"
    done
done

[ $status -eq 0 ] && echo "LV2 bundle $bundle: lilv reads it, its Turtle validates, ${#ids[@]} parameters"
exit $status
