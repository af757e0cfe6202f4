#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Ovidex.
# Idempotent and quiet when everything is already there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev libxcb1-dev
  libqpdf-dev libssl-dev libcurl4-openssl-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  librhash-dev python3-cryptography
  fonts-noto-cjk fonts-noto-core fonts-dejavu-core fonts-material-design-icons-iconfont fonts-urw-base35
  openssl qpdf poppler-utils libnss3-tools openjdk-17-jdk-headless libpdfbox2-java
  libfontconfig-dev mupdf-tools poppler-data
  xvfb xauth openbox xdotool x11-utils
  fusefat dosfstools
  qt6-translations-l10n
  libpdfbox2-java default-jre-headless libbcprov-java libbcpkix-java libbcutil-java
  texlive-latex-base texlive-fonts-recommended
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# A machine may carry its own Node.js with npm inside; Debian's are the fall-back.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# PDFium comes prebuilt from a pinned npm package; the lockfile alone decides
# what is installed.
pdfium_dir="$here/third_party/pdfium"
pdfium_lib=$(find "$pdfium_dir/node_modules" -name libpdfium.so -print -quit 2>/dev/null || true)
if [ -z "$pdfium_lib" ]; then
  echo "bootstrap: installing PDFium from the lockfile"
  (cd "$pdfium_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
fi
