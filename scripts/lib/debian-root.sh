# Shared by the scripts that try Kakemato in a clean Debian root (sourced, not run).
# Needs root, and $root set to the folder the root lives in.

suite=bookworm

# The first URI serving SUITE, from deb822 .sources or one-line .list files.
mirror_for() {
  local want=$1 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v want="$want" '
      function flush() { if (!done && types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " want " ") && uris != "") { split(uris, u, " "); print u[1]; done = 1; exit } types = suites = uris = "" }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
      /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
      /^Enabled:[ \t]*no/ { types = "" }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -E 's/\[[^]]*\]//' "$f" | awk -v want="$want" '$1 == "deb" && $3 == want { print $2; exit }'
  done
}

# Sets $mirror and $security from this machine's apt (KAKEMATO_DEBIAN_MIRROR overrides).
find_mirrors() {
  mirror=${KAKEMATO_DEBIAN_MIRROR:-$(mirror_for "$suite" | head -1)}
  security=$(mirror_for "$suite-security" | head -1)
  [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
}

mounted() { awk -v r="$root" '$2 == r || index($2, r "/") == 1 { found = 1 } END { exit !found }' /proc/mounts; }

# Every process that runs inside $root, ended; a root's programs would keep its mounts busy.
kill_root_processes() {
  local p pids=()
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && pids+=("${p#/proc/}")
  done
  [ ${#pids[@]} -eq 0 ] && return 0
  kill "${pids[@]}" 2>/dev/null || true
  for p in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "${pids[@]}" 2>/dev/null || return 0
    sleep 0.5
  done
  kill -9 "${pids[@]}" 2>/dev/null || true
}

unmount_root() {
  local m
  kill_root_processes
  # Deepest first.
  for m in $(awk -v r="$root" 'index($2, r "/") == 1 { print $2 }' /proc/mounts | sort -r); do
    umount -l "$m" 2>/dev/null || true
  done
}

remove_root() {
  [ -e "$root" ] || return 0
  unmount_root
  mounted && { echo "something is still mounted under $root; unmount it first" >&2; return 1; }
  rm -rf --one-file-system "$root"
}

# Debootstrap's minbase of $suite into $root, with EXTRA packages (comma-separated).
debootstrap_root() {
  local cache=$1 log=$2 extra=${3:-}
  mkdir -p "$cache" "$root"
  debootstrap --variant=minbase ${extra:+--include="$extra"} --cache-dir="$cache" "$suite" "$root" "$mirror" \
    >"$log" 2>&1 || { tail -30 "$log" >&2; echo "debootstrap failed; its log is $log" >&2; return 1; }
}

# What a root needs to install packages and run programs: sources, names, no
# services started, and the kernel's file systems.
prepare_root() {
  {
    echo "deb $mirror $suite main"
    echo "deb $mirror $suite-updates main"
    [ -n "$security" ] && echo "deb $security $suite-security main"
  } >"$root/etc/apt/sources.list"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d" && chmod +x "$root/usr/sbin/policy-rc.d"
  local node
  for node in "null c 1 3" "zero c 1 5" "random c 1 8" "urandom c 1 9"; do
    set -- $node
    [ -c "$root/dev/$1" ] || { rm -f "$root/dev/$1"; mknod -m 666 "$root/dev/$1" "$2" "$3" "$4"; }
  done
  mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
}

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
