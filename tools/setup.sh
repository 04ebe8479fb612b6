# Shared by tools/run and tools/test: installs what the build needs and builds a preset.
# Sourced, not run.

TQIVI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# What building and running the command-line host needs; tools/run installs only these.
TQIVI_RUN_PACKAGES=(cmake ninja-build g++ pkg-config libtomlplusplus-dev)
# Everything: the Qt layer, Python, tests, benchmarks, interoperability, fuzzing and formatting.
TQIVI_PACKAGES=("${TQIVI_RUN_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev clang
                libclang-rt-14-dev clang-format clang-tidy python3-pyvisa python3-pyvisa-py
                qt6-base-dev qt6-svg-dev fonts-dejavu-core pybind11-dev python3-dev python3-pytest
                python3-pymeasure sigrok-cli xvfb xauth imagemagick qt6-tools-dev libqt6opengl6-dev
                designer-qt6 libsdbus-c++-dev dbus libtango-dev python3-tango libtirpc-dev
                rpcsvc-proto rpcbind lxi-tools iproute2)

# tqivi_install_packages [packages...]: the ones given, else TQIVI_PACKAGES.
tqivi_install_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=("${TQIVI_PACKAGES[@]}")
    local missing=()
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
        return 1
    fi
    echo "installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# tqivi_build <preset> [targets...]
tqivi_build() {
    local preset=$1
    shift
    cmake --preset "$preset" -S "$TQIVI_ROOT" >/dev/null &&
        cmake --build --preset "$preset" -j 2 ${1:+--target "$@"}
}
