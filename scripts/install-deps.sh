#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  cmake g++ clang make
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev                      # parses JSON Lines events
  nlohmann-json3-dev                   # checks truth objects in tests; parser benchmark
  libcli11-dev                         # command-line parsing of the t3 tool
  libboost-math-dev                    # beta quantiles: the binomial intervals of the efficiency tables
  zlib1g-dev                           # CRC-32 reference and combination of the binary event stream
  libdeflate-dev                       # compared in the CRC-32 and gzip benchmarks
  libzstd-dev                          # reads and writes zstd-compressed event files
  libisal-dev                          # ISA-L: igzip (gzip-compressed event files), the stream's CRC-32
  gzip pigz zstd xz-utils              # the standard tools the compressed-file tests compare with (zstd has pzstd)
  libclang-rt-14-dev                   # libFuzzer and sanitizer runtimes for clang
  librsvg2-bin                         # rsvg-convert: renders the event display in tests
  hyperfine                            # timed commands of bench/end_to_end.sh
  libpng-dev                           # reads the rendered pictures back in the display tests
  chromium                             # headless browser: opens the HTML run report in a test
  clang-format                         # house style (scripts/format.sh)
  clang-tidy                           # static checks (scripts/tidy.sh)
  python3-dev pybind11-dev             # the eyet3 Python module
  python3-numpy python3-pandas         # its arrays and tables
  python3-matplotlib                   # the Python example's plots
  slurm-wlm munge                      # the one-node Slurm cluster of the sharded-run test (scripts/slurm/)
  python3 bc iproute2                  # that test's summary comparison, timing and free ports
  help2man                             # the man pages of t3, made from its --help
  dpkg-dev file                        # cpack -G DEB: the packages' dependencies (dpkg-shlibdeps)
  lintian                              # checks the Debian packages in a test
  zstd gzip                            # files compressed by other tools in the run-mode parity test
  libcpp-httplib-dev                   # the HTTP server of t3 classify --metrics
  prometheus                           # promtool checks --metrics; the server scrapes it in a test
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
