# shellcheck shell=bash disable=SC2034  # PROGRAMS and PROGRAM_* are read by the scripts that source this
# The build's table of the programs (programs.tsv, written by add_demo in CMakeLists.txt) for the
# shell scripts, read by the names of its header line, never by position, so that a new column
# moves nothing:
#
#   source tests/support/program_table.sh
#   program_table_read build/debug/programs.tsv caption loop   # the columns the script needs
#   for name in "${PROGRAMS[@]}"; do echo "$name ${PROGRAM_CAPTION[$name]} ${PROGRAM_LOOP[$name]}"; done
#
# PROGRAMS holds the names in the table's order; every other column COLUMN becomes the
# associative array PROGRAM_COLUMN (in capitals), indexed by name. A table that cannot be read,
# lacks a column asked for or has a line of another number of fields is named on standard error,
# and program_table_read returns 1.

# The fields of a line of the table; empty ones too (read -a would fold consecutive tabs).
program_table_fields() {  # ARRAY LINE
    local -n fields=$1
    local rest=$2
    fields=()
    while [[ $rest == *$'\t'* ]]; do
        fields+=("${rest%%$'\t'*}")
        rest=${rest#*$'\t'}
    done
    fields+=("$rest")
}

program_table_read() {  # FILE [COLUMN...]
    local file=$1 line i column
    shift
    local -a header row
    local -A at=()
    if [[ ! -r $file ]] || ! IFS= read -r line <"$file"; then
        echo "cannot read the table of the programs '$file' (configure the build first)" >&2
        return 1
    fi
    program_table_fields header "$line"
    for i in "${!header[@]}"; do
        [[ ${header[i]} =~ ^[a-z][a-z0-9_]*$ ]] || { echo "$file: a column named '${header[i]}'" >&2; return 1; }
        at[${header[i]}]=$i
    done
    for column in name "$@"; do
        [[ -n ${at[$column]:-} ]] || { echo "$file has no column '$column'" >&2; return 1; }
    done
    PROGRAMS=()
    for column in "${header[@]}"; do
        [[ $column == name ]] || declare -gA "PROGRAM_${column^^}=()"
    done
    while IFS= read -r line || [[ -n $line ]]; do
        program_table_fields row "$line"
        if ((${#row[@]} != ${#header[@]})); then
            echo "$file: a line of ${#row[@]} fields under a header of ${#header[@]}: $line" >&2
            return 1
        fi
        local name=${row[at[name]]}
        # A name is a file's name and a key here: nothing that a shell would read twice.
        [[ $name =~ ^[a-z][a-z0-9_]*$ ]] || { echo "$file: a program named '$name'" >&2; return 1; }
        PROGRAMS+=("$name")
        for i in "${!header[@]}"; do
            [[ ${header[i]} == name ]] || printf -v "PROGRAM_${header[i]^^}[$name]" '%s' "${row[i]}"
        done
    done < <(tail -n +2 "$file")
    ((${#PROGRAMS[@]} > 0)) || { echo "$file lists no program" >&2; return 1; }
}
