# Entry points. Every target installs missing dependencies first.
JOBS ?= $(shell nproc)
FRAMES ?= 600

.PHONY: all deps build test run asan tsan fuzz bench clean

all: build

deps:
	@bash scripts/install-deps

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)

run: build
	bash scripts/run

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash scripts/fuzz-smoke build/fuzz 20

bench: build
	bash scripts/bench

clean:
	rm -rf build
