# Sourced by the benchmarks that run quenlo-cli, never run itself.
# use_cli CLI FOLDER: makes FOLDER, the benchmark's own; sets `cli` to CLI,
# or, when CLI is empty, to a quenlo-cli built now with the default preset;
# the tool then reads its settings from a store in FOLDER, never the user's.
use_cli() {
    mkdir -p "$2"
    cli=$1
    if [ -z "$cli" ]; then
        cmake --preset default >/dev/null
        cmake --build --preset default --target quenlo-cli >/dev/null
        cli=build/default/app/cli/quenlo-cli
    fi
    QUENLO_REGISTRY="$(realpath "$2")/bench-registry.sqlite3"
    export QUENLO_REGISTRY
}
