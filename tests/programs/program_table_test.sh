#!/usr/bin/env bash
# The shell's reader of the programs' table (tests/support/program_table.sh) takes columns by
# their names, whatever their order, an empty field as empty, and refuses a table it cannot read
# whole; on the build's table it agrees with the Python reader (cmake/programs.py). And what the
# window tests derive from the table: the keys that end a program, its console answers.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../support/x_driver.sh
source "$here/../support/x_driver.sh"

# A table whose columns are in another order than the build's, with one more, one field empty.
table=$X_TMP/programs.tsv
{
    printf 'loop\textra\tname\tcaption\tends\tconsole\n'
    printf 'frame\t\tfirst\tCAPTION ONE\tany\t0\n'
    printf 'pass\tx y\tsecond\tCAPTION TWO\tany Escape\t1\n'
} >"$table"
program_table_read "$table" caption loop ends || x_fail "the table with its columns in another order"
x_expect_eq "${PROGRAMS[*]}" "first second" "the names, in the table's order"
x_expect_eq "${PROGRAM_CAPTION[second]}" "CAPTION TWO" "a caption with a space"
x_expect_eq "${PROGRAM_LOOP[first]}/${PROGRAM_LOOP[second]}" "frame/pass" "the loops"
x_expect_eq "${PROGRAM_EXTRA[first]}|${PROGRAM_EXTRA[second]}" "|x y" "a column no reader knows, one field empty"

# The end keys as xdotool types them ("any" is a key of its own), and the console's answers.
for case in "first|q" "second|q Escape"; do
    x_expect_eq "$(x_end_keys "${case%|*}")" "${case#*|}" "the end keys of ${case%|*}"
done
x_answers first "$X_TMP/first.stdin"
x_answers second "$X_TMP/second.stdin"
x_expect_eq "$(wc -c <"$X_TMP/first.stdin")" 0 "the standard input of a program that asks nothing"
cmp -s "$X_TMP/second.stdin" <(printf '%s' "$X_CONSOLE_ANSWERS") || x_fail "the answers of one that asks on the console"

# Tables it must refuse, with the line that names why: "TABLE|COLUMNS ASKED|LINE".
printf 'name\tcaption\nfirst\n' >"$X_TMP/short.tsv"
# shellcheck disable=SC2016  # a name that a shell would expand
printf 'name\tcaption\n$(date)\tX\n' >"$X_TMP/bad_name.tsv"
printf 'name\tCaption\nfirst\tX\n' >"$X_TMP/bad_column.tsv"
printf 'name\tcaption\n' >"$X_TMP/empty.tsv"
for case in "$table|title|$table has no column 'title'" \
    "$X_TMP/short.tsv||$X_TMP/short.tsv: a line of 1 fields under a header of 2: first" \
    "$X_TMP/bad_name.tsv||$X_TMP/bad_name.tsv: a program named '\$(date)'" \
    "$X_TMP/bad_column.tsv||$X_TMP/bad_column.tsv: a column named 'Caption'" \
    "$X_TMP/empty.tsv||$X_TMP/empty.tsv lists no program" \
    "$X_TMP/none.tsv||cannot read the table of the programs '$X_TMP/none.tsv' (configure the build first)"; do
    IFS='|' read -r file columns line <<<"$case"
    code=0
    # shellcheck disable=SC2086  # the columns are words
    err=$(program_table_read "$file" $columns 2>&1) || code=$?
    x_expect_eq "$code/$err" "1/$line" "reading $file"
done

# The build's table: the same programs and captions as the Python reader finds.
program_table_read "${DEMO_PROGRAMS:?DEMO_PROGRAMS names programs.tsv of a build}" caption ||
    x_fail "the build's table"
shell=$(for name in "${PROGRAMS[@]}"; do printf '%s\t%s\n' "$name" "${PROGRAM_CAPTION[$name]}"; done)
python=$(PYTHONPATH=$here/../../cmake python3 -c '
import sys, programs
for p in programs.load(sys.argv[1]):
    print(f"{p.name}\t{p.caption}")' "$DEMO_PROGRAMS")
x_expect_eq "$shell" "$python" "the build's table read by the shell and by Python"
echo "program table: read by column name"
