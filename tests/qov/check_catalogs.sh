#!/bin/sh
# qov's catalogs keep up with its sources: po/qov.pot holds exactly the messages the sources
# mark, and po/ru.po translates every one of them.
set -eu
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$source_dir/src/qov"
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=ngettext:1,2 \
  --no-location --sort-output -o "$scratch/qov.pot" ./*/*.cpp
cd "$source_dir/po"
msgcmp --use-untranslated qov.pot "$scratch/qov.pot"
msgcmp --use-untranslated "$scratch/qov.pot" qov.pot
msgcmp ru.po "$scratch/qov.pot"
msgfmt --check --output-file=/dev/null ru.po
echo "the catalogs are complete"
