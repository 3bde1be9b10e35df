#!/usr/bin/env bash
# Meets the project as a newcomer does: a bare minimal Debian 12 (debootstrap --variant=minbase,
# the packages of a fresh installation and nothing more), git installed by hand, a clone of the
# repository, and the README's two commands exactly as written, as root. Reports how long each
# step took and whether it passed. Not part of the test suite: it downloads and builds everything
# from scratch (see the README for how long that takes).
#
#   scripts/check-fresh-debian.sh [--dir DIR] [--repo REPO] [--branch BRANCH] [--mirror URL] [--keep]
#
#   --dir DIR        work folder (new or empty): the chroot goes into DIR/chroot, logs into
#                    DIR/logs; default a new folder /tmp/quorvel-fresh-debian.XXXXXX
#   --repo REPO      repository to clone; default the one this script belongs to
#   --branch BRANCH  branch to check out; default the branch checked out in REPO
#   --mirror URL     Debian mirror; default the one this machine's apt sources name
#   --keep           keep the chroot after a pass too (it is always kept after a failure)
#
# Needs root, debootstrap and git on this machine. Checks what is committed, not the work tree.
# ./run.sh cannot show a window in a chroot: it passes when it installs, builds and starts the
# program, which then says "no display found". The work runs at the priority this script has:
# on a shared machine start it with `nice -n 10`.
set -euo pipefail
# Bash reads a script as it runs it: in braces it reads this one whole first, so a checkout or a
# pull during the long run cannot change the lines still to come. (Functions called from the
# traps below look unreachable to shellcheck inside the braces.)
# shellcheck disable=SC2317
{

usage() { sed -n '/^#   scripts\//,/^#   --keep/s/^# \{0,1\}//p' "$0" >&2; exit 2; }

work=""
repo=""
branch=""
mirror=""
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --dir) work=${2:?}; shift 2 ;;
        --repo) repo=${2:?}; shift 2 ;;
        --branch) branch=${2:?}; shift 2 ;;
        --mirror) mirror=${2:?}; shift 2 ;;
        --keep) keep=1; shift ;;
        *) usage ;;
    esac
done

[ "$(id -u)" -eq 0 ] || { echo "run this as root: debootstrap, chroot and mount need it" >&2; exit 1; }
for tool in debootstrap git chroot mount umount; do
    command -v "$tool" >/dev/null ||
        { echo "missing $tool (apt-get install debootstrap git)" >&2; exit 1; }
done

repo=${repo:-$(cd "$(dirname "$0")/.." && pwd)}
branch=${branch:-$(git -C "$repo" symbolic-ref --short HEAD)}

