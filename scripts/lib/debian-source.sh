# shellcheck shell=bash disable=SC2034  # src_cache goes to the caller
# Debian source packages, downloaded once into a cache folder and kept per version:
# sourced by scripts/build-deps-windows and scripts/fuzz. The caller sets cache (the
# folder, which it holds the lock of), then calls fetch_source or unpack_source.

# A private APT configuration with only deb-src entries: the system's sources stay as
# they are and need no root.
apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$apt_dir/sources.list.new" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "Debug::NoLocking=1"
)
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o "APT::Sandbox::User=root")
# Downloaded sources are kept (packed) per version. A mirror can list a version whose
# files it does not hold yet, so the newest version that can be had is taken; one that
# could not be had is marked (.missing) and not asked for again until the index is
# refreshed.
src_cache="$cache/sources"
mkdir -p "$src_cache"

# The index is refreshed once a day; a security update then gives a new key.
stamp="$apt_dir/lists/.updated"
if [ -z "$(find "$stamp" -mmin -1440 2>/dev/null)" ]; then
  apt-get "${apt_opts[@]}" update -qq
  rm -f "$src_cache"/*.missing
  touch "$stamp"
fi

fetch_source() { # package -> prints the folder holding its .dsc
  local pkg=$1 version dir
  for version in $(apt-cache "${apt_opts[@]}" showsrc --only-source "$pkg" |
    awk '/^Version:/ {print $2}' | sort -u -r -V); do
    dir="$src_cache/${pkg}_$version"
    if [ -f "$dir/.complete" ]; then
      echo "$dir"
      return
    fi
    [ -f "$dir.missing" ] && continue
    rm -rf "$dir.part"
    mkdir -p "$dir.part"
    if (cd "$dir.part" && apt-get "${apt_opts[@]}" source -qq --download-only "$pkg=$version" >/dev/null 2>&1); then
      touch "$dir.part/.complete"
      rm -rf "$dir"
      mv "$dir.part" "$dir"
      echo "$dir"
      return
    fi
    rm -rf "$dir.part"
    touch "$dir.missing"
    echo "${debian_source_caller:-debian-source}: $pkg $version cannot be downloaded, trying an older version" >&2
  done
  echo "${debian_source_caller:-debian-source}: no source of $pkg can be downloaded" >&2
  return 1
}

unpack_source() { # package, destination -> unpacks the Debian-patched source there
  local dsc
  dsc=$(ls "$(fetch_source "$1")"/*.dsc)
  dpkg-source --no-check -x "$dsc" "$2"
}
