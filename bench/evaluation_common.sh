# Shared by the evaluation scripts (sourced, not run).

# plot_read_rates DATA PNG TITLE WIDTH: a clustered bar chart of read rates from DATA, whose
# first line names the columns (the first one the group) and each further line is a group and
# one rate per configuration, in percent.
plot_read_rates() {
  command -v gnuplot >/dev/null || return 0
  local columns
  columns=$(head -1 "$1" | wc -w)
  gnuplot <<GP
set terminal pngcairo size $4,560 font "Liberation Sans,11"
set output "$2"
set title "$3"
set style data histogram
set style histogram cluster gap 1
set style fill solid 0.85 border -1
set ylabel "read rate (%)"
set yrange [0:105]
set xtics rotate by -30
set key outside right top
plot for [i=2:$columns] "$1" using i:xtic(1) title columnheader(i)
GP
}

# replace_section FILE MARKER CONTENT_FILE: puts CONTENT_FILE between the lines
# "<!-- MARKER begin -->" and "<!-- MARKER end -->" of FILE, or appends both with it.
replace_section() {
  local file=$1 begin="<!-- $2 begin -->" end="<!-- $2 end -->"
  if grep -q "$begin" "$file"; then
    awk -v b="$begin" -v e="$end" -v f="$3" '
      $0==b {print; while ((getline line < f) > 0) print line; skip=1; next}
      $0==e {skip=0}
      !skip {print}' "$file" >"$file.new" && mv "$file.new" "$file"
  else
    { echo; echo "$begin"; cat "$3"; echo "$end"; } >>"$file"
  fi
}

# keep_section FILE MARKER SAVE_FILE: saves what lies between the markers (nothing when absent),
# for a script that rewrites FILE to put back with replace_section.
keep_section() {
  awk -v b="<!-- $2 begin -->" -v e="<!-- $2 end -->" '$0==e {f=0} f {print} $0==b {f=1}' "$1" >"$3" 2>/dev/null || true
}
