#!/usr/bin/env bash
# Rebuilds the seed corpus in fuzz/corpus/<harness>/: archives made by the program itself, and
# damaged ones made by hand. Usage: fuzz/make_corpus.sh PATH-TO-DEQOV
set -euo pipefail
deqov=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
made=$work/made
mkdir -p "$made" "$work/run/sub"
cd "$work/run"

# By the program.
printf 'hello' > a.txt
head -c 2049 /dev/urandom > readme.doc
: > empty
printf 'in a folder\r\n' > sub/x.txt
"$deqov" -a three.qov a.txt
"$deqov" -a three.qov readme.doc
"$deqov" -a three.qov empty
"$deqov" -a folder.qov 'sub\x.txt'
"$deqov" -a folder.qov a.txt
for i in $(seq 1 150); do printf '%d' $((i % 10)) > "m$i"; "$deqov" -a full.qov "m$i"; done
cp THREE.QOV "$made/three"
cp FOLDER.QOV "$made/folder"
cp FULL.QOV "$made/full"

# By hand.
python3 - "$made" <<'PY'
import struct, sys
out = sys.argv[1]

def slot(name, offset, size):
    return name.ljust(14, b"\0")[:14] + struct.pack("<II", offset, size)

def directory(slots, end=3300):
    d = b"".join(slots)
    return d + b"\0" * (end - len(d))

def save(name, data):
    open(f"{out}/{name}", "wb").write(data)

three = open(f"{out}/three", "rb").read()
save("cut-in-directory", three[:100])
save("empty", b"")
save("short-slot0", b"A.TXT\0\0\0")
# 150 members of 2^31 - 1 bytes each, far beyond the end.
save("huge-members", directory([slot(b"BIG%d" % i, 4000 + i, 0x7FFFFFFF) for i in range(150)]))
# A slot whose byte 0 is NUL and byte 1 is not: its bytes go to standard output.
save("to-stdout", directory([slot(b"\0X", 3300, 10), slot(b"AFTER", 3300, 4)]) + b"0123456789")
save("size-top-bit", directory([slot(b"TOP", 3300, 0x80000000)]))
save("end-top-bit", directory([slot(b"TOP", 0x80000CE4, 1)]))
save("offset-top-bit", directory([slot(b"OK", 3300, 2), slot(b"TOP", 0x80000000, 1)]) + b"ok")
for i, bad in enumerate([b"/TMP/X", b"\\X", b"C:X", b"..\\X", b"A/../../X"]):
    save(f"refused-{i}", directory([slot(b"FIRST", 3300, 3), slot(bad, 3300, 3)]) + b"abc")
save("into-folder", directory([slot(b"SUB\\X.TXT", 3300, 3), slot(b"sub/lower", 3301, 2)]) + b"xyz")
save("fixtures", directory([slot(b"OLD.TXT", 3300, 2), slot(b"ARC", 3300, 1),
                            slot(b"RO.TXT", 3300, 1), slot(b"SUB", 3300, 1)]) + b"ab")
save("same-name", directory([slot(b"TWICE", 3300, 3), slot(b"twice", 3303, 1)]) + b"abcd")
save("end-not-22", directory([slot(b"ONE", 40, 3), slot(b"TWO", 43, 2), slot(b"THREE", 0, 1)], 50)
     + b"abcde")
save("past-end", directory([slot(b"TAIL", 3296, 5000)]) + b"tail")
save("wildcard", directory([slot(b"A*B", 3300, 1), slot(b"OLD.TXT/X", 3300, 1)]) + b"w")
# A DirectoryEnd past 3300 over 150 used slots: bytes 3300 on are member data, never a slot.
save("end-past-directory", directory([slot(b"S%d" % i, 3400, 0) for i in range(150)]) + b"\0" * 100)
# Names of the link fixtures of the harness folder, and names that lead through them.
save("links", directory([slot(n, 3300 + i, 3) for i, n in enumerate(
    [b"LINK.TXT", b"dangle.txt", b"HARD.TXT", b"PIPE", b"SOCK", b"IN\\X", b"in/y", b"OUT"])])
     + b"0123456789")
save("link-out", directory([slot(b"FIRST", 3300, 2), slot(b"OUT\\X", 3300, 3),
                            slot(b"AFTER", 3300, 1)]) + b"abc")
save("control", directory([slot(b"FIRST", 3300, 2), slot(b"A\nB", 3300, 3)]) + b"abc")
save("link-top-bit", directory([slot(b"LINK.TXT", 3300, 0x80000001)]) + b"abc")
save("overlap", directory([slot(b"A", 3300, 4), slot(b"B", 3302, 4)]) + b"abcdef")
save("hidden-slot", directory([slot(b"A", 3300, 1), b"\0" * 22, slot(b"C", 3300, 1)]) + b"a")
save("in-directory", directory([slot(b"A", 3300, 1), slot(b"B", 100, 30)]) + b"a")
# Adds must leave what every member restores as it was. A used slot after a free one that claims
# the bytes an add would append; a DirectoryEnd of 30 that puts the free slot 1 over the
# member's bytes; a member whose bytes are the free slot 2; and a free slot with bytes after its
# first two, which an add that is refused must leave as they were.
save("hidden-claim", directory([slot(b"A", 3300, 1), b"\0" * 22, slot(b"C", 3301, 3)]) + b"a")
save("slot-over-member", slot(b"ONE", 30, 20) + b"\0" * 8 + b"abcdefghijklmnopqrst")
save("member-over-slot", directory([slot(b"A", 3300, 1), slot(b"B", 44, 22)]) + b"a")
save("refused-free-bytes", directory([slot(b"A", 3300, 0x7FFFFF00), b"\0\0free slot bytes!!"])
     + b"a")
# A DirectoryEnd of 3322 shows slot 150 once the free slot 149 is used; its member claims the
# bytes an add would append.
save("claim-past-150", b"".join([slot(b"A", 3322, 1)] + [slot(b"E%d" % i, 3322, 0) for i in
                                range(1, 149)] + [b"\0" * 22, slot(b"Z", 3323, 4)]) + b"a")
PY

mkdir -p "$here/corpus"/{list,extract_all,extract_one,add,libqov}
for f in "$made"/*; do
  name=$(basename "$f")
  cp "$f" "$here/corpus/list/$name"
  cp "$f" "$here/corpus/extract_all/$name"
  cp "$f" "$here/corpus/libqov/$name"
done
# extract_one: byte 0 the name's length, the name, the archive.
one() { { printf "\\x$(printf %02x ${#2})%s" "$2"; cat "$made/$1"; } > "$here/corpus/extract_one/$1-$3"; }
one three A.TXT exact
one three R prefix
one three '*.*' all
one three NOSUCHMEMBER1 long
one three readme lower
one full M1 first
one folder 'SUB\X' folder
one huge-members BIG1 huge
one refused-3 '..' refused
one to-stdout X none
one end-top-bit TOP top
one links HARD hard
one link-out OUT out
# add: byte 0 the length of the file added, the archive, the file's bytes.
add() { { printf "\\x$(printf %02x ${#3})"; cat "$made/$1"; printf %s "$3"; } > "$here/corpus/add/$1-$2"; }
add three text 'new member'
add three none ''
add full full x
add empty empty abc
add cut-in-directory cut abc
add end-not-22 end abc
add end-top-bit top abc
add folder folder 'some bytes'
add past-end past abc
add huge-members huge abc
add end-past-directory end-past x
add hidden-claim hidden abc
add slot-over-member over abc
add member-over-slot over abc
add refused-free-bytes refused abc
add claim-past-150 past-150 abc
