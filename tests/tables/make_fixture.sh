#!/bin/sh
# Makes a set of tables for the table tests: make_fixture.sh GENERATOR DIR SET
#   pawnless: kqkr, kbnk, kbbk and the three-man tables, plain (DIR/pawnless) and compressed
#             (DIR/pawnless-emd), with sample positions
#   pawns:    kpkp and every table it needs, plain (DIR/pawns), with sample positions
# A set already made by this generator is kept.
set -eu
generator=$1
dir=$2
set=$3
stamp=$dir/.done-$set
if [ -f "$stamp" ] && [ "$stamp" -nt "$generator" ]; then exit 0; fi
mkdir -p "$dir"
rm -f "$stamp"
case $set in
  pawnless)
    rm -rf "$dir/pawnless" "$dir/pawnless-emd"
    "$generator" --threads 4 --samples 1000 --only kqkr,kbnk,kbbk,kpk \
      --also-compressed "$dir/pawnless-emd" "$dir/pawnless" ;;
  pawns)
    rm -rf "$dir/pawns"
    "$generator" --threads 4 --samples 2000 --only kpkp "$dir/pawns" ;;
  *) echo "unknown set $set" >&2; exit 2 ;;
esac
touch "$stamp"
