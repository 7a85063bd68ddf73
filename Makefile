# The two commands of the README: `make demo` runs the tool, `make test` runs
# every test. Both install what is missing first.
#
# Trees: native (portable logic, sanitizers), mingw (the i686 product, copied
# to dist/), mingw32 (the i686 Windows tests, run under 32-bit Wine against
# the product) and, only where 32-bit programs cannot run, mingw64 (the same
# tests as x86_64 under 64-bit Wine, with an x86_64 build of the tool).
JOBS ?= 2
WINE_ARCH := $(shell tools/wine-arch.sh)
BUILDS := native mingw mingw32 $(if $(filter win64,$(WINE_ARCH)),mingw64)

.PHONY: all deps build test demo bench fuzz fuzz-corpus release clean build-fuzz build-native build-mingw build-mingw32 build-mingw64

all: build

deps:
	@tools/install-deps.sh

build: $(addprefix build-,$(BUILDS))

# The i686 test tree's end-to-end tests drive the product, so it is built first.
build-mingw32: build-mingw

# Every build waits for deps, also under make -j.
build-native build-mingw build-mingw32 build-mingw64: build-%: | deps
	cmake --preset $* >/dev/null
	cmake --build build/$* -j$(JOBS)

test: build
	tools/run-tests.sh $(WINE_ARCH)

demo: build-mingw $(if $(filter win64,$(WINE_ARCH)),build-mingw64)
	tools/demo.sh

BENCH_TREE := $(if $(filter win64,$(WINE_ARCH)),mingw64,mingw)

# The native benchmarks, then start to ready of the real executable under
# Wine: its programs are built in the product tree, or in build/mingw64
# where 32-bit programs cannot run.
bench: deps
	cmake --preset bench >/dev/null
	cmake --build build/bench -j$(JOBS)
	tools/run-benchmarks.sh
	cmake --preset $(BENCH_TREE) >/dev/null
	cmake --build build/$(BENCH_TREE) -j$(JOBS) --target lintra_bench_startup
	tools/bench-startup.sh

# The libFuzzer targets (clang, sanitizers) over the readers, FUZZ_SECONDS
# each, from the committed corpus; FUZZ_TARGETS picks some of them.
# fuzz-corpus then folds what they found into the committed corpus, which
# `make test` replays.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

build-fuzz:
	@tools/install-deps.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build build/fuzz -j$(JOBS)

fuzz: build-fuzz
	tools/run-fuzz.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

fuzz-corpus: build-fuzz
	tools/run-fuzz.sh --merge $(FUZZ_TARGETS)

# The release: dist/release/LintraConfig-<version>.zip and SHA256SUMS, the
# product built from a fresh copy of the committed tree (tools/release.py),
# with only the product's toolchain installed. A tree with uncommitted
# changes is refused; SNAPSHOT=1 builds it anyway, under names that end in
# -snapshot. SIGN_PKCS12=<file.p12> SIGN_PASSWORD_FILE=<file> signs the
# executable (Authenticode, osslsigncode); SIGNED_EXE=<file.exe> ships one
# signed elsewhere, which without its signature must be this build.
SIGN_PKCS12 ?=
SIGN_PASSWORD_FILE ?=
SIGNED_EXE ?=

release:
	@tools/install-deps.sh release $(if $(SIGN_PKCS12)$(SIGNED_EXE),signing)
	python3 tools/release.py $(if $(filter 1 yes true,$(SNAPSHOT)),--snapshot) \
	  $(if $(SIGN_PKCS12),--sign-pkcs12 '$(SIGN_PKCS12)') \
	  $(if $(SIGN_PASSWORD_FILE),--sign-password-file '$(SIGN_PASSWORD_FILE)') \
	  $(if $(SIGNED_EXE),--signed-exe '$(SIGNED_EXE)')

clean:
	rm -rf build dist .demo
