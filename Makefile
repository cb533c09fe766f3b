# Thin front end over CMake: a Release build and a sanitizer build.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
SANITIZE := build/sanitize
TSAN := build/tsan
PREFIX ?= /usr/local
FUZZ := build/fuzz
# Seconds each harness runs in make fuzz, and how many run at once.
FUZZ_SECONDS ?= 10
FUZZ_PARALLEL ?= 2

all: release

.PHONY: all setup configure-release release sanitize test test-release test-sanitize test-tsan check fuzz install demo \
	bench bench-peers looks format clean

# Installs any missing Debian package the build needs (quick when all are there).
setup:
	bash tools/setup.sh

configure-release: setup
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release

release: configure-release
	cmake --build $(RELEASE) -j $(JOBS)

sanitize: setup
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DTAVELLE_SANITIZE=ON
	cmake --build $(SANITIZE) -j $(JOBS)

test-release: release
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

test-sanitize: sanitize
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

# The quick loop while working: the Release build's tests without those that
# start a local Slurm cluster (label cluster); make test runs everything.
check: release
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS) -LE cluster

# The libFuzzer harnesses (clang-14, sanitizers on), each run FUZZ_SECONDS
# from its corpus; a crash, sanitizer report, hang or huge allocation fails.
fuzz: setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELLE_FUZZ=ON
	cmake --build $(FUZZ) -j $(JOBS) --target fuzzers
	bash fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

# The thread tests alone under ThreadSanitizer: only their binary is built.
test-tsan: setup
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELLE_TSAN=ON
	cmake --build $(TSAN) -j $(JOBS) --target polyscan_thread_tests
	cd $(TSAN) && ctest --output-on-failure -j $(JOBS) -L threads

# The whole suite, in the Release build and again under the sanitizers, the
# thread tests under ThreadSanitizer, and a short fuzzing run of every harness.
test: test-release test-sanitize test-tsan fuzz

# Puts every program into $(PREFIX)/bin, a manual page for each into
# share/man/man1 and the examples into share/tavelle (DESTDIR stages it
# elsewhere).
install: release
	cmake --install $(RELEASE) --prefix $(PREFIX)

# Renders the showcase scene into a native image file (and onto the virtual
# screen), then converts it to build/demo/showcase.png. Only the two
# programs it runs are built.
demo: configure-release
	cmake --build $(RELEASE) -j $(JOBS) --target polyscan kexconv
	mkdir -p build/demo
	./$(RELEASE)/polyscan/polyscan -D -f 4 examples/showcase.pac build/demo/showcase.6tv
	./$(RELEASE)/tools/kexconv/kexconv build/demo/showcase.6tv build/demo/showcase.png
	@echo "wrote build/demo/showcase.png"

# Benchmark scenes of growing size (Release build; not part of the tests).
bench: release
	cmake --build $(RELEASE) --target bench

# polyscan against Mesa's llvmpipe (OSMesa) and cairo on the same scenes; it
# installs the peer libraries and models it needs. QUICK=1 for a short run,
# ROUNDS and RUNS for the plan (see bench/peers/run.sh). Not part of the tests.
bench-peers: release
	bash bench/peers/run.sh $(RELEASE)

# tavelle-render's light options beside f3d and Blender Cycles on the engine
# and the milk truck: pictures, times and a contact sheet in build/looks.
looks: release
	bash bench/looks/compare.sh $(RELEASE) build/looks

clean:
	rm -rf build

# Formats the C++ files changed since the last commit (and new ones) with
# clang-format and the project's .clang-format; FILES=... names others.
CLANG_FORMAT ?= clang-format-14
FILES ?= $(shell git diff --name-only --diff-filter=d HEAD -- '*.cpp' '*.h' 2>/dev/null; \
	git ls-files --others --exclude-standard -- '*.cpp' '*.h' 2>/dev/null)
format:
	@if [ -n "$(strip $(FILES))" ]; then $(CLANG_FORMAT) -i --style=file $(FILES) && echo "formatted $(FILES)"; \
	else echo "no changed C++ files to format"; fi

# Picture quality of every filter type against a reference renderer and
# exact areas, on real models and synthetic scenes (Release build; not part
# of the tests).
.PHONY: bench-quality
bench-quality: release
	cmake --build $(RELEASE) --target bench-quality
