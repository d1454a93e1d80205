# make        builds the programs into build/ (build/flikdeck, build/fdk, ...)
# make test   builds with AddressSanitizer and UBSan into build/test and runs every test
# make bench  builds optimised into build/bench and runs the benchmarks
# make fuzz   builds the libFuzzer harnesses with clang into build/fuzz (see fuzz/README.md)
# make demo   sets up a FlikDeck directory in build/demo and runs fdk there
# make deb    builds optimised with Debian's flags into build/deb and makes the Debian package there

CMAKE ?= cmake
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)

.PHONY: all build test bench fuzz demo deb clean

all: build

build:
	$(CMAKE) -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFDK_WERROR=$(WERROR) -DFDK_TESTS=OFF
	$(CMAKE) --build build -j $(JOBS)

test:
	$(CMAKE) -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFDK_SANITIZE=ON -DFDK_WERROR=$(WERROR)
	$(CMAKE) --build build/test -j $(JOBS)
	cd build/test && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

bench:
	$(CMAKE) -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFDK_BENCH=ON -DFDK_TESTS=OFF -DFDK_WERROR=$(WERROR)
	$(CMAKE) --build build/bench -j $(JOBS)
	$(CMAKE) --build build/bench --target run_bench

fuzz:
	$(CMAKE) -S fuzz -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	$(CMAKE) --build build/fuzz -j $(JOBS)

demo: build
	./scripts/demo.sh

deb:
	CMAKE=$(CMAKE) JOBS=$(JOBS) WERROR=$(WERROR) ./scripts/deb.sh build/deb

clean:
	rm -rf build
