# Sourced by the scripts that keep a Debian root in the cache folder
# (clean_root.sh, wine32_root.sh), which define say and die: the root made
# with mmdebstrap from the Debian mirror the host's apt uses, nothing else.

# host_sources SUITE: the host apt's Debian entries for SUITE (and its
# -updates and -security), one line each.
host_sources() {
  apt-get indextargets --format 'deb $(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' \
    | sort -u | grep -E " $1(-updates|-security)? " || true
}

# make_debian_root SUITE DIR LOG MMDEBSTRAP_OPTION...: the root in DIR,
# mmdebstrap's output in LOG.
make_debian_root() {
  local suite="$1" dir="$2" log="$3" sources
  shift 3
  command -v mmdebstrap >/dev/null || die "mmdebstrap is not installed (./run setup installs it)"
  sources="$(host_sources "$suite")"
  if [ -z "$sources" ]; then
    apt-get update -qq
    sources="$(host_sources "$suite")"
  fi
  [ -n "$sources" ] || die "the host's apt has no Debian $suite source to make the root from"
  rm -rf "$dir"
  mmdebstrap --quiet "$@" "$suite" "$dir" - <<<"$sources" >"$log" 2>&1 ||
    die "mmdebstrap failed (its output: $log)"
}
