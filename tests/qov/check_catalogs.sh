#!/bin/sh
# qov's catalogs keep up with its sources: po/qov.pot holds exactly the messages the sources
# mark, and po/ru.po translates every one of them, in Russian quotes.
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
# Russian quotes with guillemets; an apostrophe belongs only to a pattern the shell must see
# quoted, such as '*.TXT'.
if msgexec -i ru.po sh -c 'cat; echo' | grep "'" | grep -v "'[*?][^']*'"; then
  echo "ru.po quotes the lines above with ' where Russian has «»" >&2
  exit 1
fi
echo "the catalogs are complete"