# The first mirror this machine's apt sources (one-line or deb822 form) name for a Debian suite.
host_mirror() {
    local suite=$1 file found=""
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [ ! -f "$file" ] || [ -n "$found" ]; then continue; fi
        found=$(sed 's/\[[^]]*\]//' "$file" | awk -v s="$suite" '$1 == "deb" && $3 == s { print $2; exit }')
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        if [ ! -f "$file" ] || [ -n "$found" ]; then continue; fi
        # A stanza per paragraph: the first URI of the one whose Suites names SUITE.
        found=$(awk -v s="$suite" 'BEGIN { RS = ""; FS = "\n" } {
                uri = ""; hit = 0
                for (n = 1; n <= NF; n++) {
                    if ($n ~ /^URIs:/) { split($n, f, " "); uri = f[2] }
                    if ($n ~ /^Suites:/) { m = split($n, f, " "); for (k = 2; k <= m; k++) if (f[k] == s) hit = 1 }
                }
                if (hit && uri != "") { print uri; exit } }' "$file")
    done
    echo "$found"
}
mirror=${mirror:-$(host_mirror bookworm)}
mirror=${mirror:-http://deb.debian.org/debian}
security=$(host_mirror bookworm-security)
security=${security:-http://deb.debian.org/debian-security}

if [ -n "$work" ]; then
    mkdir -p "$work"
    [ -z "$(ls -A "$work")" ] || { echo "$work is not empty" >&2; exit 1; }
    work=$(cd "$work" && pwd)
else
    work=$(mktemp -d /tmp/quorvel-fresh-debian.XXXXXX)
fi
chroot_dir=$work/chroot
logs=$work/logs
mkdir -p "$chroot_dir" "$logs"

say() { echo "[fresh-debian $(date -u +%H:%M:%S)] $*"; }

# --- Mounts, and their removal whatever happens -------------------------------------------------
mounted=()
mount_into() { # TYPE-or-bind SOURCE TARGET(inside the chroot)
    local target=$chroot_dir$3
    mkdir -p "$target"
    if [ "$1" = rbind ]; then
        # A slave copy: nothing unmounted below it later can reach the host's own /dev or /sys.
        mount --rbind "$2" "$target"
        mount --make-rslave "$target"
    else
        mount -t "$1" "$2" "$target"
    fi
    mounted+=("$target")
}

mounts_left() { awk -v root="$chroot_dir/" 'index($5, root) == 1 { print $5 }' /proc/self/mountinfo; }

cleanup() {
    local status=$? signal proc i
    trap - EXIT INT TERM
    # Whatever the commands left running inside (a virtual X server, workers) goes first, or the
    # mounts stay busy. Only processes whose root is this chroot are touched.
    for signal in TERM KILL; do
        for proc in /proc/[0-9]*; do
            if [ "$(readlink "$proc/root" 2>/dev/null)" = "$chroot_dir" ]; then
                kill -s "$signal" "${proc#/proc/}" 2>/dev/null || true
            fi
        done
        sleep 1
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" 2>/dev/null || true
    done
    if [ -n "$(mounts_left)" ]; then
        say "mounts still present under $chroot_dir, the folder is kept:"
        mounts_left >&2
        exit 1
    fi
    if [ "$status" -eq 0 ] && [ "$keep" -eq 0 ]; then
        rm -rf --one-file-system "$chroot_dir"
        say "chroot removed; logs kept in $logs"
    else
        say "chroot kept in $chroot_dir; logs in $logs"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The steps ----------------------------------------------------------------------------------
declare -A seconds result
order=()
step() { # NAME LOG COMMAND...: runs the command with its output in LOG, records time and status
    local name=$1 log=$logs/$2 start status
    shift 2
    order+=("$name")
    say "$name (log: $log)"
    start=$(date +%s)
    # In the background so that Ctrl-C or a TERM reaches the traps at once, not after the step.
    set +e
    "$@" >"$log" 2>&1 </dev/null &
    wait $!
    status=$?
    set -e
    seconds[$name]=$(($(date +%s) - start))
    if [ "$status" -eq 0 ]; then result[$name]=pass; else result[$name]="FAIL (status $status)"; fi
    say "$name: ${result[$name]} in $(minutes "${seconds[$name]}")"
    return "$status"
}
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# As root on a fresh console: a clean environment, no display, no locale.
in_chroot() {
    chroot "$chroot_dir" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1"
}

report() {
    local name total=0
    echo
    echo "Fresh Debian 12 check of branch $branch ($(git -C "$repo" rev-parse --short "$branch"))"
    for name in "${order[@]}"; do
        printf '  %-44s %-18s %s\n' "$name" "${result[$name]}" "$(minutes "${seconds[$name]}")"
        total=$((total + seconds[$name]))
    done
    printf '  %-44s %-18s %s\n' "total" "$1" "$(minutes "$total")"
    if [ -f "$logs/set-up.txt" ]; then
        echo "  set-up: $(cat "$logs/set-up.txt")"
    fi
}

failed() { report FAIL; exit 1; }
installed() { in_chroot "dpkg-query -W -f '\${db:Status-Abbrev}\n' | grep -c '^ii'"; }
# ./run.sh cannot open its window here: it passes when it gets that far, and says so.
run_without_display() {
    local status=0
    in_chroot "cd /root/quorvel && ./run.sh" || status=$?
    [ "$status" -ne 0 ] && tail -n 5 "$logs/run.log" | grep -q "no display found"
}

say "work folder $work, mirror $mirror, branch $branch of $repo"
step "debootstrap --variant=minbase bookworm" debootstrap.log \
    debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror" || failed

# The sources of a fresh installation: the release, its updates and its security updates.
cat >"$chroot_dir/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
mount_into proc proc /proc
mount_into rbind /sys /sys
mount_into rbind /dev /dev

# The repository as a newcomer reaches it: a bare copy inside the chroot stands for its address.
git clone --quiet --bare --single-branch --branch "$branch" "$repo" "$chroot_dir/srv/quorvel.git"

packages_before=$(installed)
step "apt-get install git; git clone" clone.log \
    in_chroot "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y git &&
               cd /root && git clone --branch '$branch' /srv/quorvel.git quorvel" || failed
packages_git=$(installed)

run_status=0
step "./run.sh (ends at \"no display found\")" run.log run_without_display || run_status=$?
{
    grep -E '^Need to get|^After this operation' "$logs/run.log" | tr '\n' ' '
    echo "$(($(installed) - packages_git)) packages installed" \
        "(${packages_before} after debootstrap, $((packages_git - packages_before)) more for git)"
} >"$logs/set-up.txt"
[ "$run_status" -eq 0 ] || failed

step "./test.sh" test.log in_chroot "cd /root/quorvel && ./test.sh" || failed
grep -E 'tests passed|tests failed' "$logs/test.log" | tail -n 1 | sed 's/^/  /'
report pass
exit
}
