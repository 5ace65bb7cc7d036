# Sourced by the setup.d scripts that build a library bookworm lacks from the
# source package of a newer Debian release.
#
# The apt used here has its own source list, package lists and cache under
# .deps/apt/<release>, so the system's apt configuration is never edited. Its
# one deb-src line points at the Debian mirror the system already uses.
#
#   private_apt_source RELEASE PACKAGE DEST
# fetches PACKAGE's source from RELEASE and unpacks it below DEST; prints the
# unpacked source folder on standard output, messages on standard error.

private_apt_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/.deps/apt

# The first URI of the system's sources that serves its own release's main
# archive (deb822 .sources files and one-line .list files).
private_apt_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  local files=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && files+=("$f")
  done
  ((${#files[@]})) || return 1
  awk -v codename="$codename" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " codename " ") && uri != "") {
        print uri; found = 1; exit
      }
      types = ""; suites = ""; uri = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types); next }
    /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites); next }
    /^URIs:/ { uri = $2; next }
    /^deb[ \t]/ {
      i = 2
      if ($i ~ /^\[/) { while ($i !~ /\]$/ && i < NF) i++; i++ }
      if ($(i + 1) == codename) { print $i; found = 1; exit }
    }
    END { if (!found) flush() }
  ' "${files[@]}" | head -n 1 | sed 's:/*$::'
}

private_apt_source() {
  local release=$1 package=$2 dest=$3
  local root="$private_apt_root/$release"
  local mirror
  mirror=$(private_apt_mirror) || true
  if [ -z "$mirror" ]; then
    echo "setup: no Debian mirror found in the system's apt sources" >&2
    return 1
  fi

  mkdir -p "$root/lists/partial" "$root/cache/archives/partial" "$root/sources.list.d" "$dest"
  printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
    "$mirror" "$release" >"$root/sources.list"

  local apt=(apt-get -q
    -o Dir::Etc::SourceList="$root/sources.list"
    -o Dir::Etc::SourceParts="$root/sources.list.d"
    -o Dir::State::Lists="$root/lists"
    -o Dir::Cache="$root/cache"
    -o APT::Sandbox::User=root)

  echo "setup: fetching the $release source package of $package" >&2
  "${apt[@]}" update >&2

  local version
  version=$("${apt[@]/#apt-get/apt-cache}" showsrc "$package" 2>/dev/null |
    awk '/^Version:/ { print $2; exit }')
  if [ -z "$version" ]; then
    echo "setup: $release has no source package $package" >&2
    return 1
  fi
  local upstream=${version#*:}
  upstream=${upstream%-*}
  local folder="$dest/$package-$upstream"
  if [ -d "$folder" ]; then
    echo "$folder"
    return 0
  fi

  # apt-get source checks every file against the release's signed index and
  # unpacks with Debian's patches applied. When only the packaging delta is
  # missing from the mirror, the upstream tarball it did fetch (checked the
  # same way) is unpacked alone: the build scripts here do not use the delta.
  if (cd "$dest" && "${apt[@]}" source "$package=$version" >&2) && [ -d "$folder" ]; then
    echo "$folder"
    return 0
  fi
  local orig
  orig=$(ls "$dest/${package}_${upstream}".orig.tar.* 2>/dev/null | head -n 1)
  if [ -z "$orig" ]; then
    echo "setup: could not fetch the source package $package" >&2
    return 1
  fi
  echo "setup: $package: unpacking the upstream tarball without Debian's delta" >&2
  rm -rf "$folder.tmp"
  mkdir -p "$folder.tmp"
  tar -xf "$orig" -C "$folder.tmp" --strip-components=1
  mv "$folder.tmp" "$folder"
  echo "$folder"
}
